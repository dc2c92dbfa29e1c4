#include "ui/curve_view.h"

#include <gtest/gtest.h>

#include <limits>

TEST(CurveView, DefaultPageCountAndClamping) {
    struct Case { std::uint64_t rows; std::int32_t defaultCount; };
    const Case defaults[] = {
        // rows, default page count
        {0, 1}, {1, 1}, {50000, 1}, {50001, 2}, {100000, 2}, {100001, 3}, {120001, 3},
    };
    for (const Case& c : defaults) {
        SCOPED_TRACE(c.rows);
        EXPECT_EQ(defaultCurvePageCount(c.rows), c.defaultCount);
    }

    struct ClampCase { std::int32_t typed; std::uint64_t rows; std::int32_t expected; };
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
    EXPECT_EQ(curveSeriesLabel(headers, 1), "列 1");
    EXPECT_EQ(curveSeriesLabel(headers, 3), "列 3");
    EXPECT_EQ(curveSeriesLabel({}, 0), "列 0");

    const CurvePageBounds second = curvePageBounds(100, 2, 1);  // rows 50..99
    struct Case { std::uint64_t length, points; };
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
