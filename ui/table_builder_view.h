// The table builder's rows and copy text, built from the channel statistics:
// one row per sample of g channels, leftover channels on rows of their own.
#pragma once

#include "results/result_table.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TableBuilderRow {
    std::string label;
    // Formatted values, one per channel of the row.
    std::vector<std::string> cells;
    // The channel of each cell.
    std::vector<std::string> channels;
};

// Rows for stats: the value of a channel is its max (useMax) or ave, times
// multiplier for voltage channels, turned into text by format. A hotspot
// count below 2, or more than there are channels, gives one row per channel.
std::vector<TableBuilderRow> buildTableBuilderRows(const std::vector<ChannelStat>& stats, double multiplier,
                                                   bool useMax, std::int32_t hotspotCount,
                                                   const std::function<std::string(double)>& format);

// The data column count: the most cells of any row, at least 1.
std::size_t tableBuilderColumnCount(const std::vector<TableBuilderRow>& rows);

// Names of the N data columns: "热电偶1".."热电偶N", the thermocouple's place
// in its sample, when rows hold samples; otherwise (one channel per row, named
// by the row) the value shown, "最大值" (useMax) or "平均值".
std::vector<std::string> tableBuilderColumnNames(const std::vector<TableBuilderRow>& rows, bool useMax);

// Header "样品序号" and the column names, then one line per row; TAB between
// cells, LF after every line, exactly N TABs on each line.
std::string buildTableBuilderCopyText(const std::vector<TableBuilderRow>& rows, bool useMax);
