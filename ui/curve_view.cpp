#include "ui/curve_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr std::uint64_t RowsPerDefaultPage = 50000;
constexpr std::uint64_t Int32Max = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

std::int32_t toPageCount(std::uint64_t value) {
    return static_cast<std::int32_t>(std::min(value, Int32Max));
}

}  // namespace

std::uint64_t curveRowCount(const std::vector<std::vector<double>>& columns) {
    std::uint64_t rows = 0;
    for (const auto& column : columns) {
        rows = std::max<std::uint64_t>(rows, column.size());
    }
    return rows;
}

std::int32_t defaultCurvePageCount(std::uint64_t rowCount) {
    return std::max(1, toPageCount((rowCount + RowsPerDefaultPage - 1) / RowsPerDefaultPage));
}

std::int32_t clampCurvePageCount(std::int32_t pageCount, std::uint64_t rowCount) {
    const std::int32_t maximum = std::max(1, toPageCount(rowCount));
    return std::clamp(pageCount, 1, maximum);
}

std::int32_t clampCurvePageIndex(std::int32_t pageIndex, std::int32_t pageCount) {
    if (pageIndex >= pageCount) {
        pageIndex = pageCount - 1;
    }
    return std::max(pageIndex, 0);
}

CurvePageBounds curvePageBounds(std::uint64_t rowCount, std::int32_t pageCount, std::int32_t pageIndex) {
    CurvePageBounds b;
    const auto count = static_cast<std::uint64_t>(std::max(pageCount, 1));
    b.rowCount = rowCount;
    b.maxPageCount = std::max<std::uint64_t>(rowCount, 1);
    b.rowsPerPage = (rowCount + count - 1) / count;
    b.pageStart = static_cast<std::uint64_t>(std::max(pageIndex, 0)) * b.rowsPerPage;
    b.pageEnd = std::min(rowCount, b.pageStart + b.rowsPerPage);
    return b;
}

std::string curvePageLabel(const CurvePageBounds& bounds, std::int32_t pageIndex, std::int32_t pageCount) {
    char text[160];
    std::snprintf(text, sizeof text, "第 %d / %d 页（行 %zu .. %zu，共 %zu 行）", pageIndex + 1, pageCount,
                  static_cast<std::size_t>(bounds.pageStart),
                  static_cast<std::size_t>(bounds.pageEnd == 0 ? 0 : bounds.pageEnd - 1),
                  static_cast<std::size_t>(bounds.rowCount));
    return text;
}

std::string curveSeriesLabel(const std::vector<std::string>& headers, std::size_t index) {
    if (index < headers.size() && !headers[index].empty()) {
        return headers[index];
    }
    return "列 " + std::to_string(index);
}

std::uint64_t curveSeriesPointCount(std::uint64_t columnLength, const CurvePageBounds& bounds) {
    if (columnLength == 0 || columnLength <= bounds.pageStart) {
        return 0;
    }
    const std::uint64_t end = std::min(columnLength, bounds.pageEnd);
    return end > bounds.pageStart ? end - bounds.pageStart : 0;
}

PlotRange curveClampedYRangeFor(bool found, double smallest, double largest, double yMin, double yMax) {
    double lo = yMin;
    double hi = yMax;
    if (lo >= hi) {
        hi = lo + 1.0;
    }
    if (found && lo <= smallest && largest <= hi) {
        return {smallest - 1.0, largest + 1.0};
    }
    return {lo, hi};
}

std::vector<bool> curveVoltageColumns(const std::vector<std::string>& headers, std::size_t columnCount,
                                      const std::vector<ColumnResult>& dataC) {
    std::vector<bool> voltage(columnCount, false);
    for (std::size_t i = 0; i < columnCount && i < headers.size(); ++i) {
        for (const ColumnResult& column : dataC) {
            if (column.name == headers[i]) {
                voltage[i] = column.isVoltage;
                break;
            }
        }
    }
    return voltage;
}
