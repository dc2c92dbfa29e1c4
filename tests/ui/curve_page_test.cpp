// The curve page driven through the screen: paging, start and stop.
#include "ui/page_views.h"
#include "page_fixtures.h"

#include "ui/curve_view.h"
#include "ui/plot/plot.h"

#include <cmath>

namespace {

// Builds a sawtooth that climbs from start in steps of 0.1 and falls back every 100 rows. However
// long the column, its values stay within start and start + 9.9, so a test knows the range of the
// axis.
std::vector<double> ramp(std::size_t rows, double start) {
    std::vector<double> values(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        values[i] = start + static_cast<double>(i % 100) * 0.1;
    }
    return values;
}

TEST(CurvePage, WithoutAResultShowsTheHint) {
    UiHarness h;
    ASSERT_TRUE(h.openTab("曲线"));
    h.frame();
    EXPECT_TRUE(h.shows("请先在主窗口选择并处理文件后再查看曲线。"));
    // Asks for drawing by hand while there is no result; the next frame has to take the request
    // back.
    pageViews(h.app()).curveDrawing = true;
    h.frame();
    EXPECT_FALSE(pageViews(h.app()).curveDrawing);
}

TEST(CurvePage, StepsThroughTheDefaultPages) {
    UiHarness h;
    // The longest column sets the row count. 120001 rows make three default pages of up to 50000
    // rows, and dividing them evenly, rounded up, gives 40001 rows a page: the pages start at rows
    // 0, 40001 and 80002.
    giveResult(h.app(), {"101 (C)", ""}, {ramp(120001, 20), ramp(50, 30)});
    ASSERT_TRUE(h.openTab("曲线"));
    h.frame();
    EXPECT_EQ(pageViews(h.app()).curvePageCount, 3);
    EXPECT_TRUE(h.shows("第 1 / 3 页（行 0 .. 40000，共 120001 行）"));

    struct Step { const char* button; const char* label; };
    // The steps share one harness, so each label depends on the clicks before it.
    const Step steps[] = {
        // button pressed, label afterwards
        {"上一页", "第 1 / 3 页（行 0 .. 40000，共 120001 行）"},  // disabled on the first page
        {"下一页", "第 2 / 3 页（行 40001 .. 80001，共 120001 行）"},
        {"下一页", "第 3 / 3 页（行 80002 .. 120000，共 120001 行）"},
        {"下一页", "第 3 / 3 页（行 80002 .. 120000，共 120001 行）"},  // disabled on the last page
        {"上一页", "第 2 / 3 页（行 40001 .. 80001，共 120001 行）"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // The click has to succeed on a disabled button too, as it is found and pressed all the
        // same; the unchanged label is what shows that it did nothing.
        ASSERT_TRUE(h.click(step.button));
        EXPECT_TRUE(h.shows(step.label));
    }
}

// The typed count is held between 1 and the number of rows. 5000 pages for 1000 rows become 1000
// pages of one row, hence the label 0 .. 0, while 4 is kept and gives 250 rows a page.
TEST(CurvePage, TypedPageCountIsClamped) {
    struct Case { const char* typed; std::int32_t pages; const char* label; };
    const Case cases[] = {
        // typed page count, page count, label
        {"0", 1, "第 1 / 1 页（行 0 .. 999，共 1000 行）"},
        {"-7", 1, "第 1 / 1 页（行 0 .. 999，共 1000 行）"},
        {"5000", 1000, "第 1 / 1000 页（行 0 .. 0，共 1000 行）"},
        {"4", 4, "第 1 / 4 页（行 0 .. 249，共 1000 行）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new harness for each case keeps the page count of the previous one from carrying over.
        UiHarness h;
        giveResult(h.app(), {"a"}, {ramp(1000, 0)});
        ASSERT_TRUE(h.openTab("曲线"));
        h.frame();
        clickFieldBefore(h, "分页数", 140.0f);
        h.replaceText(c.typed);
        h.press(ImGuiKey_Enter);
        EXPECT_EQ(pageViews(h.app()).curvePageCount, c.pages);
        EXPECT_TRUE(h.shows(c.label));
    }
}

TEST(CurvePage, StartAndStopDrawing) {
    UiHarness h;
    // One column with a title, one without and one with no values, to cover the three ways the
    // legend treats a column.
    giveResult(h.app(), {"101 (C)", "", "103 (C)"}, {ramp(300, 20), ramp(200, 25), {}});
    ASSERT_TRUE(h.openTab("曲线"));
    h.frame();
    EXPECT_TRUE(h.shows("点击下方按钮开始绘制原始数据曲线（每列对应一条曲线）。"));
    ASSERT_TRUE(h.click("开始绘制"));
    EXPECT_TRUE(pageViews(h.app()).curveDrawing);
    // Counts the message instead of just looking for it, so that a start logged twice would fail.
    EXPECT_EQ(occurrences(h.app().logText, "[Info] renderCurveTab: 开始绘制曲线\n"), 1u);
    h.frame();
    // The count includes the empty column, although that one gets no curve.
    EXPECT_TRUE(h.shows("共 3 列"));
    EXPECT_TRUE(h.shows("采样点"));
    EXPECT_TRUE(h.shows("数值"));
    // The legend: the titled column by its title, the untitled one by its index,
    // the empty column not at all.
    EXPECT_TRUE(h.shows("101 (C)"));
    EXPECT_TRUE(h.shows("列 1"));
    EXPECT_FALSE(h.shows("103 (C)"));

    // Stopping is meant to be silent, so the whole log is compared before and after.
    const std::string logBefore = h.app().logText;
    ASSERT_TRUE(h.click("停止绘制"));
    EXPECT_FALSE(pageViews(h.app()).curveDrawing);
    EXPECT_EQ(h.app().logText, logBefore);
    // The flag changes with the click, but the texts on the screen follow with the next frame.
    h.frame();
    EXPECT_FALSE(h.shows("采样点"));
    EXPECT_TRUE(h.shows("开始绘制"));
}

// The axis zooms to the values of the page while they lie within the configured 0..100, and falls
// back to those bounds as soon as one value lies outside. The tick labels tell the two apart: 25
// without 50 or 100 means zoomed, 0 and 100 mean the bounds.
TEST(CurvePage, ClampedYAxisShowsThePageOrTheBounds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> values;  // 64 rows: 2 pages of 32
        std::int32_t page;
        std::vector<const char*> shown, hidden;  // tick labels
    };
    // The first page runs from 21 to 29 with a NaN between, which must not upset the range.
    std::vector<double> quiet(64, 25.0);
    quiet[3] = 21.0;
    quiet[4] = nan;
    quiet[5] = 29.0;
    std::vector<double> spike = quiet;
    // Row 40 lies on the second page, rows 32 to 63. Page index 1 therefore shows the bounds,
    // while page index 0 still zooms in.
    spike[40] = 150.0;
    const Case cases[] = {
        // name, column, page, labels shown, labels not shown
        {"page within the bounds", quiet, 0, {"25"}, {"100", "50"}},
        {"outlier cut off", spike, 1, {"0", "100"}, {"150", "120"}},
        {"outlier on another page", spike, 0, {"25"}, {"100", "50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness h;
        h.app().uiSettings.curveYAxisMin = 0.0f;
        h.app().uiSettings.curveYAxisMax = 100.0f;
        giveResult(h.app(), {"a"}, {c.values});
        pageViews(h.app()).curvePageCount = 2;
        pageViews(h.app()).curvePageIndex = c.page;
        ASSERT_TRUE(h.openTab("曲线"));
        pageViews(h.app()).curveDrawing = true;
        h.frames(2);
        // Stops the case if no plot was drawn; otherwise the checks for hidden labels would pass
        // on an empty page.
        ASSERT_TRUE(h.shows("采样点"));
        for (const char* label : c.shown) {
            EXPECT_TRUE(h.shows(label)) << label;
        }
        for (const char* label : c.hidden) {
            EXPECT_FALSE(h.shows(label)) << label;
        }
    }
}

TEST(CurvePage, NewResultKeepsDrawingFromTheFirstDefaultPage) {
    UiHarness h;
    h.app().uiSettings.jumpToLogOnWarning = false;
    giveResult(h.app(), {"a"}, {ramp(1000, 0)});
    ASSERT_TRUE(h.openTab("曲线"));
    // Neither the count nor the index is what 1000 rows start with, one page at index 0, so a
    // reset can be told from values left as they were.
    pageViews(h.app()).curvePageCount = 5;
    pageViews(h.app()).curvePageIndex = 3;
    pageViews(h.app()).curveDrawing = true;
    h.frame();
    h.app().selectPath(std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv", "test", true);
    // The file is processed by a job that runs on over several frames, so frames are drawn until
    // it has ended.
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning; }));
    // Draws the page once more with the finished result before its state is read.
    h.frame();
    EXPECT_TRUE(pageViews(h.app()).curveDrawing);
    // Worked out from the loaded columns, so the test doesn't depend on how many rows the sample
    // file has.
    EXPECT_EQ(pageViews(h.app()).curvePageCount, defaultCurvePageCount(curveRowCount(h.app().result.columns)));
    EXPECT_EQ(pageViews(h.app()).curvePageIndex, 0);
}

TEST(CurvePage, DrawsLongPagesAndNonFiniteValuesWithoutTrouble) {
    UiHarness h;
    // With 16-bit indices a draw command reaches 65536 vertices at most, unless the backend
    // accepts a vertex offset. Two curves over 50000 rows can need more than that.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // 50000 rows are the most that still fit on one default page, which makes this the longest
    // page drawn without a typed page count.
    std::vector<double> values = ramp(50000, 0);
    values[10] = std::numeric_limits<double>::quiet_NaN();
    values[20] = std::numeric_limits<double>::infinity();
    giveResult(h.app(), {"a", "b"}, {values, ramp(50000, 5)});
    // Runs with the clamped and with the free axis, since both have to find a range in spite of
    // the NaN and the infinity.
    for (const bool clamp : {true, false}) {
        SCOPED_TRACE(clamp);
        h.app().uiSettings.curveYAxisClamp = clamp;
        ASSERT_TRUE(h.openTab("曲线"));
        pageViews(h.app()).curveDrawing = true;
        h.frames(3);
        EXPECT_TRUE(pageViews(h.app()).curveDrawing);
        EXPECT_TRUE(h.shows("采样点"));
        // Leaves the page, so that the second pass opens it again from another tab.
        ASSERT_TRUE(h.openTab("主界面"));
    }
}

}  // namespace

TEST(CurvePage, LegendOfFortyFourChannelsShowsEveryEntryAndAClickHidesASeries) {
    UiHarness h;
    std::vector<std::string> headers;
    std::vector<std::vector<double>> columns;
    for (int c = 1; c <= 44; ++c) {
        // The trailing x keeps one name from being the start of another: T1 would begin T10 to
        // T19, while T1x begins no other name.
        headers.push_back("T" + std::to_string(c) + "x");
        columns.push_back(ramp(200, c));
    }
    // The other curves stay below 53, the highest being 43 + 9.9. A tick at 900 therefore appears
    // just when this series takes part in fitting the axis.
    columns.back().assign(200, 900.0);  // far above the others
    // With the clamp off, the axis follows the data instead of the configured bounds.
    h.app().uiSettings.curveYAxisClamp = false;
    giveResult(h.app(), headers, columns);
    ASSERT_TRUE(h.openTab("曲线"));
    pageViews(h.app()).curveDrawing = true;
    h.frames(2);
    for (const std::string& name : headers) {
        EXPECT_TRUE(h.shows(name)) << name;
    }
    EXPECT_TRUE(h.shows("900"));
    // A click on the legend entry hides its series; the axis fits the rest.
    h.clickAt(h.find("T44x").back().centre());
    h.frames(2);
    EXPECT_FALSE(h.shows("900"));
    // The entry of a hidden series stays in the legend, as it is the way to bring the series back.
    EXPECT_TRUE(h.shows("T44x"));
    h.clickAt(h.find("T44x").back().centre());
    h.frames(2);
    EXPECT_TRUE(h.shows("900"));
}

TEST(CurvePage, VoltageChannelsHaveTheirOwnView) {
    UiHarness h;
    // The fifth field, true for the second record, marks a voltage channel. That flag, not the
    // unit in the title, is what the test for curveVoltageColumns also relies on.
    std::vector<ColumnResult> dataC = {ColumnResult{"101 (C)", 30.0, 25.0, 0, false, 0},
                                       ColumnResult{"201 (VDC)", 0.002, 0.001, 0, true, 0}};
    giveResult(h.app(), {"101 (C)", "201 (VDC)"}, {ramp(100, 20), std::vector<double>(100, 0.0015)}, dataC);
    ASSERT_TRUE(h.openTab("曲线"));
    pageViews(h.app()).curveDrawing = true;
    h.frames(2);
    EXPECT_TRUE(h.shows("101 (C)"));
    // Before the switch the temperature view is shown and leaves the voltage column out. Sharing
    // an axis, values of 0.0015 V would lie flat beside 20 degrees.
    EXPECT_FALSE(h.shows("201 (VDC)"));
    ASSERT_TRUE(h.click("电压通道 (V)"));
    h.frames(2);
    EXPECT_TRUE(h.shows("201 (VDC)"));
    EXPECT_FALSE(h.shows("101 (C)"));
    EXPECT_TRUE(h.shows("电压"));
}

TEST(CurveView, VoltageColumnsByTitle) {
    const std::vector<ColumnResult> dataC = {ColumnResult{"b", 0, 0, 0, true, 0}, ColumnResult{"a", 0, 0, 0, false, 0}};
    // Records are matched to columns by title, not by position: "b" comes first in dataC but
    // second in the headers. A column without a record, like "c", or without a header, like the
    // fourth, counts as no voltage.
    EXPECT_EQ(curveVoltageColumns({"a", "b", "c"}, 4, dataC), (std::vector<bool>{false, true, false, false}));
}

TEST(CurvePage, TimeAxisStablePointsEquilibriumAndRiseLimit) {
    // Two hours, a scan every 10 s: two channels warming over the ambient one.
    constexpr std::size_t Rows = 721;
    std::vector<double> times(Rows), a(Rows), b(Rows), ambient(Rows, 25.0);
    // After two hours the channels are close to 65 and 55 degrees, 40 and 30 K above the ambient
    // 25. Both rises stay well under the 65 K limit, so a tick at 65 in the rise view has to come
    // from the limit line.
    for (std::size_t i = 0; i < Rows; ++i) {
        times[i] = 10.0 * static_cast<double>(i);
        a[i] = 25.0 + 40.0 * (1.0 - std::exp(-times[i] / 900.0));
        b[i] = 25.0 + 30.0 * (1.0 - std::exp(-times[i] / 1200.0));
    }
    UiHarness h;
    App& app = h.app();
    app.uiSettings.curveYAxisClamp = false;
    giveResult(app, {"101 (C)", "102 (C)", "Amb (C)"}, {a, b, ambient});
    // The rise view is offered when there are Kelvin records; here a copy of the Celsius ones
    // serves.
    app.result.dataK = app.result.dataC;
    app.result.timeAxis = times;
    app.result.timeSource = TimeSource::Column;
    app.result.stability.kind = StabilityKind::Rate;
    // Entries go by record. The ambient column has no time and isn't judged, and the run's time is
    // the later of the two others: 4200 s, shown as 1:10.
    app.result.stableAtS = {3600.0, 4200.0, noTime};
    app.result.stabilityJudged = {true, true, false};
    app.result.runStableAtS = 4200.0;
    // The rule covers rises but leaves maxC unset, so it yields a line in the rise view and none
    // in degrees.
    LimitRule rule;
    rule.channels = "*";
    rule.riseK = 65.0;
    app.limitProfile = LimitProfile{"bench", {rule}};
    app.limitProfileLoaded = true;
    // The limit lines come from the verdict, so it is refreshed once the result and the profile
    // are both in place.
    app.refreshVerdict();

    ASSERT_TRUE(h.openTab("曲线"));
    pageViews(app).curveDrawing = true;
    h.frames(2);
    // The last of the 721 rows is stamped 720 × 10 s = 7200 s, which is 2:00.
    EXPECT_TRUE(h.shows("第 1 / 1 页（0:00 .. 2:00，行 0 .. 720，共 721 行）"));
    EXPECT_TRUE(h.shows("时间"));
    EXPECT_FALSE(h.shows("采样点"));
    EXPECT_TRUE(h.shows("1:00"));  // a tick in h:mm
    // The run's equilibrium as a rule labelled with its time.
    EXPECT_TRUE(h.shows("热平衡 1:10"));
    // No maxC in the profile: no limit in degrees.
    EXPECT_FALSE(h.shows("温度限值"));
    EXPECT_FALSE(h.shows("温升限值 65 K"));

    // The rise view: the ambient curve leaves, the riseK limit comes in sight.
    ASSERT_TRUE(h.click("温升 (K)"));
    h.frames(2);
    EXPECT_TRUE(h.shows("温升限值 65 K"));
    EXPECT_TRUE(h.shows("热平衡 1:10"));
    EXPECT_TRUE(h.shows("101 (C)"));
    EXPECT_FALSE(h.shows("Amb (C)"));
    EXPECT_TRUE(h.shows("温升"));
    EXPECT_TRUE(h.shows("65"));  // the fitted axis reaches the limit
}

TEST(CurvePage, StableMarksAreDrawnInTheirSeriesColour) {
    // The marks are short thick strokes; find them among the draw list's vertices.
    UiHarness h;
    App& app = h.app();
    constexpr std::size_t Rows = 200;
    std::vector<double> times(Rows), a(Rows, 50.0);
    for (std::size_t i = 0; i < Rows; ++i) {
        times[i] = 60.0 * static_cast<double>(i);
    }
    giveResult(app, {"101 (C)"}, {a});
    app.result.timeAxis = times;
    app.result.stability.kind = StabilityKind::Rate;
    // 6000 s at 60 s a row is row 100, in the middle of the single page.
    app.result.stableAtS = {6000.0};
    app.result.stabilityJudged = {true};
    ASSERT_TRUE(h.openTab("曲线"));
    pageViews(app).curveDrawing = true;
    h.frames(2);
    // Counts vertices of the first series' colour over all draw lists. The curve uses that colour
    // too, so a single count says little and the test compares two. ImGui's draw data holds until
    // the next frame begins, so each count is taken right after its frames.
    auto countColoured = [] {
        std::size_t vertices = 0;
        const ImDrawData* data = ImGui::GetDrawData();
        for (const ImDrawList* list : data->CmdLists) {
            for (const ImDrawVert& v : list->VtxBuffer) {
                vertices += v.col == plotSeriesColor(0) ? 1 : 0;
            }
        }
        return vertices;
    };
    const std::size_t withMark = countColoured();
    // Without a criterion the marks go while the data stays the same, so the difference between
    // the counts is down to the mark.
    app.result.stability.kind = StabilityKind::None;
    h.frames(2);
    const std::size_t without = countColoured();
    EXPECT_GT(withMark, without);
}
