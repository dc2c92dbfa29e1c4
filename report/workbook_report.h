// The test report: one Excel workbook that shows a processed run the way the
// main page does, with curves and the run's provenance. A view of the result,
// the table options and the verdict; it computes no result of its own.
//   "结果"      the result table of the chosen unit, then the other unit's,
//               with the verdict's columns when there is one and the
//               forecast's when one was asked for
//   "曲线"      one chart per kind of channel (°C, K, mΩ)
//   "曲线数据"  the charts' points, each series reduced to ≤ 4,000 points
//   "来源"      file, layout, options, version and time of export
//   "数据"      optional: every kept value, on further sheets "数据 (2)", ...
//               past the rows a sheet holds
#pragma once

#include "results/result_table.h"
#include "engine/data_model.h"
#include "engine/data_reader.h"
#include "engine/forecast.h"
#include "engine/limit_profile.h"
#include "engine/verdict.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Most points a chart series keeps; Excel stays quick below this.
inline constexpr std::size_t kReportSeriesPointLimit = 4000;
// Rows of values an Excel sheet holds below its row of titles.
inline constexpr std::size_t kReportDataRowLimit = 1048575;
// Columns of an Excel sheet, A to XFD.
inline constexpr std::size_t kReportColumnLimit = 16384;

struct ReportRequest {
    // The main page's options; the ambient column is the one the run used.
    TableOptions table;
    // How the file was read.
    ThreadMode readMode = ThreadMode::Auto;
    // Adds the "数据" sheet.
    bool includeData = false;
    // The run's verdict, when one was made, and the limit profile it was judged
    // against (null: none). The criterion is the result's own.
    const RunVerdict* verdict = nullptr;
    const LimitProfile* limits = nullptr;
    // The run's forecast when one was asked for (null: none, and the
    // workbook is as without it).
    const RunForecast* forecast = nullptr;
    // The layout and the lines above the row of titles, when read.
    std::optional<FilePreamble> preamble;
    // Local time of the export as text; now when empty.
    std::string exportTime;
    // Rows and columns the user deleted from the values since the file was
    // read: the hash then no longer describes them.
    std::size_t deletedRows = 0;
    std::size_t deletedColumns = 0;
};

struct ReportOutcome {
    bool ok = false;
    // English, one line; empty on success.
    std::string error;
    // The file written, on success.
    std::string path;
};

// Called with the share of the workbook written so far, 0 to 1.
using ReportProgress = std::function<void(double fraction)>;

// A point of a reduced series.
struct SeriesPoint {
    double x = 0.0;
    double y = 0.0;
    // Position of the value in its column, from 0.
    std::size_t index = 0;
};

// Keeps at most `limit` points of the values value(0) .. value(count - 1):
// all of them when they fit, else the lowest and the highest finite value of
// each of limit / 2 buckets of consecutive positions, in position order, so
// no peak is lost. Non-finite values are left out. x(i) gives the abscissa.
template <typename Value, typename X>
std::vector<SeriesPoint> reduceSeries(std::size_t count, Value&& value, X&& x, std::size_t limit) {
    std::vector<SeriesPoint> points;
    if (count <= limit) {
        for (std::size_t i = 0; i < count; ++i) {
            const double y = value(i);
            if (std::isfinite(y)) {
                points.push_back({x(i), y, i});
            }
        }
        return points;
    }
    const std::size_t buckets = limit / 2 > 0 ? limit / 2 : 1;
    points.reserve(buckets * 2);
    for (std::size_t b = 0; b < buckets; ++b) {
        // Bucket edges spread the remainder evenly.
        const std::size_t begin = count * b / buckets;
        const std::size_t end = count * (b + 1) / buckets;
        std::size_t low = end;
        std::size_t high = end;
        double lowValue = 0.0;
        double highValue = 0.0;
        for (std::size_t i = begin; i < end; ++i) {
            const double y = value(i);
            if (!std::isfinite(y)) {
                continue;
            }
            if (low == end || y < lowValue) {
                low = i;
                lowValue = y;
            }
            if (high == end || y > highValue) {
                high = i;
                highValue = y;
            }
        }
        if (low == end) {
            continue;  // nothing finite in this bucket
        }
        const std::size_t first = low < high ? low : high;
        const std::size_t second = low < high ? high : low;
        points.push_back({x(first), first == low ? lowValue : highValue, first});
        if (second != first) {
            points.push_back({x(second), second == low ? lowValue : highValue, second});
        }
    }
    return points;
}

// Number format of `decimals` places: "0", "0.0", "0.00", ...
std::string decimalsNumberFormat(std::int32_t decimals);

// `<file name without extension>_报告.xlsx`.
std::string reportFileName(const std::string& dataFilePath);

// The report names of several data files for one folder, in their order:
// reportFileName, and for a name an earlier file already has
// `<name> (2)_报告.xlsx`, `<name> (3)_报告.xlsx`, ... (names compared with
// ASCII case folded, as some file systems do).
std::vector<std::string> reportFileNames(const std::vector<std::string>& dataFilePaths);

// Where the report of dataFilePath goes, in order of preference: beside the
// data file, then in the desktop folder (when known and different).
std::vector<std::string> reportTargetPaths(const std::string& dataFilePath, const std::string& desktopFolder);

// "v" and the build number.
std::string reportVersionText();

// Writes the workbook for result to target (UTF-8 path). The workbook is
// built in memory, written to a temporary file beside target and renamed
// over it, so a failed export leaves no partial file and an earlier report
// as it was.
ReportOutcome writeReportWorkbook(const std::string& target, const ProcessingResult& result,
                                  const ReportRequest& request, const ReportProgress& progress = {});
