// The min/max pyramid and the curves drawn through it: every peak stays,
// a frame reads about two points per pixel column, and the memory is small.
#include "results/minmax_pyramid.h"
#include "ui/plot/plot_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

// NaN marks a gap. It compares unequal to everything, itself included, so the tests below look for
// gaps with isnan or isfinite and never with ==.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A random walk with spikes and gaps, the way a loose thermocouple looks.
std::vector<double> noisyWalk(std::size_t count, unsigned seed, std::size_t gapEvery) {
    std::mt19937 random(seed);
    std::normal_distribution<double> step(0.0, 0.1);
    std::vector<double> values(count);
    double walk = 20.0;
    for (std::size_t i = 0; i < count; ++i) {
        walk += step(random);
        values[i] = walk;
        // The spike goes into the value, not into walk, so the next sample is back on the curve.
        // It hits rows 17, 4116, 8215 and so on; as 4099 is odd, these rows alternate between odd
        // and even, and the spikes between -50 and +50.
        if (i % 4099 == 17) {
            values[i] += (i % 2 == 0 ? 50.0 : -50.0);  // a one-sample spike
        }
        // The gap comes after the spike and wins where both fall on one row, so a test looking for
        // spikes must skip values that are not finite. With gapEvery 301 the gaps are rows 150,
        // 451, 752 and so on.
        if (gapEvery != 0 && i % gapEvery == gapEvery / 2) {
            values[i] = NaN;
        }
    }
    return values;
}

// Exact equality is meant: drawing picks values out of the series and does not average them, so a
// kept peak is equal to the last bit. NaN is never found, and an empty list gives false.
bool holdsY(const std::vector<PlotPoint>& points, double y) {
    return std::any_of(points.begin(), points.end(), [y](const PlotPoint& p) { return p.y == y; });
}

std::size_t breaks(const std::vector<PlotPoint>& points) {
    return static_cast<std::size_t>(
        std::count_if(points.begin(), points.end(), [](const PlotPoint& p) { return !std::isfinite(p.y); }));
}

}  // namespace

// Works out each bucket of each level again from the raw values, not from the level below, so a
// mistake made while merging buckets shows at the level where it happens.
TEST(MinMaxPyramid, BucketsHoldTheExtremesAndTheirPlacesAtEveryLevel) {
    struct Case { const char* name; std::size_t count; std::size_t gapEvery; bool infinities = false; };
    const Case cases[] = {
        // name, values, a non-finite value every n (0: none), gaps of +inf and -inf instead of NaN
        {"whole buckets", 64 * 64, 0},
        {"short last bucket", 64 * 37 + 5, 0},
        {"gaps", 64 * 50 + 63, 301},
        {"infinities", 64 * 50 + 63, 301, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values = noisyWalk(c.count, 7, c.gapEvery);
        if (c.infinities) {
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (std::isnan(values[i])) {
                    // Turns the gaps into infinities of alternating sign: row 150 has 150 / 301 =
                    // 0 and becomes +inf, row 451 has quotient 1 and becomes -inf. A pyramid that
                    // compared them like plain numbers would take them as extremes.
                    values[i] = (i / c.gapEvery) % 2 == 0 ? std::numeric_limits<double>::infinity()
                                                          : -std::numeric_limits<double>::infinity();
                }
            }
        }
        const MinMaxPyramid pyramid = buildMinMaxPyramid(values.data(), values.size());
        // Must stop the test here, because back() on an empty vector is undefined.
        ASSERT_FALSE(pyramid.levels.empty());
        EXPECT_EQ(pyramid.count, c.count);
        EXPECT_LE(pyramid.levels.back().size(), 2u);
        for (std::size_t level = 0; level < pyramid.levels.size(); ++level) {
            const std::size_t size = pyramid.bucketSize(level);
            // Rounds up, so a partly filled last bucket counts. For 64 * 37 + 5 = 2373 values and
            // buckets of 64 that is 38, the last one holding 5 values.
            ASSERT_EQ(pyramid.levels[level].size(), (c.count + size - 1) / size);
            for (std::size_t b = 0; b < pyramid.levels[level].size(); ++b) {
                const MinMaxBucket& bucket = pyramid.levels[level][b];
                const std::size_t begin = b * size;
                const std::size_t end = std::min(c.count, begin + size);
                // Start values for a bucket without a finite value: low stays +inf, high stays
                // -inf and both places stay 0, which is what the pyramid is then expected to hold.
                double low = std::numeric_limits<double>::infinity();
                double high = -low;
                std::size_t lowAt = 0;
                std::size_t highAt = 0;
                bool gap = false;
                for (std::size_t i = begin; i < end; ++i) {
                    gap = gap || !std::isfinite(values[i]);
                    if (!std::isfinite(values[i])) {
                        continue;
                    }
                    // The strict comparison keeps the first of equal values, so on a tie the
                    // pyramid must report the earliest row. Places count from the start of the
                    // series, not of the bucket.
                    if (values[i] < low) { low = values[i]; lowAt = i; }
                    if (values[i] > high) { high = values[i]; highAt = i; }
                }
                ASSERT_EQ(bucket.low, low) << level << "/" << b;
                ASSERT_EQ(bucket.high, high) << level << "/" << b;
                ASSERT_EQ(bucket.lowAt, lowAt) << level << "/" << b;
                ASSERT_EQ(bucket.highAt(), highAt) << level << "/" << b;
                ASSERT_EQ(bucket.hasGap(), gap) << level << "/" << b;
            }
        }
    }
}

