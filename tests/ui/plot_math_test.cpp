/*
 * Checks the plot arithmetic without a window: axis ranges, ticks and their labels, reduction of
 * long curves, splitting into polylines, the legend grid and dashes. Most tests walk a table of
 * cases and name the current one with SCOPED_TRACE, so a failure shows its row. The range, label
 * and legend tables hold results worked out by hand, while the two large decimation tests compute
 * theirs by brute force with Column and look them up in the output with containsPoint. Random
 * curves come from fixed seeds, so a failing case can be run again.
 */
#include "ui/plot/plot_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// NaN compares unequal even to itself, so expectations that hold it are tested with isnan or
// isfinite and not with EXPECT_EQ.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Labels 7 pixels wide per character, as a small proportional font would be.
double fakeWidth(std::string_view text) {
    // A fixed width per character makes the spacing checks independent of a font: "40000" is 35
    // pixels wide.
    return 7.0 * static_cast<double>(text.size());
}

// Compares the quotient with the nearest whole number, because decimal steps are inexact in
// binary: 0.3 / 0.1 gives slightly less than 3. The tolerance is a fraction of a step, so it suits
// tiny and huge steps alike.
bool isMultipleOf(double value, double step) {
    const double k = value / step;
    return std::abs(k - std::round(k)) < 1e-6;
}

}  // namespace

TEST(PlotRanges, FitConstrainPanZoom) {
    struct FitCase { bool found; double lo, hi, min, max; };
    // A single value is widened to a range around itself: 3 becomes 2.5..3.5. At 1e12 the margin
    // is 1e6, a millionth of the value. Nothing found, or a NaN bound, gives 0..1.
    const FitCase fits[] = {
        // found, lo, hi, expected min, expected max
        {true, 2.0, 5.0, 2.0, 5.0},
        {true, 3.0, 3.0, 2.5, 3.5},
        {false, 0.0, 0.0, 0.0, 1.0},
        {true, NaN, 4.0, 0.0, 1.0},
        {true, 1e12, 1e12, 1e12 - 1e6, 1e12 + 1e6},
    };
    for (const FitCase& c : fits) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi);
        const PlotRange r = fitPlotRange(c.found, c.lo, c.hi);
        EXPECT_DOUBLE_EQ(r.min, c.min);
        EXPECT_DOUBLE_EQ(r.max, c.max);
    }

    struct ConstrainCase { PlotRange range, limits, expected; };
    // A range that sticks out is shifted, not cut: -3..1 has width 4 and becomes 0..4. Only when
    // it is wider than the limits does it shrink to them.
    const ConstrainCase constrains[] = {
        // range, limits, expected
        {{2, 4}, {0, 10}, {2, 4}},
        {{-3, 1}, {0, 10}, {0, 4}},    // keeps its width
        {{8, 12}, {0, 10}, {6, 10}},
        {{-5, 20}, {0, 10}, {0, 10}},  // wider than the limits
        {{2, 4}, {5, 5}, {2, 4}},      // invalid limits change nothing
    };
    for (const ConstrainCase& c : constrains) {
        SCOPED_TRACE(testing::Message() << c.range.min << ".." << c.range.max);
        const PlotRange r = constrainPlotRange(c.range, c.limits);
        EXPECT_DOUBLE_EQ(r.min, c.expected.min);
        EXPECT_DOUBLE_EQ(r.max, c.expected.max);
    }

    // Dragging the content right by a quarter of the axis shows values further left.
    const PlotRange panned = panPlotRange({0, 100}, 50.0, 200.0);
    // 50 of 200 pixels is a quarter of the axis, so both ends move down by 25, a quarter of the
    // width of 100.
    EXPECT_DOUBLE_EQ(panned.min, -25.0);
    EXPECT_DOUBLE_EQ(panned.max, 75.0);

    // Zooming keeps the anchor at the same relative place.
    const PlotRange zoomed = zoomPlotRange({0, 100}, 25.0, 0.5);
    // The factor 0.5 halves the width to 50. The anchor 25 sat a quarter of the way in, so the new
    // minimum is 25 - 0.25 * 50 = 12.5.
    EXPECT_DOUBLE_EQ(zoomed.min, 12.5);
    EXPECT_DOUBLE_EQ(zoomed.max, 62.5);
    EXPECT_DOUBLE_EQ(plotPixelToValue(50.0, {0, 100}, 0.0, 200.0), 25.0);
    // Pixel 50 shows the value 25 both before and after the zoom, which is what keeps the content
    // still under the pointer.
    EXPECT_DOUBLE_EQ(plotPixelToValue(50.0, zoomed, 0.0, 200.0), 25.0);
    // Zooming in without end stops before the range collapses.
    PlotRange deep{0, 1};
    // Unchecked, 2000 halvings would ask for a width of 2^-2000, which a double cannot hold, and
    // the two ends would meet much earlier, once the width fell below the spacing of doubles near
    // 0.3.
    for (int i = 0; i < 2000; ++i) {
        deep = zoomPlotRange(deep, 0.3, 0.5);
    }
    EXPECT_TRUE(isValidPlotRange(deep));
    // Y pixels grow downwards: mapping with swapped ends inverts the axis.
    EXPECT_DOUBLE_EQ(plotValueToPixel(0.0, {0, 10}, 300.0, 100.0), 300.0);
    // The pixel of the range's minimum is passed first, so 0 lands at the bottom (300) and 10 at
    // the top (100).
    EXPECT_DOUBLE_EQ(plotValueToPixel(10.0, {0, 10}, 300.0, 100.0), 100.0);
}

