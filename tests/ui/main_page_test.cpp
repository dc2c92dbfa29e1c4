// The main page, its popups, the page frame and the drop path, driven through
// the screen with simulated mouse and keyboard input.
#include "ui/page_views.h"
#include "ui_harness.h"

#include "engine/data_processor.h"
#include "platform/open_folder.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <cstdio>
#include <fstream>

namespace {

// Tests below count on its shape: temperature columns 101 (C), 102 (C) and 103 (C), then a voltage
// column, and warnings in the log when it loads. Another sample would change the expected rows and
// indexes.
const std::string samplePath = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";

// Overlapping matches count too, as the search moves on by one character: "aa" is found twice in
// "aaa", at 0 and at 1.
size_t countOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

// Also true before a job has started, so a caller waiting for a first result has to ask for
// resultAvailable as well.
bool jobDone(UiHarness& h)
{
    return !h.app().jobRunning;
}

// Types the sample's path into the path field and waits for its result.
void loadSample(UiHarness& h)
{
    // The field has to be drawn once before it can be found. This helper needs a fresh harness or
    // an empty path field with the main page in front. A failed ASSERT here ends the helper, while
    // the test goes on.
    h.frame();
    ASSERT_TRUE(h.click("输入文件路径"));
    h.type(samplePath);
    h.press(ImGuiKey_Enter);
    // The idle flag alone would hold too early. In a fresh harness resultAvailable starts out
    // false, so the pair means that the load has finished and succeeded.
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h) && h.app().resultAvailable; }));
    // The sample's jump warnings bring the log to the front; go back to the main page.
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
}

TEST(MainPage, TypedPathIsProcessedAndShownInTheTable)
{
    UiHarness h;
    h.frame();
    EXPECT_TRUE(h.shows("请选择文件并处理后查看结果。"));
    loadSample(h);
    EXPECT_TRUE(h.logHas("[Info] onFilePathChanged: 文件路径变更\n"));
    EXPECT_TRUE(h.logHas("手动输入文件存在，开始处理。"));
    // In the default unit each of the four columns has a row, the ambient one included; Kelvin
    // would show three.
    ASSERT_EQ(h.app().displayRows.size(), 4u);
    h.frame();
    for (const DisplayRow& row : h.app().displayRows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(h.shows(row.name));
        EXPECT_TRUE(h.shows(row.maxText));
    }
    EXPECT_FALSE(h.shows("请选择文件并处理后查看结果。"));
}

TEST(MainPage, LeavingThePathFieldUnchangedFiresNothing)
{
    UiHarness h;
    h.frame();
    ASSERT_TRUE(h.click("输入文件路径"));
    h.press(ImGuiKey_Enter);
    h.frames(2);
    // The handler logs its own name when it runs, as the typed path test shows, so the missing
    // name means that Enter on an unchanged text did not call it.
    EXPECT_FALSE(h.logHas("onFilePathChanged"));
}

TEST(MainPage, TypedPathThatIsMissingOrAFolderClearsTheResult)
{
    struct Case {
        const char* name;
        std::string typed;
        const char* warning;
    };
    // Each text is refused for a different reason and has its own warning. Three blanks count as
    // an empty path, not as the name of a missing file.
    const Case cases[] = {
        {"missing", std::string(QUARNEL_TEST_DATA) + "/no_such_file.csv", "[Warn] 手动输入的文件不存在："},
        {"folder", std::string(QUARNEL_TEST_DATA), "[Warn] 手动输入的路径不是文件："},
        {"blank", "   ", "[Warn] 手动输入文件路径为空。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own loaded result, because the refused path clears it.
        UiHarness h;
        loadSample(h);
        // The field now holds a path, so it is found by the file name it shows: the part after the
        // last slash, "sample_daq970a.csv".
        ASSERT_TRUE(h.click(samplePath.substr(samplePath.rfind('/') + 1)));
        h.replaceText(c.typed);
        h.press(ImGuiKey_Enter);
        h.frames(2);
        EXPECT_TRUE(h.logHas(c.warning));
        // The old values must go, or the table would show one file's numbers under another file's
        // path.
        EXPECT_FALSE(h.app().resultAvailable);
        EXPECT_TRUE(h.app().displayRows.empty());
    }
}

TEST(MainPage, UnitRadioProcessesTheFileAgain)
{
    UiHarness h;
    loadSample(h);
    // Loading the sample has already logged one start, so the check below looks for one more than
    // this count.
    const size_t startsBefore = countOf(h.app().logText, "开始处理文件");
    ASSERT_TRUE(h.click("单位K / 温升"));
    // The unit changes with the click itself, before the job it starts has finished.
    EXPECT_EQ(h.app().dataUnit, DataUnit::Kelvin);
    EXPECT_TRUE(h.logHas("[Info] onDataUnitChanged: 数据单位 -> 1\n"));
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    h.frames(2);
    // Exactly one more: a click that fired twice would start, or ask for, a second run.
    EXPECT_EQ(countOf(h.app().logText, "开始处理文件"), startsBefore + 1);
    // Kelvin rows: the ambient column (103, the last temperature column, as
    // the last column is a voltage one) is not a row of its own.
    EXPECT_EQ(h.app().displayRows.size(), h.app().result.dataK.size() - 1);
}

TEST(MainPage, UnitRadioWhileAJobRunsIsRefusedAndTakesEffectAtTakeOver)
{
    UiHarness h;
    loadSample(h);
    h.app().uiSettings.jumpToLogOnWarning = false;
    const ProcessingResult loaded = h.app().result;
    // Atomic because the test thread sets it while the job's thread polls it.
    std::atomic<bool> release{false};
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
        // The job stays here until release is set, so the next click is certain to fall into a
        // running job and does not depend on timing.
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return loaded;
    };
    // The selected button fires too: the file is processed again.
    ASSERT_TRUE(h.click("单位℃ / 接触电阻 / 最高温度"));
    EXPECT_TRUE(h.logHas("[Info] onDataUnitChanged: 数据单位 -> 0\n"));
    ASSERT_TRUE(h.app().jobRunning);
    ASSERT_TRUE(h.click("单位K / 温升"));
    // The run is refused, but the chosen unit is kept. The take-over below relies on that.
    EXPECT_EQ(h.app().dataUnit, DataUnit::Kelvin);
    EXPECT_TRUE(h.logHas("[Warn] 已有处理任务在进行中，本次请求被忽略（原因：切换数据单位）。"));
    release = true;
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    h.frames(2);
    EXPECT_EQ(h.app().dataUnit, DataUnit::Kelvin);
    // The job began under Celsius, yet its rows are built in the unit that holds when it is taken
    // over, so the ambient row is left out.
    EXPECT_EQ(h.app().displayRows.size(), loaded.dataK.size() - 1);  // less the ambient
}

