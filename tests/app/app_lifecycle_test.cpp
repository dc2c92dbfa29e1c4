/*
 * Checks how App starts, stores its settings and shuts down. The fixture gives each test its own
 * data folder, so a test prepares files there, builds an App and compares its fields and log
 * lines. A restart is played by building a second App over the files the first one wrote. The
 * shutdown test replaces the processing step with a worker that blocks until it is released.
 */
#include "app_fixture.h"

#include "platform/frame_rate.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

// Stored values must reach the input fields, and the frame rate must also reach the limiter. Files
// holding only garbage must give the same state as no files at all.
TEST_F(AppTest, ConstructionStartsTheLogAndLoadsTheStoredFiles) {
    struct Case {
        const char* name;
        const char* settingsFile;  // nullptr: no file
        const char* historyFile;   // nullptr: no file
        std::int32_t fpsLimit;
        std::int32_t historyLimit;
        std::size_t historyEntries;
    };
    const Case cases[] = {
        // name, ui_settings.cfg, history.tsv, fps limit, history limit, entries
        {"no files", nullptr, nullptr, 60, 100, 0},
        {"stored values", "fpsLimit=30\njumpToLogOnWarning=0\n", "LIMIT=5\n1\tabc\t/tmp/x.csv\n", 30, 5, 1},
        {"garbage", "\x01\x02=\n", "nonsense\n", 60, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a case without files doesn't find those of the case
        // before.
        std::filesystem::remove_all(dataFolder());
        std::filesystem::create_directories(dataFolder());
        if (c.settingsFile != nullptr) {
            std::ofstream(dataFolder() / "ui_settings.cfg") << c.settingsFile;
        }
        if (c.historyFile != nullptr) {
            std::ofstream(dataFolder() / "history.tsv") << c.historyFile;
        }
        // The limit lives outside App and outlasts it. Set back here, the 30 of the second case
        // can come only from its file and can't leak into the third.
        setFrameRateLimit(60);
        App app;
        const auto lines = logLines(app);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "[Info] 应用启动，等待选择文件。");
        // rfind with position 0 tests for a prefix. The rest of the line is left open because
        // theme 0 follows the desktop, so the effective theme depends on the machine.
        EXPECT_EQ(lines[1].rfind("[Info] onThemeChanged: 主题 -> 0 (实际=", 0), 0u);
        EXPECT_EQ(app.fpsLimitInput, c.fpsLimit);
        EXPECT_EQ(frameRateLimit(), c.fpsLimit);
        EXPECT_EQ(app.historyLimitInput, c.historyLimit);
        EXPECT_EQ(app.history.entries.size(), c.historyEntries);
        EXPECT_FALSE(app.resultAvailable);
        EXPECT_TRUE(app.displayRows.empty());
        EXPECT_STREQ(app.hotspotCountText, "0");
        EXPECT_STREQ(app.customMultiplierText, "1000");
        EXPECT_STREQ(app.decimalPlacesText, "3");
        EXPECT_STREQ(app.filePathText, "");
        EXPECT_EQ(app.ambientTempColumn, -1);
        EXPECT_FALSE(app.tabJumpRequested);
    }
}

TEST_F(AppTest, ThemeChoiceAppliesColoursAndLogsTheEffectiveTheme) {
    App app;
    struct Case { std::int32_t theme; const char* line; bool light; };
    // Theme 0 has no row, since its colours depend on the desktop. The value 7 stands for a number
    // out of range, which gives the dark colours but is logged as it is.
    const Case cases[] = {
        // theme, log line, light colours
        {1, "[Info] onThemeChanged: 主题 -> 1 (实际=浅色)", true},
        {2, "[Info] onThemeChanged: 主题 -> 2 (实际=深色)", false},
        {7, "[Info] onThemeChanged: 主题 -> 7 (实际=深色)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        app.theme = c.theme;
        app.onThemeChanged();
        EXPECT_EQ(logLines(app).back(), c.line);
        // The light set has a bright window background, the dark set a dark one.
        EXPECT_EQ(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].x > 0.5f, c.light);
    }
}

