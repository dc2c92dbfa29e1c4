// "跟随文件" in the controller: a file the logger appends to, looked at by
// ticks of the App's poll, ends as the final file loaded at once; a
// replaced file is read again with one Info line; an edit stops following.
#include "tests/app/app_fixture.h"

#include "engine/forecast.h"

#include <cmath>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

StabilityCriterion rateCriterion() {
    StabilityCriterion c;
    c.kind = StabilityKind::Rate;
    c.rateKPerHour = 1;
    c.windowMin = 10;
    return c;
}

const char* const titleLine = "Sweep #,Time,101 (C),102 (C),amb (C)\n";

// One scan a minute: 101 heats by 60 K and 102 by 40 K, τ 30 min, over an ambient of 25 °C.
std::string scanLine(int k) {
    const double heating = 1.0 - std::exp(-k / 30.0);
    char line[160];
    std::snprintf(line, sizeof line, "%d,2026/3/1 %02d:%02d:00:000,%.3f,%.3f,%.3f\n", k + 1, 9 + k / 60, k % 60,
                  25.0 + 60.0 * heating + 0.02 * std::sin(k * 1.7), 25.0 + 40.0 * heating, 25.0 + 0.01 * (k % 3));
    return line;
}

std::string scanLines(int from, int to) {
    std::string text;
    for (int k = from; k < to; ++k) {
        text += scanLine(k);
    }
    return text;
}

void append(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

class FollowTest : public AppTest {
protected:
    // Loads path as the main page would, with the rate criterion, following or not.
    void load(App& app, const std::filesystem::path& path, bool follow) {
        app.uiSettings.stability = rateCriterion();
        app.followToggle = follow;
        setPath(app, path.string());
        ASSERT_TRUE(app.requestProcessing("测试"));
        pollUntilIdle(app);
        ASSERT_TRUE(app.resultAvailable);
    }

    // One look at the file a second after the last, waited for and taken over.
    void look(App& app) {
        now += std::chrono::seconds(1);
        app.pollFollow(now);
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (app.followRunning && !app.followDone) {
            ASSERT_LT(Clock::now(), deadline) << "the look did not finish in time";
            std::this_thread::yield();
        }
        app.pollFollow(now);  // takes it over; the next look waits for its second
        ASSERT_FALSE(app.followRunning);
    }

    // What the window shows of a result, and the values behind it.
    static void expectSameAsLoaded(const App& followed, const App& loaded) {
        EXPECT_EQ(followed.result.rowCount, loaded.result.rowCount);
        EXPECT_EQ(followed.result.columns, loaded.result.columns);
        EXPECT_EQ(followed.result.timeAxis, loaded.result.timeAxis);
        // Pyramids grown over the new rows are the ones built over the whole run.
        if (curvePyramidsFit(followed.curvePyramids, followed.result.columns)) {
            const CurvePyramids whole = buildCurvePyramids(followed.result.columns);
            ASSERT_EQ(followed.curvePyramids.pyramids.size(), whole.pyramids.size());
            for (std::size_t i = 0; i < whole.pyramids.size(); ++i) {
                const MinMaxPyramid& grown = followed.curvePyramids.pyramids[i];
                ASSERT_EQ(grown.count, whole.pyramids[i].count);
                ASSERT_EQ(grown.levels.size(), whole.pyramids[i].levels.size());
                for (std::size_t level = 0; level < grown.levels.size(); ++level) {
                    ASSERT_EQ(grown.levels[level].size(), whole.pyramids[i].levels[level].size());
                    for (std::size_t b = 0; b < grown.levels[level].size(); ++b) {
                        const MinMaxBucket& x = grown.levels[level][b];
                        const MinMaxBucket& y = whole.pyramids[i].levels[level][b];
                        EXPECT_TRUE(x.lowAt == y.lowAt && x.highAtAndGap == y.highAtAndGap &&
                                    (x.low == y.low || (x.low != x.low && y.low != y.low)) &&
                                    (x.high == y.high || (x.high != x.high && y.high != y.high)))
                            << "column " << i << " level " << level << " bucket " << b;
                    }
                }
            }
        }
        ASSERT_EQ(followed.displayRows.size(), loaded.displayRows.size());
        for (std::size_t i = 0; i < loaded.displayRows.size(); ++i) {
            EXPECT_EQ(followed.displayRows[i].name, loaded.displayRows[i].name);
            EXPECT_EQ(followed.displayRows[i].aveText, loaded.displayRows[i].aveText);
            EXPECT_EQ(followed.displayRows[i].maxText, loaded.displayRows[i].maxText);
        }
        EXPECT_EQ(followed.result.stableAtS.size(), loaded.result.stableAtS.size());
        EXPECT_EQ(followed.verdictSummary, loaded.verdictSummary);
        // The followed forecast is fitted on block means of the run: close to the whole fit.
        ASSERT_EQ(followed.forecastRows.size(), loaded.forecastRows.size());
        ASSERT_EQ(followed.forecast.channels.size(), loaded.forecast.channels.size());
        for (std::size_t i = 0; i < loaded.forecast.channels.size(); ++i) {
            const ChannelForecast& a = followed.forecast.channels[i];
            const ChannelForecast& b = loaded.forecast.channels[i];
            SCOPED_TRACE(b.name);
            EXPECT_EQ(a.reason, b.reason);
            EXPECT_EQ(followed.forecastRows[i].rise.empty(), loaded.forecastRows[i].rise.empty());
            if (b.reason == ForecastReason::None) {
                EXPECT_NEAR(a.finalRiseK, b.finalRiseK, 0.2 + b.finalRiseSdK);
                EXPECT_NEAR(a.stableAtS, b.stableAtS, 0.05 * b.stableAtS);
                EXPECT_EQ(a.nowS, b.nowS);
            }
        }
        EXPECT_EQ(followed.forecast.verdict, loaded.forecast.verdict);
        EXPECT_EQ(followed.forecastSummary.empty(), loaded.forecastSummary.empty());
    }

    Clock::time_point now = Clock::now();
};

}  // namespace

