/*
 * Checks the calculations behind the curve page without a screen, mostly as tables of inputs and
 * expected results. Page bounds, cut by rows or by time, are the common input: the page label, the
 * number of points of a series and the stable marks are worked out from them. Voltage flags and
 * the index of the ambient column lead to the rise columns, which are either built in one go or
 * carried on as a file grows, with pyramids kept to match them. The remaining tests cover the axis
 * range, limit lines and the forecast curve.
 */
#include "ui/curve_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

TEST(CurveView, DefaultPageCountAndClamping) {
    struct Case { std::uint64_t rows; std::int32_t defaultCount; };
    // Each started block of 50000 rows gives one page, so 50000 rows need one and 50001 need two.
    // No rows still make one page.
    const Case defaults[] = {
        // rows, default page count
        {0, 1}, {1, 1}, {50000, 1}, {50001, 2}, {100000, 2}, {100001, 3}, {120001, 3},
    };
    for (const Case& c : defaults) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(defaultCurvePageCount(c.rows), c.defaultCount);
    }

    struct ClampCase { std::int32_t typed; std::uint64_t rows; std::int32_t expected; };
    // The count is held between 1 and the number of rows, with one page even for no rows. The last
    // case has more rows than an int32 can hold: cut down to 32 bits, 5000000000 would become
    // 705032704 and wrongly lower the count.
    const ClampCase counts[] = {
        // typed page count, rows, clamped
        {0, 1000, 1}, {-5, 1000, 1}, {5000, 1000, 1000}, {7, 1000, 7}, {3, 0, 1},
        {std::numeric_limits<std::int32_t>::max(), 5'000'000'000ull, std::numeric_limits<std::int32_t>::max()},
    };
    for (const ClampCase& c : counts) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(clampCurvePageCount(c.typed, c.rows), c.expected);
    }

    struct IndexCase { std::int32_t index, pageCount, expected; };
    // Valid indices run from 0 to one less than the page count, so 3 of 3 pages becomes 2.
    const IndexCase indices[] = {
        // index, page count, clamped index
        {0, 3, 0}, {3, 3, 2}, {9, 3, 2}, {-1, 3, 0}, {5, 1, 0},
    };
    for (const IndexCase& c : indices) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(clampCurvePageIndex(c.index, c.pageCount), c.expected);
    }
}