TEST(PlotTicks, NiceStepsAndLabels) {
    struct StepCase { double rough, expected; };
    // Steps are rounded up to 1, 2 or 5 times a power of ten, never down, since a smaller step
    // would crowd the labels. A value that is already such a step stays: 1.0 gives 1.0, but 1.01
    // gives 2.0.
    const StepCase steps[] = {
        // rough step, nice step
        {0.7, 1.0}, {1.0, 1.0}, {1.01, 2.0}, {2.0, 2.0}, {3.0, 5.0},
        {7.0, 10.0}, {0.013, 0.02}, {450.0, 500.0}, {5e-7, 5e-7},
    };
    for (const StepCase& c : steps) {
        SCOPED_TRACE(c.rough);
        EXPECT_DOUBLE_EQ(niceTickStep(c.rough), c.expected);
    }

    struct LabelCase { double value, step; const char* expected; };
    // The step decides the decimals, so 0 at step 0.05 reads "0.00". Rounding noise must not show:
    // -1e-17 reads "0.0" without a minus sign. Very large values switch to exponent form but keep
    // the digits that tell neighbours apart, as in "1.2345e+10".
    const LabelCase labels[] = {
        // value, step, label
        {40000.0, 10000.0, "40000"}, {2.5, 0.5, "2.5"}, {0.30000000000000004, 0.1, "0.3"},
        {-0.2, 0.2, "-0.2"}, {0.0, 0.05, "0.00"}, {-1e-17, 0.1, "0.0"},
        {3e10, 1e10, "3e+10"}, {1.2345e10, 5e5, "1.2345e+10"},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(formatTickLabel(c.value, c.step), c.expected);
    }
}

