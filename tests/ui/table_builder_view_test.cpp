/*
 * Tests how channel statistics become the rows, column names and copied text of the table, without
 * drawing anything. Rows are built first, from the channels, a voltage multiplier, the choice of
 * maximum or average, the thermocouples per sample and a number formatter. The column count, the
 * names and the copy text are then derived from those rows. The two helpers supply predictable
 * channels and a fixed number format.
 */
#include "ui/table_builder_view.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Channel i gets the average i and the maximum 10 * i, in that order, so a cell shows both its
// channel and the statistic used. None is a voltage channel, so the multiplier has no effect on
// them.
std::vector<ChannelStat> channels(int count) {
    std::vector<ChannelStat> stats;
    for (int i = 1; i <= count; ++i) {
        stats.push_back({"CH" + std::to_string(i), static_cast<double>(i), static_cast<double>(10 * i), false});
    }
    return stats;
}

std::string threeDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

TEST(TableBuilderView, GroupsChannelsIntoSamples) {
    // Grouping needs at least two thermocouples per sample and enough channels for one full
    // sample. Otherwise each channel gets its own row, as with 3 channels by 4. The column count
    // is 1 even when there are no rows.
    struct Case {
        const char* name;
        int channels;
        std::int32_t hotspots;
        std::vector<std::string> labels;
        std::vector<std::size_t> cellCounts;
        std::size_t columns;
    };
    const Case cases[] = {
        // name, channels, thermocouples per sample, row labels, cells per row, N
        {"8 by 4", 8, 4, {"样品1", "样品2"}, {4, 4}, 4},
        {"7 by 3", 7, 3, {"样品1", "样品2", "CH7"}, {3, 3, 1}, 3},
        {"3 by 4", 3, 4, {"CH1", "CH2", "CH3"}, {1, 1, 1}, 1},
        {"count 1", 2, 1, {"CH1", "CH2"}, {1, 1}, 1},
        {"count 0", 2, 0, {"CH1", "CH2"}, {1, 1}, 1},
        {"negative", 2, -3, {"CH1", "CH2"}, {1, 1}, 1},
        {"no channels", 0, 4, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = buildTableBuilderRows(channels(c.channels), 1000, true, c.hotspots, threeDecimals);
        ASSERT_EQ(rows.size(), c.labels.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].label, c.labels[i]);
            EXPECT_EQ(rows[i].cells.size(), c.cellCounts[i]);
        }
        EXPECT_EQ(tableBuilderColumnCount(rows), c.columns);
    }
    // Cells keep channel order inside a sample.
    const auto rows = buildTableBuilderRows(channels(8), 1000, true, 4, threeDecimals);
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"50.000", "60.000", "70.000", "80.000"}));
}

TEST(TableBuilderView, ValuesAndVoltageScaling) {
    std::vector<ChannelStat> stats = {{"V1", 0.01, 0.0123, true}, {"T1", 25.5, 30.25, false}};
    struct Case { bool useMax; double multiplier; const char* v1; const char* t1; };
    // Only the voltage channel is multiplied: 0.0123 * 1000 gives 12.300, while the temperature
    // stays at 30.250 under both multipliers.
    const Case cases[] = {
        // use max, multiplier, voltage cell, temperature cell
        {true, 10000, "123.000", "30.250"},
        {false, 10000, "100.000", "25.500"},
        {true, 1000, "12.300", "30.250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v1);
        // A count of 0 puts each channel in its own row, so row 0 is V1 and row 1 is T1.
        const auto rows = buildTableBuilderRows(stats, c.multiplier, c.useMax, 0, threeDecimals);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].cells[0], c.v1);
        EXPECT_EQ(rows[1].cells[0], c.t1);
    }
}

TEST(TableBuilderView, CopyTextHasNTabsOnEveryLine) {
    struct Case { const char* name; int channels; std::int32_t hotspots; const char* text; };
    // With N value columns each line has N tabs; short rows get empty cells. When N is 1, the
    // header names the statistic instead of numbered thermocouples, even if there are no rows.
    const Case cases[] = {
        {"leftover row", 7, 3,
         "样品序号\t热电偶1\t热电偶2\t热电偶3\n"
         "样品1\t10.000\t20.000\t30.000\n"
         "样品2\t40.000\t50.000\t60.000\n"
         "CH7\t70.000\t\t\n"},
        {"one per channel", 2, 0, "样品序号\t最大值\nCH1\t10.000\nCH2\t20.000\n"},
        {"no rows", 0, 0, "样品序号\t最大值\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rows = buildTableBuilderRows(channels(c.channels), 1000, true, c.hotspots, threeDecimals);
        EXPECT_EQ(buildTableBuilderCopyText(rows, true), c.text);
    }
    const auto perChannel = buildTableBuilderRows(channels(2), 1000, false, 0, threeDecimals);
    EXPECT_EQ(tableBuilderColumnNames(perChannel, false), (std::vector<std::string>{"平均值"}));
}

TEST(TableBuilderView, EveryCellKnowsItsChannel) {
    const auto rows = buildTableBuilderRows(channels(7), 1000, true, 3, threeDecimals);
    ASSERT_EQ(rows.size(), 3u);
    // The channel names follow the same order as the cells, so the second sample of three starts
    // at CH4 and the leftover row names just CH7.
    EXPECT_EQ(rows[1].channels, (std::vector<std::string>{"CH4", "CH5", "CH6"}));
    EXPECT_EQ(rows[2].channels, (std::vector<std::string>{"CH7"}));
}
