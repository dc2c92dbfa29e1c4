// The import wizard driven through the screen: opened from the main page on
// a refused file, a click on a line picks the row of titles, "应用" loads the
// file without saving, "保存为格式…" saves a profile (asking before it
// replaces one) by which the file then loads.
#include "ui_harness.h"

#include "storage/format_profiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// A '|'-separated dump under two preamble lines: nothing reads it by itself.
std::string writeDump(const std::filesystem::path& folder, int rows)
{
    const std::filesystem::path path = folder / "bench_dump.txt";
    std::ofstream file(path, std::ios::binary);
    file << "Bench recorder BR-2 dump\nchannel list follows\nStamp|Oven|Door|Ambient\n";
    for (int r = 0; r < rows; ++r)
        file << r << '|' << 250 + r << ".5|24." << r % 10 << "|23.0\n";
    return path.string();
}

void loadRefused(UiHarness& h, const std::string& path)
{
    h.frame();
    ASSERT_TRUE(h.click("输入文件路径"));
    h.type(path);
    h.press(ImGuiKey_Enter);
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning; }));
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frames(2);
    ASSERT_FALSE(h.app().resultAvailable);
}

// Opens the wizard from the main page and clicks the row of titles.
void openAndPickTitles(UiHarness& h)
{
    ASSERT_TRUE(h.click("导入向导…"));
    h.frames(3);
    ASSERT_TRUE(h.app().wizardState.open);
    ASSERT_TRUE(h.shows("Bench recorder BR-2 dump"));
    // Nothing read the file: the titles are taken from its first line.
    ASSERT_EQ(h.app().wizardState.choices.titleRow, 1);
    ASSERT_TRUE(h.click("Stamp|Oven|Door|Ambient"));
    h.frames(2);
    EXPECT_EQ(h.app().wizardState.choices.titleRow, 3);
    EXPECT_EQ(h.app().wizardState.problem, "");
    EXPECT_TRUE(h.shows("标题Stamp|Oven|Door|Ambient"));
}

}  // namespace

TEST(ImportWizardPage, ApplyLoadsTheRefusedFileWithoutSaving)
{
    UiHarness h;
    const std::string path = writeDump(h.home(), 12);
    loadRefused(h, path);
    EXPECT_TRUE(h.shows("未能读取"));
    openAndPickTitles(h);
    // The statistics of the whole file arrive in the background.
    ASSERT_TRUE(h.framesUntil([&] { return h.app().wizardStats.result().has_value(); }));
    h.frame();
    EXPECT_TRUE(h.shows("12行，4个通道"));
    ASSERT_TRUE(h.click("应用"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning && h.app().resultAvailable; }));
    EXPECT_FALSE(h.app().wizardState.open);
    EXPECT_EQ(h.app().result.headers, (std::vector<std::string>{"Stamp", "Oven", "Door", "Ambient"}));
    EXPECT_EQ(h.app().result.layoutName, "导入向导");
    EXPECT_TRUE(h.app().layoutChoice->userProfiles.empty());
    EXPECT_FALSE(std::filesystem::exists(h.home() / ".config" / "quarnel" / "formats"));
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frames(2);
    EXPECT_TRUE(h.shows("格式不对？导入向导…"));
}

TEST(ImportWizardPage, SavedProfileLoadsTheFileAndANameInUseAsksFirst)
{
    UiHarness h;
    const std::string path = writeDump(h.home(), 5);
    loadRefused(h, path);
    openAndPickTitles(h);
    ASSERT_TRUE(h.click("保存为格式…"));
    h.frames(3);
    ASSERT_TRUE(h.shows("格式名称"));
    ASSERT_TRUE(h.click("保存"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning && h.app().resultAvailable; }));
    const std::filesystem::path saved = h.home() / ".config" / "quarnel" / "formats" / "Bench recorder BR-.json";
    ASSERT_TRUE(std::filesystem::exists(saved));
    // The file was recognised by the profile, not forced.
    EXPECT_EQ(h.app().result.layoutName, "Bench recorder BR-");
    ASSERT_EQ(h.app().layoutChoice->userProfiles.size(), 1u);
    const auto written = std::filesystem::last_write_time(saved);

    // Saving again under that name asks first; nothing is written until "替换".
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frames(2);
    ASSERT_TRUE(h.click("格式不对？导入向导…"));
    h.frames(3);
    ASSERT_TRUE(h.app().wizardState.open);
    // The saved profile is what the engine finds now.
    EXPECT_EQ(h.app().wizardState.choices.titleRow, 3);
    EXPECT_EQ(h.app().wizardState.problem, "");
    ASSERT_TRUE(h.click("保存为格式…"));
    h.frames(3);
    ASSERT_TRUE(h.click("保存"));
    h.frames(2);
    EXPECT_TRUE(h.shows("替换它吗"));
    EXPECT_TRUE(h.app().wizardState.open);
    EXPECT_EQ(std::filesystem::last_write_time(saved), written);
    ASSERT_TRUE(h.click("替换"));
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().wizardState.open && !h.app().jobRunning; }));
    EXPECT_TRUE(h.logHas("导入向导：已保存格式 Bench recorder BR-"));
}

TEST(ImportWizardPage, AFileOfOneLineGetsAMessage)
{
    UiHarness h;
    const std::filesystem::path path = h.home() / "one.csv";
    std::ofstream(path, std::ios::binary) << "Time,T1,T2\n";
    loadRefused(h, path.string());
    ASSERT_TRUE(h.click("导入向导…"));
    h.frames(3);
    EXPECT_TRUE(h.shows("文件只有一行"));
    EXPECT_FALSE(h.app().wizardStats.running());
    ASSERT_TRUE(h.click("关闭"));
    h.frames(2);
    EXPECT_FALSE(h.app().wizardState.open);
}