// The worker uses this test's local variables by reference, so the App destructor must not return
// before the worker has finished. The test holds the worker back, destroys the App meanwhile and
// then looks at workerDone.
TEST_F(AppTest, DestroyingTheAppWaitsForTheRunningWorker) {
    const auto file = writeFile("a.csv", "x");
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    std::atomic<bool> workerDone{false};
    {
        auto app = std::make_unique<App>();
        app->processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            // Waiting gives up the mutex, which lets the test thread see started and the releaser
            // set release.
            cv.wait(lock, [&] { return release; });
            workerDone = true;
            return ProcessingResult{};
        };
        setPath(*app, file.string());
        ASSERT_TRUE(app->requestProcessing("test"));
        {
            // Makes sure the worker is inside the override before the App is destroyed; otherwise
            // the test might destroy it before there is anything to wait for.
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return started; });
        }
        // The release needs its own thread because the test thread is blocked in reset(). With the
        // 50 ms delay a destructor that didn't wait would normally return while workerDone is
        // still false.
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard lock(m);
            release = true;
            cv.notify_all();
        });
        app.reset();
        EXPECT_TRUE(workerDone);
        releaser.join();
    }
}

TEST_F(AppTest, MainPageOptionsFontAndThemeSurviveARestart) {
    {
        App app;
        EXPECT_FALSE(std::filesystem::exists(dataFolder() / "ui_settings.cfg"));  // nothing changed yet
        std::snprintf(app.decimalPlacesText, sizeof app.decimalPlacesText, "2");
        app.onDecimalPlacesChanged();
        // No handler is called for this field itself. It reaches the file with the save of a later
        // handler, because a save writes every setting.
        app.currentSetting = CurrentSetting::CustomMultiplier;
        std::snprintf(app.customMultiplierText, sizeof app.customMultiplierText, "2500");
        app.onCustomMultiplierChanged();
        std::snprintf(app.hotspotCountText, sizeof app.hotspotCountText, "4");
        app.onHotspotCountChanged();
        std::snprintf(app.highlightLowText, sizeof app.highlightLowText, "10");
        std::snprintf(app.highlightHighText, sizeof app.highlightHighText, "85.5");
        app.onHighlightRangeChanged();
        app.theme = 1;
        app.onThemeChanged();
    }
    App app;
    EXPECT_STREQ(app.decimalPlacesText, "2");
    EXPECT_EQ(app.currentSetting, CurrentSetting::CustomMultiplier);
    EXPECT_STREQ(app.customMultiplierText, "2500");
    EXPECT_STREQ(app.hotspotCountText, "4");
    EXPECT_STREQ(app.highlightLowText, "10");
    EXPECT_STREQ(app.highlightHighText, "85.5");
    EXPECT_EQ(app.theme, 1);
    EXPECT_TRUE(app.lightTheme);
    // One theme line at start-up, for the stored theme.
    EXPECT_EQ(logLines(app)[1], "[Info] onThemeChanged: 主题 -> 1 (实际=浅色)");

    // A stored current setting out of range falls back to 1 A.
    std::ofstream(dataFolder() / "ui_settings.cfg") << "currentSetting=7\n";
    // parseUiSettings takes the 7 as it stands, so the fallback seen here is made by App when it
    // applies the settings.
    App other;
    EXPECT_EQ(other.currentSetting, CurrentSetting::OneAmp);
}

TEST_F(AppTest, FailedSettingsSaveIsAnError) {
    // A folder where the file should be: neither a rename nor a rewrite can replace it.
    std::filesystem::create_directories(dataFolder() / "ui_settings.cfg");
    App app;
    app.fpsLimitInput = 30;
    app.onFpsLimitApply();
    const auto lines = logLines(app);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[Error] 保存失败，修改只保留到本次退出：" + (dataFolder() / "ui_settings.cfg").string());
}

TEST_F(AppTest, UnreadableHistoryIsKeptAndLoggedOnce) {
    std::filesystem::create_directories(dataFolder());
    const auto file = dataFolder() / "history.tsv";
    std::ofstream(file) << "LIMIT=5\n1\th\t/tmp/x.csv\n";
    std::filesystem::permissions(file, std::filesystem::perms::none);
    // Root may read the file despite its permissions, so the unreadable state can't be set up and
    // the test would prove nothing.
    if (std::ifstream(file).is_open()) {
        GTEST_SKIP() << "this user reads a file without permissions (root)";
    }
    App app;
    app.historyLimitInput = 7;
    // Applying a new limit would normally rewrite the history. Here the file must stay as it was,
    // and start-up and this call together may log the warning only once.
    app.onHistoryLimitApply();
    const std::string warning = "[Warn] 文件无法读取，为免丢失其内容不会覆盖它，修改只保留到本次退出：" + file.string();
    const auto lines = logLines(app);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), warning), 1);
    // Read permission is given back only so that the test can compare the content: LIMIT must
    // still be 5, not 7.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "LIMIT=5\n1\th\t/tmp/x.csv\n");
}