TEST(MainPage, CustomMultiplierFieldOnlyWithItsButton)
{
    UiHarness h;
    loadSample(h);
    h.frame();
    // The field sits right of "其他：   x" and shows the multiplier.
    const ImVec2 field = h.find("1000").back().centre();
    // The last row belongs to the voltage column, which the current setting converts, so its text
    // tells whether a multiplier has taken effect.
    const std::string voltageBefore = h.app().displayRows.back().maxText;
    // With another current setting selected the field must ignore the input: the text stays "1000"
    // and the handler does not run.
    h.clickAt(field);
    h.type("5");
    h.press(ImGuiKey_Enter);
    EXPECT_STREQ(h.app().customMultiplierText, "1000");
    EXPECT_FALSE(h.logHas("onCustomMultiplierChanged"));

    ASSERT_TRUE(h.click("其他：   x"));
    // The log writes the setting as a number: 2 for the custom multiplier, 1 for the 0.1 A button.
    EXPECT_EQ(h.app().currentSetting, CurrentSetting::CustomMultiplier);
    EXPECT_TRUE(h.logHas("[Info] onCurrentSettingChanged: 电流档位 -> 2\n"));
    h.clickAt(field);
    h.replaceText("2000");
    h.press(ImGuiKey_Enter);
    EXPECT_TRUE(h.logHas("[Info] onCustomMultiplierChanged: 自定义倍率 -> 2000\n"));
    EXPECT_TRUE(h.logHas("自定义倍率变更"));
    // Compared with the text from before the custom button was chosen, so this covers the change
    // of setting and the new factor together.
    EXPECT_NE(h.app().displayRows.back().maxText, voltageBefore);
}

TEST(MainPage, DeletePopupRemovesAColumn)
{
    UiHarness h;
    loadSample(h);
    const size_t columnsBefore = h.app().result.columns.size();
    ASSERT_TRUE(h.click("删除部分数据"));
    h.frame();
    ASSERT_TRUE(h.shows("当前数据："));
    ASSERT_TRUE(h.click("删除指定列的数据 (列 X)"));
    // Mode 3 deletes a column. deleteX is shared by the modes: a column index here, a row number
    // in the row modes.
    EXPECT_EQ(h.app().deleteMode, 3);
    // The columns are listed by name, as in the ambient column popup.
    ASSERT_TRUE(h.click("0: 101 (C)"));
    h.frame();
    // The number before the colon counts from 0, so index 1 is the second column, 102 (C).
    const std::string second = "1: " + h.app().result.headers.at(1);
    ASSERT_TRUE(h.click(second));
    EXPECT_EQ(h.app().deleteX, 1);
    ASSERT_TRUE(h.click("应用"));
    h.frames(2);
    // The log gives the same index, counted from 0: "第 1 列" is the second column.
    EXPECT_TRUE(h.logHas("[Info] 删除部分数据：删除第 1 列数据\n"));
    EXPECT_EQ(h.app().result.columns.size(), columnsBefore - 1);
    EXPECT_FALSE(h.shows("当前数据："));
}

TEST(MainPage, RefusedDeletionKeepsThePopupOpen)
{
    UiHarness h;
    loadSample(h);
    // Under the default settings: the warning's jump to the log waits for the popup.
    ASSERT_TRUE(h.app().uiSettings.jumpToLogOnWarning);
    ASSERT_TRUE(h.click("删除部分数据"));
    h.frame();
    ASSERT_TRUE(h.click("删除指定行之后的数据 (行 X+1 .. 末尾)"));
    // Three presses take X from 0 to 3. As 3 is the last row, nothing is left after it to delete,
    // which is what makes the request fail.
    ASSERT_TRUE(h.click("+"));
    ASSERT_TRUE(h.click("+"));
    ASSERT_TRUE(h.click("+"));
    EXPECT_EQ(h.app().deleteX, 3);  // the sample's last row
    ASSERT_TRUE(h.click("应用"));
    h.frames(2);
    EXPECT_TRUE(h.logHas("[Warn] 删除部分数据：X 之后没有可删除的行。"));
    // Extra frames give a pending jump the time to show, so that the checks below would catch one
    // that did not wait for the popup.
    h.frames(3);
    EXPECT_TRUE(h.shows("当前数据："));
    // This button belongs to the log page, so its absence means that the log is not in front.
    EXPECT_FALSE(h.shows("清空日志"));
    ASSERT_TRUE(h.click("取消"));
    h.frames(2);
    EXPECT_FALSE(h.shows("当前数据："));
    // Once the popup is closed the log comes forward.
    EXPECT_TRUE(h.shows("清空日志"));
}

