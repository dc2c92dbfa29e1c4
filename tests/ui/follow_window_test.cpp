// "跟随文件" in the window: the toggle beside the path field, and a followed
// file's new rows reaching the table and the forecast columns.
#include "tests/ui/ui_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// A reading a minute: 101 heats toward 60 K with τ = 60 min over 103, the ambient column.
std::string heatingLines(int from, int to)
{
    std::string text;
    for (int k = from; k < to; ++k) {
        char line[128];
        std::snprintf(line, sizeof line, "%d,2026/3/1 %02d:%02d:00:000,%.3f,%.3f,25.000\n", k + 1, 9 + k / 60,
                      k % 60, 25.0 + 60.0 * (1 - std::exp(-k / 60.0)) + 0.02 * std::sin(k * 1.7),
                      25.0 + 20.0 * (1 - std::exp(-k / 30.0)));
        text += line;
    }
    return text;
}

}  // namespace

TEST(FollowInWindow, TheToggleBesideThePathFollowsTheFileIntoTableAndForecast)
{
    UiHarness h;
    App& app = h.app();
    app.uiSettings.jumpToLogOnWarning = false;
    app.uiSettings.stability.kind = StabilityKind::Rate;
    const std::filesystem::path path = h.home() / "run.csv";
    std::ofstream(path, std::ios::binary) << "Sweep #,Time,101 (C),102 (C),103 (C)\n" + heatingLines(0, 90);
    app.selectPath(path.string(), "测试", true);
    ASSERT_TRUE(h.framesUntil([&] { return !app.jobRunning && app.resultAvailable; }));
    ASSERT_TRUE(h.openTab("主界面"));
    h.frame();
    // Beside the path field, on its line.
    const auto toggle = h.find("跟随文件");
    const auto field = h.find("run.csv");
    ASSERT_FALSE(toggle.empty());
    ASSERT_FALSE(field.empty());
    EXPECT_LT(std::abs(toggle.front().centre().y - field.front().centre().y), 2.0f);
    EXPECT_GT(toggle.front().min.x, field.front().max.x);
    EXPECT_TRUE(h.shows("预计温升 (K)"));
    const std::string maxBefore = app.displayRows[0].maxText;

    ASSERT_TRUE(h.click("跟随文件"));
    h.frame();
    EXPECT_TRUE(app.followToggle);
    EXPECT_TRUE(app.uiSettings.followFile);
    std::ofstream(path, std::ios::binary | std::ios::app) << heatingLines(90, 150);
    ASSERT_TRUE(h.framesUntil([&] { return app.result.rowCount == 150; }));
    h.frames(2);
    EXPECT_NE(app.displayRows[0].maxText, maxBefore);
    EXPECT_TRUE(h.inRowOf("101 (C)", app.displayRows[0].maxText));
    ASSERT_FALSE(app.forecast.channels.empty());
    EXPECT_EQ(app.forecast.channels[0].nowS, 149 * 60.0);
    EXPECT_TRUE(h.inRowOf("101 (C)", app.forecastRows[0].rise));
    EXPECT_TRUE(h.shows(app.forecastSummary));
}
