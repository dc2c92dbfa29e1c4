// The curve reduction of the report: at most the limit of points, in
// position order, and never losing a bucket's lowest or highest value.
#include "report/workbook_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<SeriesPoint> reduce(const std::vector<double>& values, std::size_t limit) {
    return reduceSeries(
        values.size(), [&](std::size_t i) { return values[i]; },
        [](std::size_t i) { return static_cast<double>(i) * 0.5; }, limit);
}

std::vector<std::size_t> indexes(const std::vector<SeriesPoint>& points) {
    std::vector<std::size_t> out;
    for (const auto& p : points) {
        out.push_back(p.index);
    }
    return out;
}

}  // namespace

TEST(ReduceSeries, SmallSeriesKeepEveryFinitePoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> values;
        std::vector<std::size_t> kept;
    } cases[] = {
        {"empty", {}, {}},
        {"all fit", {3, 1, 2}, {0, 1, 2}},
        {"exactly the limit", {1, 2, 3, 4}, {0, 1, 2, 3}},
        {"non-finite left out", {1, nan, 3, inf}, {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = reduce(c.values, 4);
        EXPECT_EQ(indexes(points), c.kept);
        for (const auto& p : points) {
            EXPECT_EQ(p.x, static_cast<double>(p.index) * 0.5);
            EXPECT_EQ(p.y, c.values[p.index]);
        }
    }
}

TEST(ReduceSeries, EachBucketKeepsItsLowAndHighInOrder) {
    // Two buckets of four: the high comes before the low in the first one.
    const std::vector<double> values = {5, 9, 1, 4, 2, 2, 8, 7};
    EXPECT_EQ(indexes(reduce(values, 4)), (std::vector<std::size_t>{1, 2, 4, 6}));
    // A flat bucket gives one point.
    const std::vector<double> flat = {3, 3, 3, 3, 1, 2, 0, 5};
    EXPECT_EQ(indexes(reduce(flat, 4)), (std::vector<std::size_t>{0, 6, 7}));
    // A bucket of nothing but NaN gives none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> gap = {nan, nan, nan, nan, 1, 2, 0, 5};
    EXPECT_EQ(indexes(reduce(gap, 4)), (std::vector<std::size_t>{6, 7}));
}

TEST(ReduceSeries, LongSeriesStayWithinTheLimitAndKeepTheirPeaks) {
    for (const std::size_t count : {4001u, 10007u, 1000000u}) {
        SCOPED_TRACE(count);
        std::vector<double> values(count);
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = std::sin(static_cast<double>(i) * 0.001) * 10.0;
        }
        values[count / 3] = 1e6;   // a one-sample spike
        values[count / 2] = -1e6;  // and a dip
        const auto points = reduce(values, kReportSeriesPointLimit);
        EXPECT_LE(points.size(), kReportSeriesPointLimit);
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                                   [](const SeriesPoint& a, const SeriesPoint& b) { return a.index < b.index; }));
        const auto [low, high] = std::minmax_element(points.begin(), points.end(),
                                                     [](const SeriesPoint& a, const SeriesPoint& b) { return a.y < b.y; });
        EXPECT_EQ(high->y, 1e6);
        EXPECT_EQ(low->y, -1e6);
        EXPECT_EQ(points.front().index, 0u);  // the first bucket's low is its first value here
    }
}

TEST(ReportNames, FileNameAndNumberFormat) {
    EXPECT_EQ(reportFileName("/data/温升 试验.csv"), "温升 试验_报告.xlsx");
    EXPECT_EQ(reportFileName("run.2026.tsv"), "run.2026_报告.xlsx");
    EXPECT_EQ(decimalsNumberFormat(0), "0");
    EXPECT_EQ(decimalsNumberFormat(3), "0.000");
    EXPECT_EQ(decimalsNumberFormat(10), "0.0000000000");
}
