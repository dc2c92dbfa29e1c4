// The history page driven through the screen: opening, removing and clearing entries.
#include "page_fixtures.h"

#include "ui/settings_view.h"

namespace {

// QUARNEL_TEST_DATA is a string the build supplies. The sample itself stays in place: the fixture
// copies it into the harness's home and the tests work on the copies.
const std::string samplePath = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";

// Both entries point at copies of the same bytes, so a test has to tell them apart by path.
class HistoryPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Otherwise the sample's warnings would bring the log page forward while an entry loads,
        // in place of the main page.
        h.app().uiSettings.jumpToLogOnWarning = false;
        first = (h.home() / "first.csv").string();
        second = (h.home() / "second.csv").string();
        std::filesystem::copy_file(samplePath, first);
        std::filesystem::copy_file(samplePath, second);
        // Newest first: second, then first.
        h.app().history.addEntry(first);
        h.app().history.addEntry(second);
        openPage(h, 6);
    }

    // Reads the file on disk, so a test can tell a saved change from one made just in memory.
    std::string historyFile() const { return readFile(h.home() / ".config" / "quarnel" / "history.tsv"); }

    // The centre of the row that shows path, at the x of the place showing text.
    ImVec2 inRowOf(const std::string& path, const std::string& text) const {
        // The same button text stands in each row, so the place whose centre is nearest in height
        // wins. With the row at y 200 and buttons at 180 and 202, the distances are 20 and 2 and
        // the second is taken.
        const ImVec2 row = lowest(h, path);
        ImVec2 best = lowest(h, text);
        float distance = 1e9f;
        for (const ShownText& place : h.find(text)) {
            const float d = std::abs(place.centre().y - row.y);
            if (d < distance) {
                distance = d;
                best = place.centre();
            }
        }
        return best;
    }

    // Call it right after the click: the path and the reset selection are checked before any
    // further frame is run here. A failed ASSERT leaves this helper, not the calling test.
    void expectOpened(const std::string& path) {
        EXPECT_TRUE(h.logHas("[Info] 从历史记录打开：" + path + "\n"));
        EXPECT_TRUE(h.logHas("[Info] 历史记录加载: 已选择文件 -> " + path + "\n"));
        EXPECT_EQ(std::string(h.app().filePathText), path);
        EXPECT_EQ(h.app().historySelection, -1);
        ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning && h.app().resultAvailable; }));
        h.frames(2);
        EXPECT_FALSE(h.shows("清空全部"));  // the main page is in front
        // The processed file moves to the front of the history.
        EXPECT_EQ(h.app().history.entries.front().filePath, path);
    }

    UiHarness h;
    std::string first;
    std::string second;
};

TEST_F(HistoryPage, EmptyHistoryShowsTheCountAndTheHeader) {
    h.app().history.entries.clear();
    h.frame();
    EXPECT_TRUE(h.shows("共 0 条 / 上限 100 条"));
    EXPECT_TRUE(h.shows("(双击行可直接处理该文件)"));
    EXPECT_TRUE(h.shows("数据文件路径"));
    EXPECT_TRUE(h.shows("文件Hash"));
}

TEST_F(HistoryPage, ListsTheEntriesNewestFirst) {
    EXPECT_TRUE(h.shows("共 2 条 / 上限 100 条"));
    // Screen y grows downwards, so the smaller y is the higher row.
    EXPECT_LT(lowest(h, second).y, lowest(h, first).y);
    EXPECT_TRUE(h.shows(h.app().history.entries[0].fileHash));
}

TEST_F(HistoryPage, LoadButtonOpensTheEntry) {
    h.clickAt(inRowOf(first, "加载"));
    expectOpened(first);
}

TEST_F(HistoryPage, DoubleClickOnTheRowOpensTheEntry) {
    // Entry 1 is first, the older one. Both rows may show the same time, so inRowOf settles which
    // is clicked; the click lands off the path cell.
    const std::string time = formatHistoryTime(h.app().history.entries[1].lastOpenedMs);
    h.clickAt(inRowOf(first, time), true);
    expectOpened(first);
}

TEST_F(HistoryPage, ContextMenuOpensOrRemovesTheEntry) {
    rightClickAt(h, lowest(h, first));
    ASSERT_TRUE(h.click("从历史中移除"));
    h.frame();
    ASSERT_EQ(h.app().history.entries.size(), 1u);
    EXPECT_EQ(h.app().history.entries[0].filePath, second);
    EXPECT_EQ(historyFile().find(first), std::string::npos);
    EXPECT_NE(historyFile().find(second), std::string::npos);

    rightClickAt(h, lowest(h, second));
    ASSERT_TRUE(h.click("加载"));
    expectOpened(second);
}

TEST_F(HistoryPage, ClearingAsksFirst) {
    ASSERT_TRUE(h.click("清空全部"));
    h.frame();
    EXPECT_TRUE(h.shows("确认清空全部历史记录？此操作不可撤销。"));
    ASSERT_TRUE(h.click("取消"));
    h.frame();
    EXPECT_FALSE(h.shows("确认清空全部历史记录？此操作不可撤销。"));
    EXPECT_EQ(h.app().history.entries.size(), 2u);

    ASSERT_TRUE(h.click("清空全部"));
    h.frame();
    ASSERT_TRUE(h.click("确定"));
    EXPECT_TRUE(h.app().history.entries.empty());
    EXPECT_TRUE(h.logHas("[Info] 已清空历史记录。\n"));
    // Clearing writes the file anew with its limit line and no entries.
    EXPECT_EQ(historyFile(), "LIMIT=100\n");
    h.frame();
    EXPECT_TRUE(h.shows("共 0 条 / 上限 100 条"));
}

}  // namespace