TEST(CurveView, PageBoundsAndLabels) {
    struct Case {
        std::uint64_t rows;
        std::int32_t pageCount, pageIndex;
        std::uint64_t rowsPerPage, start, end;
        const char* label;
    };
    // Rows per page are rounded up, 120001 / 3 giving 40001, and the last page ends at the row
    // count with what is left, here 39999 rows. The end is one past the last row, while the label
    // names the last row itself. With no rows the label says 0 .. 0; taking one from an unsigned
    // end of 0 would wrap around.
    const Case cases[] = {
        // rows, pages, index, rows per page, start, end, label
        {120001, 3, 0, 40001, 0, 40001, "第 1 / 3 页（行 0 .. 40000，共 120001 行）"},
        {120001, 3, 2, 40001, 80002, 120001, "第 3 / 3 页（行 80002 .. 120000，共 120001 行）"},
        {0, 1, 0, 0, 0, 0, "第 1 / 1 页（行 0 .. 0，共 0 行）"},
        {100000, 2, 1, 50000, 50000, 100000, "第 2 / 2 页（行 50000 .. 99999，共 100000 行）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const CurvePageBounds b = curvePageBounds(c.rows, c.pageCount, c.pageIndex);
        EXPECT_EQ(b.rowsPerPage, c.rowsPerPage);
        EXPECT_EQ(b.pageStart, c.start);
        EXPECT_EQ(b.pageEnd, c.end);
        EXPECT_EQ(curvePageLabel(b, c.pageIndex, c.pageCount), c.label);
    }
}

TEST(CurveView, SeriesLabelsAndPointCounts) {
    const std::vector<std::string> headers = {"101 (C)", "", "103 (C)"};
    EXPECT_EQ(curveSeriesLabel(headers, 0), "101 (C)");
    // An empty title and a missing one are treated alike: the label falls back to the column's
    // index, counted from 0.
    EXPECT_EQ(curveSeriesLabel(headers, 1), "列 1");
    EXPECT_EQ(curveSeriesLabel(headers, 3), "列 3");
    EXPECT_EQ(curveSeriesLabel({}, 0), "列 0");

    const CurvePageBounds second = curvePageBounds(100, 2, 1);  // rows 50..99
    struct Case { std::uint64_t length, points; };
    // The count is the overlap of the column with the page. A column of 75 rows has 25 on rows 50
    // to 99, one of 50 ends just before the page, and one of 200 is cut to the page's 50.
    const Case cases[] = {
        // column length, points on the second page
        {0, 0}, {30, 0}, {50, 0}, {51, 1}, {75, 25}, {100, 50}, {200, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(curveSeriesPointCount(c.length, second), c.points);
    }
}

TEST(CurveView, ClampedYRange) {
    struct Case {
        const char* name;
        bool found;
        double smallest, largest;
        float yMin, yMax;
        double lo, hi;
    };
    // Values inside the bounds get a margin of 1 on each side, which isn't cut at the bounds:
    // 0..100 becomes -1..101. Otherwise the bounds themselves are used. A maximum that isn't above
    // the minimum is replaced by the minimum plus 1, so 5, 5 gives 5..6 and 100, 0 gives 100..101.
    // The range thus can't be empty; the value 5.5 lies inside 5..6 and gives 4.5..6.5.
    const Case cases[] = {
        // name, values found, smallest, largest, configured min, max, expected range
        {"inside the bounds zooms in", true, 20, 30, 0, 100, 19, 31},
        {"one value outside", true, 20, 150, 0, 100, 0, 100},
        {"below the bounds", true, -5, 30, 0, 100, 0, 100},
        {"equal bounds", true, 50, 50, 5, 5, 5, 6},
        {"equal bounds, value inside", true, 5.5, 5.5, 5, 5, 4.5, 6.5},
        {"only nan", false, 0, 0, 0, 100, 0, 100},
        {"margin may pass the bounds", true, 0, 100, 0, 100, -1, 101},
        {"crossed bounds", true, 20, 30, 100, 0, 100, 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlotRange r = curveClampedYRangeFor(c.found, c.smallest, c.largest, c.yMin, c.yMax);
        EXPECT_DOUBLE_EQ(r.min, c.lo);
        EXPECT_DOUBLE_EQ(r.max, c.hi);
    }
}

namespace {

// Builds evenly spaced time stamps in seconds. Each is worked out from its row number, not added
// to the one before, so rounding doesn't build up over thousands of rows.
std::vector<double> secondsApart(std::size_t rows, double step, double first = 0.0) {
    std::vector<double> times(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        times[i] = first + step * static_cast<double>(i);
    }
    return times;
}

}  // namespace

TEST(CurveView, PagesByTime) {
    // The stamps run from 0 to 99 s and, after the pause, from 1000 to 1099 s. Half of the whole
    // time is 549.5 s, within the pause, so each half holds 100 rows.
    std::vector<double> paused = secondsApart(100, 1.0);
    const std::vector<double> later = secondsApart(100, 1.0, 1000.0);
    paused.insert(paused.end(), later.begin(), later.end());
    std::vector<double> backwards = secondsApart(100, 1.0);
    // One stamp runs against the order that a search by time counts on. The bounds must still be a
    // valid piece of the 100 rows.
    backwards[50] = -30.0;
    struct Case {
        const char* name;
        std::vector<double> times;
        std::int32_t pageCount, pageIndex;
        std::uint64_t start, end;
    };
    // 7200 s in three parts give pages of 2400 s. A page's end is exclusive, yet the row at
    // exactly 7200 s belongs to the last page, which makes its end 7201. Ten equal stamps leave no
    // time span to divide, so the rows are divided instead, 5 to a page.
    const Case cases[] = {
        // name, times, page count, page index, first row, one past the last
        {"first of three", secondsApart(7201, 1.0), 3, 0, 0, 2400},
        {"middle", secondsApart(7201, 1.0), 3, 1, 2400, 4800},
        {"last keeps the last row", secondsApart(7201, 1.0), 3, 2, 4800, 7201},
        {"a pause splits by time, not rows", paused, 2, 0, 0, 100},
        {"after the pause", paused, 2, 1, 100, 200},
        {"one instant: pages of rows", std::vector<double>(10, 5.0), 2, 1, 5, 10},
        {"backwards time stays within the rows", backwards, 4, 3, 75, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurvePageBounds b = curveTimePageBounds(c.times, c.times.size(), c.pageCount, c.pageIndex);
        EXPECT_EQ(b.pageStart, c.start);
        EXPECT_EQ(b.pageEnd, c.end);
        EXPECT_EQ(b.rowCount, c.times.size());
    }
    const std::vector<double> times = secondsApart(7201, 1.0);
    // The second page covers 2400 to 4800 s, shown as 0:40 .. 1:20 in hours and minutes. Its last
    // row is 4799, since the row at 4800 s opens the next page.
    EXPECT_EQ(curveTimePageLabel(times, curveTimePageBounds(times, times.size(), 3, 1), 1, 3),
              "第 2 / 3 页（0:40 .. 1:20，行 2400 .. 4799，共 7201 行）");
}

// The result is a pointer to the vector inside the result, not a copy, so it holds no longer than
// that result and its time axis do. Null means that the page has to count in samples: no stamps,
// fewer stamps than rows, no rows, or stamps that span no time.
TEST(CurveView, TimeAxisOnlyWhenItCoversEveryRow) {
    ProcessingResult result;
    EXPECT_EQ(curveTimeAxis(result, 3), nullptr);
    result.timeAxis = {0, 1, 2};
    EXPECT_EQ(curveTimeAxis(result, 3), &result.timeAxis);
    EXPECT_EQ(curveTimeAxis(result, 4), nullptr);
    EXPECT_EQ(curveTimeAxis(result, 0), nullptr);
    result.timeAxis = {5, 5, 5};  // every scan stamped alike
    EXPECT_EQ(curveTimeAxis(result, 3), nullptr);
}

TEST(CurveView, StableMarksAndTheRunsEquilibrium) {
    ProcessingResult result;
    result.headers = {"101", "102", "103", "104"};
    // Column 1 is too short for a record: records 0, 1, 2 are columns 0, 2, 3.
    result.columns = {std::vector<double>(10, 20.0), {1.0}, std::vector<double>(10, 21.0), std::vector<double>(10, 22.0)};
    result.dataC = {ColumnResult{"101", 0, 0, 0, false, 0}, ColumnResult{"103", 0, 0, 0, false, 0},
                    ColumnResult{"104", 0, 0, 0, false, 0}};
    result.timeAxis = secondsApart(10, 10.0);
    // Times and judgements go by record, marks by column, so 65 s of record 1 has to appear on
    // column 2. The third record has a time but isn't judged and gets no mark.
    result.stableAtS = {20.0, 65.0, 30.0};
    result.stabilityJudged = {true, true, false};  // the last is the ambient column
    result.runStableAtS = 5400.0;

    CurvePageBounds all = curvePageBounds(10, 1, 0);
    EXPECT_TRUE(curveStableMarks(result, all).empty());  // no criterion chosen
    EXPECT_EQ(curveEquilibriumLabel(result), "");

    result.stability.kind = StabilityKind::Rate;
    std::vector<CurveMark> marks = curveStableMarks(result, all);
    ASSERT_EQ(marks.size(), 2u);
    // Rows are 10 s apart, so 20 s falls exactly on row 2, while 65 s lies between rows 6 and 7
    // and moves on to the later one.
    EXPECT_EQ(marks[0].column, 0u);
    EXPECT_EQ(marks[0].row, 2u);
    EXPECT_EQ(marks[1].column, 2u);
    EXPECT_EQ(marks[1].row, 7u);  // the first sample at or after 65 s
    EXPECT_EQ(curveEquilibriumLabel(result), "热平衡 1:30");

    // Only the marks on the page.
    marks = curveStableMarks(result, curvePageBounds(10, 2, 1));
    // The second of two pages holds rows 5 to 9, so the mark at row 2 drops out.
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].row, 7u);

    result.runStableAtS = noTime;
    EXPECT_EQ(curveEquilibriumLabel(result), "");
    // Without time stamps a stable time can't be turned into a row, so there are no marks even
    // though the criterion is set.
    result.timeAxis.clear();
    EXPECT_TRUE(curveStableMarks(result, all).empty());
}

TEST(CurveView, LimitLinesOfTheShownChannels) {
    // The limit stays unset when neither value is given. That keeps a channel without a rule apart
    // from one whose rule lacks just one of the values.
    auto channel = [](bool voltage, std::optional<double> riseK, std::optional<double> maxC) {
        ChannelVerdict c;
        c.isVoltage = voltage;
        if (riseK || maxC) {
            LimitRule rule;
            rule.riseK = riseK;
            rule.maxC = maxC;
            c.limit = rule;
        }
        return c;
    };
    RunVerdict verdict;
    // Two channels share 65 K, the second has no maxC, the third has limits of its own and the
    // fourth has none. The voltage channel carries temperature limits that must not show up in its
    // view.
    verdict.channels = {channel(false, 65.0, 120.0), channel(false, 65.0, std::nullopt), channel(false, 50.0, 100.0),
                        channel(false, std::nullopt, std::nullopt), channel(true, 65.0, 120.0)};
    struct Case {
        const char* name;
        CurveValues values;
        std::vector<bool> shown;
        std::vector<std::string> labels;
    };
    // Equal limits give one line, and the lines come in the order of the channels: 65 K before 50
    // K. Hiding the third channel removes the 50 K line, as no other channel has that limit.
    const Case cases[] = {
        // name, view, curves drawn per record, lines
        {"rise: distinct riseK", CurveValues::Rise, {true, true, true, true, true}, {"温升限值 65 K", "温升限值 50 K"}},
        {"rise: hidden channel's limit left out", CurveValues::Rise, {true, true, false, true, true}, {"温升限值 65 K"}},
        {"temperature: maxC", CurveValues::Celsius, {true, true, true, true, true}, {"温度限值 120 ℃", "温度限值 100 ℃"}},
        {"voltage: none", CurveValues::Voltage, {true, true, true, true, true}, {}},
        {"nothing shown", CurveValues::Rise, {false, false, false, false, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> labels;
        for (const CurveLimitLine& line : curveLimitLines(verdict, c.values, c.shown)) {
            labels.push_back(line.label);
        }
        EXPECT_EQ(labels, c.labels);
    }
    // Here the flags cover just the first of the five records; its 65 K is enough for the line.
    EXPECT_EQ(curveLimitLines(verdict, CurveValues::Rise, {true})[0].value, 65.0);
}

TEST(CurveView, ValuesShownAndTheRiseView) {
    struct Case { CurveValues wanted; bool temperature, rise, voltage; CurveValues shown; };
    // A view without data gives way to another: rise and voltage fall back to temperature, and
    // temperature falls back to voltage. With no data at all, temperature is the answer.
    const Case cases[] = {
        // wanted, has temperature, has rise, has voltage, shown
        {CurveValues::Rise, true, true, true, CurveValues::Rise},
        {CurveValues::Rise, true, false, true, CurveValues::Celsius},
        {CurveValues::Voltage, true, true, false, CurveValues::Celsius},
        {CurveValues::Celsius, false, false, true, CurveValues::Voltage},
        {CurveValues::Celsius, false, false, false, CurveValues::Celsius},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.wanted));
        EXPECT_EQ(curveValuesShown(c.wanted, c.temperature, c.rise, c.voltage), c.shown);
    }

    ProcessingResult result;
    result.columns = {{30, 31, 32}, {0.001, 0.002, 0.003}, {25, 26}};
    EXPECT_EQ(curveRiseAmbient(result, -1), -1);  // no Kelvin pass
    result.dataK = {ColumnResult{"a", 0, 0, 0, false, 0}};
    // An index of -1 leaves the choice open and takes the last column, here 2. A given index is
    // used as it is if the column exists; 3 is past the end and gives -1, no rise view.
    EXPECT_EQ(curveRiseAmbient(result, -1), 2);
    EXPECT_EQ(curveRiseAmbient(result, 0), 0);
    EXPECT_EQ(curveRiseAmbient(result, 3), -1);
    // A column recorded by the analysis goes before the last column when the choice is left open.
    result.ambientColumn = 0;  // the analysis passed over the voltage column at the end
    EXPECT_EQ(curveRiseAmbient(result, -1), 0);
    result.ambientColumn = -1;

    // Each rise is the value minus the ambient value of the same row: 30 - 25 and 31 - 26 both
    // give 5. The third row has no ambient value and becomes NaN, so the column keeps its length
    // and rows stay in line. Columns without a rise are left empty, not removed, so that column
    // indices stay valid.
    const std::vector<std::vector<double>> rise = curveRiseColumns(result.columns, {false, true, false}, 2);
    ASSERT_EQ(rise.size(), 3u);
    ASSERT_EQ(rise[0].size(), 3u);
    EXPECT_EQ(rise[0][0], 5.0);
    EXPECT_EQ(rise[0][1], 5.0);
    EXPECT_TRUE(std::isnan(rise[0][2]));  // the ambient column ends first
    EXPECT_TRUE(rise[1].empty());         // voltage
    EXPECT_TRUE(rise[2].empty());         // the ambient column itself
}

// A followed file grows: the rise view carries on over the new rows, and
// is what a build over all rows gives; rows the ambient column lacked before
// get their rise once it has them.
TEST(CurveView, TheRiseViewCarriesOnOverAGrowingResult) {
    // A value depends on nothing but its row and the base. A longer column therefore begins with
    // exactly the values of a shorter one, as a file does that has grown.
    const auto column = [](std::size_t rows, double base) {
        std::vector<double> values(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            values[r] = base + 0.01 * static_cast<double>(r % 97);
        }
        return values;
    };
    // The ambient column stops at 650 rows, which leaves rows 650 to 699 without a rise for now.
    std::vector<std::vector<double>> columns = {column(700, 40), column(700, 0.001), column(650, 25)};
    const std::vector<bool> voltage = {false, true, false};
    CurveRise rise;
    updateCurveRise(rise, columns, voltage, 2);
    ASSERT_TRUE(std::isnan(rise.columns[0][680]));  // the ambient column ends first

    const std::vector<std::vector<double>> grown = {column(2000, 40), column(2000, 0.001), column(1990, 25)};
    // Appends just the rows beyond the present length, leaving those already seen untouched.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        columns[c].insert(columns[c].end(), grown[c].begin() + static_cast<std::ptrdiff_t>(columns[c].size()),
                          grown[c].end());
    }
    // Two things have to happen here: the new rows get their rise, and rows 650 to 699, NaN until
    // now, are filled in. Rows 1990 to 1999 are still ahead of the ambient column and stay NaN.
    updateCurveRise(rise, columns, voltage, 2);
    const std::vector<std::vector<double>> whole = curveRiseColumns(columns, voltage, 2);
    ASSERT_EQ(rise.columns.size(), whole.size());
    for (std::size_t c = 0; c < whole.size(); ++c) {
        ASSERT_EQ(rise.columns[c].size(), whole[c].size()) << c;
        for (std::size_t r = 0; r < whole[c].size(); ++r) {
            const double a = rise.columns[c][r];
            const double b = whole[c][r];
            // NaN doesn't equal itself, so two NaNs have to be accepted separately.
            ASSERT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << c << ", " << r;
        }
    }
    EXPECT_EQ(rise.columns[0][680], columns[0][680] - columns[2][680]);
    EXPECT_TRUE(curvePyramidsFit(rise.pyramids, rise.columns));
    // The pyramids that were carried on are compared with newly built ones by their number of
    // levels, the size of the last level and one sample entry.
    const CurvePyramids built = buildCurvePyramids(whole);
    ASSERT_EQ(rise.pyramids.pyramids[0].levels.size(), built.pyramids[0].levels.size());
    EXPECT_EQ(rise.pyramids.pyramids[0].levels.back().size(), built.pyramids[0].levels.back().size());
    EXPECT_EQ(rise.pyramids.pyramids[0].levels[0][10].high, built.pyramids[0].levels[0][10].high);

    // Another ambient column, or rows deleted: built anew.
    updateCurveRise(rise, columns, voltage, 0);
    // Column 0 is now the ambient one and has no rise of its own, while column 2 has gained one.
    EXPECT_TRUE(rise.columns[0].empty());
    EXPECT_EQ(rise.columns[2].size(), columns[2].size());
    // The voltage column keeps its 2000 rows. The rise must still shrink to 100, the length of its
    // own column.
    columns[0].resize(100);
    columns[2].resize(100);
    updateCurveRise(rise, columns, voltage, 2);
    EXPECT_EQ(rise.columns[0].size(), 100u);
}