TEST(MainPage, RefusedAmbientChoiceKeepsThePopupOpen)
{
    UiHarness h;
    loadSample(h);
    const ProcessingResult loaded = h.app().result;
    std::atomic<bool> release{false};
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return loaded;
    };
    // Reloading starts the override above, which holds until release is set. The column is then
    // picked while that job is still running.
    ASSERT_TRUE(h.click("重新加载文件"));
    ASSERT_TRUE(h.app().jobRunning);
    ASSERT_TRUE(h.click("选择环温列"));
    h.frame();
    // Index 1 is the second column. Picking it stores the choice and asks for processing, and the
    // running job makes the second part fail.
    ASSERT_TRUE(h.click("1: " + loaded.headers.at(1)));
    EXPECT_TRUE(h.logHas("[Warn] 已有处理任务在进行中，本次请求被忽略（原因：环温列变更）。"));
    h.frames(3);
    EXPECT_TRUE(h.shows("最后一列（默认）"));
    EXPECT_FALSE(h.shows("清空日志"));
    // As with the unit, the choice is kept although the run it asked for was refused.
    EXPECT_EQ(h.app().ambientTempColumn, 1);
    ASSERT_TRUE(h.click("关闭"));
    // Closing the popup lets the jump that the warning asked for go through.
    h.frames(2);
    EXPECT_FALSE(h.shows("最后一列（默认）"));
    EXPECT_TRUE(h.shows("清空日志"));
    release = true;
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
}

TEST(MainPage, UnitSwitchKeepsTheDeletions)
{
    UiHarness h;
    loadSample(h);
    // A jump to the log would take the unit buttons off the screen before they are clicked.
    h.app().uiSettings.jumpToLogOnWarning = false;
    const size_t columns = h.app().result.columns.size();
    const size_t rows = h.app().result.columns.front().size();
    // The popup's fields are set directly. Mode 0 removes a row and mode 3 with X 0 removes the
    // first column, which gives the note's "1 行 / 1 列".
    h.app().deleteMode = 0;
    h.app().deleteX = 1;
    ASSERT_TRUE(h.app().applyPartialDeletion());
    h.app().deleteMode = 3;
    h.app().deleteX = 0;
    ASSERT_TRUE(h.app().applyPartialDeletion());
    h.frame();
    EXPECT_TRUE(h.shows("已编辑: 删除了 1 行 / 1 列"));
    // Counted after the load, so any start added by the unit switch would show as a difference.
    const size_t starts = countOf(h.app().logText, "开始处理文件");

    ASSERT_TRUE(h.click("单位K / 温升"));
    h.frames(2);
    // The switch must not start a job: reading the file again would bring the deleted row and
    // column back. The rows are rebuilt from the edited result in memory instead.
    EXPECT_FALSE(h.app().jobRunning) << h.app().logText;
    EXPECT_EQ(countOf(h.app().logText, "开始处理文件"), starts);
    EXPECT_TRUE(h.logHas("[Info] 刷新显示结果：切换数据单位；rows="));
    EXPECT_EQ(h.app().result.columns.size(), columns - 1);
    EXPECT_EQ(h.app().result.columns.front().size(), rows - 1);
    EXPECT_EQ(h.app().displayRows.size(), h.app().result.dataK.size() - 1);  // less the ambient
    EXPECT_TRUE(h.shows("已编辑: 删除了 1 行 / 1 列"));

    // The button beside the note reads the file again.
    ASSERT_TRUE(h.click("重新读取文件"));
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    h.frames(2);
    // The full column count is back, so the deletions live in the loaded result and not in the
    // file.
    EXPECT_EQ(h.app().result.columns.size(), columns);
    EXPECT_FALSE(h.shows("已编辑"));
}

TEST(MainPage, WhileAJobRunsTheTableIsMarkedAsThePreviousResult)
{
    UiHarness h;
    loadSample(h);
    h.app().uiSettings.jumpToLogOnWarning = false;
    const ProcessingResult loaded = h.app().result;
    std::atomic<bool> release{false};
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return loaded;
    };
    // A second name is needed to see which file the marker speaks of: the one in the table or the
    // one being loaded.
    const std::filesystem::path next = h.home() / "next.csv";
    std::filesystem::copy_file(samplePath, next);
    h.app().selectPath(next.string(), "拖放文件", true);
    ASSERT_TRUE(h.app().jobRunning);
    h.frames(2);
    // The path already selected is next.csv, but the note names the sample, whose values are still
    // in the table.
    EXPECT_TRUE(h.shows("处理中…下表仍是上一个文件的结果：sample_daq970a.csv"));
    const size_t copies = h.clipboard().size();
    ASSERT_TRUE(h.click("复制表头"));
    std::vector<ShownText> buttons = h.find("复制");
    // The last "复制" on the screen is a column's button. Like the header button it must do nothing
    // now, as its values belong to the previous file.
    h.clickAt(buttons.back().centre());
    EXPECT_EQ(h.clipboard().size(), copies);

    release = true;
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    h.frame();
    EXPECT_FALSE(h.shows("处理中…"));
    ASSERT_TRUE(h.click("复制表头"));
    // The same click copies once the job is done, which shows that the earlier one met a disabled
    // button and not an empty spot.
    EXPECT_EQ(h.clipboard().size(), copies + 1);
}

TEST(MainPage, NothingToEditWarnsAndOpensNoPopup)
{
    UiHarness h;
    h.frame();
    ASSERT_TRUE(h.click("删除部分数据"));
    // The first warning asks for a jump to the log, as that option is on here, so the main page
    // has to be brought back before its other button can be clicked.
    ASSERT_TRUE(h.openTab("主界面"));
    ASSERT_TRUE(h.click("选择环温列"));
    h.frames(2);
    EXPECT_TRUE(h.logHas("[Warn] onDeletePartialData: 当前没有可删除的数据。"));
    EXPECT_TRUE(h.logHas("[Warn] onSelectAmbientColumn: 当前没有可选的环温列。"));
    EXPECT_FALSE(h.shows("当前数据："));
    EXPECT_FALSE(h.shows("最后一列（默认）"));
}