TEST_F(FollowTest, AppendedLinesEndAsTheFinalFileLoadedAtOnce) {
    const auto path = writeFile("run.csv", titleLine + scanLines(0, 40));
    App app;
    load(app, path, true);
    look(app);  // the first look catches up with the loaded rows
    const std::uint64_t generation = app.resultGeneration;
    EXPECT_EQ(app.result.rowCount, 40u);

    // Complete lines.
    append(path, scanLines(40, 70));
    look(app);
    EXPECT_EQ(app.result.rowCount, 70u);
    ASSERT_FALSE(app.forecastRows.empty());
    EXPECT_NE(app.forecastRows[0].rise, "-") << forecastReasonText(app.forecast.channels[0].reason);
    EXPECT_EQ(app.forecast.channels[0].nowS, 69 * 60.0);

    // A line cut in its time cell waits for its end.
    const std::string next = scanLines(70, 91);
    const std::size_t cut = next.size() - scanLine(90).size() + 12;
    append(path, next.substr(0, cut));
    look(app);
    EXPECT_EQ(app.result.rowCount, 90u);
    append(path, next.substr(cut) + scanLines(91, 120));
    look(app);
    EXPECT_EQ(app.result.rowCount, 120u);
    // The same rows: nothing to take over, and no second within a second.
    const auto lines = logLines(app).size();
    look(app);
    app.pollFollow(now);
    EXPECT_FALSE(app.followRunning);
    EXPECT_EQ(logLines(app).size(), lines);
    // The pages kept their views: the same file, grown.
    EXPECT_EQ(app.resultGeneration, generation);

    App loaded;
    load(loaded, path, false);
    expectSameAsLoaded(app, loaded);
    EXPECT_NEAR(app.forecast.channels[0].finalRiseK, 60.0, 1.0);
}

