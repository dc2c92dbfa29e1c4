/*
 * Works out which rows, values, lines and texts a curve plot shows, without drawing anything. The
 * row count from curveRowCount limits the page count, and curvePageBounds, or curveTimePageBounds
 * when curveTimeAxis yields an axis, turns count and index into a half-open row span. The labels,
 * curveSeriesPointCount and curveStableMarks then read that span. Rows and page indices count from
 * 0; the labels show the page from 1 but the rows from 0. No state is held here: what survives
 * between calls is the caller's CurveRise, which updateCurveRise compares with the current
 * columns.
 */
#include "ui/curve_view.h"

#include "engine/time_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr std::uint64_t RowsPerDefaultPage = 50000;
constexpr std::uint64_t Int32Max = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// Saturates at the largest int32, so a huge row count cannot wrap into a negative page count.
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
    // Division rounded up: 50,000 rows give 1 page and 50,001 give 2. No rows give 0, which is
    // raised to 1.
    return std::max(1, toPageCount((rowCount + RowsPerDefaultPage - 1) / RowsPerDefaultPage));
}

std::int32_t clampCurvePageCount(std::int32_t pageCount, std::uint64_t rowCount) {
    // At most one page per row. Without the floor of 1 an empty result would hand std::clamp an
    // upper bound below its lower one, which is undefined.
    const std::int32_t maximum = std::max(1, toPageCount(rowCount));
    return std::clamp(pageCount, 1, maximum);
}

std::int32_t clampCurvePageIndex(std::int32_t pageIndex, std::int32_t pageCount) {
    // The upper bound comes first: a pageCount of 0 makes the index -1 here, and the final max
    // brings it back to 0.
    if (pageIndex >= pageCount) {
        pageIndex = pageCount - 1;
    }
    return std::max(pageIndex, 0);
}

CurvePageBounds curvePageBounds(std::uint64_t rowCount, std::int32_t pageCount, std::int32_t pageIndex) {
    CurvePageBounds b;
    // A count of 0 or less would divide by zero or turn into a huge unsigned number.
    const auto count = static_cast<std::uint64_t>(std::max(pageCount, 1));
    b.rowCount = rowCount;
    b.maxPageCount = std::max<std::uint64_t>(rowCount, 1);
    // Rounded up, so the last filled page may be short: 10 rows in 4 pages give 3 per page, and
    // page 3 holds only row 9.
    b.rowsPerPage = (rowCount + count - 1) / count;
    b.pageStart = static_cast<std::uint64_t>(std::max(pageIndex, 0)) * b.rowsPerPage;
    b.pageEnd = std::min(rowCount, b.pageStart + b.rowsPerPage);
    return b;
}

std::string curvePageLabel(const CurvePageBounds& bounds, std::int32_t pageIndex, std::int32_t pageCount) {
    char text[160];
    // pageEnd is exclusive, so the last row shown is one less; an end of 0 stays 0, as the
    // unsigned subtraction would wrap.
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
    // A start at or past the column's end is possible even when the page has rows, since columns
    // differ in length: a column of 70 rows has no points on page 100..200 and 20 on page 50..100.
    if (columnLength == 0 || columnLength <= bounds.pageStart) {
        return 0;
    }
    const std::uint64_t end = std::min(columnLength, bounds.pageEnd);
    // The subtraction is unsigned, so bounds whose end lies before their start must be caught
    // before it.
    return end > bounds.pageStart ? end - bounds.pageStart : 0;
}

PlotRange curveClampedYRangeFor(bool found, double smallest, double largest, double yMin, double yMax) {
    double lo = yMin;
    double hi = yMax;
    if (lo >= hi) {
        hi = lo + 1.0;
    }
    // Values of 20..30 within 0..100 give 19..31. A single value outside, say 150, gives 0..100
    // instead. The margin itself is not clamped: values from 0 up start the range at -1.
    if (found && lo <= smallest && largest <= hi) {
        return {smallest - 1.0, largest + 1.0};
    }
    return {lo, hi};
}

std::vector<bool> curveVoltageColumns(const std::vector<std::string>& headers, std::size_t columnCount,
                                      const std::vector<ColumnResult>& dataC) {
    std::vector<bool> voltage(columnCount, false);
    // Columns beyond the last title keep false, the same as columns whose title matches no result.
    for (std::size_t i = 0; i < columnCount && i < headers.size(); ++i) {
        for (const ColumnResult& column : dataC) {
            if (column.name == headers[i]) {
                voltage[i] = column.isVoltage || column.kind == ChannelKind::Other;
                break;
            }
        }
    }
    return voltage;
}