TEST(MainPage, AmbientPopupPicksAColumnAndProcessesAgain)
{
    UiHarness h;
    loadSample(h);
    ASSERT_TRUE(h.click("选择环温列"));
    h.frame();
    ASSERT_TRUE(h.shows("最后一列（默认）"));
    const std::string entry = "1: " + h.app().result.headers.at(1);
    ASSERT_TRUE(h.click(entry));
    EXPECT_EQ(h.app().ambientTempColumn, 1);
    EXPECT_TRUE(h.logHas("环温列切换为第 1 列：" + h.app().result.headers.at(1)));
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    // One start comes from loading the sample and one from the new ambient column.
    EXPECT_EQ(countOf(h.app().logText, "开始处理文件"), 2u);
    h.frames(2);
    // An accepted choice closes the popup, whereas a refused one leaves it open.
    EXPECT_FALSE(h.shows("最后一列（默认）"));
}

TEST(MainPage, CopyButtonsAndAutomaticCopy)
{
    UiHarness h;
    loadSample(h);
    // A reference and not a copy, so each comparison reads the rows as they stand at that moment.
    const std::vector<DisplayRow>& rows = h.app().displayRows;
    ASSERT_TRUE(h.click("复制表头"));
    ASSERT_FALSE(h.clipboard().empty());
    // The names are joined by line breaks, with none after the last one.
    EXPECT_EQ(h.clipboard().back(), rows.front().name + "\n" + rows[1].name + "\n" + rows[2].name + "\n" + rows[3].name);

    // "复制" is shown in the group title, in "复制表头" and on the two column buttons.
    std::vector<ShownText> copies = h.find("复制");
    ASSERT_GE(copies.size(), 4u);
    // Of the two column buttons the last one copies the maxima and the one before it the averages.
    // The copied text begins with the first row's value, and that beginning is what is compared.
    h.clickAt(copies[copies.size() - 1].centre());
    EXPECT_EQ(h.clipboard().back().substr(0, rows[0].maxText.size()), rows[0].maxText);
    h.clickAt(copies[copies.size() - 2].centre());
    EXPECT_EQ(h.clipboard().back().substr(0, rows[0].aveText.size()), rows[0].aveText);

    const size_t copiesBefore = h.clipboard().size();
    // "最大值" is shown in more than one place; the automatic copy option is the one farthest to the
    // right.
    h.clickAt(h.rightmost("最大值"));
    EXPECT_TRUE(h.app().autoCopyMax);
    EXPECT_TRUE(h.logHas("[Info] onCopyOptionChanged: avg=0 max=1\n"));
    // Switching the option on copies once at once, without waiting for the next result.
    EXPECT_EQ(h.clipboard().size(), copiesBefore + 1);
    EXPECT_EQ(h.clipboard().back(), h.app().autoCopyText);
}

TEST(MainPage, OptionFieldsCommitOnEnter)
{
    UiHarness h;
    loadSample(h);
    // The decimals field shows "3"; its label sits to its left.
    ShownText label = h.find("小数位数").back();
    // 80 pixels past the right edge of the label falls inside the field.
    h.clickAt(ImVec2(label.max.x + 80.0f, label.centre().y));
    h.replaceText("1");
    h.press(ImGuiKey_Enter);
    EXPECT_TRUE(h.logHas("[Info] onDecimalPlacesChanged: 小数位数 -> 1\n"));
    const std::string& text = h.app().displayRows.front().maxText;
    // The rest of the text from the dot on must be two characters long, the dot and one digit. For
    // "25.3" that is 4 - 2 = 2; with three decimals "25.300" would give 4.
    EXPECT_EQ(text.size() - text.find('.'), 2u) << text;

    ASSERT_TRUE(h.click("0.1A (V→mΩ   x10000)"));
    EXPECT_EQ(h.app().currentSetting, CurrentSetting::TenthAmp);
    EXPECT_TRUE(h.logHas("[Info] onCurrentSettingChanged: 电流档位 -> 1\n"));
}

