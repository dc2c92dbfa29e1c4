// The settings page driven through the screen; saved values are read back
// from "ui_settings.cfg" and "history.tsv".
#include "page_fixtures.h"

#include "platform/frame_rate.h"
#include "platform/open_folder.h"
#include "storage/ui_settings.h"

#include <cmath>
#include <filesystem>

namespace {

// The test framework builds a new SettingsPage object for each test, so every test starts with its
// own harness and with the page opened by SetUp.
class SettingsPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Some tests here cause a warning. With this setting on, a warning would switch to the log
        // page, and later clicks and text checks would no longer find the settings page.
        h.app().uiSettings.jumpToLogOnWarning = false;
        openPage(h, 4);
    }

    // Reads and parses the file again on every call, so a comparison shows what reached the disk,
    // not what the app holds in memory.
    UiSettings saved() const { return parseUiSettings(readFile(h.home() / ".config" / "quarnel" / "ui_settings.cfg")); }

    // The place showing text furthest left (the left column of the page).
    ImVec2 leftmost(const std::string& text) const { return leftmostOf(h, text); }

    UiHarness h;
};

TEST_F(SettingsPage, ThemeButtonsApplyAndLogEveryClick) {
    struct Case { const char* button; std::int32_t theme; const char* line; };
    // The repeated first row checks that clicking the theme already in use still logs. The light
    // theme has to stay last, because the colour check after the loop expects it.
    const Case cases[] = {
        // radio button, theme, log line
        {"深色模式", 2, "[Info] onThemeChanged: 主题 -> 2 (实际=深色)\n"},
        {"深色模式", 2, "[Info] onThemeChanged: 主题 -> 2 (实际=深色)\n"},
        {"浅色模式", 1, "[Info] onThemeChanged: 主题 -> 1 (实际=浅色)\n"},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(h.click(c.button));
        EXPECT_EQ(h.app().theme, c.theme);
        // The count grows before it is compared, so the three passes expect 2, 3 and 4 lines. The
        // text check below could not notice a missing second line, as the first click already
        // logged the same text.
        EXPECT_EQ(occurrences(h.app().logText, "onThemeChanged"), 1 + ++count);  // the start-up line first
        EXPECT_TRUE(h.logHas(c.line));
    }
    EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x, 0.94f);  // the light set
}

TEST_F(SettingsPage, ReadModeLogsAndAsksForProcessing) {
    ASSERT_TRUE(h.click("单线程读取"));
    EXPECT_EQ(h.app().readFileMode, 1);
    EXPECT_TRUE(h.logHas("[Info] onReadFileModeChanged: 读取方式 -> 1\n"));
    // No file named: the processing request answers with its own warning.
    EXPECT_TRUE(h.logHas("[Warn]"));
    EXPECT_FALSE(h.app().jobRunning);
}

TEST_F(SettingsPage, FontChoiceLogsTheFontName) {
    // Taking the name from the loaded font list keeps the test independent of which font is loaded
    // first.
    const char* name = ImGui::GetIO().Fonts->Fonts[0]->GetDebugName();
    ASSERT_TRUE(h.click(name));  // the combo's preview
    // The opened list has to be drawn once before an entry in it can be clicked.
    h.frame();
    ASSERT_TRUE(h.click(name));  // the same font in the opened list
    EXPECT_EQ(h.app().fontIndex, 0);
    EXPECT_TRUE(h.logHas(std::string("[Info] onFontChanged: 字体 -> ") + name + "\n"));
}

TEST_F(SettingsPage, HistoryLimitIsClampedWhileTypedAndApplied) {
    clickFieldBefore(h, "条", 160.0f);
    h.replaceText("20000");
    h.frame();
    // The typed 20000 is cut to 10000 in the input field alone; the history keeps its limit of 100
    // until the button is pressed.
    EXPECT_EQ(h.app().historyLimitInput, 10000);
    EXPECT_EQ(h.app().history.limit, 100);  // not applied yet
    // The page has two buttons with this text: the leftmost applies the history limit, the
    // rightmost the frame-rate limit.
    h.clickAt(leftmost("应用"));
    EXPECT_EQ(h.app().history.limit, 10000);
    EXPECT_TRUE(h.logHas("[Info] 历史记录上限已更新为 10000 条。\n"));
    // With a start position of 0, rfind can match only at the very beginning, so this demands that
    // the file starts with the limit line.
    EXPECT_EQ(readFile(h.home() / ".config" / "quarnel" / "history.tsv").rfind("LIMIT=10000", 0), 0u);
    // Applying an unchanged limit still logs.
    h.clickAt(leftmost("应用"));
    EXPECT_EQ(occurrences(h.app().logText, "历史记录上限已更新为 10000 条。"), 2u);
}