TEST(MinMaxPyramid, AnInfinityBesideAPeakHidesNeitherThePeakNorTheLine) {
    // A peak of 50.0 beside +inf, a dip of -10.0 beside -inf, and a NaN:
    // each non-finite value is a break, the finite extremes stay drawn.
    std::vector<double> values(4096);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The background stays between 20.0 and 20.016, so 50.0 and -10.0 can only come from the
        // two planted rows.
        values[i] = 20.0 + 0.001 * static_cast<double>(i % 17);
    }
    values[1000] = 50.0;
    values[1001] = std::numeric_limits<double>::infinity();
    values[2000] = NaN;
    values[3000] = -10.0;
    values[3001] = -std::numeric_limits<double>::infinity();
    const MinMaxPyramid pyramid = buildMinMaxPyramid(values.data(), values.size());
    // Over 4096 values these give about 512, 256, 128 and 41 values per column. The last is below
    // the 64 of the smallest bucket, so the values themselves are read even with a pyramid set.
    for (const int columns : {8, 16, 32, 100}) {
        SCOPED_TRACE(columns);
        for (const bool throughPyramid : {false, true}) {
            SCOPED_TRACE(throughPyramid);
            LineSeries line;
            line.ys = values.data();
            line.count = values.size();
            line.pyramid = throughPyramid ? &pyramid : nullptr;
            std::vector<PlotPoint> points;
            decimateLine(line, {0.0, 4095.0}, columns, points);
            double high = -std::numeric_limits<double>::infinity();
            double low = std::numeric_limits<double>::infinity();
            for (const PlotPoint& p : points) {
                if (std::isfinite(p.y)) {
                    high = std::max(high, p.y);
                    low = std::min(low, p.y);
                } else {
                    ASSERT_TRUE(std::isnan(p.y) && std::isnan(p.x)) << "only breaks are not finite";
                }
            }
            EXPECT_EQ(high, 50.0);
            EXPECT_EQ(low, -10.0);
            // Rows 1001, 2000 and 3001 lie in different columns even at 8 columns of about 512
            // rows (columns 1, 3 and 5), so no two of the breaks can merge into one.
            EXPECT_GE(breaks(points), 3u);
        }
    }
}

