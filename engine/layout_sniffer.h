// The layout of a file no profile names, found from the head of its text:
// separator, data block, row of titles, unit row, decimal comma, quotes,
// time column and bookkeeping columns.
#pragma once

#include "engine/data_model.h"
#include "engine/format_config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Name of the layouts the sniffer makes.
inline constexpr const char* sniffedLayoutName = "自动识别";

struct SniffedLayout {
    FormatConfig layout;
    // One line for the log: what was decided.
    std::string summary;
};

// Looks at the head of a decoded text (at most a few hundred KiB; a cut last
// line is ignored). Nothing when no block of numbers under a row of titles is found.
std::optional<SniffedLayout> sniffLayout(std::string_view head);

// Which code page reads bytes that are not UTF-8 as text: GBK, Shift-JIS or
// Windows-1252, by the fewest bytes that decode to nothing or to unlikely
// characters.
TextEncoding sniffCodePage(std::string_view rawHead);

// The fields of a line; with quoted, double quotes group a field (separators
// inside are text) and are removed, "" inside standing for one quote.
std::vector<std::string> splitFields(std::string_view line, char separator, bool quoted);

// A unit named by a title: the text in its last () or [] pair; empty when none.
std::string unitInTitle(std::string_view title, std::string_view brackets);
