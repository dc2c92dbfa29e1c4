// Layouts of logger exports: how to recognise a file, where its titles and
// data are, and which columns are bookkeeping rather than channels.
#pragma once

#include "engine/data_model.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FormatConfig {
    // A line starting with this opens the block that ends in the row of titles.
    std::string headerStartKeyword;
    // A data line starting with this ends the data; empty runs to the end.
    std::string dataEndKeyword;
    // The first non-empty line must start with this for the layout to apply.
    std::string firstLineIdentifier;
    std::string configName;
    // Lines from the headerStartKeyword line to the row of titles; 0 means that line.
    std::int32_t linesToSkipForHeader = 0;
    // A column whose title contains any of these is dropped; when non-empty,
    // empty titles are dropped too.
    std::vector<std::string> excludedSubstringsInColumnHeaders;
    // The first dropped column whose title contains this is the time axis;
    // empty means the layout has none.
    std::string timeColumnKeyword;
    // Cells that stand for no reading; they become gaps.
    MissingValues missingValues = standardMissingValues();
};

// The three built-in layouts, in matching order.
std::vector<FormatConfig> defaultFormatConfigs();

// Reads a JSON array of layouts from the file at formatConfigPath (UTF-8).
// Falls back to defaultFormatConfigs() silently when the file cannot be read,
// is not strict JSON, has no array at its root, or yields no entry.
std::vector<FormatConfig> loadFormatConfigs(const std::string& formatConfigPath);

// The same from JSON text already in memory.
std::vector<FormatConfig> parseFormatConfigs(std::string_view jsonText);

// True when line is at least as long as keyword and begins with its bytes.
inline bool startsWith(std::string_view line, std::string_view keyword) {
    return line.size() >= keyword.size() && line.compare(0, keyword.size(), keyword) == 0;
}