TEST(MinMaxPyramid, MemoryUnderAnEighthOfTheValuesAndNoneForShortSeries) {
    const std::vector<double> values = noisyWalk(1'000'003, 3, 0);
    const MinMaxPyramid pyramid = buildMinMaxPyramid(values.data(), values.size());
    // The values take 8,000,024 bytes, so the limit is just over 1,000,000. Level 0 has 15,626
    // buckets and each level above about half as many, some 31,250 in all. A bucket grown to 32
    // bytes would already break the limit.
    EXPECT_LT(pyramid.memoryBytes() * 8, values.size() * sizeof(double));

    // One value short of four base buckets gives no levels, and so does a null pointer whatever
    // the count. An empty pyramid is a normal result that callers have to expect.
    EXPECT_TRUE(buildMinMaxPyramid(values.data(), 4 * minMaxBaseBucket - 1).levels.empty());
    EXPECT_TRUE(buildMinMaxPyramid(nullptr, 100000).levels.empty());

    // The level wanted is the coarsest whose bucket still fits in one pixel column. Bucket sizes
    // double from 64: for 2000 values per column, level 4 with 1024 fits and level 5 with 2048
    // would not. Huge ratios stop at the top level.
    struct LevelCase { double perColumn; int level; };
    const LevelCase levels[] = {
        // values per pixel column, level read (-1: the values)
        {10, -1}, {63.9, -1}, {64, 0}, {127, 0}, {128, 1}, {2000, 4}, {1e12, static_cast<int>(pyramid.levels.size()) - 1},
    };
    for (const LevelCase& c : levels) {
        SCOPED_TRACE(c.perColumn);
        EXPECT_EQ(minMaxLevelFor(pyramid, c.perColumn), c.level);
    }
}