TEST(PageFrame, FilesDroppedTogetherAreProcessedOneAfterTheOther)
{
    UiHarness h;
    h.app().uiSettings.jumpToLogOnWarning = false;
    // The three paths differ, so each file gets its own history entry although the contents are
    // the same.
    std::vector<std::string> files = {samplePath};
    for (const char* name : {"second.csv", "third.csv"}) {
        files.push_back((h.home() / name).string());
        std::filesystem::copy_file(samplePath, files.back());
    }
    // Each job waits until the test lets it go.
    std::atomic<int> released{0};
    std::atomic<int> started{0};
    h.app().processOverride = [&](const std::string& path, std::int32_t ambient, ThreadMode mode,
                                  const ProgressCallback& progress) {
        // Jobs are numbered 0, 1, 2 in the order they start.
        const int job = started++;
        // Job n waits while released is at most n, so setting released to n + 1 lets that job go
        // and still holds the next one.
        while (released <= job)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The real processing runs after the wait, because a usable result is needed for the file
        // to reach the history.
        return DataProcessor().process(path, ambient, std::string(), mode, progress);
    };
    h.frame();
    // All the files are queued before the next frame, as when several are dropped at once.
    for (const std::string& file : files)
        queueDroppedFile(file);
    h.frames(3);
    EXPECT_TRUE(h.logHas("[Info] 拖放文件: 已选择文件 -> " + samplePath + "\n"));
    // The first file starts at once and does not count, so the second finds one in the queue and
    // the third two.
    EXPECT_TRUE(h.logHas("[Info] 拖放文件: 已加入队列 -> " + files[1] + "（队列中 1 个）\n"));
    EXPECT_TRUE(h.logHas("[Info] 拖放文件: 已加入队列 -> " + files[2] + "（队列中 2 个）\n"));
    EXPECT_FALSE(h.logHas("已有处理任务在进行中"));
    // The field names the file being processed, not the one dropped last.
    EXPECT_EQ(std::string(h.app().filePathText), samplePath);
    EXPECT_TRUE(h.shows("队列中还有 2 个文件"));

    for (int job = 0; job < 3; ++job) {
        SCOPED_TRACE(job);
        released = job + 1;
        // The history grows when a job is taken over. The running flag would be a poor signal
        // here, since the next job starts in that same frame.
        ASSERT_TRUE(h.framesUntil([&] { return h.app().history.entries.size() == static_cast<size_t>(job + 1); }));
        h.frame();
        // The take-over's frame hands the next queued file to processing.
        EXPECT_EQ(h.app().dropQueue.size(), static_cast<size_t>(job < 2 ? 1 - job : 0));
    }
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    h.frame();
    EXPECT_FALSE(h.shows("队列中还有"));
    // Every file went into the history, the last one first.
    ASSERT_EQ(h.app().history.entries.size(), 3u);
    // Newest first means the reverse of the drop order: third.csv, second.csv, then the sample.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(h.app().history.entries[i].filePath, files[2 - i]);
    EXPECT_EQ(std::string(h.app().filePathText), files[2]);
}

TEST(PageFrame, DroppedFolderMovesTheFileTreeOnly)
{
    UiHarness h;
    h.frame();
    queueDroppedFile(h.home().string());
    h.frame();
    // A folder moves the tree's current directory; the path field stays empty and no job starts.
    EXPECT_TRUE(h.logHas("[Info] 拖放文件: 已定位目录 -> " + h.home().string() + "\n"));
    EXPECT_EQ(h.app().fileTree.fileTreeCurrentDir, h.home().string());
    EXPECT_STREQ(h.app().filePathText, "");
    EXPECT_FALSE(h.app().jobRunning);
}

TEST(PageFrame, ProgressLabelShowsStageAndPercent)
{
    UiHarness h;
    std::atomic<bool> release{false};
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback& progress) {
        // Reported once and then held, so the label stands at 0.45, shown as 45%, for as long as
        // the test needs it.
        progress(ProcessingStage::FileReading, 0.45, "");
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ProcessingResult{};
    };
    h.frame();
    queueDroppedFile(samplePath);
    ASSERT_TRUE(h.framesUntil([&] { return h.shows("文件读取 45%"); }));
    // Off the main page, whose progress bar does not depend on the setting.
    h.app().requestTabJump(LogTab);
    h.app().uiSettings.showProgressInUI = false;
    h.frames(3);
    EXPECT_FALSE(h.shows("文件读取"));
    // The FPS label is still drawn, so the setting hid the progress text and not the whole line.
    EXPECT_TRUE(h.shows("FPS"));
    release = true;
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
}

TEST(PageFrame, ProgressLabelNeverLandsOnTheFpsLabel)
{
    UiHarness h;
    std::atomic<bool> release{false};
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback& progress) {
        progress(ProcessingStage::FileReading, 0.45, "");
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ProcessingResult{};
    };
    // Fills in the path without starting a job, so that the button below is what starts it.
    h.app().setFilePathField(samplePath);
    h.frames(3);
    // The button starts the job in the middle of the frame, after the tab bar was laid out.
    ASSERT_TRUE(h.click("重新加载文件"));
    ASSERT_TRUE(h.app().jobRunning);
    // Every frame from the job's first on: the progress text, when drawn, is left of the FPS label.
    for (int i = 0; i < 6; ++i) {
        // The first pass looks at what the click itself has drawn, which is the frame an overlap
        // would show in. Running a frame first would miss it.
        if (i > 0)
            h.frame();
        const auto fps = h.find("FPS");
        ASSERT_EQ(fps.size(), 1u);
        for (const ShownText& progress : h.find("文件读取")) {
            // Screen y grows downwards: text that starts below the lower edge of the FPS label is
            // on the page, not beside the label.
            if (progress.min.y > fps.front().max.y)
                continue;  // the main page's progress bar
            EXPECT_LE(progress.max.x, fps.front().min.x) << "frame " << i;
            // A lower bound as well, so that text pushed far to the left does not count as placed
            // beside the FPS label.
            EXPECT_GT(progress.min.x, fps.front().min.x - 200.0f) << "frame " << i;
        }
    }
    // The loop passes when no progress text is drawn at all, so this makes sure that there was
    // some to compare.
    EXPECT_TRUE(h.shows("文件读取"));
    release = true;
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
}

TEST(MainPage, CopyAndExportWaitWhileAJobRuns)
{
    UiHarness h;
    loadSample(h);
    h.app().uiSettings.jumpToLogOnWarning = false;
    std::atomic<bool> release{false};
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ProcessingResult{};
    };
    ASSERT_TRUE(h.app().requestProcessing("测试"));
    h.frames(2);
    const size_t copies = h.clipboard().size();
    // The buttons are still on the screen, so the clicks find them, but neither may act: the rows
    // belong to a result that is about to be replaced.
    ASSERT_TRUE(h.click("复制表格（含判定）"));
    ASSERT_TRUE(h.click("导出报告"));
    h.frame();
    EXPECT_EQ(h.clipboard().size(), copies);
    // An export runs in the background under this flag. It has to be still off, and the log
    // without an export line, to show that none was started.
    EXPECT_FALSE(h.app().reportRunning);
    EXPECT_FALSE(h.logHas("onExportReport: 导出报告 ->"));
    release = true;
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
}

