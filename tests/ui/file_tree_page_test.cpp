// The file tree page driven through the screen: tree, buttons, filter, entries.
#include "page_fixtures.h"

#include "storage/file_tree.h"

namespace {

const std::string samplePath = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";

// home/data with a data file, a text file, another file and a subfolder.
class FileTreePage : public ::testing::Test {
protected:
    void SetUp() override {
        data = h.home() / "data";
        std::filesystem::create_directories(data / "sub");
        std::filesystem::copy_file(samplePath, data / "a.csv");
        std::ofstream(data / "b.txt") << "not a logger file\n";
        std::ofstream(data / "notes.doc") << "x\n";
        std::ofstream(data / "sub" / "inner.tsv") << "x\n";
        h.app().uiSettings.jumpToLogOnWarning = false;
        navigateToDirectory(h.app().fileTree, data.string());
        ASSERT_TRUE(h.openTab("文件树"));
        h.frame();
    }

    std::string path(const std::string& name) const { return (data / name).string(); }

    UiHarness h;
    std::filesystem::path data;
};

TEST_F(FileTreePage, ListsAndMarksTheEntries) {
    EXPECT_TRUE(h.shows("当前目录：" + data.string()));
    EXPECT_TRUE(h.shows("当前路径：(未选择)"));
    struct Row { const char* shown; const char* type; };
    const Row rows[] = {
        // first cell as shown (spaces are not compared), type cell
        {"[目录] sub", "目录"}, {"a.csv  *", "数据文件"}, {"b.txt  *", "数据文件"}, {"notes.doc", "文件"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shown);
        EXPECT_TRUE(h.shows(row.shown));
    }
    EXPECT_FALSE(h.shows("notes.doc*"));
}

TEST_F(FileTreePage, WithoutACurrentFileLoadAndLocateDoNothing) {
    ASSERT_TRUE(clickFirst(h, "加载当前路径"));  // disabled
    EXPECT_FALSE(h.logHas("文件树加载当前路径"));
    EXPECT_FALSE(h.app().jobRunning);
    ASSERT_TRUE(h.click("定位到当前文件"));
    EXPECT_TRUE(h.logHas("[Warn] 当前文件路径为空或不存在，无法定位。\n"));
}

TEST_F(FileTreePage, SingleClickOnAFileOnlySelectsIt) {
    ASSERT_TRUE(h.click("a.csv"));
    EXPECT_EQ(std::string(h.app().filePathText), path("a.csv"));
    EXPECT_TRUE(h.logHas("[Info] 文件树选择: 已选择文件 -> " + path("a.csv") + "\n"));
    EXPECT_FALSE(h.app().jobRunning);
    EXPECT_FALSE(h.app().tabJumpRequested);
    h.frame();
    EXPECT_TRUE(h.shows("当前路径：" + path("a.csv")));
}

TEST_F(FileTreePage, DoubleClickOnAFileProcessesItOnTheMainPage) {
    ASSERT_TRUE(h.click("a.csv", true));
    EXPECT_TRUE(h.logHas("[Info] 文件树双击加载: 已选择文件 -> " + path("a.csv") + "\n"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning && h.app().resultAvailable; }));
    h.frames(2);
    EXPECT_FALSE(h.shows("定位到当前文件"));  // the main page is in front
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, data.string());
    EXPECT_EQ(h.app().fileTree.fileTreeSelectedPath, path("a.csv"));
}

TEST_F(FileTreePage, LoadCurrentPathAndLocate) {
    std::snprintf(h.app().filePathText, sizeof h.app().filePathText, " %s ", path("a.csv").c_str());
    navigateToDirectory(h.app().fileTree, (data / "sub").string());
    h.frame();
    ASSERT_TRUE(h.click("定位到当前文件"));
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, data.string());
    EXPECT_EQ(h.app().fileTree.fileTreeSelectedPath, path("a.csv"));
    ASSERT_TRUE(clickFirst(h, "加载当前路径"));
    EXPECT_TRUE(h.app().tabJumpRequested || h.app().jobRunning || h.app().resultAvailable);
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning && h.app().resultAvailable; }));
    h.frames(2);
    EXPECT_FALSE(h.shows("定位到当前文件"));
}

