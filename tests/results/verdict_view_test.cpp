// The forecast's texts as the main page shows them.
#include "results/verdict_view.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Marks a time or a standard error that the forecast does not have.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ForecastReason::None is what makes the channel count as forecast; with another reason the cells
// show "-" and the reason text.
ChannelForecast fitted(double riseK, double sdK, double stableAtS) {
    ChannelForecast c;
    c.reason = ForecastReason::None;
    c.finalRiseK = riseK;
    c.finalRiseSdK = sdK;
    c.tauS = 3600;
    c.stableAtS = stableAtS;
    return c;
}

DisplayRow row(std::int32_t record) {
    DisplayRow r;
    r.record = record;
    return r;
}

}  // namespace

TEST(ForecastView, CellsFollowEachRowsChannel) {
    RunForecast run;
    // The extra 59 seconds show that the time is cut to whole minutes: 13259 s reads 3:40, not
    // 3:41.
    run.channels.push_back(fitted(61.84, 0.63, 3 * 3600 + 40 * 60 + 59));
    ChannelForecast tooShort;
    tooShort.reason = ForecastReason::TooShort;
    run.channels.push_back(tooShort);
    run.channels.push_back(fitted(12.0, nan, nan));  // no criterion, no standard error

    // Rows in another order than the records, a sample row, a record past the forecast.
    const std::vector<ForecastCells> cells = forecastCellsForRows({row(1), row(0), row(-1), row(2), row(7)}, run);
    ASSERT_EQ(cells.size(), 5u);
    EXPECT_EQ(cells[0].rise, "-");
    EXPECT_EQ(cells[0].stable, "-");
    EXPECT_EQ(cells[0].reason, "开始升温后的数据不足约一个时间常数");
    EXPECT_EQ(cells[1].rise, "61.8 ± 0.6");
    EXPECT_EQ(cells[1].stable, "3:40");
    EXPECT_TRUE(cells[1].reason.empty());
    // Record -1 and record 7 have no channel among the three, so their cells are blank. A channel
    // that exists but has no forecast shows "-" instead.
    for (std::size_t i : {2u, 4u}) {
        EXPECT_TRUE(cells[i].rise.empty() && cells[i].stable.empty() && cells[i].reason.empty()) << i;
    }
    EXPECT_EQ(cells[3].rise, "12.0");
    EXPECT_EQ(cells[3].stable, "-");
}

// Verdict and time are independent parts of the line: a NaN time drops the second, a verdict of
// None the first. With neither left, the text falls back to saying that no forecast is possible.
TEST(ForecastView, SummaryLine) {
    struct Case {
        ForecastVerdict verdict;
        double stableAtS;
        const char* text;
    };
    const Case cases[] = {
        {ForecastVerdict::Fail, 3 * 3600 + 40 * 60, "预计：不合格，约 3:40 达到热平衡"},
        {ForecastVerdict::Pass, 90 * 60, "预计：合格，约 1:30 达到热平衡"},
        {ForecastVerdict::CannotForecast, 600, "预计：无法预测，约 0:10 达到热平衡"},
        {ForecastVerdict::Fail, nan, "预计：不合格"},
        {ForecastVerdict::None, 3600, "预计：约 1:00 达到热平衡"},
        {ForecastVerdict::None, nan, "预计：无法预测"},
    };
    for (const auto& c : cases) {
        RunForecast run;
        run.verdict = c.verdict;
        run.stableAtS = c.stableAtS;
        EXPECT_EQ(forecastSummaryText(run), c.text);
    }
    EXPECT_STREQ(forecastVerdictLabel(ForecastVerdict::Fail), "预计不合格");
    EXPECT_STREQ(forecastVerdictLabel(ForecastVerdict::CannotForecast), "无法预测");
}