namespace {

// The first row whose time is at or after t (rowCount when none).
std::uint64_t firstRowAtOrAfter(const std::vector<double>& times, std::uint64_t rowCount, double t) {
    return firstIndexAtOrAfter(times.data(), 0, static_cast<std::size_t>(rowCount), t);
}

}  // namespace

// Tests only the first and last time, so one in between may still fall back or be non-finite. The
// zero check must come first, because front() needs a non-empty axis. The pointer leads into
// result and lasts no longer than its time axis.
const std::vector<double>* curveTimeAxis(const ProcessingResult& result, std::uint64_t rowCount) {
    // A clock that stood still (or ran back) over the run says nothing about the rows.
    if (rowCount == 0 || result.timeAxis.size() < rowCount || !std::isfinite(result.timeAxis.front()) ||
        !std::isfinite(result.timeAxis[rowCount - 1]) || !(result.timeAxis[rowCount - 1] > result.timeAxis.front())) {
        return nullptr;
    }
    return &result.timeAxis;
}

CurvePageBounds curveTimePageBounds(const std::vector<double>& times, std::uint64_t rowCount, std::int32_t pageCount,
                                    std::int32_t pageIndex) {
    // Fills rowCount and maxPageCount, and serves whole as the answer when the times have no
    // usable span.
    CurvePageBounds b = curvePageBounds(rowCount, pageCount, pageIndex);
    const double first = rowCount > 0 ? times[0] : 0.0;
    const double span = rowCount > 0 ? times[rowCount - 1] - first : 0.0;
    if (!(span > 0.0) || !std::isfinite(span)) {
        return b;  // one instant: pages of rows
    }
    const auto count = static_cast<std::uint64_t>(std::max(pageCount, 1));
    const auto index = static_cast<std::uint64_t>(std::clamp<std::int64_t>(pageIndex, 0, count - 1));
    auto boundary = [&](std::uint64_t k) {
        if (k == 0) {
            return std::uint64_t{0};
        }
        // The end is rowCount itself: a search for the last time would stop at the last row, and
        // as an exclusive end that would drop it.
        if (k >= count) {
            return rowCount;
        }
        return firstRowAtOrAfter(times, rowCount, first + span * static_cast<double>(k) / static_cast<double>(count));
    };
    // Neighbouring pages compute their common boundary alike, so with rising times no row is lost
    // or shown twice. Times 0, 10, 20, 30 in 2 pages split at 15 s, giving rows 0..2 and 2..4,
    // ends exclusive.
    b.pageStart = boundary(index);
    // Falling times could put the end before the start. A gap in the times gives an empty page:
    // with 0, 1, 100 in 4 pages, page 1 (25 to 50 s) is 2..2.
    b.pageEnd = std::max(b.pageStart, boundary(index + 1));
    b.rowsPerPage = b.pageEnd - b.pageStart;
    return b;
}

std::string curveTimePageLabel(const std::vector<double>& times, const CurvePageBounds& bounds, std::int32_t pageIndex,
                               std::int32_t pageCount) {
    const double first = bounds.rowCount > 0 ? times[0] : 0.0;
    const double span = bounds.rowCount > 0 ? times[bounds.rowCount - 1] - first : 0.0;
    const double count = std::max(pageCount, 1);
    // The even cut of the span, not the times of the page's rows, so an empty page has a label
    // too. A 120 s run in 3 pages gives 40 s to 80 s for page 1. count is a double, which keeps
    // the division from truncating.
    const std::string from = elapsedText(span * pageIndex / count);
    const std::string to = elapsedText(span * (pageIndex + 1) / count);
    char text[200];
    std::snprintf(text, sizeof text, "第 %d / %d 页（%s .. %s，行 %zu .. %zu，共 %zu 行）", pageIndex + 1, pageCount,
                  from.c_str(), to.c_str(), static_cast<std::size_t>(bounds.pageStart),
                  static_cast<std::size_t>(bounds.pageEnd == 0 ? 0 : bounds.pageEnd - 1),
                  static_cast<std::size_t>(bounds.rowCount));
    return text;
}

