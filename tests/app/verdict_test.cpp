// The verdict in the controller: channels judged by position, the limit
// profile kept through a bad reload, no verdict without a question, and the
// scan interval and criterion applied to the data in memory.
#include "tests/app/app_fixture.h"

#include "app/logic/data_editing.h"
#include "platform/fonts.h"
#include "platform/open_folder.h"
#include "storage/data_folder.h"

#include <atomic>

namespace {

// Writing a name again replaces the old text. The stream is a temporary that closes at the end of
// the statement, so the file is complete before an App reads it.
void writeProfile(const std::string& name, const std::string& text) {
    const std::filesystem::path folder = appDataFilePath("limits");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name) << text;
}

// Reloads before choosing, so that a profile written just before is in the folder when the choice
// is made.
void chooseProfile(App& app, const std::string& name) {
    app.onReloadLimitProfiles();
    app.onLimitProfileChosen(name);
}

// Two channels and the ambient, one scan a minute: 101 settles, 102 still climbs.
ProcessingResult timedResult() {
    ProcessingResult r = analysedResult({"101", "102", "amb"}, {{20, 30, 30, 30, 30, 30},
                                                                 {20, 30, 40, 50, 60, 70},
                                                                 {20, 20, 20, 20, 20, 20}});
    // Seconds, matching one scan a minute. Over the last two minutes 101 does not move, while 102
    // gains 20 K, a rate of 600 K/h.
    r.timeAxis = {0, 60, 120, 180, 240, 300};
    // Marks the axis as made from the scan interval, so a new interval may rebuild it, as the scan
    // interval cases below expect.
    r.timeSource = TimeSource::Interval;
    return r;
}

bool anyLineContains(const App& app, const std::string& text) {
    return app.logText.find(text) != std::string::npos;
}

// Allows 1 K/h over a window of two minutes, which 101 of timedResult meets and 102 misses by far.
StabilityCriterion rateCriterion() {
    StabilityCriterion c;
    c.kind = StabilityKind::Rate;
    c.rateKPerHour = 1;
    c.windowMin = 2;
    return c;
}

}  // namespace

// All three columns share one title and one rule, so a verdict looked up by name would give the
// same answer three times. Only the position tells them apart.
TEST_F(AppTest, ChannelsOfOneTitleKeepTheirOwnVerdicts) {
    writeProfile("dup.json", R"({"name": "dup", "rules": [{"channels": "温度", "maxC": 50}]})");
    App app;
    chooseProfile(app, "dup.json");
    ASSERT_TRUE(app.limitProfileLoaded);
    // The ambient column has the channels' title too.
    app.result = analysedResult({"温度", "温度", "温度"}, {{30, 40}, {30, 60}, {20, 20}});
    app.resultAvailable = true;
    app.rebuildDisplayRows();
    // The highest value is held against the limit of 50: 40 passes and 60 fails.
    ASSERT_EQ(app.verdictRows.size(), 3u);
    EXPECT_EQ(app.verdictRows[0], Verdict::Pass);
    EXPECT_EQ(app.verdictRows[1], Verdict::Fail);
    EXPECT_EQ(app.verdictRows[2], Verdict::None);  // the ambient is never judged
    app.copyVerdictTable();
    ASSERT_FALSE(clipboardTexts.empty());
    // The columns are separated by tabs and there is no line break after the last row. The ambient
    // row carries the text for "no rule" although the rule's channel text matches its title.
    EXPECT_EQ(clipboardTexts.back(), "通道\t平均值\t最大值\t判定\n温度\t35.000\t40.000\t合格\n"
                                     "温度\t45.000\t60.000\t不合格\n温度\t20.000\t20.000\t无规则");

    // In Kelvin the ambient (the last column) is left out, not the first of its title.
    app.dataUnit = DataUnit::Kelvin;
    // The rows now show the rise over the ambient: 40 - 20 = 20 and 60 - 20 = 40. The second
    // channel still fails although 40 is below 50, because the limit applies to the temperature,
    // not to the rise.
    app.rebuildDisplayRows();
    ASSERT_EQ(app.displayRows.size(), 2u);
    EXPECT_EQ(app.displayRows[0].maxText, "20.000");
    EXPECT_EQ(app.displayRows[1].maxText, "40.000");
    EXPECT_EQ(app.verdictRows, (std::vector<std::optional<Verdict>>{Verdict::Pass, Verdict::Fail}));
}