TEST_F(SettingsPage, FlagsAreSavedWhenToggled) {
    struct Case { const char* label; bool UiSettings::*flag; };
    const Case cases[] = {
        {"处理时在 FPS 旁显示进度", &UiSettings::showProgressInUI},
        {"详细日志仅记录每阶段 100%", &UiSettings::detailedLogOnlyFinalProgress},
        {"出现警告/错误时自动跳转到“详细日志”", &UiSettings::jumpToLogOnWarning},
        {"限制 Y 轴范围（避免异常数据撑爆坐标轴）", &UiSettings::curveYAxisClamp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The old value is read from the app, so the check holds whatever the default of a flag
        // is. One click must flip it both in memory and in the file, with no apply step.
        const bool before = h.app().uiSettings.*c.flag;
        ASSERT_TRUE(h.click(c.label));
        EXPECT_NE(h.app().uiSettings.*c.flag, before);
        EXPECT_EQ(saved().*c.flag, !before);
    }
}

TEST_F(SettingsPage, CurveLimitsAreCoupledAndSavedOnLeaving) {
    clickFieldBefore(h, "最小值", 120.0f);
    h.replaceText("250");
    EXPECT_EQ(h.app().uiSettings.curveYAxisMin, 250.0f);
    // The maximum starts at 200. A minimum of 250 would pass it, so the maximum is pushed to 250 +
    // 1 = 251 while the field is still being edited.
    EXPECT_EQ(h.app().uiSettings.curveYAxisMax, 251.0f);  // moved at once
    h.press(ImGuiKey_Enter);
    h.frame();
    EXPECT_EQ(saved().curveYAxisMin, 250.0f);
    EXPECT_EQ(saved().curveYAxisMax, 251.0f);

    clickFieldBefore(h, "最大值", 120.0f);
    h.replaceText("-20");
    // The same rule downwards: a maximum of -20 lies below the minimum of 250, so the minimum
    // drops to -20 - 1 = -21.
    EXPECT_EQ(h.app().uiSettings.curveYAxisMin, -21.0f);
    h.press(ImGuiKey_Enter);
    h.frame();
    EXPECT_EQ(saved().curveYAxisMax, -20.0f);
    EXPECT_EQ(saved().curveYAxisMin, -21.0f);
}

TEST_F(SettingsPage, CurveLimitsAreGreyedWithoutClamping) {
    ASSERT_TRUE(h.click("限制 Y 轴范围（避免异常数据撑爆坐标轴）"));
    // Clamping is on at first, so the single click has to turn it off; otherwise the fields below
    // would still take input.
    ASSERT_FALSE(h.app().uiSettings.curveYAxisClamp);
    h.frame();
    clickFieldBefore(h, "最小值", 120.0f);
    h.type("9");
    h.press(ImGuiKey_Enter);
    // The typed 9 must leave no trace: both limits keep their starting values of -100 and 200.
    EXPECT_EQ(h.app().uiSettings.curveYAxisMin, -100.0f);
    EXPECT_EQ(h.app().uiSettings.curveYAxisMax, 200.0f);
}

TEST_F(SettingsPage, FrameRateLimitIsClampedAndApplied) {
    struct Case { const char* typed; std::int32_t applied; };
    const Case cases[] = {
        // typed, stored limit
        {"-10", 0}, {"5000", 1000}, {"30", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        clickFieldBefore(h, "FPS", 160.0f);
        h.replaceText(c.typed);
        h.press(ImGuiKey_Enter);
        h.frame();
        EXPECT_EQ(h.app().fpsLimitInput, c.applied);
        EXPECT_EQ(h.app().uiSettings.fpsLimit, c.applied);
        // One entry has to arrive in four places: the input field, the settings in memory, the
        // running frame limiter and the saved file.
        EXPECT_EQ(frameRateLimit(), c.applied);
        EXPECT_EQ(saved().fpsLimit, c.applied);
    }
    // The apply button takes an edited value over as well.
    h.app().fpsLimitInput = 2000;
    h.frame();
    // The rightmost button belongs to the frame-rate limit. It clamps too, so the 2000 placed
    // directly in the field is applied as 1000.
    h.clickAt(h.rightmost("应用"));
    EXPECT_EQ(h.app().uiSettings.fpsLimit, 1000);
    // The limiter is reached through free functions, not through the harness, so the test sets it
    // itself at the end instead of leaving 1000 behind.
    setFrameRateLimit(60);
}

TEST_F(SettingsPage, SavedFormatsAreListedRenamedDeletedAndTheirFolderOpened) {
    const std::filesystem::path formats = h.home() / ".config" / "quarnel" / "formats";
    std::filesystem::create_directories(formats);
    std::ofstream(formats / "rig.json") << R"({"configName": "Rig 7", "firstLineIdentifier": "Rig 7 export"})";
    std::ofstream(formats / "bad.json") << "{\"firstLineIdentifier\": 7}";
    // Both files already exist, yet the page still reports none: it lists them only after the
    // re-read button is clicked.
    EXPECT_TRUE(h.shows("尚无已保存的格式。"));
    ASSERT_TRUE(h.click("重新读取"));
    h.frames(5);  // the new table settles its columns over a few frames
    EXPECT_TRUE(h.shows("Rig 7"));
    EXPECT_TRUE(h.shows("rig.json"));
    EXPECT_TRUE(h.shows("bad.json"));
    EXPECT_TRUE(h.shows("（无效，未使用）"));
    EXPECT_TRUE(h.logHas("[Warn] 已跳过无效的格式文件：Format profile "));

    // The second row's rename (rig.json): a name taken is refused in the dialog.
    h.clickAt(lowest(h, "重命名"));
    h.frames(2);
    ASSERT_TRUE(h.shows("新名称"));
    // The dialog starts with the file name without its extension, not with the configName "Rig 7".
    EXPECT_EQ(h.app().formatRenameText, std::string("rig"));
    // This clashes with bad.json although the case differs, and although that file is invalid and
    // unused.
    h.replaceText("BAD");
    ASSERT_TRUE(h.click("确定"));
    h.frame();
    EXPECT_TRUE(h.shows("已有名为“bad”的格式。"));
    clickFieldBefore(h, "新名称", 320.0f);
    h.replaceText("Rig 8");
    ASSERT_TRUE(h.click("确定"));
    h.frames(2);
    EXPECT_FALSE(h.shows("新名称"));
    EXPECT_TRUE(std::filesystem::exists(formats / "Rig 8.json"));
    EXPECT_FALSE(std::filesystem::exists(formats / "rig.json"));
    EXPECT_TRUE(h.shows("Rig 8.json"));
    ASSERT_EQ(h.app().layoutChoice->userProfiles.size(), 1u);
    // Renaming changes the name stored in the profile as well as the file name. Only one profile
    // is loaded, since bad.json is skipped.
    EXPECT_EQ(h.app().layoutChoice->userProfiles[0].configName, "Rig 8");

    // Delete asks first; the renamed file now sorts first.
    h.frames(5);
    const ShownText row = h.find("Rig 8.json").at(0);
    std::vector<ShownText> deletes = h.find("删除");
    // The page has a delete button per row, so the right one is found by height: its centre must
    // lie within 4 units of the file name's centre.
    const auto inRow = std::find_if(deletes.begin(), deletes.end(), [&](const ShownText& place) {
        return std::abs(place.centre().y - row.centre().y) < 4.0f;
    });
    ASSERT_NE(inRow, deletes.end());
    h.clickAt(inRow->centre());
    h.frames(2);
    EXPECT_TRUE(h.shows("删除格式文件 Rig 8.json？此操作不可撤销。"));
    EXPECT_TRUE(std::filesystem::exists(formats / "Rig 8.json"));
    ASSERT_TRUE(h.click("删除"));  // the dialog's button, above the page
    h.frames(2);
    EXPECT_FALSE(std::filesystem::exists(formats / "Rig 8.json"));
    EXPECT_FALSE(h.shows("Rig 8.json"));
    EXPECT_TRUE(h.app().layoutChoice->userProfiles.empty());

    std::vector<std::string> opened;
    setOpenFolderTestSink([&](const std::string& folder) {
        opened.push_back(folder);
        return true;
    });
    const bool clicked = h.click("打开文件夹");
    // The sink refers to the local vector, so it is removed before the assertion: a failing
    // ASSERT_TRUE returns at once and would leave the sink pointing at a destroyed object.
    setOpenFolderTestSink({});
    ASSERT_TRUE(clicked);
    EXPECT_EQ(opened, std::vector<std::string>{formats.string()});
}

}  // namespace
