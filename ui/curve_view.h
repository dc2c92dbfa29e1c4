// What the curve page works out every frame, as plain functions: paging of
// the rows, the page label, series labels and the Y range with clamping.
#pragma once

#include "engine/data_model.h"
#include "ui/plot/plot_math.h"

#include <cstdint>
#include <string>
#include <vector>

// Row bounds of the shown page.
struct CurvePageBounds {
    // Length of the longest column.
    std::uint64_t rowCount = 0;
    // The row count, but at least 1.
    std::uint64_t maxPageCount = 1;
    std::uint64_t rowsPerPage = 0;
    std::uint64_t pageStart = 0;
    // One past the last row shown.
    std::uint64_t pageEnd = 0;
};

std::uint64_t curveRowCount(const std::vector<std::vector<double>>& columns);

// Pages of at most 50,000 rows, at least 1.
std::int32_t defaultCurvePageCount(std::uint64_t rowCount);

// A typed page count brought into 1..maximum page count.
std::int32_t clampCurvePageCount(std::int32_t pageCount, std::uint64_t rowCount);

// The page index brought into 0..pageCount - 1.
std::int32_t clampCurvePageIndex(std::int32_t pageIndex, std::int32_t pageCount);

// Bounds for a page count of at least 1 and an index already clamped.
CurvePageBounds curvePageBounds(std::uint64_t rowCount, std::int32_t pageCount, std::int32_t pageIndex);

// "第 i / n 页（行 a .. b，共 r 行）".
std::string curvePageLabel(const CurvePageBounds& bounds, std::int32_t pageIndex, std::int32_t pageCount);

// The column's title, or "列 " and its 0-based index when it has none.
std::string curveSeriesLabel(const std::vector<std::string>& headers, std::size_t index);

// Points of column on the page: none when the column ends at or before the page start.
std::uint64_t curveSeriesPointCount(std::uint64_t columnLength, const CurvePageBounds& bounds);

// The clamped Y range for a page whose finite values span smallest..largest
// (found is false when it has none): that span with a margin of 1 when it lies
// within yMin..yMax (yMax raised to yMin + 1 when not above it), otherwise the bounds.
PlotRange curveClampedYRangeFor(bool found, double smallest, double largest, double yMin, double yMax);


// Per column: whether the Celsius results call it a voltage channel (matched
// by title, the first result of that name); columns without a result are not.
std::vector<bool> curveVoltageColumns(const std::vector<std::string>& headers, std::size_t columnCount,
                                      const std::vector<ColumnResult>& dataC);