TEST(MainPage, AnExportSaysWhereTheReportWentAndOpensItsFolder)
{
    UiHarness h;
    // A folder of its own keeps the report out of the test data and makes the opened path easy to
    // recognise.
    const std::filesystem::path data = h.home() / "runs" / "sample.csv";
    std::filesystem::create_directories(data.parent_path());
    std::filesystem::copy_file(samplePath, data);
    std::vector<std::string> opened;
    // The sink takes the folder's path in place of the system's file manager, and its true reports
    // that the folder was opened.
    setOpenFolderTestSink([&](const std::string& folder) {
        opened.push_back(folder);
        return true;
    });
    h.frame();
    ASSERT_TRUE(h.click("输入文件路径"));
    h.type(data.string());
    h.press(ImGuiKey_Enter);
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h) && h.app().resultAvailable; }));
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frame();
    ASSERT_TRUE(h.click("导出报告"));
    // The export works in the background, so its note can be looked for once the flag has dropped.
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().reportRunning; }));
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frame();
    // The report goes beside the data file and takes its name without the extension: sample.csv
    // becomes sample_报告.xlsx.
    const std::string written = (data.parent_path() / "sample_报告.xlsx").string();
    EXPECT_TRUE(h.shows("报告已保存："));
    EXPECT_TRUE(h.shows("sample_报告.xlsx"));
    ASSERT_TRUE(h.click("打开所在文件夹"));
    EXPECT_EQ(opened, (std::vector<std::string>{data.parent_path().string()}));
    // The sink refers to the local list above and outlasts this test unless it is taken out here.
    setOpenFolderTestSink({});
}

TEST(PageFrame, TabRequestsTakeEffectInTheNextFrame)
{
    UiHarness h;
    h.frames(2);
    // A warning without the jump option stays on the current page.
    h.app().uiSettings.jumpToLogOnWarning = false;
    h.app().writeLog(LogLevel::Warn, "first");
    h.frames(2);
    EXPECT_FALSE(h.shows("清空日志"));
    // With it, the next frame selects the log page (the tab bar shows a newly
    // selected page one frame later).
    h.app().uiSettings.jumpToLogOnWarning = true;
    h.app().writeLog(LogLevel::Warn, "second");
    h.frame();
    // The request is used up by the first frame, even though the page itself shows in the second.
    EXPECT_FALSE(h.app().tabJumpRequested);
    h.frame();
    EXPECT_TRUE(h.shows("清空日志"));
    // A later request for the main page wins over the log page.
    h.app().writeLog(LogLevel::Error, "third");
    // The order matters: the error has just asked for the log page, and this later request
    // replaces it.
    h.app().requestTabJump(MainTab);
    h.frames(2);
    EXPECT_FALSE(h.shows("清空日志"));
    EXPECT_TRUE(h.shows("重新加载文件"));
}

TEST(PageFrame, LogPageClearsTheLog)
{
    UiHarness h;
    h.frame();
    ASSERT_TRUE(h.openTab("详细日志"));
    h.frame();
    // The start-up line is there first, so the empty text afterwards is the work of the button.
    EXPECT_TRUE(h.shows("应用启动，等待选择文件。"));
    ASSERT_TRUE(h.click("清空日志"));
    EXPECT_TRUE(h.app().logText.empty());
}

// Every page, with and without a result; an ImGui assertion aborts the test binary.
TEST(PageFrame, EveryPageDrawsWithAndWithoutAResult)
{
    UiHarness h;
    // The main page comes last, so that the second pass finds the path field in front when it
    // loads the sample.
    const char* tabs[] = {"曲线", "表格生成", "文件树", "设置", "详细日志", "历史记录", "主界面"};
    h.frame();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "without a result" : "with a result");
        if (pass == 1)
            loadSample(h);
        for (const char* tab : tabs) {
            SCOPED_TRACE(tab);
            ASSERT_TRUE(h.openTab(tab));
            // A newly selected page is drawn one frame late, so a single frame might not reach its
            // contents.
            h.frames(3);
        }
    }
}

}  // namespace

