// The verdict in the window: the limit profile chosen on the settings page,
// the verdict column and summary line of the main page, and its copy button.
#include "ui_harness.h"

#include "engine/time_axis.h"
#include "storage/data_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

const std::string samplePath = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";

void writeProfile(const std::string& name, const std::string& text)
{
    const std::filesystem::path folder = appDataFilePath("limits");
    std::filesystem::create_directories(folder);
    std::ofstream(folder / name) << text;
}

void loadFile(UiHarness& h, const std::string& path)
{
    h.app().uiSettings.jumpToLogOnWarning = false;
    h.app().selectPath(path, "测试", true);
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning && h.app().resultAvailable; }));
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frame();
}

void loadSample(UiHarness& h)
{
    loadFile(h, samplePath);
}

// 2.5 h at a reading a minute: 101 heats toward 60 K with τ = 60 min, 102
// toward 20 K with τ = 30 min; 103 is the ambient column.
std::string writeHeatingRun(const std::filesystem::path& folder)
{
    std::string text = "Sweep #,Time,101 (C),102 (C),103 (C)\n";
    for (int k = 0; k <= 150; ++k) {
        char line[128];
        std::snprintf(line, sizeof line, "%d,2026/3/1 %02d:%02d:00:000,%.3f,%.3f,25.000\n", k + 1, 9 + k / 60,
                      k % 60, 25.0 + 60.0 * (1 - std::exp(-k / 60.0)) + 0.02 * std::sin(k * 1.7),
                      25.0 + 20.0 * (1 - std::exp(-k / 30.0)) - 0.02 * std::sin(k * 1.3));
        text += line;
    }
    const std::filesystem::path path = folder / "heating.csv";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

}  // namespace

TEST(VerdictInWindow, ColumnSummaryAndCopy)
{
    UiHarness h;
    writeProfile("strict.json", R"({"name": "strict", "rules": [{"channels": "101", "riseK": 9},
        {"channels": "102", "riseK": 9}, {"channels": "2??", "milliohm": 5}]})");
    h.app().onReloadLimitProfiles();
    ASSERT_EQ(h.app().limitProfileFiles, (std::vector<std::string>{"strict.json"}));
    h.app().onLimitProfileChosen("strict.json");
    ASSERT_TRUE(h.app().limitProfileLoaded);
    loadSample(h);

    EXPECT_TRUE(h.shows("判定"));
    EXPECT_TRUE(h.shows("判定：不合格（限值：strict）"));
    // Rises over 103 (C), the last temperature column: 101 within 9 K, 102
    // over 9 K, 103 the ambient (never judged), 201 under 5 mOhm.
    ASSERT_EQ(h.app().verdictRows.size(), 4u);
    EXPECT_EQ(h.app().verdictRows[0], Verdict::Pass);
    EXPECT_EQ(h.app().verdictRows[1], Verdict::Fail);
    EXPECT_EQ(h.app().verdictRows[2], Verdict::None);
    EXPECT_EQ(h.app().verdictRows[3], Verdict::Pass);
    // The verdicts stand in the table's rows, right of the values.
    const auto fails = h.find("不合格");
    const auto names = h.find("102 (C)");
    ASSERT_FALSE(names.empty());
    bool inRow = false;
    for (const auto& fail : fails) {
        inRow = inRow || (std::abs(fail.centre().y - names.front().centre().y) < 2.0f &&
                          fail.min.x > names.front().max.x);
    }
    EXPECT_TRUE(inRow);
    EXPECT_TRUE(h.shows("无规则"));

    ASSERT_TRUE(h.click("复制表格（含判定）"));
    ASSERT_FALSE(h.clipboard().empty());
    const std::string& copied = h.clipboard().back();
    EXPECT_EQ(copied.rfind("通道\t平均值\t最大值\t判定\n101 (C)\t", 0), 0u) << copied;
    EXPECT_NE(copied.find("\t不合格\n103 (C)\t"), std::string::npos) << copied;

    // Without a profile or a criterion nothing was asked: no summary, no column (only the button names 判定).
    h.app().onLimitProfileChosen({});
    h.frame();
    EXPECT_FALSE(h.shows("判定：")) << h.app().verdictSummary;
    EXPECT_EQ(h.find("判定").size(), 1u);
    EXPECT_FALSE(h.shows("合格"));
    // The criterion alone: stable or unstable, never a pass.
    h.app().uiSettings.stability.kind = StabilityKind::Rate;
    h.app().onStabilityChanged();
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning; }));
    h.frames(2);
    ASSERT_TRUE(h.openTab("主界面"));
    h.frame();
    EXPECT_TRUE(h.shows("判定：未稳定（未选限值）；热平衡：未达到"));
}