TEST(PlotTicks, RoundValuesThatNeverOverlap) {
    struct Case { PlotRange range; double pixels; };
    const Case cases[] = {
        // range, axis length in pixels
        {{0, 120000}, 800},
        {{0, 120000}, 120},
        {{-100, 200}, 600},
        {{19, 31}, 400},
        {{0.001, 0.0012}, 500},
        {{1e10, 1e10 + 5e5}, 700},
        {{-1e-9, 1e-9}, 300},
        {{0, 50000}, 30},  // too short for more than one label
        {{5, 6}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.range.min << ".." << c.range.max << " on " << c.pixels);
        const double gap = 8.0;
        const PlotTicks ticks = computePlotTicks(c.range, c.pixels, gap, fakeWidth);
        ASSERT_EQ(ticks.values.size(), ticks.labels.size());
        // Divides out the power of ten so that only 1, 2 or 5 should remain. The small 1e-9 guards
        // against a logarithm that comes out just below a whole number; without it a step of 1000
        // could be scaled to 10 and not to 1.
        const double scaled = ticks.step / std::pow(10.0, std::floor(std::log10(ticks.step) + 1e-9));
        EXPECT_TRUE(std::abs(scaled - 1) < 1e-9 || std::abs(scaled - 2) < 1e-9 || std::abs(scaled - 5) < 1e-9)
            << ticks.step;
        const double pixelsPerUnit = c.pixels / (c.range.max - c.range.min);
        for (std::size_t i = 0; i < ticks.values.size(); ++i) {
            EXPECT_GE(ticks.values[i], c.range.min);
            EXPECT_LE(ticks.values[i], c.range.max);
            EXPECT_TRUE(isMultipleOf(ticks.values[i], ticks.step)) << ticks.values[i];
            if (i > 0) {
                const double distance = (ticks.values[i] - ticks.values[i - 1]) * pixelsPerUnit;
                // Labels are taken as centred on their ticks, so two neighbours need half of each
                // width plus the gap between them. Two labels of 35 pixels with a gap of 8 need
                // ticks at least 43 pixels apart.
                const double halfWidths = (fakeWidth(ticks.labels[i]) + fakeWidth(ticks.labels[i - 1])) / 2;
                EXPECT_GE(distance, halfWidths + gap) << ticks.labels[i - 1] << " / " << ticks.labels[i];
                // Equal neighbouring labels would mean too few digits for the step, a risk for
                // ranges such as 1e10..1e10 + 5e5.
                EXPECT_NE(ticks.labels[i], ticks.labels[i - 1]);
            }
        }
    }
    // An empty range or an axis of no length has no usable scale, so no ticks are expected.
    EXPECT_TRUE(computePlotTicks({3, 3}, 500, 8, fakeWidth).values.empty());
    EXPECT_TRUE(computePlotTicks({0, 1}, 0, 8, fakeWidth).values.empty());
}

namespace {

// Lowest and highest point of one pixel column, found by brute force.
struct Column {
    // While this is false the zeros below are placeholders; without it, a column of positive
    // values would report 0 as its lowest.
    bool any = false;
    double low = 0, high = 0;
    double lowX = 0, highX = 0;

    // Takes a point; on ties the first one seen stays.
    void take(double x, double y) {
        // The first point sets both extremes. The strict comparison keeps the earlier point on a
        // tie, so callers that need the leftmost one must feed points in growing x.
        if (!any || y < low) {
            low = y;
            lowX = x;
        }
        if (!any || y > high) {
            high = y;
            highX = x;
        }
        any = true;
    }
};

// The comparison is exact on purpose: reduced curves must consist of input points, not of averaged
// or interpolated ones.
bool containsPoint(const std::vector<PlotPoint>& points, double x, double y) {
    return std::any_of(points.begin(), points.end(), [&](const PlotPoint& p) { return p.x == x && p.y == y; });
}

}  // namespace