namespace {

TEST(FileSelection, SelectedPathIsNormalisedAndCut)
{
    struct Case {
        const char* name;
        std::string text;
        std::string field;  // filePathText afterwards
        std::string logged; // path in the log line, empty: no line
    };
    // 5 + 600 + 4 = 609 characters, well over the 511 that the field can hold.
    const std::string longPath = "/tmp/" + std::string(600, 'a') + ".csv";
    const Case cases[] = {
        {"dot elements", "/tmp/x/./y/../b.csv", "/tmp/x/b.csv", "/tmp/x/b.csv"},
        // A chosen path comes from the file system: its blanks belong to the name.
        {"blanks kept", " /tmp/x/b.csv\t", " /tmp/x/b.csv\t", " /tmp/x/b.csv\t"},
        {"longer than the field", longPath, longPath.substr(0, 511), longPath},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness h;
        const std::string logBefore = h.app().logText;
        // The last argument is false: the path is selected and logged but not processed.
        h.app().selectPath(c.text, "文件树选择", false);
        EXPECT_EQ(std::string(h.app().filePathText), c.field);
        if (c.logged.empty())
            EXPECT_EQ(h.app().logText, logBefore);
        else
            EXPECT_TRUE(h.logHas("[Info] 文件树选择: 已选择文件 -> " + c.logged + "\n"));
        EXPECT_FALSE(h.app().jobRunning);
    }
}

// A sample copy under folders that make its path longer than the path field,
// with Chinese names so that the field's cut falls inside a character.
std::string longSamplePath(const std::filesystem::path& home)
{
    // The length is spread over four nested folders because common file systems allow a single
    // name no more than about 255 bytes.
    std::filesystem::path dir = home;
    for (int i = 0; i < 4; ++i)
        dir /= "温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度" + std::string(41, 'd');
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / "数据.csv";
    std::filesystem::copy_file(samplePath, file);
    return file.string();
}

TEST(FileSelection, APathLongerThanTheFieldIsProcessedWhole)
{
    const char* const sources[] = {"拖放文件", "历史记录加载", "文件树双击加载"};
    for (const char* source : sources) {
        SCOPED_TRACE(source);
        UiHarness h;
        const std::string file = longSamplePath(h.home());
        // Guards the test itself: a path that fitted into the field would prove nothing about the
        // cut.
        ASSERT_GT(file.size(), 511u);
        h.app().selectPath(file, source, true);
        ASSERT_TRUE(h.app().jobRunning) << h.app().logText;
        ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
        EXPECT_FALSE(h.logHas("文件不存在"));
        EXPECT_TRUE(h.app().resultAvailable);
        ASSERT_EQ(h.app().history.entries.size(), 1u);
        // The history must hold the whole path, because the cut one would not open the file again.
        EXPECT_EQ(h.app().history.entries[0].filePath, file);
        // The field shows the path cut before the character that would not fit.
        const std::string field = h.app().filePathText;
        // A Chinese character takes three bytes in UTF-8. If the cut would split one, up to two of
        // its bytes are dropped as well, which leaves 511, 510 or 509.
        EXPECT_GE(field.size(), 509u);
        EXPECT_EQ(file.compare(0, field.size(), field), 0);
        // Bytes of the form 10xxxxxx continue a character. The first byte left out must not be
        // one, or the cut would lie inside a character: 温 is E6 B8 A9, so a cut before E6 is right
        // and one before B8 is not.
        EXPECT_NE(static_cast<unsigned char>(file[field.size()]) & 0xC0, 0x80);
        // Reloading works on the whole path as long as the field is left as it is.
        EXPECT_TRUE(h.app().requestProcessing("重新加载文件"));
        ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
        // The reload used the stored path, not the shortened text in the field.
        EXPECT_EQ(h.app().jobPath, file);
    }
}

TEST(PageFrame, LeavingTheCurvePageStopsItsDrawingOnce)
{
    UiHarness h;
    // The curve page keeps drawing only while there is a result to draw.
    h.app().result.headers = {"101 (C)"};
    // A minimal result made by hand, with one column of three values. No file is needed to keep
    // the page drawing.
    h.app().result.columns = {{1.0, 2.0, 3.0}};
    h.app().result.dataC.resize(1);
    h.app().resultAvailable = true;
    ASSERT_TRUE(h.openTab("曲线"));
    pageViews(h.app()).curveDrawing = true;
    h.frames(2);
    // Frames on the curve page itself must leave the flag on, so that the reset below is due to
    // leaving the page.
    EXPECT_TRUE(pageViews(h.app()).curveDrawing);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frames(2);
    EXPECT_FALSE(pageViews(h.app()).curveDrawing);
    // Once and not twice: the message belongs to the change of page, not to each frame spent
    // elsewhere.
    EXPECT_EQ(countOf(h.app().logText, "renderCurveTab: 离开曲线页面，自动停止绘制"), 1u);
}

}  // namespace

TEST(MainPage, ProgressBarAndCancelKeepThePreviousResult)
{
    UiHarness h;
    loadSample(h);
    const std::vector<DisplayRow> before = h.app().displayRows;
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback& progress) {
        progress(ProcessingStage::DataParsing, 0.4, "Parsing CSV data...");
        // The job ends when the page's cancel button sets this flag, so a button without effect
        // would make the wait below fail.
        while (!h.app().cancelRequested)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ProcessingResult cancelled;
        // This message marks the result as cancelled; the take-over then logs the cancellation and
        // leaves the old rows alone.
        cancelled.messages.push_back(cancelledMessage);
        return cancelled;
    };
    ASSERT_TRUE(h.click("重新加载文件"));
    ASSERT_TRUE(h.framesUntil([&] { return h.shows("数据解析 40%") && h.shows("取消处理"); }));
    ASSERT_TRUE(h.click("取消处理"));
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    h.frames(2);
    EXPECT_TRUE(h.logHas("[Info] 处理已取消：" + samplePath + "\n"));
    EXPECT_FALSE(h.shows("取消处理"));
    // The rows of the previous load are still there and still drawn, although the cancelled job
    // returned an empty result.
    ASSERT_EQ(h.app().displayRows.size(), before.size());
    EXPECT_TRUE(h.shows(before[0].maxText));
}

TEST(MainPage, FailedLoadShowsItsReasonInsteadOfThePlaceholder)
{
    UiHarness h;
    h.app().uiSettings.jumpToLogOnWarning = false;
    const std::filesystem::path unknown = h.home() / "unknown.csv";
    // Neither line looks like a logger header, so format detection has nothing to match.
    std::ofstream(unknown) << "hello\n1,2\n";
    h.frame();
    ASSERT_TRUE(h.click("输入文件路径"));
    h.type(unknown.string());
    h.press(ImGuiKey_Enter);
    // The reason arrives with the failed job. Waiting for an idle state alone could pass before
    // the job has started.
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h) && !h.app().loadFailure.empty(); }));
    h.frames(2);
    EXPECT_FALSE(h.shows("请选择文件并处理后查看结果。"));
    EXPECT_TRUE(h.shows("加载失败：No matching format configuration detected"));
    EXPECT_TRUE(h.shows("未识别的文件格式"));
}

