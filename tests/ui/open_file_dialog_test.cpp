// The open dialog: where it starts, what it lists and in which order, and how
// a choice or a cancel ends it.
#include "ui/page_views.h"
#include "ui_harness.h"

#include "ui/open_file_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

const std::string samplePath = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";

TEST(OpenFileDialog, StartFolderFromThePathText)
{
    struct Case {
        const char* pathText;
        const char* folder;
    };
    // path field text -> folder the dialog starts in
    const Case cases[] = {
        {"/data/run 1/a.csv", "/data/run 1"},
        {"  /data/run/a.csv \t\r\n", "/data/run"},
        {"/测试/温升数据/样品.csv", "/测试/温升数据"},
        {"/a.csv", "/"},
        {"/", "/"},
        {"//a.csv", "/"},
        {"/data//run///a.csv", "/data//run"},
        {"/data/run/", "/data/run"},
        {"a.csv", "a.csv"},
        {"run/a.csv", "run"},
        {"", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathText);
        EXPECT_EQ(dialogStartFolder(c.pathText), c.folder);
    }
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = h.home() / "数据 目录";
        std::filesystem::create_directories(folder / "zeta");
        std::filesystem::copy_file(samplePath, folder / "b.csv");
        std::ofstream(folder / "A.txt") << "x";
        std::ofstream(folder / "notes.md") << "x";
        h.frame();
    }

    // Opens the dialog with the path field holding text.
    void openWith(const std::string& text)
    {
        std::snprintf(h.app().filePathText, sizeof(h.app().filePathText), "%s", text.c_str());
        // "选择文件" also begins the table's placeholder text; the button is on the right.
        h.clickAt(h.rightmost("选择文件"));
        h.frames(2);
        ASSERT_TRUE(h.shows("选择数据文件"));
    }

    UiHarness h;
    std::filesystem::path folder;
};

TEST_F(DialogTest, StartsInTheFileFolderAndListsDataFilesInOrder)
{
    openWith("  " + (folder / "missing.csv").string() + "  ");
    EXPECT_EQ(pageViews(h.app()).openFileDialog.currentDir, folder.string());
    std::vector<ShownText> zeta = h.find("[zeta]");
    std::vector<ShownText> a = h.find("A.txt");
    std::vector<ShownText> b = h.find("b.csv");
    ASSERT_EQ(zeta.size(), 1u);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_LT(zeta[0].min.y, a[0].min.y);
    EXPECT_LT(a[0].min.y, b[0].min.y);
    EXPECT_FALSE(h.shows("notes.md"));

    ASSERT_TRUE(h.click("CSV/文本文件"));
    h.frames(2);  // a new popup is measured before it is shown
    ASSERT_TRUE(h.click("全部文件"));
    EXPECT_EQ(pageViews(h.app()).openFileDialog.filterIndex, 1);
    h.frame();
    EXPECT_TRUE(h.shows("notes.md"));

    // The next opening starts with the data-file filter again.
    ASSERT_TRUE(h.click("取消"));
    openWith((folder / "b.csv").string());
    EXPECT_EQ(pageViews(h.app()).openFileDialog.filterIndex, 0);
    EXPECT_TRUE(h.shows("CSV/文本文件"));
    EXPECT_FALSE(h.shows("notes.md"));
}

TEST_F(DialogTest, EmptyOrMissingFolderStartsInTheFileTreeFolder)
{
    for (const std::string& text : {std::string(), std::string("/no/such/folder/x.csv")}) {
        SCOPED_TRACE(text);
        h.app().fileTree.fileTreeCurrentDir = folder.string();
        openWith(text);
        EXPECT_EQ(pageViews(h.app()).openFileDialog.currentDir, folder.string());
        ASSERT_TRUE(h.click("取消"));
        h.frames(2);
        EXPECT_FALSE(h.shows("选择数据文件"));
    }
    EXPECT_TRUE(h.logHas("[Info] onSelectFile: 已取消选择文件\n"));
}

TEST_F(DialogTest, DoubleClickEntersAFolderAndChoosesAFile)
{
    openWith((folder / "b.csv").string());
    ASSERT_TRUE(h.click("上一级"));
    EXPECT_EQ(pageViews(h.app()).openFileDialog.currentDir, h.home().string());
    h.frame();
    ASSERT_TRUE(h.click("[数据 目录]", true));
    EXPECT_EQ(pageViews(h.app()).openFileDialog.currentDir, folder.string());
    h.frame();
    ASSERT_TRUE(h.click("b.csv", true));
    h.frames(2);
    EXPECT_FALSE(h.shows("选择数据文件"));
    EXPECT_TRUE(h.logHas("[Info] onSelectFile: 已选择文件 -> " + (folder / "b.csv").string() + "\n"));
    EXPECT_TRUE(h.app().jobRunning || h.logHas("开始处理文件"));
    EXPECT_EQ(std::string(h.app().filePathText), (folder / "b.csv").string());
}

TEST_F(DialogTest, OnlyAnExistingFileCanBeOpened)
{
    openWith((folder / "b.csv").string());
    // A typed folder is entered rather than chosen.
    ASSERT_TRUE(h.click("文件路径"));
    h.type((folder / "zeta").string());
    h.press(ImGuiKey_Enter);
    EXPECT_EQ(pageViews(h.app()).openFileDialog.currentDir, (folder / "zeta").string());
    // A name that does not exist keeps the dialog open.
    ASSERT_TRUE(h.click("文件路径"));
    h.type("nothing.csv");
    ASSERT_TRUE(h.click("打开"));
    h.frame();
    EXPECT_TRUE(h.shows("选择数据文件"));
    EXPECT_TRUE(h.shows("请选择一个存在的文件。"));
    EXPECT_FALSE(h.logHas("onSelectFile:"));
}

TEST_F(DialogTest, DoubleClickOnAPipeChoosesNothing)
{
    // A named pipe with a data file's name: opening it for reading would block.
    ASSERT_EQ(mkfifo((folder / "pipe.csv").c_str(), 0600), 0);
    openWith((folder / "b.csv").string());
    ASSERT_TRUE(h.click("pipe.csv", true));
    h.frame();
    EXPECT_TRUE(h.shows("选择数据文件"));
    EXPECT_TRUE(h.shows("请选择一个存在的文件。"));
    EXPECT_FALSE(h.logHas("onSelectFile:"));
    EXPECT_FALSE(h.app().jobRunning);
}

}  // namespace