TEST(PlotDecimation, KeepsEveryColumnsLowestAndHighestPoint) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 10.0);
    struct Case {
        const char* name;
        std::size_t count;
        double xStart, xScale;
        PlotRange view;
        int columns;
    };
    // The rows vary density, offset, direction and view. In "zoomed" the data runs past both edges
    // of the view. In "vanishing scale" 1 / 1e-310 overflows to infinity, so a method that
    // multiplies by the reciprocal of the scale would fail there.
    const Case cases[] = {
        // name, points, x start, x scale, view, columns
        {"dense", 50000, 0, 1, {0, 50000}, 500},
        {"dense offset", 40001, 80002, 1, {80002, 120002}, 400},
        {"sparse", 30, 0, 1, {0, 30}, 600},
        {"scaled", 10000, -5, 0.25, {-5, 2495}, 1000},
        {"zoomed", 10000, 0, 1, {2000, 3000}, 100},
        {"reversed", 5000, 4999, -1, {0, 5000}, 50},
        {"vanishing scale", 2000, 0, 1e-310, {0, 2000e-310}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> ys(c.count);
        double walk = 0;
        for (double& y : ys) {
            walk += noise(random);
            y = walk;
        }
        std::vector<PlotPoint> out;
        decimateLine(ys.data(), ys.size(), c.xStart, c.xScale, c.view, c.columns, out);

        std::vector<Column> columns(static_cast<std::size_t>(c.columns));
        const double columnWidth = (c.view.max - c.view.min) / c.columns;
        for (std::size_t i = 0; i < ys.size(); ++i) {
            const double x = c.xStart + static_cast<double>(i) * c.xScale;
            // The view is half open: a point exactly at its maximum would get the index c.columns,
            // one past the end of the vector.
            if (x < c.view.min || x >= c.view.max) {
                continue;
            }
            // For "dense" each column is 100 wide, so x = 12345 goes to column 123.
            Column& col = columns[static_cast<std::size_t>((x - c.view.min) / columnWidth)];
            col.take(x, ys[i]);
        }
        std::size_t filled = 0;
        for (const Column& col : columns) {
            if (!col.any) {
                continue;
            }
            ++filled;
            EXPECT_TRUE(containsPoint(out, col.lowX, col.low)) << col.lowX;
            EXPECT_TRUE(containsPoint(out, col.highX, col.high)) << col.highX;
        }
        // For "dense" this allows at most 1004 points out of 50,000.
        EXPECT_LE(out.size(), 2 * filled + 4);  // plus the neighbours beyond each edge
        for (std::size_t i = 1; i < out.size(); ++i) {
            // Strict growth means that a column's two extremes come out in order of x, whichever
            // is the lower, and that a lone point serving as both is not repeated.
            EXPECT_LT(out[i - 1].x, out[i].x);
        }
    }
}