TEST(MainPage, HeadersCarryTheUnitAndSampleRowsNameTheirChannels)
{
    UiHarness h;
    loadSample(h);
    h.frame();
    EXPECT_TRUE(h.shows("平均值 (℃ / mΩ)"));
    EXPECT_TRUE(h.shows("最大值 (℃ / mΩ)"));

    // Writes the field's text and then calls its handler, as a commit in the page would. With
    // three hotspots a sample, the first sample takes in columns 101 to 103.
    std::snprintf(h.app().hotspotCountText, sizeof h.app().hotspotCountText, "3");
    h.app().onHotspotCountChanged();
    h.frame();
    ASSERT_TRUE(h.shows("样品1"));
    // The mouse is placed without a click, and the frames after it give the tooltip time to
    // appear.
    ImGui::GetIO().MousePos = h.find("样品1").back().centre();
    h.frames(3);
    EXPECT_TRUE(h.shows("101 (C), 102 (C), 103 (C)"));

    h.app().dataUnit = DataUnit::Kelvin;
    // The unit is set directly, without its handler, so the rows have to be rebuilt by hand.
    h.app().rebuildDisplayRows();
    h.frame();
    EXPECT_TRUE(h.shows("平均值 (K)"));
}

TEST(MainPage, UnusableMultiplierOrDecimalsTextSaysSoOnHover)
{
    UiHarness h;
    // The multiplier field belongs to this setting; with another one selected its text would not
    // be in use.
    h.app().currentSetting = CurrentSetting::CustomMultiplier;
    // Digits followed by a letter do not count as a number, so the factor falls back to 1. The 11
    // below is a number, but one above the limit of 10.
    std::snprintf(h.app().customMultiplierText, sizeof h.app().customMultiplierText, "12x");
    std::snprintf(h.app().decimalPlacesText, sizeof h.app().decimalPlacesText, "11");
    h.frame();
    ImGui::GetIO().MousePos = h.find("12x").back().centre();
    h.frames(3);
    EXPECT_TRUE(h.shows("不是数字，按 x1 计算"));
    ImGui::GetIO().MousePos = h.find("11").back().centre();
    h.frames(3);
    EXPECT_TRUE(h.shows("应为 0 到 10 的整数"));
}

TEST(LogPage, ComingForwardForAWarningShowsTheNewestLine)
{
    UiHarness h;
    h.frames(2);
    // Far more lines than the view can hold, so the warning after them is visible only if the page
    // scrolls to its end.
    for (int i = 0; i < 300; ++i)
        h.app().writeLog(LogLevel::Info, "line " + std::to_string(i) + " end");
    h.app().writeLog(LogLevel::Warn, "the newest warning");
    // Several frames, as the page has to be selected, drawn and then scrolled.
    h.frames(4);
    EXPECT_TRUE(h.shows("the newest warning"));
    // The oldest line has to be out of view, or the log would have fitted without any scrolling.
    EXPECT_FALSE(h.shows("line 0 end"));
}

TEST(LogPage, LongLinesWrapInsideTheView)
{
    UiHarness h;
    h.frames(2);
    const std::string tail = "TAILOFALONGLINE";
    // The long run of x comes first, so on an unwrapped line the tail would lie past the right
    // edge of the window.
    h.app().writeLog(LogLevel::Warn, std::string(400, 'x') + " " + tail);
    h.frames(4);
    const std::vector<ShownText> places = h.find(tail);
    ASSERT_FALSE(places.empty());
    EXPECT_LT(places.back().max.x, ImGui::GetIO().DisplaySize.x);
}

// The window sleeps while nothing changes: a jump to the log asks for frames
// until its scroll is done (also when the log is left at once), a job for a
// timer while it runs, and nothing is asked for afterwards.
TEST(PageFrame, FramesAreAskedForOnlyWhileTheScreenChangesByItself)
{
    UiHarness h;
    h.frames(2);
    // The first value asks for another frame at once, the second for frames on a timer while work
    // goes on.
    auto demand = [&] { return std::make_pair(h.app().frameDemand().nextFrame, h.app().frameDemand().work); };
    EXPECT_EQ(demand(), std::make_pair(false, false));

    h.app().writeLog(LogLevel::Warn, "jump");
    // The demand is there as soon as the warning is written, before any frame; a sleeping window
    // would not show the log otherwise.
    EXPECT_EQ(demand(), std::make_pair(true, false));
    EXPECT_TRUE(h.framesUntil([&] { return !h.app().frameDemand().nextFrame; }));
    EXPECT_TRUE(h.shows("清空日志"));

    h.app().writeLog(LogLevel::Warn, "jump and leave");
    // A single frame selects the log page but leaves its scroll unfinished. Leaving now must not
    // keep the demand alive, or the window would go on drawing for a scroll that cannot happen.
    h.frame();
    ASSERT_TRUE(h.openTab("主界面"));
    h.frames(4);
    EXPECT_EQ(demand(), std::make_pair(false, false));

    // The sample's own warnings would otherwise ask for a jump and spoil the last check, which
    // expects no demand at all.
    h.app().uiSettings.jumpToLogOnWarning = false;
    std::atomic<bool> released{false};
    h.app().processOverride = [&](const std::string& path, std::int32_t ambient, ThreadMode mode,
                                  const ProgressCallback& progress) {
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return DataProcessor().process(path, ambient, std::string(), mode, progress);
    };
    ASSERT_TRUE(h.click("输入文件路径"));
    h.type(samplePath);
    h.press(ImGuiKey_Enter);
    ASSERT_TRUE(h.framesUntil([&] { return h.app().jobRunning.load(); }));
    // A running job asks for the timer alone and does not keep the window drawing without a pause.
    EXPECT_EQ(demand(), std::make_pair(false, true));
    released = true;
    ASSERT_TRUE(h.framesUntil([&] { return jobDone(h); }));
    EXPECT_EQ(demand(), std::make_pair(false, false));
}
