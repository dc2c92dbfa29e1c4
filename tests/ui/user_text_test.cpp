// Channel titles and file names are user text: a "##" in them is shown, not
// taken as the start of an ID.
#include "page_fixtures.h"

#include "storage/file_tree.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const std::string samplePath = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";

TEST(UserText, AmbientPopupShowsWholeTitles)
{
    UiHarness h;
    // Used directly as ImGui labels, these titles would be cut at the marks and show only "10" and
    // "a".
    giveResult(h.app(), {"10##1 (C)", "a###b"}, {{1, 2}, {3, 4}});
    h.frame();
    ASSERT_TRUE(h.click("选择环温列"));
    h.frames(2);
    EXPECT_TRUE(h.shows("0: 10##1 (C)"));
    EXPECT_TRUE(h.shows("1: a###b"));
    // Each entry is still its own item.
    ASSERT_TRUE(h.click("1: a###b"));
    EXPECT_EQ(h.app().ambientTempColumn, 1);
}

TEST(UserText, FileTreeAndOpenDialogShowWholeNames)
{
    UiHarness h;
    const std::filesystem::path data = h.home() / "data";
    std::filesystem::create_directories(data);
    // Both files exist before the tree is pointed at the folder, so its first listing can hold
    // them.
    std::filesystem::copy_file(samplePath, data / "run##2.csv");
    std::filesystem::copy_file(samplePath, data / "x###y.csv");
    h.app().uiSettings.jumpToLogOnWarning = false;
    navigateToDirectory(h.app().fileTree, data.string());
    ASSERT_TRUE(h.openTab("文件树"));
    h.frames(2);
    EXPECT_TRUE(h.shows("run##2.csv  *"));
    EXPECT_TRUE(h.shows("x###y.csv  *"));
    ASSERT_TRUE(h.click("run##2.csv"));
    EXPECT_EQ(std::string(h.app().filePathText), (data / "run##2.csv").string());

    h.app().requestTabJump(MainTab);
    h.frames(2);
    // The same words may be drawn in more than one place; the one furthest right is the one to
    // click here.
    h.clickAt(h.rightmost("选择文件"));
    h.frames(2);
    ASSERT_TRUE(h.shows("选择数据文件"));
    EXPECT_TRUE(h.shows("run##2.csv"));
    EXPECT_TRUE(h.shows("x###y.csv"));
    ASSERT_TRUE(h.click("x###y.csv", true));
    h.frames(2);
    EXPECT_TRUE(h.logHas("[Info] onSelectFile: 已选择文件 -> " + (data / "x###y.csv").string() + "\n"));
    // Choosing the file started a job; it is left to finish before the harness and its temporary
    // folder go.
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning; }));
}

TEST(UserText, ProgressLabelShowsWholeTitles)
{
    UiHarness h;
    std::atomic<bool> release{false};
    // Holds the job at 50% until release is set, so the label stays up long enough to be found.
    // The lambda refers to the local release, which must outlive the job.
    h.app().processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback& progress) {
        progress(ProcessingStage::DataAnalysis, 0.5, "Celsius: 10##1 (C)");
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ProcessingResult{};
    };
    h.app().uiSettings.jumpToLogOnWarning = false;
    h.frame();
    h.app().selectPath(samplePath, "拖放文件", true);
    // EXPECT rather than ASSERT: returning here would skip release = true and leave the job
    // waiting on it for good.
    EXPECT_TRUE(h.framesUntil([&] { return h.shows("数据分析 50% - Celsius: 10##1 (C)"); }));
    EXPECT_TRUE(h.shows("FPS"));
    release = true;
    // release is destroyed before h, so the job has to be over by the end of the test.
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning; }));
}

}  // namespace