TEST_F(FollowTest, AReplacedOrCutFileIsReadAgainWithOneInfoLine) {
    // Columns: how the file changes between two looks.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"cut", titleLine + scanLines(0, 30)},
        {"replaced, longer", std::string("Sweep #,Time,201 (C),202 (C),amb (C)\n") + scanLines(0, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = writeFile("run.csv", titleLine + scanLines(0, 60));
        App app;
        load(app, path, true);
        look(app);
        const std::uint64_t generation = app.resultGeneration;
        const std::size_t before = logLines(app).size();
        writeFile("run.csv", c.text);
        look(app);
        const auto lines = logLinesAfter(app, before);
        ASSERT_EQ(lines.size(), 1u) << app.logText;
        EXPECT_NE(lines[0].find("[Info]"), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("已重新读取整个文件"), std::string::npos) << lines[0];
        EXPECT_GT(app.resultGeneration, generation);

        App loaded;
        load(loaded, path, false);
        expectSameAsLoaded(app, loaded);
        EXPECT_EQ(app.result.headers, loaded.result.headers);
    }
}

TEST_F(FollowTest, AnEditStopsFollowingWithANote) {
    const auto path = writeFile("run.csv", titleLine + scanLines(0, 60));
    App app;
    load(app, path, true);
    look(app);
    app.deleteMode = 2;  // rows from deleteX on
    app.deleteX = 50;
    ASSERT_TRUE(app.applyPartialDeletion());
    const std::size_t rows = app.result.columns[0].size();
    const std::size_t before = logLines(app).size();
    append(path, scanLines(60, 80));
    look(app);
    look(app);
    EXPECT_EQ(app.result.columns[0].size(), rows);
    const auto lines = logLinesAfter(app, before);
    ASSERT_EQ(lines.size(), 1u) << app.logText;
    EXPECT_NE(lines[0].find("[Info]"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("停止跟随文件"), std::string::npos) << lines[0];

    // Read again, the file is followed again.
    ASSERT_TRUE(app.requestProcessing("重新读取"));
    pollUntilIdle(app);
    append(path, scanLines(80, 85));
    look(app);
    look(app);
    EXPECT_EQ(app.result.rowCount, 85u);
}

TEST_F(FollowTest, TheToggleIsRememberedAndOffMeansNoLook) {
    const auto path = writeFile("run.csv", titleLine + scanLines(0, 30));
    {
        App app;
        EXPECT_FALSE(app.followToggle);
        load(app, path, false);
        append(path, scanLines(30, 40));
        look(app);
        EXPECT_EQ(app.result.rowCount, 30u);
        app.followToggle = true;
        app.onFollowToggled();
    }
    App again;
    EXPECT_TRUE(again.followToggle);
    EXPECT_TRUE(again.uiSettings.followFile);
}

TEST_F(FollowTest, AFileGoneForAWhileIsOneWarningAndThenFollowedOn) {
    const auto path = writeFile("run.csv", titleLine + scanLines(0, 30));
    App app;
    load(app, path, true);
    look(app);
    const std::string kept = titleLine + scanLines(0, 30);
    std::filesystem::remove(path);
    const std::size_t before = logLines(app).size();
    look(app);
    look(app);
    const auto lines = logLinesAfter(app, before);
    ASSERT_EQ(lines.size(), 1u) << app.logText;
    EXPECT_NE(lines[0].find("[Warn] 跟随文件：无法读取"), std::string::npos) << lines[0];
    EXPECT_EQ(app.result.rowCount, 30u);  // the last result stays

    writeFile("run.csv", kept + scanLines(30, 45));
    look(app);
    EXPECT_EQ(app.result.rowCount, 45u);
}

TEST_F(FollowTest, ACriterionChangedWhileFollowingJudgesTheNewRowsToo) {
    const auto path = writeFile("run.csv", titleLine + scanLines(0, 60));
    App app;
    load(app, path, true);
    look(app);
    app.uiSettings.stability.rateKPerHour = 30;
    app.uiSettings.scanIntervalS = 2;  // no effect: the file has its times
    app.onStabilityChanged();
    append(path, scanLines(60, 100));
    look(app);
    EXPECT_EQ(app.result.rowCount, 100u);
    EXPECT_EQ(app.result.stability.rateKPerHour, 30);

    App loaded;
    loaded.uiSettings.scanIntervalS = 2;
    StabilityCriterion c = rateCriterion();
    c.rateKPerHour = 30;
    loaded.uiSettings.stability = c;
    loaded.followToggle = false;
    setPath(loaded, path.string());
    ASSERT_TRUE(loaded.requestProcessing("测试"));
    pollUntilIdle(loaded);
    expectSameAsLoaded(app, loaded);
    ASSERT_EQ(app.result.stableAtS.size(), loaded.result.stableAtS.size());
    ASSERT_FALSE(app.result.stableAtS.empty());
    EXPECT_FALSE(std::isnan(app.result.stableAtS[0]));  // 101 settles under 30 K/h
    for (std::size_t i = 0; i < loaded.result.stableAtS.size(); ++i) {
        const double a = app.result.stableAtS[i];
        const double b = loaded.result.stableAtS[i];
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << i << ": " << a << " against " << b;
    }
}
