// The table builder page driven through the screen: ave/max, copying, the hash line.
#include "ui/page_views.h"
#include "page_fixtures.h"

#include "platform/clipboard.h"

namespace {

// Seven channels, the last a voltage channel: max i * 10 (volts 0.0123), ave i.
void giveSevenChannels(App& app) {
    std::vector<std::string> headers;
    std::vector<ColumnResult> dataC;
    for (int i = 1; i <= 7; ++i) {
        const bool voltage = i == 7;
        headers.push_back("CH" + std::to_string(i));
        dataC.push_back(ColumnResult{headers.back(), voltage ? 0.0123 : 10.0 * i, voltage ? 0.01 : 1.0 * i, 1,
                                     voltage, 3});
    }
    // The raw samples are the same for every channel, so a cell such as 60.000 can come only from
    // the maxima in dataC.
    giveResult(app, headers, std::vector<std::vector<double>>(7, {1.0, 2.0, 3.0}), dataC);
}

TEST(TableBuilderPage, WithoutDataShowsThePlaceholder) {
    UiHarness h;
    ASSERT_TRUE(h.openTab("表格生成"));
    h.frame();
    EXPECT_TRUE(h.shows("（暂无可用数据）"));
    // Without data the copy button is absent, so an empty table cannot be copied from the page.
    EXPECT_FALSE(h.shows("复制表格"));
}

TEST(TableBuilderPage, SwitchesAveAndMaxAndCopiesTheTable) {
    UiHarness h;
    giveSevenChannels(h.app());
    // Three per sample splits the seven channels into two full samples and leaves CH7 over as a
    // row of its own.
    std::snprintf(h.app().hotspotCountText, sizeof h.app().hotspotCountText, "3");
    // The current range decides how volts are scaled: at 0.1 A the factor is 10000, so 0.0123
    // becomes 123.000. Temperatures are not scaled.
    h.app().currentSetting = CurrentSetting::TenthAmp;
    ASSERT_TRUE(h.openTab("表格生成"));
    h.frame();
    EXPECT_TRUE(h.shows("样品2"));
    EXPECT_TRUE(h.shows("60.000"));
    EXPECT_TRUE(h.shows("123.000"));  // 0.0123 V at the 0.1 A range
    EXPECT_TRUE(h.shows("Hash: -"));

    ASSERT_TRUE(h.click("复制表格"));
    ASSERT_EQ(h.clipboard().size(), 1u);
    // Every line carries three tabs, so the short CH7 row is filled up with two empty cells and
    // the columns still line up when pasted.
    EXPECT_EQ(h.clipboard().back(),
              "样品序号\t热电偶1\t热电偶2\t热电偶3\n"
              "样品1\t10.000\t20.000\t30.000\n"
              "样品2\t40.000\t50.000\t60.000\n"
              "CH7\t123.000\t\t\n");
    EXPECT_TRUE(h.logHas("[Info] 生成表格：已复制到剪贴板。\n"));

    // The switch changes both the screen and the next copy. CH6 goes from 60.000 to 6.000, and the
    // voltage cell becomes 0.01 * 10000 = 100.000.
    ASSERT_TRUE(h.click("使用 data.ave"));
    h.frame();
    EXPECT_FALSE(pageViews(h.app()).tableUseMax);
    EXPECT_TRUE(h.shows("6.000"));
    EXPECT_FALSE(h.shows("60.000"));
    ASSERT_TRUE(h.click("复制表格"));
    ASSERT_EQ(h.clipboard().size(), 2u);
    EXPECT_EQ(h.clipboard().back(),
              "样品序号\t热电偶1\t热电偶2\t热电偶3\n"
              "样品1\t1.000\t2.000\t3.000\n"
              "样品2\t4.000\t5.000\t6.000\n"
              "CH7\t100.000\t\t\n");
    ASSERT_TRUE(h.click("使用 data.max"));
    EXPECT_TRUE(pageViews(h.app()).tableUseMax);
}

TEST(TableBuilderPage, FailedCopyWarns) {
    UiHarness h;
    giveSevenChannels(h.app());
    // Returning false makes the copy fail, which must end in a warning in the log.
    setClipboardTestSink([](const std::string&) { return false; });
    ASSERT_TRUE(h.openTab("表格生成"));
    h.frame();
    ASSERT_TRUE(h.click("复制表格"));
    EXPECT_TRUE(h.logHas("[Warn] 生成表格：复制到剪贴板失败。\n"));
}

// The UI library draws at most 64 table columns; a wider table used to abort the program.
TEST(TableBuilderPage, SampleWiderThanTheTableLimitIsCopiedWhole) {
    UiHarness h;
    std::vector<std::string> headers;
    for (int i = 1; i <= 70; ++i) {
        headers.push_back("CH" + std::to_string(i));
    }
    giveResult(h.app(), headers, std::vector<std::vector<double>>(70, {1.0}));
    std::snprintf(h.app().hotspotCountText, sizeof h.app().hotspotCountText, "70");
    ASSERT_TRUE(h.openTab("表格生成"));
    h.frames(2);
    EXPECT_TRUE(h.shows("样"));  // the first cell, narrow among 64 columns
    ASSERT_TRUE(h.click("复制表格"));
    ASSERT_EQ(h.clipboard().size(), 1u);
    const std::string& text = h.clipboard().back();
    EXPECT_EQ(text.rfind("样品序号\t热电偶1\t", 0), 0u);
    EXPECT_NE(text.find("\t热电偶70\n样品1\t"), std::string::npos);
    // One header line and one sample line with 70 tabs each make 140, so the copied text is not
    // cut at the 64 columns that can be drawn.
    EXPECT_EQ(occurrences(text, "\t"), 140u);
}

TEST(TableBuilderPage, HashIsCachedByPathText) {
    UiHarness h;
    giveSevenChannels(h.app());
    const std::filesystem::path file = h.home() / "run.csv";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // page hashes it.
    std::ofstream(file) << "a,b\n";
    std::snprintf(h.app().filePathText, sizeof h.app().filePathText, "%s", file.c_str());
    ASSERT_TRUE(h.openTab("表格生成"));
    h.frame();
    const std::string first = h.app().tableHash;
    // The hash is shown as 16 characters; the assertion also makes sure that the later comparisons
    // do not start from an empty text.
    ASSERT_EQ(first.size(), 16u);
    EXPECT_TRUE(h.shows("Hash: " + first));
    EXPECT_TRUE(h.shows("文件: " + file.string()));

    // The same path text is not hashed again, even though the file changed.
    std::ofstream(file, std::ios::app) << "1,2\n";
    h.frame();
    EXPECT_EQ(h.app().tableHash, first);

    // A new path text is hashed at the next draw; the old text again gives the new file's hash.
    const std::string spaced = file.string() + " ";
    std::snprintf(h.app().filePathText, sizeof h.app().filePathText, "%s", spaced.c_str());
    h.frame();
    // The cache key is the text exactly as typed, so one trailing space is enough to replace the
    // cached entry.
    EXPECT_EQ(h.app().tableHashPath, spaced);
    std::snprintf(h.app().filePathText, sizeof h.app().filePathText, "%s", file.c_str());
    h.frame();
    // The cache remembers only the latest path text. Going back to the old one therefore reads the
    // file again, now with its second line, and gives a different hash.
    EXPECT_NE(h.app().tableHash, first);

    // An empty path clears both the hash and its key, and the page shows a dash again.
    h.app().filePathText[0] = '\0';
    h.frame();
    EXPECT_TRUE(h.app().tableHash.empty());
    EXPECT_TRUE(h.app().tableHashPath.empty());
    EXPECT_TRUE(h.shows("Hash: -"));
}

}  // namespace