CurveValues curveValuesShown(CurveValues wanted, bool hasTemperature, bool hasRise, bool hasVoltage) {
    // Indexed by the enum's value, so the order here must stay that of CurveValues.
    const bool offered[] = {hasTemperature, hasRise, hasVoltage};
    if (offered[static_cast<int>(wanted)]) {
        return wanted;
    }
    for (int k = 0; k < 3; ++k) {
        if (offered[k]) {
            return static_cast<CurveValues>(k);
        }
    }
    return CurveValues::Celsius;
}

std::int64_t curveRiseAmbient(const ProcessingResult& result, std::int32_t ambientTempColumn) {
    if (result.dataK.empty() || result.columns.empty()) {
        return -1;
    }
    const std::int64_t index = ambientColumnFor(result, ambientTempColumn);
    // A negative index passes this test unchanged, so callers should test for below 0 rather than
    // only for -1.
    return index < static_cast<std::int64_t>(result.columns.size()) ? index : -1;
}

std::vector<std::vector<double>> curveRiseColumns(const std::vector<std::vector<double>>& columns,
                                                  const std::vector<bool>& voltage, std::size_t ambient) {
    std::vector<std::vector<double>> rise(columns.size());
    // Still one empty entry per column, so that indices match those of columns.
    if (ambient >= columns.size()) {
        return rise;
    }
    const std::vector<double>& reference = columns[ambient];
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c == ambient || (c < voltage.size() && voltage[c])) {
            continue;
        }
        const std::vector<double>& column = columns[c];
        rise[c].resize(column.size());
        for (std::size_t r = 0; r < column.size(); ++r) {
            // NaN marks a rise that is unknown, where 0 would read as a channel at ambient
            // temperature.
            rise[c][r] = r < reference.size() ? column[r] - reference[r] : std::numeric_limits<double>::quiet_NaN();
        }
    }
    return rise;
}

void updateCurveRise(CurveRise& rise, const std::vector<std::vector<double>>& columns,
                     const std::vector<bool>& voltage, std::int64_t ambient) {
    CurveColumnsKey key = curveColumnsKey(columns);
    if (rise.ambient == ambient && rise.voltage == voltage && rise.builtFrom == key) {
        return;
    }
    const auto reference = static_cast<std::size_t>(ambient);
    // Carrying on needs a valid ambient column and caches with one entry per column, since the
    // loops below index them by column. The ambient test also guards reference, which a negative
    // ambient turns into a huge index.
    bool grown = ambient >= 0 && reference < columns.size() && rise.ambient == ambient && rise.voltage == voltage &&
                 rise.builtFrom.size() == columns.size() && rise.columns.size() == columns.size() &&
                 rise.pyramids.pyramids.size() == columns.size();
    for (std::size_t c = 0; grown && c < columns.size(); ++c) {
        // The key's second part is the column's length at the last build; a column that became
        // shorter forces a full rebuild.
        grown = columns[c].size() >= rise.builtFrom[c].second;
    }
    if (!grown) {
        rise.columns = ambient >= 0 ? curveRiseColumns(columns, voltage, reference)
                                    : std::vector<std::vector<double>>(columns.size());
        rise.pyramids = buildCurvePyramids(rise.columns);
    } else {
        // Rows the ambient column lacked were NaN: they are worked out again now that it may have them.
        const std::size_t referenceBefore = rise.builtFrom[reference].second;
        const std::vector<double>& ambientValues = columns[reference];
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c == reference || (c < voltage.size() && voltage[c])) {
                continue;
            }
            std::vector<double>& out = rise.columns[c];
            // Restarts at the first row that had no ambient value. If the column had 100 rows and
            // the ambient 80, rows 80..99 were NaN, so work resumes at 80 and rows 0..79 are kept.
            const std::size_t from = std::min(out.size(), referenceBefore);
            out.resize(columns[c].size());
            for (std::size_t r = from; r < out.size(); ++r) {
                out[r] = r < ambientValues.size() ? columns[c][r] - ambientValues[r]
                                                  : std::numeric_limits<double>::quiet_NaN();
            }
            extendMinMaxPyramid(rise.pyramids.pyramids[c], out.data(), out.size());
        }
        // This key describes the rise columns, which just grew; rise.builtFrom describes the
        // source columns.
        rise.pyramids.builtFrom = curveColumnsKey(rise.columns);
    }
    // Stored only now, because the branch above still needs the old lengths.
    rise.builtFrom = std::move(key);
    rise.ambient = ambient;
    rise.voltage = voltage;
}

