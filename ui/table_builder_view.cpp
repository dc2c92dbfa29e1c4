/*
 * Turns channel statistics into rows of text, then derives the column count, the column names and
 * a tab-separated copy from those rows alone. The row builder has to run first, and its vector is
 * what the other functions take, so names and copied lines agree on the width. No state is kept:
 * the width is found by scanning the rows again on each call.
 */
#include "ui/table_builder_view.h"

#include <algorithm>

std::vector<TableBuilderRow> buildTableBuilderRows(const std::vector<ChannelStat>& stats, double multiplier,
                                                   bool useMax, std::int32_t hotspotCount,
                                                   const std::function<std::string(double)>& format) {
    std::vector<std::string> cells;
    cells.reserve(stats.size());
    for (const ChannelStat& stat : stats) {
        const double value = useMax ? stat.max : stat.ave;
        cells.push_back(format(stat.isVoltage ? value * multiplier : value));
    }
    // Clamped before the cast, as a negative count would wrap to a huge unsigned value.
    const std::size_t g = static_cast<std::size_t>(std::max(hotspotCount, 1));
    std::vector<TableBuilderRow> rows;
    std::size_t grouped = 0;
    if (g > 1 && stats.size() >= g) {
        // Integer division leaves out an incomplete sample: 7 channels with g = 3 give 2 samples
        // from channels 0..5, and grouped = 6 leaves channel 6 to the loop below.
        const std::size_t samples = stats.size() / g;
        for (std::size_t k = 0; k < samples; ++k) {
            TableBuilderRow row{"样品" + std::to_string(k + 1), {}, {}};
            row.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(k * g),
                             cells.begin() + static_cast<std::ptrdiff_t>((k + 1) * g));
            for (std::size_t i = k * g; i < (k + 1) * g; ++i) {
                row.channels.push_back(stats[i].name);
            }
            rows.push_back(std::move(row));
        }
        grouped = samples * g;
    }
    // With nothing grouped this starts at 0, so one loop serves both the ungrouped case and the
    // leftovers.
    for (std::size_t i = grouped; i < stats.size(); ++i) {
        rows.push_back({stats[i].name, {cells[i]}, {stats[i].name}});
    }
    return rows;
}

std::size_t tableBuilderColumnCount(const std::vector<TableBuilderRow>& rows) {
    std::size_t n = 1;
    for (const TableBuilderRow& row : rows) {
        n = std::max(n, row.cells.size());
    }
    return n;
}

std::vector<std::string> tableBuilderColumnNames(const std::vector<TableBuilderRow>& rows, bool useMax) {
    const std::size_t n = tableBuilderColumnCount(rows);
    // A grouped row has at least 2 cells, so a width of 1 means that no row holds a sample.
    if (n == 1) {
        return {useMax ? "最大值" : "平均值"};
    }
    std::vector<std::string> names;
    for (std::size_t j = 1; j <= n; ++j) {
        names.push_back("热电偶" + std::to_string(j));
    }
    return names;
}

std::string buildTableBuilderCopyText(const std::vector<TableBuilderRow>& rows, bool useMax) {
    const std::size_t n = tableBuilderColumnCount(rows);
    std::string text = "样品序号";
    for (const std::string& name : tableBuilderColumnNames(rows, useMax)) {
        text += "\t" + name;
    }
    text += '\n';
    for (const TableBuilderRow& row : rows) {
        text += row.label;
        // Runs to n, not to the row's own cell count, so a leftover row is padded: with n = 3 its
        // one value is followed by two empty cells.
        for (std::size_t j = 0; j < n; ++j) {
            text += '\t';
            if (j < row.cells.size()) {
                text += row.cells[j];
            }
        }
        text += '\n';
    }
    return text;
}