// Draws each page twice, by walking its values and through the pyramid, then checks the second
// curve against the page itself. All cases have more than 64 values per column, so buckets are
// really used.
TEST(MinMaxPyramid, CurvesThroughThePyramidLoseNoPeakAndStayNearTwoPointsPerColumn) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t offset;  // the page's first row within the column
        std::size_t gapEvery;
        int columns;
        bool timeAxis;
    };
    const Case cases[] = {
        // name, rows on the page, page start, gap every n rows, pixel columns, x from a time array
        {"whole column", 600'000, 0, 0, 700, false},
        {"page inside the column", 300'001, 123'457, 0, 1000, false},
        {"gaps", 400'000, 0, 9973, 800, false},
        {"time axis", 500'000, 77, 9973, 900, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 1000 rows follow the page, so the pyramid reaches past its end as well and the last
        // bucket may hold rows that must not be drawn.
        const std::vector<double> column = noisyWalk(c.offset + c.count + 1000, 11, c.gapEvery);
        const MinMaxPyramid pyramid = buildMinMaxPyramid(column.data(), column.size());
        std::vector<double> times(column.size());
        for (std::size_t i = 0; i < times.size(); ++i) {
            // The steps are 2.25, 1.75 or 2.0, so the times still rise strictly while no even
            // spacing would give the same x.
            times[i] = 2.0 * static_cast<double>(i) + (i % 5 == 1 ? 0.25 : 0.0);  // an uneven clock
        }
        LineSeries line;
        line.ys = column.data() + c.offset;
        line.count = c.count;
        line.xStart = static_cast<double>(c.offset);
        line.xs = c.timeAxis ? times.data() + c.offset : nullptr;
        const PlotRange view = c.timeAxis ? PlotRange{times[c.offset], times[c.offset + c.count - 1]}
                                          : PlotRange{line.xStart, line.xStart + static_cast<double>(c.count - 1)};
        std::vector<PlotPoint> plain;
        decimateLine(line, view, c.columns, plain);
        line.pyramid = &pyramid;
        // The pyramid covers the whole column while ys starts at the page. The offset says which
        // pyramid row ys[0] is; without it the extremes would come from other rows.
        line.pyramidOffset = c.offset;
        std::vector<PlotPoint> fast;
        decimateLine(line, view, c.columns, fast);

        // Every spike and the page's extremes are drawn, and each drawn value is one of the page's.
        const auto pageBegin = column.begin() + static_cast<std::ptrdiff_t>(c.offset);
        const std::vector<double> page(pageBegin, pageBegin + static_cast<std::ptrdiff_t>(c.count));
        std::vector<double> finite;
        // NaN has no place in an ordering, so it has to go before minmax_element and sort, whose
        // results would otherwise mean nothing.
        std::copy_if(page.begin(), page.end(), std::back_inserter(finite), [](double y) { return std::isfinite(y); });
        const auto [low, high] = std::minmax_element(finite.begin(), finite.end());
        EXPECT_TRUE(holdsY(fast, *low));
        EXPECT_TRUE(holdsY(fast, *high));
        for (std::size_t i = 0; i < c.count; ++i) {
            // Spikes were placed by row in the column, hence the offset. A column here spans under
            // 1000 rows and the walk drifts only a few units in it, so a spike of 50 is its
            // column's extreme and has to be drawn.
            if ((c.offset + i) % 4099 == 17 && std::isfinite(page[i])) {
                ASSERT_TRUE(holdsY(fast, page[i])) << "spike at row " << c.offset + i;
            }
        }
        std::vector<double> sorted = finite;
        std::sort(sorted.begin(), sorted.end());
        for (const PlotPoint& p : fast) {
            if (std::isfinite(p.y)) {
                ASSERT_TRUE(std::binary_search(sorted.begin(), sorted.end(), p.y)) << p.y;
                ASSERT_GE(p.x, view.min);
                ASSERT_LE(p.x, view.max);
            }
        }
        // In x order, about two points per column, and a break for every gap the plain walk shows.
        for (std::size_t i = 1; i < fast.size(); ++i) {
            // Pairs with a break are skipped, because any comparison with the NaN x of a break is
            // false and would fail.
            if (std::isfinite(fast[i].y) && std::isfinite(fast[i - 1].y)) {
                ASSERT_LE(fast[i - 1].x, fast[i].x) << i;
            }
        }
        // Each gap may split a column in two runs.
        EXPECT_LE(fast.size() - breaks(fast), 2u * static_cast<std::size_t>(c.columns) + 4 * breaks(fast) + 8);
        EXPECT_GE(fast.size() - breaks(fast), static_cast<std::size_t>(c.columns) / 2);
        // Compares only whether there are breaks at all, not how many: the two ways may merge
        // neighbouring gaps differently.
        EXPECT_EQ(breaks(fast) > 0, breaks(plain) > 0);
    }
}

TEST(MinMaxPyramid, CloseInTheValuesAreReadAsWithoutIt) {
    // Fewer values per pixel column than a bucket holds: the very same points.
    const std::vector<double> column = noisyWalk(100'000, 5, 997);
    const MinMaxPyramid pyramid = buildMinMaxPyramid(column.data(), column.size());
    LineSeries line;
    line.ys = column.data() + 1000;
    line.count = 50'000;
    line.xStart = 1000;
    std::vector<PlotPoint> plain;
    // 50,000 rows over 1500 columns are about 33 per column, below the smallest bucket of 64.
    decimateLine(line, {1000, 51000}, 1500, plain);
    line.pyramid = &pyramid;
    line.pyramidOffset = 1000;
    std::vector<PlotPoint> fast;
    decimateLine(line, {1000, 51000}, 1500, fast);
    ASSERT_EQ(plain.size(), fast.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (std::isfinite(plain[i].y)) {
            ASSERT_EQ(plain[i].x, fast[i].x) << i;
            ASSERT_EQ(plain[i].y, fast[i].y) << i;
        }
    }
}

TEST(PlotMath, TimeArrayGivesTheSamePointsAsItsEvenSpacing) {
    // x from an array that is evenly spaced must reduce exactly like xStart + k * xScale.
    const std::vector<double> ys = noisyWalk(20'000, 9, 777);
    std::vector<double> xs(ys.size());
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Multiples of 0.5 of this size are exact in a double, so both ways reach identical x and
        // the test can compare without a tolerance.
        xs[i] = 10.0 + 0.5 * static_cast<double>(i);
    }
    struct Case { const char* name; PlotRange view; int columns; };
    const Case cases[] = {
        // name, view, pixel columns
        {"whole", {10.0, 10.0 + 0.5 * 19999}, 600},
        {"zoomed in", {2000.0, 2100.0}, 700},
        {"past both ends", {-100.0, 20000.0}, 300},
        {"between two points", {100.1, 100.3}, 50},
        {"left of all", {-50.0, -10.0}, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlotPoint> even;
        decimateLine(ys.data(), ys.size(), 10.0, 0.5, c.view, c.columns, even);
        LineSeries line;
        line.ys = ys.data();
        line.count = ys.size();
        line.xs = xs.data();
        std::vector<PlotPoint> fromArray;
        decimateLine(line, c.view, c.columns, fromArray);
        ASSERT_EQ(even.size(), fromArray.size());
        for (std::size_t i = 0; i < even.size(); ++i) {
            if (std::isfinite(even[i].y)) {
                ASSERT_EQ(even[i].x, fromArray[i].x) << i;
                ASSERT_EQ(even[i].y, fromArray[i].y) << i;
            } else {
                ASSERT_FALSE(std::isfinite(fromArray[i].y)) << i;
            }
        }
    }
}

TEST(MinMaxPyramid, SharedColumnBoundsGiveTheSamePointsAsSearchingPerSeries) {
    // Series of one plot share a time axis; one of another length or axis
    // must not reuse bounds found for the others.
    const std::size_t rows = 300'000;
    std::vector<double> times(rows), otherTimes(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        times[i] = 2.0 * static_cast<double>(i) + (i % 5 == 1 ? 0.25 : 0.0);
        otherTimes[i] = 3.0 * static_cast<double>(i);
    }
    const std::vector<double> a = noisyWalk(rows, 3, 9973);
    const std::vector<double> b = noisyWalk(rows, 4, 0);
    const MinMaxPyramid pyramidA = buildMinMaxPyramid(a.data(), a.size());
    const MinMaxPyramid pyramidB = buildMinMaxPyramid(b.data(), b.size());
    struct Case {
        const char* name;
        const std::vector<double>* ys;
        const double* xs;
        std::size_t count;
        const MinMaxPyramid* pyramid;
        std::size_t offset = 0;  // the first row drawn
    };
    // The x of the pyramid's bucket ends are shared too: only by series read
    // through buckets of the same size from the same place on the same axis.
    const Case cases[] = {
        {"fewer rows first", &a, times.data(), rows - 50'000, &pyramidA},
        {"first series", &a, times.data(), rows, &pyramidA},
        {"same axis", &b, times.data(), rows, nullptr},
        {"same axis through its own pyramid", &b, times.data(), rows, &pyramidB},
        {"shorter", &b, times.data(), rows - 1000, nullptr},
        {"shorter through a pyramid", &b, times.data(), rows - 1000, &pyramidB},
        {"a quarter: finer buckets", &b, times.data(), rows / 4, &pyramidB},
        {"other axis", &a, otherTimes.data(), rows - 1000, &pyramidA},
        {"back to the first axis", &b, times.data(), rows - 1000, nullptr},
        // The same axis for values from a later row on: other places in the pyramid.
        {"later start", &a, times.data(), rows - 1000, &pyramidA, 777},
        {"later start, other series", &b, times.data(), rows - 1000, &pyramidB, 777},
        {"one row later", &b, times.data(), rows - 1000, &pyramidB, 778},
    };
    // On the first axis these views hold about 375, 2.5 and 156 rows per column, so the middle one
    // reads values and the others can use buckets. Each view starts with a fresh cache.
    for (const PlotRange view : {PlotRange{0.0, 2.0 * rows}, PlotRange{1000.0, 5000.0}, PlotRange{3.0e5, 5.5e5}}) {
        ColumnBoundsCache cache;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            LineSeries line;
            // Only ys moves with the offset, xs does not. Offsets 777 and 778 thus share an axis
            // and a length but put the bucket ends one row apart. The 1000 rows left off the count
            // keep the reads inside the column.
            line.ys = c.ys->data() + c.offset;
            line.count = c.count;
            line.xs = c.xs;
            line.pyramid = c.pyramid;
            line.pyramidOffset = c.offset;
            std::vector<PlotPoint> alone, shared;
            decimateLine(line, view, 800, alone);
            decimateLine(line, view, 800, shared, cache);
            ASSERT_EQ(alone.size(), shared.size());
            for (std::size_t i = 0; i < alone.size(); ++i) {
                ASSERT_TRUE(alone[i].x == shared[i].x || (std::isnan(alone[i].x) && std::isnan(shared[i].x))) << i;
                ASSERT_TRUE(alone[i].y == shared[i].y || (std::isnan(alone[i].y) && std::isnan(shared[i].y))) << i;
            }
        }
    }
}

namespace {

// Sizes are asserted before anything is indexed. A failed ASSERT leaves only this helper, so the
// calling test goes on with its next case.
void expectSamePyramid(const MinMaxPyramid& a, const MinMaxPyramid& b) {
    ASSERT_EQ(a.count, b.count);
    ASSERT_EQ(a.levels.size(), b.levels.size());
    for (std::size_t k = 0; k < a.levels.size(); ++k) {
        ASSERT_EQ(a.levels[k].size(), b.levels[k].size()) << "level " << k;
        for (std::size_t i = 0; i < a.levels[k].size(); ++i) {
            const MinMaxBucket& x = a.levels[k][i];
            const MinMaxBucket& y = b.levels[k][i];
            // Compares the packed field whole, so the place of the high and the gap mark must both
            // agree.
            ASSERT_TRUE(x.low == y.low && x.high == y.high && x.lowAt == y.lowAt && x.highAtAndGap == y.highAtAndGap)
                << "level " << k << " bucket " << i;
        }
    }
}

}  // namespace

// A followed file's series grows at its end: the pyramid carried on over the
// new values is the one built over them all.
TEST(MinMaxPyramid, ExtendedOverNewValuesItIsTheOneBuiltOverAll) {
    const std::vector<double> values = noisyWalk(64 * 300 + 17, 11, 211);
    const struct {
        const char* name;
        std::size_t before;
        std::size_t after;
    } cases[] = {
        {"too short before", 100, 64 * 10},
        {"a short last bucket filled", 64 * 10 + 5, 64 * 10 + 40},
        {"into the next bucket", 64 * 10 + 5, 64 * 12 + 1},
        {"whole buckets, a level more", 64 * 4, 64 * 300},
        {"nothing new", 64 * 50 + 3, 64 * 50 + 3},
        {"to the end", 64 * 7 + 63, values.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MinMaxPyramid pyramid = buildMinMaxPyramid(values.data(), c.before);
        // Takes the start of the whole series and the new total count, not just the added values.
        extendMinMaxPyramid(pyramid, values.data(), c.after);
        expectSamePyramid(pyramid, buildMinMaxPyramid(values.data(), c.after));
    }
    // Shorter than it was: built anew.
    MinMaxPyramid shorter = buildMinMaxPyramid(values.data(), 64 * 100);
    // From 100 base buckets down to 20, so leftover buckets or levels would show as a difference
    // in size.
    extendMinMaxPyramid(shorter, values.data(), 64 * 20);
    expectSamePyramid(shorter, buildMinMaxPyramid(values.data(), 64 * 20));
}