TEST(PlotDecimation, TiesGapsAndColumnsOfEverySize) {
    // Coarse values make ties, which the first point in x wins; gaps of
    // non-finite values split a column into runs, each reduced on its own.
    struct Case {
        const char* name;
        std::size_t count;
        double xStart, xScale;
        PlotRange view;
        int columns;
        double quantum;    // values rounded to multiples of this; 0 keeps them
        std::size_t gapAt, gapLength;  // a run of NaN
        std::size_t nanEvery;          // and a NaN or an infinity every so many points; 0 for none
    };
    // Rounding to 20 while the walk moves by about 10 per point makes many equal neighbours. The
    // column counts give about 10.3, 16.4 and 7.9 points per column, so column sizes vary within a
    // case. The gap of 20 from index 300 fills columns 30 and 31 completely, each being 10 wide.
    const Case cases[] = {
        // name, points, x start, x scale, view, columns, quantum, gap at, gap length, every
        {"ties", 50000, 0, 1, {0, 50000}, 500, 20, 0, 0, 0},
        {"ties reversed", 20000, 19999, -1, {0, 20000}, 400, 20, 0, 0, 0},
        {"about 10 per column", 1000, 0, 1, {0, 1000}, 97, 5, 0, 0, 0},
        {"about 16 per column", 1000, 0, 1, {0, 1000}, 61, 5, 0, 0, 0},
        {"7 or 8 per column", 1000, 0, 1, {0, 1000}, 127, 5, 0, 0, 0},
        {"columns of NaN only", 1000, 0, 1, {0, 1000}, 100, 0, 300, 20, 0},
        {"scattered non-finite values", 5000, 0, 1, {0, 5000}, 100, 0, 0, 0, 37},
        {"scattered, reversed", 5000, 4999, -1, {0, 5000}, 100, 0, 0, 0, 23},
        {"shorter than the plot", 5, 0, 1, {0, 5}, 1000, 0, 0, 0, 0},
    };
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 10.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> ys(c.count);
        double walk = 0;
        for (std::size_t i = 0; i < ys.size(); ++i) {
            walk += noise(random);
            ys[i] = c.quantum > 0 ? std::round(walk / c.quantum) * c.quantum : walk;
            if (i >= c.gapAt && i < c.gapAt + c.gapLength) {
                ys[i] = NaN;
            }
            // With nanEvery 37 the indices 36, 73, 110 and so on are hit; even ones become NaN and
            // odd ones minus infinity, so both kinds occur.
            if (c.nanEvery > 0 && i % c.nanEvery == c.nanEvery - 1) {
                ys[i] = i % 2 == 0 ? NaN : -Inf;
            }
        }
        std::vector<PlotPoint> out;
        decimateLine(ys.data(), ys.size(), c.xStart, c.xScale, c.view, c.columns, out);

        // Brute force, in growing x: the first lowest and highest of every run of every column.
        const double columnWidth = (c.view.max - c.view.min) / c.columns;
        auto xOf = [&](std::size_t i) { return c.xStart + static_cast<double>(i) * c.xScale; };
        std::vector<std::size_t> order(ys.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            // With a negative scale x falls as the index grows, so the order is turned round.
            // Otherwise Column would keep the rightmost of equal values.
            order[k] = c.xScale < 0 ? ys.size() - 1 - k : k;
        }
        Column run;
        long runColumn = -1;
        std::size_t runs = 0;
        // Checks the finished run against the output and starts a new one. Closing an empty run
        // only resets it, so several non-finite values in a row add nothing to the count.
        auto closeRun = [&] {
            if (run.any) {
                EXPECT_TRUE(containsPoint(out, run.lowX, run.low)) << "low at " << run.lowX;
                EXPECT_TRUE(containsPoint(out, run.highX, run.high)) << "high at " << run.highX;
                ++runs;
            }
            run = Column{};
        };
        for (const std::size_t i : order) {
            const double x = xOf(i);
            if (x < c.view.min || x >= c.view.max) {
                continue;
            }
            const long column = static_cast<long>((x - c.view.min) / columnWidth);
            // A run ends at a column border or at a non-finite value. A column of ten points with
            // a NaN in the middle therefore gives two runs and may keep four points.
            if (column != runColumn || !std::isfinite(ys[i])) {
                closeRun();
                runColumn = column;
            }
            if (!std::isfinite(ys[i])) {
                continue;
            }
            run.take(x, ys[i]);
        }
        // No later point closes the last run, so it has to be checked here.
        closeRun();
        std::size_t finitePoints = 0;
        for (const PlotPoint& p : out) {
            // Break markers are left out, because the limit below concerns only points that are
            // drawn.
            finitePoints += std::isfinite(p.y) ? 1 : 0;
        }
        EXPECT_LE(finitePoints, 2 * runs + 4);  // plus the neighbours beyond each edge

        // Joined neighbours never straddle a non-finite value; x grows along the line.
        for (std::size_t k = 1; k < out.size(); ++k) {
            if (!std::isfinite(out[k - 1].y) || !std::isfinite(out[k].y)) {
                continue;
            }
            EXPECT_LT(out[k - 1].x, out[k].x);
            // Looks for a non-finite input strictly between two joined points. This scans the
            // whole input for each output pair, so larger cases raise the running time quickly.
            for (std::size_t i = 0; i < ys.size(); ++i) {
                if (xOf(i) > out[k - 1].x && xOf(i) < out[k].x) {
                    EXPECT_TRUE(std::isfinite(ys[i])) << "line drawn across x " << xOf(i);
                }
            }
        }
    }
}