TEST(VerdictInWindow, BadProfileIsOneWarningAndChangesNothingElse)
{
    UiHarness h;
    writeProfile("broken.json", "{\"name\": \"b\", \"rules\": [1]}");
    h.app().onReloadLimitProfiles();
    h.app().onLimitProfileChosen("broken.json");
    EXPECT_FALSE(h.app().limitProfileLoaded);
    EXPECT_TRUE(h.logHas("[Warn] 限值文件无法使用：Limit profile "));
    EXPECT_TRUE(h.logHas("broken.json: rules[0] must be an object"));
    loadSample(h);
    EXPECT_FALSE(h.shows("判定："));
    EXPECT_FALSE(h.shows("合格"));
}

TEST(VerdictInWindow, ABadVersionOnReloadKeepsTheLastGoodOneAndSaysSo)
{
    UiHarness h;
    // 102 rises over 9 K above 103 (C), the ambient.
    writeProfile("strict.json", R"({"name": "strict", "rules": [{"channels": "102", "riseK": 9}]})");
    h.app().onReloadLimitProfiles();
    h.app().onLimitProfileChosen("strict.json");
    loadSample(h);
    EXPECT_TRUE(h.shows("判定：不合格（限值：strict）"));
    writeProfile("strict.json", "{\"name\": \"strict\", \"rules\": [1]}");
    // "设置" is part of other labels: the page is brought forward as other pages do.
    h.app().requestTabJump(4);
    h.frames(3);
    ASSERT_FALSE(h.shows("重新加载文件"));
    ASSERT_TRUE(h.click("重新加载"));
    h.frames(2);
    EXPECT_TRUE(h.shows("使用上次有效版本"));
    EXPECT_TRUE(h.logHas("[Warn] 限值文件无法使用："));
    ASSERT_TRUE(h.openTab("主界面"));
    h.frame();
    EXPECT_TRUE(h.shows("判定：不合格（限值：strict）"));
}

TEST(VerdictInWindow, ForecastColumnsAndSummaryUnderACriterion)
{
    UiHarness h;
    writeProfile("rise.json", R"({"name": "rise", "rules": [{"channels": "*", "riseK": 58}]})");
    h.app().onReloadLimitProfiles();
    h.app().onLimitProfileChosen("rise.json");
    const std::string path = writeHeatingRun(h.home());
    loadFile(h, path);
    // Without a criterion the forecast has no equilibrium to aim at: no columns, no forecast.
    EXPECT_TRUE(h.shows("判定：合格（限值：rise）"));
    EXPECT_FALSE(h.shows("预计温升 (K)"));
    EXPECT_FALSE(h.shows("预计："));

    h.app().uiSettings.stability.kind = StabilityKind::Rate;
    h.app().onStabilityChanged();
    ASSERT_TRUE(h.framesUntil([&] { return !h.app().jobRunning; }));
    h.frames(2);
    EXPECT_TRUE(h.shows("预计温升 (K)"));
    EXPECT_TRUE(h.shows("预计稳定"));
    const App& app = h.app();
    ASSERT_EQ(app.forecastRows.size(), app.displayRows.size());
    ASSERT_EQ(app.forecastRows.size(), 3u);
    // 101 heads for 60 K over 58 K: the forecast fails while the measured 55 K still passes.
    ASSERT_EQ(app.forecast.channels.size(), 3u);
    EXPECT_NEAR(app.forecast.channels[0].finalRiseK, 60.0, 0.5);
    EXPECT_EQ(app.forecast.verdict, ForecastVerdict::Fail);
    const std::string& rise = app.forecastRows[0].rise;
    EXPECT_EQ(rise.rfind(app.forecast.channels[0].finalRiseK < 60 ? "59." : "60.", 0), 0u) << rise;
    EXPECT_NE(rise.find(" ± "), std::string::npos) << rise;
    EXPECT_TRUE(h.inRowOf("101 (C)", rise));
    EXPECT_TRUE(h.inRowOf("101 (C)", elapsedText(app.forecast.channels[0].stableAtS)));
    EXPECT_NEAR(app.forecast.channels[1].finalRiseK, 20.0, 0.3);
    // The ambient column: a dash with its reason.
    EXPECT_EQ(app.forecastRows[2].rise, "-");
    EXPECT_EQ(app.forecastRows[2].reason, forecastReasonLabel(ForecastReason::NotJudged));
    EXPECT_TRUE(h.inRowOf("103 (C)", "-"));
    const std::string summary = "预计：不合格，约 " + elapsedText(app.forecast.stableAtS) + " 达到热平衡";
    EXPECT_EQ(app.forecastSummary, summary);
    EXPECT_TRUE(h.shows(summary)) << summary;
}
