/*
 * Checks how result rows become clipboard text: a line feed goes between rows, a tab between the
 * average and the maximum of one row, and nothing follows the last row. The two boxes choose the
 * columns, while the join helpers take one column or the names directly.
 */
#include "app/logic/clipboard_text.h"

#include <gtest/gtest.h>

TEST(ClipboardText, JoinsWithLineFeedsAndTabs) {
    const std::vector<DisplayRow> two = {{"样品1", "1.000", "3.000", false, false, false},
                                         {"CH2", "2.000", "4.000", false, false, false}};
    const std::vector<DisplayRow> one = {{"样品1", "1.000", "3.000", false, false, false}};
    struct Case { const std::vector<DisplayRow>* rows; bool ave; bool max; const char* expected; };
    const Case autoCases[] = {
        // rows, average box, maximum box, automatic copy text
        {&two, true, false, "1.000\n2.000"},
        {&two, false, true, "3.000\n4.000"},
        {&two, true, true, "1.000\t3.000\n2.000\t4.000"},
        {&two, false, false, ""},
        {&one, true, true, "1.000\t3.000"},
    };
    for (const auto& c : autoCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(buildAutoCopyText(*c.rows, c.ave, c.max), c.expected);
    }
    // With both boxes ticked but no rows, the text is empty rather than a lone tab.
    EXPECT_EQ(buildAutoCopyText({}, true, true), "");
    EXPECT_EQ(joinColumnText(two, ResultColumn::Average), "1.000\n2.000");
    EXPECT_EQ(joinColumnText(two, ResultColumn::Maximum), "3.000\n4.000");
    EXPECT_EQ(joinRowNames(two), "样品1\nCH2");
    EXPECT_EQ(joinRowNames(one), "样品1");
}
