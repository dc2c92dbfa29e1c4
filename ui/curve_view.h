// What the curve page works out, as plain functions: paging of the rows or
// of the time, the page label, series labels, the Y range with clamping, the
// rise view, the pyramids, the stable points and the limit lines.
#pragma once

#include "engine/data_model.h"
#include "engine/forecast.h"
#include "engine/verdict.h"
#include "results/curve_pyramids.h"
#include "ui/plot/plot_math.h"

#include <cstdint>
#include <string>
#include <utility>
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


// Per column: whether the Celsius results call it a voltage channel or a
// channel of another unit, which have no rise and are not in °C (matched by
// title, the first result of that name); columns without a result are not.
std::vector<bool> curveVoltageColumns(const std::vector<std::string>& headers, std::size_t columnCount,
                                      const std::vector<ColumnResult>& dataC);

// --- Time axis, marks and limits ---

// The result's time axis when it has a time for every row (seconds since the
// first scan) and the last lies after the first; null otherwise, and x is
// then the row number.
const std::vector<double>* curveTimeAxis(const ProcessingResult& result, std::uint64_t rowCount);

// Bounds of page pageIndex when the run's time span is cut into pageCount
// equal spans: the rows whose time falls into it (the last page keeps the
// last row). Times should not fall; where they do, bounds stay within the rows.
CurvePageBounds curveTimePageBounds(const std::vector<double>& times, std::uint64_t rowCount, std::int32_t pageCount,
                                    std::int32_t pageIndex);

// "第 i / n 页（0:40 .. 1:20，行 a .. b，共 r 行）": the page's span of time, then its rows.
std::string curveTimePageLabel(const std::vector<double>& times, const CurvePageBounds& bounds, std::int32_t pageIndex,
                               std::int32_t pageCount);

// What the curves show.
enum class CurveValues {
    Celsius,  // temperature channels as recorded
    Rise,     // temperature channels over the ambient column, in K
    Voltage,  // voltage channels
};

// The values shown: wanted when the result offers it, else the first offered
// in the order Celsius, Rise, Voltage.
CurveValues curveValuesShown(CurveValues wanted, bool hasTemperature, bool hasRise, bool hasVoltage);

// The ambient column the rise is taken over (ambientTempColumn -1 is the last);
// none (-1) without a Kelvin pass or when it is not a column.
std::int64_t curveRiseAmbient(const ProcessingResult& result, std::int32_t ambientTempColumn);

// Per column: its rise over column ambient for a temperature column other
// than the ambient one (rows the ambient column lacks are NaN), empty for the others.
std::vector<std::vector<double>> curveRiseColumns(const std::vector<std::vector<double>>& columns,
                                                  const std::vector<bool>& voltage, std::size_t ambient);

// The rise view's values, kept while the result and the ambient column stay.
struct CurveRise {
    CurveColumnsKey builtFrom;
    std::int64_t ambient = -1;
    std::vector<bool> voltage;
    std::vector<std::vector<double>> columns;
    CurvePyramids pyramids;
};

// Brings rise to these columns: kept when they are the ones it was built
// from; carried on over the new rows only when the columns only grew at
// their ends (a followed file) with the same ambient column and kinds;
// built anew otherwise. Values already in the columns must not have changed
// since: a replaced or edited result starts the rise afresh.
void updateCurveRise(CurveRise& rise, const std::vector<std::vector<double>>& columns,
                     const std::vector<bool>& voltage, std::int64_t ambient);

// A stable point on a curve: the first row at or after the channel's stableAtS.
struct CurveMark {
    std::size_t column = 0;
    std::size_t row = 0;
};

// The stable points of the judged channels that lie on the page; none
// without a criterion or a time axis.
std::vector<CurveMark> curveStableMarks(const ProcessingResult& result, const CurvePageBounds& bounds);

// "热平衡 1:30" for a run that reached equilibrium under a criterion, else empty.
std::string curveEquilibriumLabel(const ProcessingResult& result);

// A limit drawn across the plot.
struct CurveLimitLine {
    double value = 0.0;
    std::string label;
};

// The distinct limits of the channels shown, in order of first use: riseK in
// the rise view ("温升限值 65 K"), maxC in the temperature view ("温度限值 120 ℃"),
// none for voltages. shown holds, per dataC record, whether its curve is drawn.
std::vector<CurveLimitLine> curveLimitLines(const RunVerdict& verdict, CurveValues values,
                                            const std::vector<bool>& shown);

// A channel's forecast drawn on from its last reading: the fitted rise and
// a band of ±1 standard error of the final rise carried along the curve
// (the start fixed, the final value moved: ±sd·(1 − e^(−(t − t0)/τ))).
struct CurveForecastLine {
    std::vector<PlotPoint> line;
    std::vector<PlotPoint> lower;
    std::vector<PlotPoint> upper;
};

// samples points (at least 2) evenly from the forecast's nowS to its
// stableAtS, x on the time axis; empty without a forecast, without an
// equilibrium time or when that is not after the last reading.
CurveForecastLine curveForecastLine(const ChannelForecast& forecast, std::size_t samples = 64);