TEST(PlotDecimation, NonFiniteValuesBreakTheLine) {
    struct Case {
        const char* name;
        std::vector<double> ys;
        int columns;
        // Expected points, NaN y marking a break; x = index.
        std::vector<PlotPoint> expected;
    };
    // A gap between finite values gives one break marker, but none is expected before the first or
    // after the last finite point. In "break inside one column" the second run is 3, 7, 5: its
    // lowest and highest are kept and the 5 is dropped.
    const Case cases[] = {
        {"nan in the middle", {1, 2, NaN, 4, 5}, 100, {{0, 1}, {1, 2}, {NaN, NaN}, {3, 4}, {4, 5}}},
        {"infinities", {Inf, 1, -Inf, 2}, 100, {{1, 1}, {NaN, NaN}, {3, 2}}},
        {"only nan", {NaN, NaN}, 100, {}},
        {"break inside one column", {1, 9, NaN, 3, 7, 5}, 1, {{0, 1}, {1, 9}, {NaN, NaN}, {3, 3}, {4, 7}}},
        // Sums of such values overflow; they are still finite and joined.
        {"huge finite values", {1e308, 1.5e308, 1.7e308, 1e308, 1e308, -1.7e308, 1e308, 1e308, 1e308}, 1,
         {{2, 1.7e308}, {5, -1.7e308}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlotPoint> out;
        decimateLine(c.ys.data(), c.ys.size(), 0, 1, {0, static_cast<double>(c.ys.size())}, c.columns, out);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Only a non-finite y is required of a marker; its x is left open.
            if (std::isnan(c.expected[i].y)) {
                EXPECT_FALSE(std::isfinite(out[i].y)) << i;
            } else {
                EXPECT_EQ(out[i].x, c.expected[i].x) << i;
                EXPECT_EQ(out[i].y, c.expected[i].y) << i;
            }
        }
    }
}

TEST(PlotDecimation, ViewEdgesAndDegenerateInput) {
    const std::vector<double> ys = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        double xStart, xScale;
        PlotRange view;
        std::size_t expectedCount;
        double firstX, lastX;
    };
    // The view 3.5..6.5 holds 4, 5 and 6; the neighbours 3 and 7 are kept so that the line reaches
    // both edges. With no point in view there are no neighbours either. At scale 0 all ten points
    // share x = 5, and only the lowest and highest remain.
    const Case cases[] = {
        // name, x start, x scale, view, point count, first x, last x
        {"neighbours kept", 0, 1, {3.5, 6.5}, 5, 3, 7},
        {"all left of view", 0, 1, {20, 30}, 0, 0, 0},
        {"all right of view", 100, 1, {0, 50}, 0, 0, 0},
        {"same x", 5, 0, {0, 10}, 2, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlotPoint> out;
        decimateLine(ys.data(), ys.size(), c.xStart, c.xScale, c.view, 1000, out);
        ASSERT_EQ(out.size(), c.expectedCount);
        if (!out.empty()) {
            EXPECT_EQ(out.front().x, c.firstX);
            EXPECT_EQ(out.back().x, c.lastX);
        }
    }
    std::vector<PlotPoint> out;
    decimateLine(nullptr, 5, 0, 1, {0, 1}, 10, out);
    decimateLine(ys.data(), ys.size(), 0, NaN, {0, 10}, 10, out);
    decimateLine(ys.data(), ys.size(), 0, 1, {0, 10}, 0, out);
    EXPECT_TRUE(out.empty());
}

TEST(PlotPolyline, SplitsLongRunsAndCutsAtBreaks) {
    const PlotPoint gap{NaN, NaN};
    struct Case {
        const char* name;
        std::vector<PlotPoint> points;
        std::size_t maxPoints;
        std::vector<PolylinePiece> expected;
    };
    // A split piece begins with the last point of the one before, or the line would show a hole
    // there: five points in pieces of three give 0-2 and 2-4. A single point between breaks makes
    // no segment and is dropped.
    const Case cases[] = {
        {"short run", {{0, 0}, {1, 1}, {2, 2}}, 8, {{0, 3}}},
        {"split with shared point", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, 3, {{0, 3}, {2, 3}}},
        {"tail of two", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 3, {{0, 3}, {2, 2}}},
        {"break", {{0, 0}, {1, 1}, gap, {3, 3}, {4, 4}}, 8, {{0, 2}, {3, 2}}},
        {"lone point dropped", {{0, 0}, gap, {2, 2}, {3, 3}, gap}, 8, {{2, 2}}},
        {"empty", {}, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pieces = splitPolyline(c.points, c.maxPoints);
        ASSERT_EQ(pieces.size(), c.expected.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].first, c.expected[i].first) << i;
            EXPECT_EQ(pieces[i].count, c.expected[i].count) << i;
        }
    }
    // A 50,000-point run never yields a piece near the 16-bit vertex limit.
    std::vector<PlotPoint> run(50000);
    for (std::size_t i = 0; i < run.size(); ++i) {
        run[i] = {static_cast<double>(i), 0.0};
    }
    std::size_t covered = 0;
    for (const PolylinePiece& piece : splitPolyline(run, 8000)) {
        EXPECT_LE(piece.count, 8000u);
        // Counts segments, not points, since a shared point belongs to two pieces. The sum equals
        // 49,999 only if no segment is lost or drawn twice.
        covered += piece.count - 1;
    }
    EXPECT_EQ(covered, run.size() - 1);
}

