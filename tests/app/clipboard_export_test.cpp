/*
 * Checks the texts that the copy buttons and the automatic copy hand to the clipboard, and the log
 * lines that follow. The fixture's sink records each text and answers with clipboardAccepts, so a
 * refused copy can be tested without a real clipboard. Rows exist only after rebuildDisplayRows,
 * which also triggers the automatic copy, so its boxes must be set before that call.
 */
#include "app_fixture.h"

namespace {

// The first column averages (10 + 11 + 12) / 3 = 11 with maximum 12; the second is 12 throughout.
// Rows are not built here, so each test chooses when that happens.
void fillTwoRows(App& app) {
    app.result = analysedResult({"样品甲", "CH2"}, {{10, 11, 12}, {12, 12, 12}});
    app.resultAvailable = true;
}

}  // namespace

TEST_F(AppTest, CopyButtonsPutTheTableTextsOnTheClipboard) {
    App app;
    fillTwoRows(app);
    app.rebuildDisplayRows();
    ASSERT_EQ(app.displayRows.size(), 2u);
    struct Case { const char* name; std::function<void(App&)> press; bool accepts; const char* text; const char* line; };
    const Case cases[] = {
        // name, button, clipboard accepts, text handed over, last log line
        {"averages", [](App& a) { a.copyResultColumn(ResultColumn::Average); }, true, "11.000\n12.000",
         "[Info] 已复制到剪贴板。"},
        {"maxima", [](App& a) { a.copyResultColumn(ResultColumn::Maximum); }, true, "12.000\n12.000",
         "[Info] 已复制到剪贴板。"},
        {"headers", [](App& a) { a.copyHeaders(); }, true, "样品甲\nCH2", "[Info] 已复制到剪贴板。"},
        {"clipboard held elsewhere", [](App& a) { a.copyHeaders(); }, false, "样品甲\nCH2",
         "[Warn] 复制到剪贴板失败。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clipboardTexts.clear();
        clipboardAccepts = c.accepts;
        c.press(app);
        // The text is handed over even when the clipboard refuses it; a refusal changes only the
        // log line.
        EXPECT_EQ(clipboardTexts, std::vector<std::string>{c.text});
        EXPECT_EQ(logLines(app).back(), c.line);
        EXPECT_EQ(app.displayRows.size(), 2u);
    }
    EXPECT_FALSE(app.copyTextToClipboard(""));
}

TEST_F(AppTest, CopyingAnEmptyTableWarns) {
    App app;
    app.copyResultColumn(ResultColumn::Average);
    EXPECT_EQ(logLines(app).back(), "[Warn] 没有可复制的数据。");
    app.copyResultColumn(ResultColumn::Maximum);
    EXPECT_EQ(logLines(app).back(), "[Warn] 没有可复制的数据。");
    app.copyHeaders();
    EXPECT_EQ(logLines(app).back(), "[Warn] 没有可复制的表头。");
    EXPECT_TRUE(clipboardTexts.empty());
}

// With both boxes ticked each row gives average, tab, maximum; with one box a single column; with
// none nothing is copied or logged.
TEST_F(AppTest, AutomaticCopyFollowsEveryRebuildWithRows) {
    struct Case { bool ave; bool max; bool accepts; std::string text; std::vector<std::string> lines; };
    const Case cases[] = {
        // average box, maximum box, clipboard accepts, text, log lines of the rebuild
        {true, true, true, "11.000\t12.000\n12.000\t12.000", {"[Info] 已复制到剪贴板。", "[Info] 已自动复制结果到剪贴板。"}},
        {true, false, true, "11.000\n12.000", {"[Info] 已复制到剪贴板。", "[Info] 已自动复制结果到剪贴板。"}},
        {false, false, true, "", {}},
        {false, true, false, "12.000\n12.000", {"[Warn] 复制到剪贴板失败。", "[Warn] 自动复制结果失败。"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        App app;
        fillTwoRows(app);
        app.autoCopyAve = c.ave;
        app.autoCopyMax = c.max;
        clipboardAccepts = c.accepts;
        clipboardTexts.clear();
        // Counted after construction, so that the start-up lines stay out of the comparison.
        const std::size_t before = logLines(app).size();
        app.rebuildDisplayRows();
        // autoCopyText keeps the text even if the copy failed, as the last case shows.
        EXPECT_EQ(app.autoCopyText, c.text);
        EXPECT_EQ(logLinesAfter(app, before), c.lines);
        EXPECT_EQ(clipboardTexts.size(), c.text.empty() ? 0u : 1u);
    }
}

TEST_F(AppTest, WithoutAWindowEveryCopyFails) {
    // Removing the sink sends copies down the real clipboard path, which has no window in this
    // test.
    setClipboardTestSink({});
    App app;
    fillTwoRows(app);
    app.autoCopyAve = true;
    app.rebuildDisplayRows();
    const auto lines = logLines(app);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[Warn] 复制到剪贴板失败。");
    EXPECT_EQ(lines.back(), "[Warn] 自动复制结果失败。");
    EXPECT_EQ(app.autoCopyText, "11.000\n12.000");
}

TEST_F(AppTest, AnEmptyUnitListCopiesNothing) {
    App app;
    app.result = analysedResult({"V1", "V2"}, {{0.001, 0.002}, {0.003, 0.004}});
    // With the Kelvin list empty there are no rows for that unit, though the Celsius list is
    // filled. The ticked box must then cause neither a copy nor a warning.
    app.result.dataK.clear();
    app.resultAvailable = true;
    app.autoCopyAve = true;
    app.dataUnit = DataUnit::Kelvin;
    const std::size_t before = logLines(app).size();
    app.rebuildDisplayRows();
    EXPECT_TRUE(app.displayRows.empty());
    EXPECT_TRUE(app.autoCopyText.empty());
    EXPECT_TRUE(clipboardTexts.empty());
    EXPECT_EQ(logLines(app).size(), before);
}