// Each of these settings can be applied to the data in memory. Reading the file again would bring
// deleted rows back, so a change must leave the deletion and its count alone.
TEST_F(AppTest, SettingsOfTheVerdictKeepTheDeletions) {
    const auto file = writeFile("run.csv", "x").string();
    struct Case {
        const char* name;
        std::function<void(App&)> change;
        // The time axis after the change.
        std::vector<double> times;
    };
    // After the first row is deleted the axis starts at 60, not at 0. A new interval keeps that
    // offset: at 30 seconds the remaining scans lie at 30 to 150, since each scan keeps its
    // original number.
    const Case cases[] = {
        {"criterion",
         [](App& app) {
             app.uiSettings.stability = rateCriterion();
             app.onStabilityChanged();
         },
         {60, 120, 180, 240, 300}},
        {"scan interval",
         [](App& app) {
             app.scanIntervalInput = 30;
             app.onScanIntervalChanged();
         },
         {30, 60, 90, 120, 150}},
        {"unit",
         [](App& app) {
             app.dataUnit = DataUnit::Kelvin;
             app.onDataUnitChanged();
         },
         {60, 120, 180, 240, 300}},
        {"ambient", [](App& app) { app.chooseAmbientColumn(0); }, {60, 120, 180, 240, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.uiSettings.jumpToLogOnWarning = false;
        bool reread = false;
        // The file as read again: the deleted first row would be back.
        app.processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
            reread = true;
            return timedResult();
        };
        setPath(app, file);
        // Puts the criterion and the interval back to known values, because a new App can start
        // with settings saved in the round before, such as the interval of 30.
        app.uiSettings.stability = StabilityCriterion{};
        app.uiSettings.scanIntervalS = 60;
        app.scanIntervalInput = 60;
        // No load has run, so the interval, the paths and the availability are set by hand to
        // agree with the result.
        app.resultScanIntervalS = 60;
        app.result = timedResult();
        app.result.path = file;
        app.resultPath = file;
        app.resultAvailable = true;
        app.rebuildDisplayRows();
        // With X = 1 this removes the first scan and leaves five of the six.
        app.deleteMode = static_cast<std::int32_t>(DeleteMode::BeforeRow);
        app.deleteX = 1;
        ASSERT_TRUE(app.applyPartialDeletion());

        c.change(app);
        // Lets any job the change may have started finish first; only then does the flag below
        // tell whether the file was read.
        pollUntilIdle(app);
        EXPECT_FALSE(reread);
        EXPECT_EQ(app.deletedRowCount, 1u);
        EXPECT_EQ(rowCountOf(app.result.columns), 5u);
        EXPECT_EQ(app.result.timeAxis, c.times);
        EXPECT_TRUE(app.resultAvailable);
        EXPECT_FALSE(app.displayRows.empty());
    }
}

// Judging needs no new load: jobRunning is checked right after the call, and the verdicts must
// already be there without any polling.
TEST_F(AppTest, TheCriterionJudgesTheDataInMemory) {
    App app;
    app.result = timedResult();
    app.resultAvailable = true;
    app.rebuildDisplayRows();
    app.uiSettings.stability = rateCriterion();
    app.onStabilityChanged();
    EXPECT_FALSE(app.jobRunning);
    // The criterion is copied into the result, so the result carries the question its verdicts
    // answer.
    EXPECT_EQ(app.result.stability.kind, StabilityKind::Rate);
    // 101 settles, 102 climbs, the ambient is not judged.
    EXPECT_EQ(app.verdictRows, (std::vector<std::optional<Verdict>>{Verdict::None, Verdict::Unstable, std::nullopt}));
    // No limit profile is chosen, so the summary can only speak of stability. One unstable channel
    // is enough to make the whole verdict unstable.
    EXPECT_EQ(app.verdictSummary, "判定：未稳定（未选限值）；热平衡：未达到");
}

// A change made during a load has no finished result to work on. It must be kept and applied to
// the result that arrives, without starting a second job.
TEST_F(AppTest, ACriterionChangedWhileAFileLoadsAppliesToItsResult) {
    const auto file = writeFile("run.csv", "x").string();
    struct Case {
        const char* name;
        std::function<void(App&)> change;
        StabilityKind kind;
        std::vector<double> times;
    };
    const Case cases[] = {
        {"criterion",
         [](App& app) {
             app.uiSettings.stability = rateCriterion();
             app.onStabilityChanged();
         },
         StabilityKind::Rate, {0, 60, 120, 180, 240, 300}},
        {"scan interval",
         [](App& app) {
             // The override returns an axis in steps of 60, so steps of 2 prove that the new
             // interval was applied after the load.
             app.scanIntervalInput = 2;
             app.onScanIntervalChanged();
         },
         StabilityKind::None, {0, 2, 4, 6, 8, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.uiSettings.jumpToLogOnWarning = false;
        // Each App reads the settings the last one saved.
        app.uiSettings.stability = StabilityCriterion{};
        app.uiSettings.scanIntervalS = 60;
        app.scanIntervalInput = 60;
        // Holds the load open until the change has been made, so the order does not depend on
        // timing. It is atomic because the loading job reads it while the test thread writes it.
        std::atomic<bool> release{false};
        app.processOverride = [&](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return timedResult();
        };
        setPath(app, file);
        ASSERT_TRUE(app.requestProcessing("测试"));
        // Must stay between requestProcessing and the release; after the release the load could
        // finish first, and the case would test an ordinary change.
        c.change(app);
        release = true;
        pollUntilIdle(app);
        ASSERT_TRUE(app.resultAvailable);
        EXPECT_EQ(app.result.stability.kind, c.kind);
        EXPECT_EQ(app.result.timeAxis, c.times);
        // This message would mean that the change had asked for a load of its own and been turned
        // away.
        EXPECT_FALSE(anyLineContains(app, "已有处理任务在进行中"));
        if (c.kind == StabilityKind::Rate) {
            // One flag per column, with the ambient left out of the judging.
            EXPECT_EQ(app.result.stabilityJudged, (std::vector<bool>{true, true, false}));
            EXPECT_EQ(app.verdictSummary, "判定：未稳定（未选限值）；热平衡：未达到");
        }
    }
}

TEST_F(AppTest, ABadProfileOnReloadKeepsTheLastGoodOne) {
    // The pattern 10? covers 101 and 102 but not amb. The maximum of 70 in 102 breaks the limit of
    // 50, hence the failing verdict below.
    writeProfile("p.json", R"({"name": "p", "rules": [{"channels": "10?", "maxC": 50}]})");
    writeProfile("other.json", "{");
    App app;
    chooseProfile(app, "p.json");
    app.result = timedResult();
    app.resultAvailable = true;
    app.rebuildDisplayRows();
    ASSERT_EQ(app.verdictSummary, "判定：不合格（限值：p）");

    // This is still valid JSON, but the rule is a number instead of an object, so the fault lies
    // in the content, not the syntax. The file other.json is broken in its syntax.
    writeProfile("p.json", R"({"name": "p", "rules": [1]})");
    const std::size_t before = logLines(app).size();
    app.onReloadLimitProfiles();
    // Loaded and stale together mean that the rules in use are the last good ones, no longer those
    // in the file.
    EXPECT_TRUE(app.limitProfileLoaded);
    EXPECT_TRUE(app.limitProfileStale);
    EXPECT_EQ(app.verdictSummary, "判定：不合格（限值：p）");
    const auto lines = logLinesAfter(app, before);
    ASSERT_FALSE(lines.empty());
    // rfind with position 0 tests for a prefix, so the line must begin with this text.
    EXPECT_EQ(lines[0].rfind("[Warn] 限值文件无法使用：", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("使用上次有效版本"), std::string::npos) << lines[0];

    // Mended, it is read again; another file that cannot be used leaves no profile.
    writeProfile("p.json", R"({"name": "p", "rules": [{"channels": "10?", "maxC": 80}]})");
    // The new limit of 80 is above the 70 of channel 102, so the verdict turns to pass. That shows
    // the mended file is in use and not the kept copy.
    app.onReloadLimitProfiles();
    EXPECT_FALSE(app.limitProfileStale);
    EXPECT_EQ(app.verdictSummary, "判定：合格（限值：p）");
    // The last good version is kept only for the same file. Falling back to p here would judge the
    // data by a profile the user did not choose.
    app.onLimitProfileChosen("other.json");
    EXPECT_FALSE(app.limitProfileLoaded);
    EXPECT_FALSE(app.limitProfileStale);
}

TEST_F(AppTest, WithoutProfileNothingPasses) {
    App app;
    app.result = timedResult();
    app.resultAvailable = true;
    app.rebuildDisplayRows();
    // Nothing asked: no verdict column, no summary.
    EXPECT_FALSE(app.verdictColumnShown());
    EXPECT_TRUE(app.verdictSummary.empty());
    EXPECT_EQ(app.verdict.verdict, Verdict::None);
    // An empty optional means that nothing was asked of the row, which differs from Verdict::None,
    // a row that was looked at without a rule to pass or fail.
    for (const auto& v : app.verdictRows) {
        EXPECT_FALSE(v.has_value());
    }
    // A criterion: stable or not, never pass.
    app.uiSettings.stability = rateCriterion();
    app.onStabilityChanged();
    EXPECT_TRUE(app.verdictColumnShown());
    for (const auto& channel : app.verdict.channels) {
        EXPECT_NE(channel.verdict, Verdict::Pass) << channel.name;
    }
    app.copyVerdictTable();
    ASSERT_FALSE(clipboardTexts.empty());
    // The averages cover all six scans: 170 / 6 = 28.333 for 101 and 270 / 6 = 45 for 102. The
    // ambient's verdict cell is empty here, but its tab stays so the columns line up.
    EXPECT_EQ(clipboardTexts.back(), "通道\t平均值\t最大值\t判定\n101\t28.333\t30.000\t稳定\n"
                                     "102\t45.000\t70.000\t未稳定\namb\t20.000\t20.000\t");
}

// The old data has a verdict when the load of a missing file is refused. The summary, the rows and
// the overall verdict must go together, or an old verdict would stand beside the new failure.
TEST_F(AppTest, ARefusedLoadTakesTheVerdictLineAway) {
    writeProfile("p.json", R"({"name": "p", "rules": [{"channels": "10?", "maxC": 50}]})");
    App app;
    app.uiSettings.jumpToLogOnWarning = false;
    chooseProfile(app, "p.json");
    app.result = timedResult();
    app.resultAvailable = true;
    app.rebuildDisplayRows();
    ASSERT_FALSE(app.verdictSummary.empty());
    setPath(app, (home / "missing.csv").string());
    EXPECT_FALSE(app.requestProcessing("测试"));
    EXPECT_FALSE(app.loadFailure.empty());
    EXPECT_TRUE(app.verdictSummary.empty());
    EXPECT_TRUE(app.verdictRows.empty());
    EXPECT_EQ(app.verdict.verdict, Verdict::None);
}

TEST_F(AppTest, CopyAndExportWaitForTheRunningJob) {
    App app;
    app.uiSettings.jumpToLogOnWarning = false;
    app.result = timedResult();
    app.result.path = (home / "old.csv").string();
    app.resultAvailable = true;
    app.uiSettings.stability = rateCriterion();
    app.onStabilityChanged();
    // Set by hand, with no job behind it, so the state lasts for both calls. The criterion above
    // gives the table a verdict, so there would be something to copy.
    app.jobRunning = true;
    const std::size_t copies = clipboardTexts.size();
    app.copyVerdictTable();
    app.onExportReport();
    EXPECT_EQ(clipboardTexts.size(), copies);
    EXPECT_FALSE(app.reportRunning);
    // No job exists that would clear the flag, so the test does it before the App is destroyed.
    app.jobRunning = false;
}

TEST_F(AppTest, TheReportsFolderOpensFromTheMainPage) {
    std::vector<std::string> opened;
    // Takes the place of opening a real folder window: the path is recorded and true reports
    // success.
    setOpenFolderTestSink([&](const std::string& folder) {
        opened.push_back(folder);
        return true;
    });
    App app;
    app.result = timedResult();
    app.result.path = (home / "runs" / "温升.csv").string();
    std::filesystem::create_directories(home / "runs");
    app.resultAvailable = true;
    app.onExportReport();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Reaching the deadline only ends the loop; the check of the written path after it then fails
    // the test.
    while (app.reportRunning && std::chrono::steady_clock::now() < deadline) {
        app.pollReportExport();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(app.reportWrittenPath, (home / "runs" / "温升_报告.xlsx").string());
    app.onOpenReportFolder();
    EXPECT_EQ(opened, (std::vector<std::string>{(home / "runs").string()}));
    // The sink holds a reference to the local list, so it must not stay installed after the test.
    setOpenFolderTestSink({});
}

TEST_F(AppTest, NoChineseFontIsOneWarningNamingTheFontsLookedFor) {
    // The finder has no face for any font it is asked for. The fonts are loaded before the App
    // exists, and reportMissingFonts reports the outcome afterwards.
    loadFonts(1.0f, [](std::string_view) { return std::optional<FontFace>(); });
    App app;
    const std::size_t before = logLines(app).size();
    app.reportMissingFonts();
    const auto lines = logLinesAfter(app, before);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("[Warn] 未找到中文字体", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("微软雅黑"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("SimSun"), std::string::npos) << lines[0];
}

// The forecast is fitted again when the data or the question changes, and
// only then: a display option keeps it.
TEST_F(AppTest, TheForecastFollowsTheDataAndTheCriterion) {
    // The channel climbs from 25 towards 85, a final rise of 60 K over the ambient. The ripple of
    // 0.02 K keeps it from being an exact exponential, hence the tolerances below.
    std::vector<double> hot, amb, times;
    for (int k = 0; k <= 150; ++k) {
        hot.push_back(25.0 + 60.0 * (1 - std::exp(-k / 60.0)) + 0.02 * std::sin(k * 1.7));
        amb.push_back(25.0);
        times.push_back(60.0 * k);
    }
    App app;
    app.result = analysedResult({"101", "amb"}, {hot, amb});
    app.result.timeAxis = times;
    app.result.timeSource = TimeSource::Interval;
    app.resultAvailable = true;
    app.rebuildDisplayRows();
    EXPECT_TRUE(app.forecastRows.empty());  // no criterion: nothing asked
    EXPECT_TRUE(app.forecastSummary.empty());

    app.uiSettings.stability = rateCriterion();
    app.onStabilityChanged();
    ASSERT_EQ(app.forecast.channels.size(), 2u);
    EXPECT_NEAR(app.forecast.channels[0].finalRiseK, 60.0, 0.5);
    // The forecast counts from the last scan, 150 minutes or 9000 seconds after the first.
    EXPECT_EQ(app.forecast.channels[0].nowS, 150 * 60.0);
    ASSERT_EQ(app.forecastRows.size(), 2u);
    EXPECT_EQ(app.forecastRows[1].rise, "-");  // the ambient column
    EXPECT_EQ(app.forecastSummary.rfind("预计：", 0), 0u) << app.forecastSummary;

    // One decimal more changes the table, not the fit.
    app.forecast.channels[0].finalRiseK = 1.0;  // a mark a refit would wipe out
    std::snprintf(app.decimalPlacesText, sizeof app.decimalPlacesText, "4");
    app.refreshDisplayResults("小数位数变更");
    EXPECT_EQ(app.forecast.channels[0].finalRiseK, 1.0);
    // The table text is built again from the marked value, which proves that the rows were
    // refreshed while the fit was not.
    EXPECT_EQ(app.forecastRows[0].rise.rfind("1.0 ± ", 0), 0u) << app.forecastRows[0].rise;

    // The last hour deleted: fitted again on what is left.
    app.deleteMode = 2;
    // Leaves about the first 90 minutes; the tolerance of one scan allows for the row at the
    // boundary. A final rise near 60 also shows that the mark of 1.0 was replaced by a new fit.
    app.deleteX = 90;
    ASSERT_TRUE(app.applyPartialDeletion());
    EXPECT_NEAR(app.forecast.channels[0].nowS, 90 * 60.0, 60.0);
    EXPECT_NEAR(app.forecast.channels[0].finalRiseK, 60.0, 1.0);

    // Another criterion: its equilibrium time.
    const double before = app.forecast.channels[0].stableAtS;
    // A looser limit is met sooner. The curve slows to 1 K/h after about 246 minutes and to 2 K/h
    // after about 204, so the equilibrium time must drop.
    app.uiSettings.stability.rateKPerHour = 2;
    app.onStabilityChanged();
    EXPECT_LT(app.forecast.channels[0].stableAtS, before);
}