TEST(PlotLegend, WrapsIntoColumnsAndFindsTheEntryUnderThePointer) {
    // Columns: entries, entry height, available height, rows, columns.
    const struct {
        std::size_t entries;
        double height;
        double available;
        std::size_t rows;
        std::size_t columns;
    } cases[] = {
        {44, 16, 500, 31, 2}, {44, 16, 1000, 44, 1}, {3, 16, 5, 1, 3}, {0, 16, 500, 0, 0}, {5, 0, 500, 1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // Rows are the whole entries that fit: 500 / 16 gives 31, so 44 entries need two columns.
        // At 1000 there is room for 62, but rows stop at the 44 entries. Too little height, or an
        // entry height of 0, still gives one row.
        const PlotLegendLayout layout = plotLegendLayout(c.entries, c.height, c.available);
        EXPECT_EQ(layout.rows, c.rows);
        EXPECT_EQ(layout.columns, c.columns);
    }
    const PlotLegendLayout layout = plotLegendLayout(44, 16, 500);  // 31 rows, 2 columns
    EXPECT_EQ(plotLegendEntryAt(layout, 44, 100, 16, 5, 5), 0);
    EXPECT_EQ(plotLegendEntryAt(layout, 44, 100, 16, 5, 16 * 30 + 1), 30);
    // x = 105 is in the second column and y in row 12, so the entry is 31 + 12 = 43, the last one.
    EXPECT_EQ(plotLegendEntryAt(layout, 44, 100, 16, 105, 16 * 12 + 1), 43);
    EXPECT_EQ(plotLegendEntryAt(layout, 44, 100, 16, 105, 16 * 13 + 1), -1);  // past the last entry
    EXPECT_EQ(plotLegendEntryAt(layout, 44, 100, 16, 205, 5), -1);
    // Plain truncation would turn -1 / 100 into column 0, so positions left of the legend need
    // their own check.
    EXPECT_EQ(plotLegendEntryAt(layout, 44, 100, 16, -1, 5), -1);
}

TEST(PlotTicks, ElapsedStepsAndLabels) {
    struct StepCase { double rough, step; };
    // Elapsed steps follow the clock, not powers of ten: 11 s goes up to 15, 31 s to a minute and
    // 50,000 s to a day. Beyond that whole days are used, as 100,000 s gives two days.
    const StepCase steps[] = {
        // rough step (s), elapsed step (s)
        {0.3, 0.5}, {1, 1}, {3, 5}, {11, 15}, {16, 30}, {31, 60}, {61, 120}, {400, 600}, {700, 900},
        {1000, 1800}, {2000, 3600}, {4000, 7200}, {8000, 10800}, {20000, 21600}, {40000, 43200},
        {50000, 86400}, {100000, 172800}, {300000, 432000},
    };
    for (const StepCase& c : steps) {
        SCOPED_TRACE(c.rough);
        EXPECT_DOUBLE_EQ(niceElapsedStep(c.rough), c.step);
    }

    struct LabelCase { double seconds, step; const char* label; };
    // Seconds appear only when the step needs them: 3725 at step 5 reads "1:02:05", while 5400 at
    // step 1800 reads "1:30". Hours run on past a day, and a tiny negative value reads "0:00"
    // without a sign.
    const LabelCase labels[] = {
        // seconds, step, label
        {0, 600, "0:00"},
        {5400, 1800, "1:30"},
        {90000, 3600, "25:00"},
        {-1800, 900, "-0:30"},
        {3725, 5, "1:02:05"},
        {59.5, 0.5, "0:00:59.5"},
        {3600.0000001, 600, "1:00"},
        {-0.0000001, 60, "0:00"},
    };
    for (const LabelCase& c : labels) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(formatElapsedTickLabel(c.seconds, c.step), c.label);
    }

    // Two hours on 1000 pixels: round minutes, labelled h:mm, none overlapping.
    const PlotTicks ticks = computePlotTicks({0, 7200}, 1000, 10, fakeWidth, PlotTickStyle::Elapsed);
    ASSERT_GE(ticks.values.size(), 3u);
    // A decimal step such as 1000 s would fail here, as it is not a whole number of minutes.
    EXPECT_EQ(std::fmod(ticks.step, 60.0), 0.0) << ticks.step;
    for (std::size_t i = 0; i < ticks.values.size(); ++i) {
        EXPECT_TRUE(isMultipleOf(ticks.values[i], ticks.step));
        EXPECT_EQ(ticks.labels[i], formatElapsedTickLabel(ticks.values[i], ticks.step));
    }
    EXPECT_EQ(ticks.labels.front(), "0:00");
}