std::vector<CurveMark> curveStableMarks(const ProcessingResult& result, const CurvePageBounds& bounds) {
    std::vector<CurveMark> marks;
    const std::vector<double>* times = curveTimeAxis(result, bounds.rowCount);
    if (result.stability.kind == StabilityKind::None || times == nullptr) {
        return marks;
    }
    // stableAtS and stabilityJudged are indexed by analysed channel; columnOf turns that index
    // into a column of the result.
    const std::vector<std::size_t> columnOf = analysedColumns(result);
    for (std::size_t i = 0; i < columnOf.size() && i < result.stableAtS.size(); ++i) {
        const bool judged = i < result.stabilityJudged.size() && result.stabilityJudged[i];
        if (!judged || !std::isfinite(result.stableAtS[i])) {
            continue;
        }
        const std::uint64_t row = firstRowAtOrAfter(*times, bounds.rowCount, (*times)[0] + result.stableAtS[i]);
        // A search that finds nothing returns rowCount, which no page end exceeds, so it yields no
        // mark. The column's own length is tested because it may end before the time axis does.
        if (row >= bounds.pageStart && row < bounds.pageEnd && row < result.columns[columnOf[i]].size()) {
            marks.push_back({columnOf[i], static_cast<std::size_t>(row)});
        }
    }
    return marks;
}

std::string curveEquilibriumLabel(const ProcessingResult& result) {
    if (result.stability.kind == StabilityKind::None || !std::isfinite(result.runStableAtS)) {
        return {};
    }
    return "热平衡 " + elapsedText(result.runStableAtS);
}

std::vector<CurveLimitLine> curveLimitLines(const RunVerdict& verdict, CurveValues values,
                                            const std::vector<bool>& shown) {
    std::vector<CurveLimitLine> lines;
    if (values == CurveValues::Voltage) {
        return lines;
    }
    for (std::size_t i = 0; i < verdict.channels.size() && i < shown.size(); ++i) {
        const ChannelVerdict& channel = verdict.channels[i];
        if (!shown[i] || channel.isVoltage || !channel.limit) {
            continue;
        }
        const std::optional<double>& limit = values == CurveValues::Rise ? channel.limit->riseK : channel.limit->maxC;
        // Each value is drawn once: limits of 120, 120 and 90 give two lines. The comparison is
        // exact, so nearly equal limits stay separate.
        if (!limit || !std::isfinite(*limit) ||
            std::any_of(lines.begin(), lines.end(), [&](const CurveLimitLine& line) { return line.value == *limit; })) {
            continue;
        }
        char text[64];
        std::snprintf(text, sizeof text, values == CurveValues::Rise ? "温升限值 %g K" : "温度限值 %g ℃", *limit);
        lines.push_back({*limit, text});
    }
    return lines;
}

CurveForecastLine curveForecastLine(const ChannelForecast& forecast, std::size_t samples) {
    CurveForecastLine out;
    const double from = forecast.nowS;
    const double to = forecast.stableAtS;
    if (forecast.reason != ForecastReason::None || !std::isfinite(from) || !std::isfinite(to) || !(to > from) ||
        !std::isfinite(forecastRiseAt(forecast, from))) {
        return out;
    }
    // Two points keep both the start and the end; 3 samples from 100 s to 200 s fall at 100, 150
    // and 200.
    samples = std::max<std::size_t>(samples, 2);
    // Without a finite error the band collapses onto the line instead of spreading NaN.
    const double sd = std::isfinite(forecast.finalRiseSdK) ? forecast.finalRiseSdK : 0.0;
    for (std::size_t i = 0; i < samples; ++i) {
        // The last point exactly at the equilibrium time.
        const double t = i + 1 == samples ? to : from + (to - from) * static_cast<double>(i) / static_cast<double>(samples - 1);
        const double rise = forecastRiseAt(forecast, t);
        // Zero at startS and nearing sd with time: one tauS after the start it is 0.632 of sd, so
        // an sd of 2 K gives about ±1.26 K.
        const double spread = sd * (1.0 - std::exp(-(t - forecast.startS) / forecast.tauS));
        out.line.push_back({t, rise});
        out.lower.push_back({t, rise - spread});
        out.upper.push_back({t, rise + spread});
    }
    return out;
}
