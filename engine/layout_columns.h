// The columns of a file read by a layout with the optional keys: titles,
// units and names from the rows the layout names, the time and fraction
// columns, and the gaps its header declares.
#pragma once

#include "engine/format_config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LayoutColumns {
    std::vector<std::string> headers;
    // One per header; empty when the layout gives none.
    std::vector<std::string> units;
    // Increasing source positions of the headers.
    std::vector<std::size_t> keptPositions;
    std::int64_t timePosition = -1;
    std::string timeHeader;
    // Index in headers of the fraction-of-a-second column, kept only to be
    // added to the time; -1 when none.
    std::int64_t fractionColumn = -1;
    double fractionScale = 0.0;
    // Fields of the row of titles (the widest title row of a layout that
    // makes its titles from several rows).
    std::size_t titleFields = 0;
    // Numbers the header declares as gaps.
    std::vector<double> missingNumbers;
    // Lines between the row of titles and the data (a unit row below the titles).
    std::size_t linesBeforeData = 0;
};

// The separator of a layout: its own, else the most frequent of ',' ';' TAB
// in the row of titles, else counted (the file's count).
char layoutSeparator(std::string_view titleRow, const FormatConfig& layout, char counted);

// text is the whole decoded text, [titleBegin, titleEnd) the row of titles.
// keepFraction: whether the fraction column is kept to be added to the time.
LayoutColumns layoutColumns(std::string_view text, std::size_t titleBegin, std::size_t titleEnd,
                            const FormatConfig& layout, char separator, bool keepFraction);

// The first line from begin on that starts with any of prefixes: its start,
// or end when none does (or there are none).
std::size_t findLineStartingWith(std::string_view text, std::size_t begin, std::size_t end,
                                 const std::vector<std::string>& prefixes);