TEST(CurveView, PyramidsFitOnlyTheColumnsTheyWereBuiltFrom) {
    std::vector<std::vector<double>> columns = {std::vector<double>(5000, 1.0), std::vector<double>(100, 2.0)};
    const CurvePyramids pyramids = buildCurvePyramids(columns);
    ASSERT_EQ(pyramids.pyramids.size(), 2u);
    EXPECT_FALSE(pyramids.pyramids[0].levels.empty());
    EXPECT_TRUE(pyramids.pyramids[1].levels.empty());  // short: read as values
    EXPECT_TRUE(curvePyramidsFit(pyramids, columns));
    // Moving the outer vector hands over its storage, so the inner vectors keep the same data
    // addresses and the pyramids still belong to them.
    std::vector<std::vector<double>> moved = std::move(columns);  // a take-over keeps the buffers
    EXPECT_TRUE(curvePyramidsFit(pyramids, moved));
    // Erasing shifts the values within the same buffer, so the address alone wouldn't give the
    // change away; the length does, going from 5000 to 4990.
    moved[0].erase(moved[0].begin() + 10, moved[0].begin() + 20);  // rows deleted
    EXPECT_FALSE(curvePyramidsFit(pyramids, moved));
    // Now the number of columns no longer agrees with the number of pyramids either.
    moved.erase(moved.begin());  // a column deleted
    EXPECT_FALSE(curvePyramidsFit(pyramids, moved));
}

