/*
 * Checks how the option texts of the App shape the table of results. The first test fills the text
 * buffers, calls refreshDisplayResults and folds each display row into one string, so that a case
 * lists its whole expected table. The second changes the number of titles behind the App's back
 * and checks that recomputing the statistics fits them to the columns again. Each case builds its
 * own App and result.
 */
#include "app_fixture.h"

namespace {

// snprintf cuts text that is too long and still ends it with a zero. The "%s" keeps a percent sign
// in the text from being read as a format.
void setText(char* buffer, std::size_t size, const char* text) {
    std::snprintf(buffer, size, "%s", text);
}

}  // namespace

TEST_F(AppTest, OptionTextsShapeTheTableRows) {
    struct Case {
        const char* name;
        const char* hotspots;
        CurrentSetting current;
        const char* custom;
        const char* decimals;
        const char* low;
        const char* high;
        std::vector<std::string> rows;  // name=ave/max, "*" marks a highlighted value
    };
    // V1 averages 0.0012, which gives 1.200 at one amp, 12 at a tenth and 2.40 with 2e3; the T
    // columns are not scaled. The hotspot text "x" acts like "0". In the last case 12.0 and 13.0
    // lie below 15 and 41.0 above 40.5, while 40.5 itself, equal to the limit, gets no star.
    const Case cases[] = {
        // name, hotspots, current, custom, decimals, low, high, rows
        {"defaults", "0", CurrentSetting::OneAmp, "1000", "3", "", "",
         {"T1=20.500/21.000", "T2=30.500/31.000", "T3=40.500/41.000", "V1=1.200/1.300"}},
        {"samples of two", "2", CurrentSetting::OneAmp, "1000", "1", "", "",
         {"样品1=30.5/31.0", "样品2=40.5/41.0"}},
        {"tenth amp, no decimals", "0", CurrentSetting::TenthAmp, "", "0", "", "",
         {"T1=20/21", "T2=30/31", "T3=40/41", "V1=12/13"}},
        {"custom multiplier", "x", CurrentSetting::CustomMultiplier, "2e3", "2", "", "",
         {"T1=20.50/21.00", "T2=30.50/31.00", "T3=40.50/41.00", "V1=2.40/2.60"}},
        {"highlight after scaling", "0", CurrentSetting::TenthAmp, "", "1", "15", "40.5",
         {"T1=20.5/21.0", "T2=30.5/31.0", "T3=40.5/41.0*", "V1=12.0*/13.0*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.result = analysedResult({"T1", "T2", "T3", "V1"},
                                    {{20, 21}, {30, 31}, {40, 41}, {0.0011, 0.0013}});
        app.resultAvailable = computeResultAvailable(app.result);
        setText(app.hotspotCountText, sizeof app.hotspotCountText, c.hotspots);
        app.currentSetting = c.current;
        setText(app.customMultiplierText, sizeof app.customMultiplierText, c.custom);
        setText(app.decimalPlacesText, sizeof app.decimalPlacesText, c.decimals);
        setText(app.highlightLowText, sizeof app.highlightLowText, c.low);
        setText(app.highlightHighText, sizeof app.highlightHighText, c.high);
        app.refreshDisplayResults("测试");
        std::vector<std::string> rows;
        for (const auto& r : app.displayRows) {
            rows.push_back(r.name + "=" + r.aveText + (r.aveHighlighted ? "*" : "") + "/" + r.maxText +
                           (r.maxHighlighted ? "*" : ""));
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(logLines(app).back(), "[Info] 刷新显示结果：测试；rows=" + std::to_string(c.rows.size()));
    }
}

// The columns decide the number of titles: a surplus title is dropped from the end, and a missing
// one is filled with an empty string.
TEST_F(AppTest, RecomputeResizesTitlesToTheColumns) {
    App app;
    app.result = analysedResult({"T1", "T2"}, {{20, 21}, {30, 31}});
    app.result.headers = {"T1", "T2", "extra"};
    app.resultAvailable = true;
    app.recomputeProcessingStatistics("r");
    EXPECT_EQ(app.result.headers, (std::vector<std::string>{"T1", "T2"}));
    app.result.headers = {"T1"};
    app.recomputeProcessingStatistics("r");
    EXPECT_EQ(app.result.headers, (std::vector<std::string>{"T1", ""}));
    EXPECT_TRUE(app.resultAvailable);
}