TEST(PlotMath, DashesRunAlongThePolylineAndRoundItsCorners) {
    // An L of 10 + 10 pixels, dashes of 4 with gaps of 2: 0-4, 6-10 | 12-16, 18-20.
    const std::vector<PlotPoint> corner{{0, 0}, {10, 0}, {10, 10}};
    const std::vector<PlotPoint> dashes = dashPolyline(corner, 4.0, 2.0);
    // Points come in pairs, the start and end of each dash, so consecutive pairs are not joined.
    // The gap from 10 to 12 begins exactly at the corner.
    const std::vector<PlotPoint> expected{{0, 0}, {4, 0}, {6, 0}, {10, 0}, {10, 2}, {10, 6}, {10, 8}, {10, 10}};
    ASSERT_EQ(dashes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(dashes[i].x, expected[i].x, 1e-12) << i;
        EXPECT_NEAR(dashes[i].y, expected[i].y, 1e-12) << i;
    }
    // A dash over a corner: two pieces meeting at the corner.
    const std::vector<PlotPoint> over = dashPolyline(corner, 12.0, 2.0);
    // The dash of 12 uses the 10 pixels before the corner and 2 after it, so the corner appears
    // twice: as the end of one piece and the start of the next.
    ASSERT_GE(over.size(), 4u);
    EXPECT_NEAR(over[1].x, 10.0, 1e-12);
    EXPECT_NEAR(over[2].x, 10.0, 1e-12);
    EXPECT_NEAR(over[3].y, 2.0, 1e-12);
    // A break restarts the pattern; no gap is one unbroken line; no dash, nothing.
    const std::vector<PlotPoint> broken{{0, 0}, {3, 0}, {4, NaN}, {5, 0}, {8, 0}};
    // Both parts are 3 pixels long, shorter than a dash, so each gives one pair.
    EXPECT_EQ(dashPolyline(broken, 4.0, 2.0).size(), 4u);
    // Dashes still end every 4 pixels and at the corner: 0-4, 4-8, 8-10, 10-12, 12-16 and 16-20,
    // six pieces with two points each.
    EXPECT_EQ(dashPolyline(corner, 4.0, 0.0).size(), 12u);
    EXPECT_TRUE(dashPolyline(corner, 0.0, 2.0).empty());
    EXPECT_TRUE(dashPolyline(std::vector<PlotPoint>{{1, 1}}, 4.0, 2.0).empty());
}