TEST_F(FileTreePage, DirectoriesAreEnteredAndLeft) {
    ASSERT_TRUE(h.click("[目录] sub"));
    EXPECT_EQ(h.app().fileTree.fileTreeSelectedPath, path("sub"));
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, data.string());
    ASSERT_TRUE(h.click("进入所选目录"));
    h.frame();
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, path("sub"));
    EXPECT_TRUE(h.shows("inner.tsv"));
    ASSERT_TRUE(h.click("上级目录"));
    h.frame();
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, data.string());
    ASSERT_TRUE(h.click("[目录] sub", true));
    h.frame();
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, path("sub"));
}

TEST_F(FileTreePage, FilterNarrowsTheListAtOnce) {
    ASSERT_TRUE(h.click("筛选当前目录"));
    h.type("b.t");
    h.frame();
    EXPECT_TRUE(h.shows("b.txt"));
    EXPECT_FALSE(h.shows("a.csv"));
    EXPECT_FALSE(h.shows("notes.doc"));
    h.press(ImGuiKey_A, true);
    h.press(ImGuiKey_Backspace);
    h.frame();
    EXPECT_TRUE(h.shows("a.csv"));
    EXPECT_TRUE(h.shows("notes.doc"));
}

TEST_F(FileTreePage, ClickingATreeNodeListsItsDirectory) {
    ASSERT_TRUE(h.click("主目录"));
    h.frame();
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, h.home().string());
    EXPECT_TRUE(h.shows("[目录] data"));
}

// The home root's node, or nullptr.
const FileTreeNode* homeNode(UiHarness& h) {
    for (const FileTreeNode& root : h.app().fileTree.fileTreeRoots) {
        if (root.label == "主目录") {
            return &root;
        }
    }
    return nullptr;
}

TEST_F(FileTreePage, TreeChildrenAreReadWhenANodeIsFirstOpened) {
    ASSERT_NE(homeNode(h), nullptr);
    // A click on the label lists the directory but does not open the node.
    ASSERT_TRUE(h.click("主目录"));
    h.frame();
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, h.home().string());
    EXPECT_FALSE(homeNode(h)->childrenLoaded);
    // A double click opens it and reads its subdirectories, but not theirs.
    ASSERT_TRUE(h.click("主目录", true));
    h.frame();
    const FileTreeNode* home = homeNode(h);
    ASSERT_TRUE(home->childrenLoaded);
    const std::size_t count = home->children.size();
    const auto dataNode = std::find_if(home->children.begin(), home->children.end(),
                                       [](const FileTreeNode& node) { return node.label == "data"; });
    ASSERT_NE(dataNode, home->children.end());
    EXPECT_FALSE(dataNode->childrenLoaded);
    // A directory created now is not seen until the roots are refreshed.
    std::filesystem::create_directory(h.home() / "later");
    h.frames(2);
    EXPECT_EQ(homeNode(h)->children.size(), count);
    ASSERT_TRUE(h.click("刷新根目录"));
    h.frame();
    EXPECT_EQ(homeNode(h)->children.size(), count + 1);  // read again: the node stays open
}

// Paths are told apart exactly here: a.csv and A.csv are two files, and
// /home/data and /home/Data two directories.
TEST_F(FileTreePage, HighlightFollowsTheExactPath) {
    std::ofstream(data / "A.csv") << "x\n";
    std::filesystem::create_directory(h.home() / "Data");
    h.app().fileTree.fileTreeListingDirty = true;
    h.frame();
    ASSERT_TRUE(h.click("A.csv"));
    ASSERT_EQ(std::string(h.app().filePathText), path("A.csv"));
    // Open the home node and pick data in it: the current directory and selection.
    ASSERT_TRUE(h.click("主目录", true));
    h.frame();
    ASSERT_TRUE(h.click("Data"));
    h.clickAt(leftmostOf(h, "data"));
    ASSERT_EQ(h.app().fileTree.fileTreeCurrentDir, data.string());
    h.app().fileTree.fileTreeSelectedPath = path("A.csv");
    ImGui::GetIO().MousePos = ImVec2(-100.0f, -100.0f);
    h.frames(2);

    struct Case { const char* text; bool highlighted; };
    const Case cases[] = {
        // text at the left of a row or node, drawn as selected
        {"A.csv", true}, {"a.csv", false}, {"data", true}, {"Data", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(highlightedAt(leftmostOf(h, c.text)), c.highlighted);
    }
}

}  // namespace