TEST(CurveView, ForecastLineRunsFromTheLastReadingToTheEquilibrium) {
    // With these values the rise is 60 × (1 - exp(-t / 3600)) K, starting from 0 at time 0. The
    // last reading is at two hours, where the rise is about 51.9 K.
    ChannelForecast f;
    f.reason = ForecastReason::None;
    f.finalRiseK = 60.0;
    f.finalRiseSdK = 0.5;
    f.tauS = 3600.0;
    f.startS = 0.0;
    f.amplitudeK = 60.0;
    f.nowS = 2 * 3600.0;
    // The slope of that curve is 60 × exp(-t / τ) K per hour for a τ of one hour. It drops to 1
    // K/h at t = τ × ln 60, about 14740 s or 4.1 hours.
    f.stableAtS = 3600.0 * std::log(60.0);

    const CurveForecastLine ahead = curveForecastLine(f, 5);
    ASSERT_EQ(ahead.line.size(), 5u);
    ASSERT_EQ(ahead.lower.size(), 5u);
    ASSERT_EQ(ahead.upper.size(), 5u);
    EXPECT_EQ(ahead.line.front().x, f.nowS);
    EXPECT_EQ(ahead.line.back().x, f.stableAtS);
    for (std::size_t i = 0; i < 5; ++i) {
        const double t = ahead.line[i].x;
        const double rise = 60.0 * (1.0 - std::exp(-t / 3600.0));
        EXPECT_NEAR(ahead.line[i].y, rise, 1e-9) << i;
        // The band is the final rise's ±sd carried back along the curve from its fixed start.
        const double spread = 0.5 * (1.0 - std::exp(-t / 3600.0));
        EXPECT_NEAR(ahead.upper[i].y - ahead.line[i].y, spread, 1e-9) << i;
        EXPECT_NEAR(ahead.line[i].y - ahead.lower[i].y, spread, 1e-9) << i;
        EXPECT_EQ(ahead.lower[i].x, t);
        EXPECT_EQ(ahead.upper[i].x, t);
    }
    // Rising toward the final value: at equilibrium the rise is 1 K/h · τ short of it.
    EXPECT_NEAR(ahead.line.back().y, 59.0, 1e-9);
    // A line needs its two ends, so a request for 0 points is raised to 2.
    EXPECT_EQ(curveForecastLine(f, 0).line.size(), 2u);

    // Nothing to draw on.
    struct Case {
        const char* name;
        void (*change)(ChannelForecast&);
    };
    // Each case spoils one field of a forecast that can otherwise be drawn. An equilibrium time
    // equal to the last reading counts as reached, since there is no time left to draw over.
    const Case none[] = {
        {"no forecast", [](ChannelForecast& c) { c.reason = ForecastReason::TooShort; }},
        {"no equilibrium time", [](ChannelForecast& c) { c.stableAtS = std::numeric_limits<double>::quiet_NaN(); }},
        {"already stable", [](ChannelForecast& c) { c.stableAtS = c.nowS; }},
        {"no reading", [](ChannelForecast& c) { c.nowS = std::numeric_limits<double>::quiet_NaN(); }},
    };
    for (const Case& c : none) {
        // Works on a copy, so that the changes don't add up from case to case.
        ChannelForecast changed = f;
        c.change(changed);
        const CurveForecastLine empty = curveForecastLine(changed);
        EXPECT_TRUE(empty.line.empty() && empty.lower.empty() && empty.upper.empty()) << c.name;
    }
}
