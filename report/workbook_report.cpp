// The workbook, sheet by sheet:
//   reduceSeries, naming helpers
//   Sheets: result tables, curve points and charts, provenance, data
//   writeReportWorkbook: the workbook in memory, then written in one replace
#include "report/workbook_report.h"
#include "engine/time_axis.h"
#include "results/verdict_view.h"

#include "storage/paths.h"
#include "storage/text_file.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <new>
#include <string_view>
#include <system_error>
#include <unordered_set>

#ifndef QUARNEL_VERSION_NUMBER
// Without a number from the build, reportVersionText gives "v0".
#define QUARNEL_VERSION_NUMBER 0
#endif

// The Excel number format for a fixed count of decimals: 3 gives "0.000", while 0 and negative
// counts give "0" without a point.
std::string decimalsNumberFormat(std::int32_t decimals) {
    return decimals <= 0 ? std::string("0") : "0." + std::string(static_cast<std::size_t>(decimals), '0');
}

namespace {

// Cuts off the folder and the last extension only, so "a/run.1.csv" gives "run.1". The bytes of
// the u8string are copied one by one, which keeps the text UTF-8.
std::string fileStem(const std::string& dataFilePath) {
    const std::u8string stem = pathFromUtf8(dataFilePath).stem().u8string();
    return std::string(stem.begin(), stem.end());
}

}  // namespace

std::string reportFileName(const std::string& dataFilePath) {
    return fileStem(dataFilePath) + "_报告.xlsx";
}

// One name per data file, in the order given, with no two alike. "a/Run.csv" and "b/run.csv" give
// "Run_报告.xlsx" and "run (2)_报告.xlsx".
std::vector<std::string> reportFileNames(const std::vector<std::string>& dataFilePaths) {
    // Lowers ASCII letters only; the bytes of other UTF-8 characters pass unchanged. Names that
    // differ just in case would be the same file on a file system that ignores case.
    const auto folded = [](std::string name) {
        for (char& c : name) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        }
        return name;
    };
    std::vector<std::string> names;
    names.reserve(dataFilePaths.size());
    std::unordered_set<std::string> taken;
    for (const auto& path : dataFilePaths) {
        const std::string stem = fileStem(path);
        std::string name = stem + "_报告.xlsx";
        // Counts up from 2 for each path until the name is free. It must end, because taken holds
        // a finite number of names.
        for (std::size_t k = 2; taken.count(folded(name)) != 0; ++k) {
            name = stem + " (" + std::to_string(k) + ")_报告.xlsx";
        }
        // The folded form serves for comparison only; the name handed out keeps its own case.
        taken.insert(folded(name));
        names.push_back(std::move(name));
    }
    return names;
}

// Candidate places for the report, in order: beside the data file, then the desktop folder if one
// is given. The result holds one or two paths and is not checked against the disk.
std::vector<std::string> reportTargetPaths(const std::string& dataFilePath, const std::string& desktopFolder) {
    const std::string name = reportFileName(dataFilePath);
    std::vector<std::string> targets;
    const std::u8string beside = (pathFromUtf8(dataFilePath).parent_path() / pathFromUtf8(name)).u8string();
    targets.emplace_back(beside.begin(), beside.end());
    if (!desktopFolder.empty()) {
        const std::u8string desktop = (pathFromUtf8(desktopFolder) / pathFromUtf8(name)).u8string();
        // Compared as text, so a data file that lies on the desktop gives one target instead of
        // the same one twice.
        if (targets.front() != std::string(desktop.begin(), desktop.end())) {
            targets.emplace_back(desktop.begin(), desktop.end());
        }
    }
    return targets;
}

std::string reportVersionText() {
    return "v" + std::to_string(QUARNEL_VERSION_NUMBER);
}

namespace {

constexpr lxw_color_t kHighlightFill = 0xFFD940;  // the table's highlight colour, 1.0 0.85 0.25
constexpr lxw_color_t kSecondaryText = 0xB3B3B3;  // the table's secondary colour, 0.7 0.7 0.7
constexpr lxw_color_t kPassFill = 0xC6EFCE;
constexpr lxw_color_t kFailFill = 0xFFC7CE;
constexpr lxw_color_t kUnstableFill = 0xFFEB9C;

constexpr const char* kResultSheet = "结果";
constexpr const char* kCurveSheet = "曲线";
// The chart series refer to their cells by this sheet name, so the sheet and the series ranges
// must share the constant.
constexpr const char* kCurveDataSheet = "曲线数据";
constexpr const char* kSourceSheet = "来源";
constexpr const char* kDataSheet = "数据";

constexpr const char* kCelsiusLabel = "单位℃ / 接触电阻 / 最高温度";
constexpr const char* kKelvinLabel = "单位K / 温升";

// Workbook-wide formats, made once.
struct Formats {
    lxw_format* bold = nullptr;
    lxw_format* wrap = nullptr;
    // [highlighted][secondary]
    lxw_format* value[2][2] = {};
    lxw_format* verdict[4] = {};  // pass, fail, unstable, none
    lxw_format* seconds = nullptr;
};

// Builds the formats shared by the sheets. They belong to the workbook, which frees them in
// workbook_close, so a Formats must not be used after that.
Formats makeFormats(lxw_workbook* workbook, std::int32_t decimals) {
    Formats f;
    f.bold = workbook_add_format(workbook);
    format_set_bold(f.bold);
    f.wrap = workbook_add_format(workbook);
    format_set_text_wrap(f.wrap);
    const std::string numberFormat = decimalsNumberFormat(decimals);
    for (int highlighted = 0; highlighted < 2; ++highlighted) {
        for (int secondary = 0; secondary < 2; ++secondary) {
            lxw_format* format = workbook_add_format(workbook);
            format_set_num_format(format, numberFormat.c_str());
            // The highlight wins: a cell that is both highlighted and secondary gets the fill but
            // keeps the normal font colour.
            if (highlighted != 0) {
                format_set_pattern(format, LXW_PATTERN_SOLID);
                format_set_bg_color(format, kHighlightFill);
            } else if (secondary != 0) {
                format_set_font_color(format, kSecondaryText);
            }
            f.value[highlighted][secondary] = format;
        }
    }
    // The order must match the fill indices that verdictLook returns: 0 pass, 1 fail, 2 unstable.
    const lxw_color_t fills[3] = {kPassFill, kFailFill, kUnstableFill};
    for (int i = 0; i < 3; ++i) {
        f.verdict[i] = workbook_add_format(workbook);
        format_set_pattern(f.verdict[i], LXW_PATTERN_SOLID);
        format_set_bg_color(f.verdict[i], fills[i]);
    }
    // A null format means the default cell style, so a verdict without a rule gets no fill.
    f.verdict[3] = nullptr;
    f.seconds = workbook_add_format(workbook);
    format_set_num_format(f.seconds, "0.0");
    return f;
}

// Writes cells row by row, as the constant-memory mode requires.
struct SheetWriter {
    lxw_worksheet* sheet = nullptr;
    // Moves forward only. In constant-memory mode libxlsxwriter flushes a row once a later one is
    // started, and cells for the earlier row are then refused.
    lxw_row_t row = 0;

    void text(lxw_col_t col, const std::string& value, lxw_format* format = nullptr) {
        worksheet_write_string(sheet, row, col, value.c_str(), format);
    }
    // Excel has no infinity or NaN: those are written as the text the table shows.
    void number(lxw_col_t col, double value, lxw_format* format = nullptr, const std::string& nonFinite = {}) {
        if (std::isfinite(value)) {
            worksheet_write_number(sheet, row, col, value, format);
        } else {
            // The temporary string from formatFixed lives until the call has returned, so its
            // pointer is valid while the library reads it.
            worksheet_write_string(sheet, row, col, nonFinite.empty() ? formatFixed(value, 0).c_str()
                                                                      : nonFinite.c_str(),
                                   format);
        }
    }
    void next() { ++row; }
};

// The column the rises are taken over; the column count when there is none.
std::size_t ambientColumnIndex(const ProcessingResult& result, std::int32_t ambientTempColumn) {
    // Columns and titles may differ in number; the larger count is the range and also the "none"
    // result.
    const std::size_t columns = std::max(result.columns.size(), result.headers.size());
    // When neither the setting nor the result names a column, the last one is taken: index 4 of 5
    // columns. Otherwise ambientColumnFor decides.
    const std::int64_t column = ambientTempColumn < 0 && result.ambientColumn < 0 && columns > 0
                                    ? static_cast<std::int64_t>(columns) - 1
                                    : ambientColumnFor(result, ambientTempColumn);
    // An index outside the range becomes the column count, so callers need a single test against
    // their own size before using it.
    return column >= 0 && static_cast<std::size_t>(column) < columns ? static_cast<std::size_t>(column) : columns;
}

// --- Result tables ---

// The verdict's word and fill, as the window shows them.
struct VerdictLook {
    const char* text;
    std::size_t fill;  // index into Formats::verdict
};

VerdictLook verdictLook(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return {"合格", 0};
    case Verdict::Fail:
        return {"不合格", 1};
    case Verdict::Unknown:  // shown as a fail: nothing may pass unchecked
        return {"无法判定", 1};
    case Verdict::Unstable:
        return {"未稳定", 2};
    case Verdict::None:
        break;
    }
    return {"无规则", 3};
}

void writeVerdictCell(SheetWriter& out, lxw_col_t col, const Formats& formats, Verdict verdict) {
    const VerdictLook look = verdictLook(verdict);
    out.text(col, look.text, formats.verdict[look.fill]);
}

// NaN equals nothing, not even itself. Without the second test a channel with a NaN average or
// maximum would not match its own entry in rowRecords, and the whole table would lose its
// verdicts.
bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The dataC record behind each row of buildDisplayRows(result, available,
// options), -1 for a grouped sample or when the rows cannot be told apart:
// titles may repeat, so a row's verdict is found by position, never by name.
std::vector<std::ptrdiff_t> rowRecords(const ProcessingResult& result, bool available, const TableOptions& options,
                                       std::size_t rowCount) {
    // The answer whenever the matching below does not work out: rows without a verdict rather than
    // rows with another channel's verdict.
    std::vector<std::ptrdiff_t> none(rowCount, -1);
    const bool kelvin = options.dataUnit == DataUnit::Kelvin;
    const std::vector<ColumnResult>& list = kelvin ? result.dataK : result.dataC;
    // dataK holds the temperature records of dataC, in order.
    std::vector<std::ptrdiff_t> records;
    // records[i] is the dataC index behind list[i]. With dataC holding temperature, voltage,
    // temperature, it becomes 0, 2 for Kelvin and 0, 1, 2 for Celsius.
    for (std::size_t i = 0; i < result.dataC.size() && records.size() < list.size(); ++i) {
        if (!kelvin || !result.dataC[i].isVoltage) {
            records.push_back(static_cast<std::ptrdiff_t>(i));
        }
    }
    // Entries of the list that found no partner in dataC get -1, so indexing records with a list
    // position stays in range.
    records.resize(list.size(), -1);
    // In Kelvin the table leaves the ambient entry out: follow the entries it kept.
    const std::vector<ChannelStat> stats = buildChannelStats(result, available, options.dataUnit,
                                                             options.ambientTempColumn);
    std::vector<std::ptrdiff_t> kept;
    kept.reserve(stats.size());
    // Walks both lists in step: the position in stats advances only on a match, so a list entry
    // that the table left out is passed over. Average and maximum are compared as well, because
    // names may repeat.
    for (std::size_t i = 0; i < list.size() && kept.size() < stats.size(); ++i) {
        const ChannelStat& stat = stats[kept.size()];
        if (stat.name == list[i].name && sameNumber(stat.ave, list[i].average) &&
            sameNumber(stat.max, list[i].maxValue)) {
            kept.push_back(records[i]);
        }
    }
    // Some table entry found no partner, so positions can no longer be relied on.
    if (kept.size() != stats.size()) {
        return none;
    }
    // Samples of g channels come first, then the channels left over.
    const std::int32_t g = hotspotCountFromText(options.hotspotCountText);
    std::vector<std::ptrdiff_t> rows;
    // Grouped rows stand for several channels and get -1. With g = 3 and 7 kept channels there are
    // 2 samples, so the rows are -1, -1 and the record of the seventh channel.
    if (g >= 2 && kept.size() >= static_cast<std::size_t>(g)) {
        const std::size_t samples = kept.size() / static_cast<std::size_t>(g);
        rows.assign(samples, -1);
        rows.insert(rows.end(), kept.begin() + static_cast<std::ptrdiff_t>(samples * static_cast<std::size_t>(g)),
                    kept.end());
    } else {
        rows = std::move(kept);
    }
    // A last check against the table actually built: if the counts differ, the positions do not
    // correspond.
    return rows.size() == rowCount ? rows : none;
}

// Null means that the row has no verdict cells: no verdict was asked for, the row is a grouped
// sample (-1), or the record lies past the list. The sign is tested before the cast, which would
// turn -1 into a huge index.
const ChannelVerdict* verdictFor(const RunVerdict* verdict, std::ptrdiff_t record) {
    if (verdict == nullptr || record < 0 || static_cast<std::size_t>(record) >= verdict->channels.size()) {
        return nullptr;
    }
    return &verdict->channels[static_cast<std::size_t>(record)];
}

// "温升 ≤ 65 K，最高 ≤ 120 ℃"; empty without a rule or limits.
std::string limitText(const std::optional<LimitRule>& rule) {
    if (!rule) {
        return {};
    }
    std::string text;
    // Adds one limit if it is set. The separator depends on the text so far, so it stands only
    // between two parts and not in front of the first, whichever that is.
    const auto add = [&](const char* label, const std::optional<double>& value, const char* unit) {
        if (value) {
            char number[64];
            // %g drops trailing zeros: 65.0 prints as "65" and 0.35 as "0.35".
            std::snprintf(number, sizeof number, "%g", *value);
            text += (text.empty() ? "" : "，") + std::string(label) + number + unit;
        }
    };
    add("温升 ≤ ", rule->riseK, " K");
    add("最高 ≤ ", rule->maxC, " ℃");
    add("电阻 ≤ ", rule->milliohm, " mΩ");
    return text;
}

// The forecast cells of a row's channel from column col on: the final rise
// and its standard error in K, and when the equilibrium is forecast (h:mm),
// else why there is no forecast.
void writeForecastCells(SheetWriter& out, lxw_col_t col, const Formats& formats, const RunForecast& forecast,
                        std::ptrdiff_t record) {
    // A grouped sample or a record without a forecast leaves its three cells empty.
    if (record < 0 || static_cast<std::size_t>(record) >= forecast.channels.size()) {
        return;
    }
    const ChannelForecast& channel = forecast.channels[static_cast<std::size_t>(record)];
    // Without a usable rise, the first cell gets a dash and the third the reason; the middle one
    // stays empty.
    if (channel.reason != ForecastReason::None || !std::isfinite(channel.finalRiseK)) {
        out.text(col, "-");
        out.text(static_cast<lxw_col_t>(col + 2), forecastReasonLabel(channel.reason));
        return;
    }
    out.number(col, channel.finalRiseK, formats.value[0][0]);
    // A standard error that is not finite leaves its cell blank, since number would otherwise
    // write it as text.
    if (std::isfinite(channel.finalRiseSdK)) {
        out.number(static_cast<lxw_col_t>(col + 1), channel.finalRiseSdK, formats.value[0][0]);
    }
    out.text(static_cast<lxw_col_t>(col + 2), std::isfinite(channel.stableAtS) ? elapsedText(channel.stableAtS) : "-");
}

// The main page's table for one unit, with its empty-table message.
void writeResultTable(SheetWriter& out, const Formats& formats, const ProcessingResult& result,
                      bool resultAvailable, TableOptions options, DataUnit unit, const RunVerdict* verdict,
                      const RunForecast* forecast) {
    // options is a copy, so setting the unit here does not touch the caller's; writeResultSheet
    // passes the same options for both units.
    options.dataUnit = unit;
    out.text(0, unit == DataUnit::Kelvin ? kKelvinLabel : kCelsiusLabel, formats.bold);
    out.next();
    const std::vector<DisplayRow> rows = buildDisplayRows(result, resultAvailable, options);
    // The table then consists of its unit label and one message line, without titles.
    if (rows.empty()) {
        out.text(0, unit == DataUnit::Kelvin ? "当前单位下没有可显示的数据。" : "当前文件还没有生成可显示结果。");
        out.next();
        return;
    }
    const char* titles[] = {"通道", "平均值", "最大值"};
    for (lxw_col_t c = 0; c < 3; ++c) {
        out.text(c, titles[c], formats.bold);
    }
    if (verdict != nullptr) {
        const char* verdictTitles[] = {"限值", "最大温升 (K)", "平衡时间 (s)", "判定"};
        for (lxw_col_t c = 0; c < 4; ++c) {
            out.text(static_cast<lxw_col_t>(3 + c), verdictTitles[c], formats.bold);
        }
    }
    // The verdict takes columns 3 to 6 when present, so the forecast starts at 7 behind it, or at
    // 3 without it.
    const lxw_col_t forecastColumn = verdict != nullptr ? 7 : 3;
    if (forecast != nullptr) {
        const char* forecastTitles[] = {"预计温升 (K)", "± (K)", "预计稳定"};
        for (lxw_col_t c = 0; c < 3; ++c) {
            out.text(static_cast<lxw_col_t>(forecastColumn + c), forecastTitles[c], formats.bold);
        }
    }
    out.next();
    // The matching is done only when a verdict or forecast needs it. Otherwise records stays
    // empty, and the size tests in the loop yield -1.
    const std::vector<std::ptrdiff_t> records = verdict != nullptr || forecast != nullptr
                                                    ? rowRecords(result, resultAvailable, options, rows.size())
                                                    : std::vector<std::ptrdiff_t>();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const DisplayRow& row = rows[r];
        out.text(0, row.name);
        // A temperature row dims its average, a resistance row its maximum.
        out.number(1, row.aveValue, formats.value[row.aveHighlighted][!row.isVoltage], row.aveText);
        out.number(2, row.maxValue, formats.value[row.maxHighlighted][row.isVoltage], row.maxText);
        // Cells are written from left to right within the row, and the row number advances once at
        // the end, whatever parts the row has.
        if (const ChannelVerdict* channel = verdictFor(verdict, r < records.size() ? records[r] : -1)) {
            out.text(3, limitText(channel->limit));
            // NaN marks a value that is not there; its cell stays blank instead of showing text.
            if (!std::isnan(channel->riseMaxK)) {
                out.number(4, channel->riseMaxK, formats.value[0][0]);
            }
            if (!std::isnan(channel->stableAtS)) {
                out.number(5, channel->stableAtS, formats.seconds);
            }
            writeVerdictCell(out, 6, formats, channel->verdict);
        }
        if (forecast != nullptr) {
            writeForecastCells(out, forecastColumn, formats, *forecast, r < records.size() ? records[r] : -1);
        }
        out.next();
    }
}

void writeResultSheet(lxw_workbook* workbook, const Formats& formats, const ProcessingResult& result,
                      const ReportRequest& request) {
    SheetWriter out{workbook_add_worksheet(workbook, kResultSheet)};
    worksheet_set_column(out.sheet, 0, 0, 24, nullptr);
    // With both parts the table reaches column 9. The verdict alone ends at column 6 and the
    // forecast alone at 5, so 6 covers either.
    worksheet_set_column(out.sheet, 1, request.forecast != nullptr && request.verdict != nullptr ? 9 : 6, 14, nullptr);
    const bool available = computeResultAvailable(result);
    const std::u8string fileName = pathFromUtf8(result.path).filename().u8string();
    out.text(0, "文件", formats.bold);
    out.text(1, std::string(fileName.begin(), fileName.end()));
    out.next();
    if (request.verdict != nullptr) {
        out.text(0, "判定", formats.bold);
        writeVerdictCell(out, 1, formats, request.verdict->verdict);
        out.text(2, "平衡时间 (s)", formats.bold);
        // NaN means that no equilibrium time is known; the title is kept and the value left out.
        if (!std::isnan(request.verdict->stableAtS)) {
            out.number(3, request.verdict->stableAtS, formats.seconds);
        }
        out.next();
    }
    if (request.forecast != nullptr) {
        out.text(0, "预计", formats.bold);
        out.text(1, forecastSummaryText(*request.forecast));
        out.next();
    }
    // An empty row sets the summary apart from the tables.
    out.next();
    const DataUnit chosen = request.table.dataUnit;
    // Both units are written, the chosen one first. Each table matches its own rows to the
    // verdicts, since the Kelvin list has other rows than the Celsius one.
    const DataUnit other = chosen == DataUnit::Kelvin ? DataUnit::Celsius : DataUnit::Kelvin;
    writeResultTable(out, formats, result, available, request.table, chosen, request.verdict, request.forecast);
    out.next();
    writeResultTable(out, formats, result, available, request.table, other, request.verdict, request.forecast);
}

// --- Curves ---

struct Series {
    std::string name;
    std::vector<SeriesPoint> points;
};

// The title and axis pointers are not owned; buildCharts fills them with string literals.
struct Chart {
    const char* title = "";
    const char* yAxis = "";
    std::vector<Series> series;
};

template <typename X>
std::vector<Chart> buildCharts(const ProcessingResult& result, const ReportRequest& request, const X& x,
                               const ReportProgress& progress) {
    // The positions are fixed while filling: 0 temperature, 1 rise, 2 resistance.
    std::vector<Chart> charts(3);
    charts[0] = {"温度 (℃)", "℃", {}};
    charts[1] = {"温升 (K)", "K", {}};
    charts[2] = {"接触电阻 (mΩ)", "mΩ", {}};
    // columnOf[i] is the raw column behind dataC[i]. If the counts differ, the pairing is unknown
    // and no chart is made; writeCurveSheets then writes a note instead.
    const std::vector<std::size_t> columnOf = analysedColumns(result);
    if (columnOf.size() != result.dataC.size()) {
        return {};
    }
    const double multiplier =
        currentMultiplierFor(request.table.currentSetting, request.table.customMultiplierText);
    // The table's Kelvin channels, ambient column left out the same way.
    const std::vector<ChannelStat> kelvinStats =
        buildChannelStats(result, computeResultAvailable(result), DataUnit::Kelvin, request.table.ambientTempColumn);
    const std::size_t ambientIndex = ambientColumnIndex(result, request.table.ambientTempColumn);
    // ambientColumnIndex answers with a count when there is no ambient column, and this test then
    // turns the rise chart off.
    const bool kelvinUsable = !result.dataK.empty() && ambientIndex < result.columns.size();

    const std::size_t total = result.dataC.size() * 2;
    std::size_t done = 0;
    // Advances only when a channel is taken, so it stays on the next Kelvin channel still to be
    // drawn while voltage and ambient columns pass by.
    std::size_t kelvinNext = 0;  // position in kelvinStats
    for (std::size_t i = 0; i < result.dataC.size(); ++i) {
        const ColumnResult& record = result.dataC[i];
        const std::vector<double>& column = result.columns[columnOf[i]];
        if (record.isVoltage) {
            // The readings are scaled here, point by point: with a multiplier of 1000, 0.00025
            // becomes 0.25 mΩ.
            charts[2].series.push_back({record.name, reduceSeries(
                                                         column.size(), [&](std::size_t k) { return column[k] * multiplier; },
                                                         x, kReportSeriesPointLimit)});
        } else {
            charts[0].series.push_back(
                {record.name, reduceSeries(column.size(), [&](std::size_t k) { return column[k]; }, x,
                                           kReportSeriesPointLimit)});
            // The Kelvin list follows the temperature columns in order, less the ambient one.
            if (kelvinUsable && kelvinNext < kelvinStats.size() && kelvinStats[kelvinNext].name == record.name &&
                columnOf[i] != ambientIndex) {
                const std::vector<double>& reference = result.columns[ambientIndex];
                // A rise needs both readings of a row, so the curve ends with the shorter column.
                const std::size_t rows = std::min(column.size(), reference.size());
                charts[1].series.push_back(
                    {record.name, reduceSeries(rows, [&](std::size_t k) { return column[k] - reference[k]; }, x,
                                               kReportSeriesPointLimit)});
                ++kelvinNext;
            }
        }
        // Counted in steps of two against a total of two per record, which takes the progress from
        // 0.05 to 0.30. After 2 of 4 records it stands at 0.175. With no records the loop does not
        // run, so total is not zero in the division.
        done += 2;
        if (progress) {
            progress(0.05 + 0.25 * static_cast<double>(done) / static_cast<double>(total));
        }
    }
    // After this the positions no longer tell the kind of chart; the titles and axis names travel
    // with each one.
    std::erase_if(charts, [](const Chart& chart) { return chart.series.empty(); });
    return charts;
}

void writeCurveSheets(lxw_workbook* workbook, const Formats& formats, const std::vector<Chart>& charts,
                      const char* xTitle) {
    // Both sheets are added before the early returns, so the workbook contains them even when
    // there is nothing to draw.
    lxw_worksheet* chartSheet = workbook_add_worksheet(workbook, kCurveSheet);
    SheetWriter data{workbook_add_worksheet(workbook, kCurveDataSheet)};
    if (charts.empty()) {
        worksheet_write_string(chartSheet, 0, 0, "没有可绘制的曲线。", nullptr);
        return;
    }
    // Two columns per series; a chart over cells past XFD breaks the workbook.
    std::size_t needed = 0;
    for (const auto& chart : charts) {
        needed += chart.series.size() * 2;
    }
    // Must be tested before the loops below, which narrow the column numbers to lxw_col_t. needed
    // / 2 turns the column count back into the number of series: 10 columns are 5 series.
    if (needed > kReportColumnLimit) {
        const std::string note = "曲线共 " + std::to_string(needed / 2) + " 条，其数据需要 " + std::to_string(needed) +
                                 " 列，超过 Excel 每张工作表 " + std::to_string(kReportColumnLimit) +
                                 " 列的上限，未写入曲线。";
        worksheet_write_string(chartSheet, 0, 0, note.c_str(), nullptr);
        return;
    }
    // Two columns per series: its abscissa and its values.
    std::size_t longest = 0;
    lxw_col_t col = 0;
    for (const auto& chart : charts) {
        for (const auto& series : chart.series) {
            data.text(col, std::string(xTitle), formats.bold);
            data.text(static_cast<lxw_col_t>(col + 1), series.name, formats.bold);
            longest = std::max(longest, series.points.size());
            col = static_cast<lxw_col_t>(col + 2);
        }
    }
    data.next();
    // Goes across the series for one row at a time, because SheetWriter cannot return to an
    // earlier row to fill the next series.
    for (std::size_t k = 0; k < longest; ++k) {
        col = 0;
        for (const auto& chart : charts) {
            for (const auto& series : chart.series) {
                if (k < series.points.size()) {
                    data.number(col, series.points[k].x);
                    data.number(static_cast<lxw_col_t>(col + 1), series.points[k].y);
                }
                // Advances even when this series has run out of points, so that the longer ones
                // stay in their own columns.
                col = static_cast<lxw_col_t>(col + 2);
            }
        }
        data.next();
    }

    // Starts again at the first column and must visit charts and series in the same order as the
    // titles above, or the curves would point at other series' cells.
    col = 0;
    lxw_row_t at = 0;
    for (const auto& chart : charts) {
        lxw_chart* drawing = workbook_add_chart(workbook, LXW_CHART_SCATTER_STRAIGHT);
        chart_title_set_name(drawing, chart.title);
        chart_axis_set_name(drawing->x_axis, xTitle);
        chart_axis_set_name(drawing->y_axis, chart.yAxis);
        chart_legend_set_position(drawing, LXW_CHART_LEGEND_RIGHT);
        for (const auto& series : chart.series) {
            lxw_chart_series* line = chart_add_series(drawing, nullptr, nullptr);
            // Row 0 holds the titles, so 500 points lie in rows 1 to 500. A series without points
            // still refers to row 1, which keeps the last row from falling before the first.
            const lxw_row_t last = static_cast<lxw_row_t>(std::max<std::size_t>(series.points.size(), 1));
            chart_series_set_categories(line, kCurveDataSheet, 1, col, last, col);
            chart_series_set_values(line, kCurveDataSheet, 1, static_cast<lxw_col_t>(col + 1), last,
                                    static_cast<lxw_col_t>(col + 1));
            // The legend text comes from the title cell, so it follows a change made to that cell
            // in Excel.
            chart_series_set_name_range(line, kCurveDataSheet, 0, static_cast<lxw_col_t>(col + 1));
            col = static_cast<lxw_col_t>(col + 2);
        }
        lxw_chart_options placement{};
        placement.x_scale = 2.5;
        placement.y_scale = 2.0;
        worksheet_insert_chart_opt(chartSheet, at, 0, drawing, &placement);
        // A default chart is 288 pixels high, 576 at scale 2.0, or about 29 default rows of 20
        // pixels; a step of 32 leaves a gap before the next one.
        at += 32;
    }
}

// --- Provenance ---

std::string localTimeText(std::time_t seconds) {
    std::tm local{};
    // localtime_r fills the caller's own buffer, so no static state is shared between threads. A
    // time it cannot convert gives an empty text.
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char text[32];
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified.
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0 ? std::string() : std::string(text);
}

std::string modificationTimeText(const std::string& path) {
    std::error_code ec;
    // The overload with an error code reports a missing or unreadable file without throwing; the
    // sheet then shows an empty time.
    const auto written = std::filesystem::last_write_time(pathFromUtf8(path), ec);
    if (ec) {
        return {};
    }
    // The file clock may count from another epoch than the system clock, so the value has to be
    // converted before it can become a calendar time.
    const auto system = std::chrono::file_clock::to_sys(written);
    return localTimeText(std::chrono::system_clock::to_time_t(system));
}

const char* encodingText(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "UTF-8";
    case TextEncoding::Utf16LE:
        return "UTF-16 LE";
    case TextEncoding::Utf16BE:
        return "UTF-16 BE";
    case TextEncoding::Gbk:
        return "GBK";
    case TextEncoding::ShiftJis:
        return "Shift-JIS";
    case TextEncoding::Windows1252:
        return "Windows-1252";
    }
    // Reached only by a value outside the enumerators.
    return "GBK";
}

// Columns may differ in length, so this is the number of data rows; it is 0 without columns. The
// choice between time and row number as abscissa depends on it too.
std::size_t longestColumn(const ProcessingResult& result) {
    std::size_t rows = 0;
    for (const auto& column : result.columns) {
        rows = std::max(rows, column.size());
    }
    return rows;
}

// In the settings page's words.
std::string criterionText(const StabilityCriterion& criterion) {
    char text[200];
    switch (criterion.kind) {
    case StabilityKind::Rate:
        // snprintf cuts off what does not fit and ends the text within the buffer.
        std::snprintf(text, sizeof text, "温升速率 ≤ %g K/h（%g 分钟窗口）", criterion.rateKPerHour,
                      criterion.windowMin);
        return text;
    case StabilityKind::Readings:
        // %g%% prints the number followed by a percent sign: 10 becomes "10%".
        std::snprintf(text, sizeof text, "多次读数：%d 次读数，间隔 %g%% 已用时间且不少于 %g 分钟，差 ≤ %g K",
                      static_cast<int>(criterion.readings), criterion.spacingPercent, criterion.spacingMin,
                      criterion.bandK);
        return text;
    case StabilityKind::None:
        break;
    }
    return "不判定";
}

void writeSourceSheet(lxw_workbook* workbook, const Formats& formats, const ProcessingResult& result,
                      const ReportRequest& request, const std::string& exportTime) {
    SheetWriter out{workbook_add_worksheet(workbook, kSourceSheet)};
    worksheet_set_column(out.sheet, 0, 0, 22, nullptr);
    worksheet_set_column(out.sheet, 1, 1, 80, nullptr);
    // One row of the sheet: a bold label in the first column and text in the second.
    const auto line = [&](const char* label, const std::string& value) {
        out.text(0, label, formats.bold);
        out.text(1, value);
        out.next();
    };
    // Like line, but stored as a number, so that Excel can calculate with it.
    const auto count = [&](const char* label, double value) {
        out.text(0, label, formats.bold);
        out.number(1, value);
        out.next();
    };
    const TableOptions& table = request.table;
    line("文件路径", result.path);
    count("文件大小 (字节)", static_cast<double>(result.fileSize));
    // Written by hand instead of with line, because the note on deleted rows and columns belongs
    // in the third cell of this same row.
    out.text(0, "SHA-256", formats.bold);
    out.text(1, result.contentHash);
    if (request.deletedRows > 0 || request.deletedColumns > 0) {
        out.text(2, "已编辑：删除了 " + std::to_string(request.deletedRows) + " 行 / " +
                        std::to_string(request.deletedColumns) + " 列");
    }
    out.next();
    line("修改时间", modificationTimeText(result.path));
    line("格式", request.preamble ? request.preamble->layoutName : std::string());
    line("编码", encodingText(result.encoding));
    line("分隔符", result.delimiter == '\t' ? "制表符" : result.delimiter == ';' ? "分号" : "逗号");
    count("文件行数", static_cast<double>(result.lineCount));
    count("数据行数", static_cast<double>(longestColumn(result)));
    count("通道数", static_cast<double>(result.headers.size()));
    const std::vector<double>& time = result.timeAxis;
    // An interval needs two points. With 601 points over 600 s there are 600 intervals, so the
    // result is 1 s; a shorter axis would divide by zero or less.
    if (time.size() >= 2) {
        const double span = runDurationS(result);
        count("时间跨度 (s)", span);
        count("扫描间隔 (s)", span / static_cast<double>(time.size() - 1));
        line("时间来源", result.timeSource == TimeSource::Column ? "时间列" : "扫描序号 × 扫描间隔");
    } else {
        line("时间跨度 (s)", "未知");
        line("扫描间隔 (s)", "未知");
    }
    if (request.preamble) {
        for (const auto& text : request.preamble->lines) {
            line("前导行", text);
        }
    }
    line("数据单位", table.dataUnit == DataUnit::Kelvin ? kKelvinLabel : kCelsiusLabel);
    const std::size_t ambient = ambientColumnIndex(result, table.ambientTempColumn);
    // ambientColumnIndex counts the larger of columns and titles, so the index is tested again
    // against the titles alone.
    line("环温列", ambient < result.headers.size() ? result.headers[ambient] : std::string("无"));
    const char* current = table.currentSetting == CurrentSetting::OneAmp     ? "1A (x1000)"
                          : table.currentSetting == CurrentSetting::TenthAmp ? "0.1A (x10000)"
                                                                             : "其他";
    line("电流档位", current);
    count("倍率", currentMultiplierFor(table.currentSetting, table.customMultiplierText));
    count("每个样品热电偶数", hotspotCountFromText(table.hotspotCountText));
    count("小数位数", decimalPlacesFromText(table.decimalPlacesText));
    line("突显 值<", table.highlightLowText);
    line("突显 值>", table.highlightHighText);
    line("读取方式", request.readMode == ThreadMode::Single  ? "单线程读取"
                     : request.readMode == ThreadMode::Multi ? "多线程读取"
                                                             : "自动");
    line("判定准则", criterionText(result.stability));
    line("限值配置", request.limits != nullptr ? request.limits->name : std::string("无"));
    if (request.limits != nullptr) {
        // Each rule gets a row of its own under the same label, with its channels followed by its
        // limits.
        for (const auto& rule : request.limits->rules) {
            line("限值规则", rule.channels + "：" + limitText(rule));
        }
    }
    line("Quarnel 版本", reportVersionText());
    line("导出时间", exportTime);
    for (const auto& message : result.messages) {
        line("处理消息", message);
    }
}

// --- Data ---

// "数据", then "数据 (2)", ... for the rows past what one sheet holds, each
// with the row of titles; the row numbers run on.
void writeDataSheets(lxw_workbook* workbook, const Formats& formats, const ProcessingResult& result,
                     const ReportProgress& progress) {
    const std::vector<double>* time = &result.timeAxis;
    const std::size_t rows = longestColumn(result);
    // The time column is written only if it covers the longest data column, which keeps (*time)[k]
    // in range for each row below.
    const bool withTime = !time->empty() && time->size() >= rows;
    // The row number, the time if present, and the data columns.
    const std::size_t columns = 1 + (withTime ? 1 : 0) + result.columns.size();
    // The sheet is still made and carries the reason as its only cell, so the workbook shows that
    // the data was left out.
    if (columns > kReportColumnLimit) {
        SheetWriter out{workbook_add_worksheet(workbook, kDataSheet)};
        out.text(0, "数据共 " + std::to_string(columns) + " 列，超过 Excel 每张工作表 " +
                        std::to_string(kReportColumnLimit) + " 列的上限，未写入。");
        return;
    }
    // Division rounded up: if the limit were 1000, 2500 rows would need 3 sheets. At least one is
    // made, so that a result without rows still gets its titles.
    const std::size_t sheets = std::max<std::size_t>((rows + kReportDataRowLimit - 1) / kReportDataRowLimit, 1);
    // About a hundred progress calls over the whole run: with 25000 rows, one every 250. The
    // minimum of 1 keeps the remainder below from dividing by zero.
    const std::size_t step = std::max<std::size_t>(rows / 100, 1);
    for (std::size_t sheet = 0; sheet < sheets; ++sheet) {
        const std::string name =
            sheet == 0 ? std::string(kDataSheet) : std::string(kDataSheet) + " (" + std::to_string(sheet + 1) + ")";
        SheetWriter out{workbook_add_worksheet(workbook, name.c_str())};
        lxw_col_t col = 0;
        out.text(col++, "行号", formats.bold);
        if (withTime) {
            out.text(col++, "时间 (s)", formats.bold);
        }
        for (const auto& title : result.headers) {
            out.text(col++, title, formats.bold);
        }
        out.next();
        // Keeps the row of titles in view while scrolling.
        worksheet_freeze_panes(out.sheet, 1, 0);
        const std::size_t end = std::min(rows, (sheet + 1) * kReportDataRowLimit);
        // k counts over the whole data and not per sheet. With a limit of 1000 and 2500 rows, the
        // third sheet runs from 2000 to 2499.
        for (std::size_t k = sheet * kReportDataRowLimit; k < end; ++k) {
            col = 0;
            // Counted from 1 and carried on across the sheets, like the abscissa of the curves
            // when there is no usable time axis.
            out.number(col++, static_cast<double>(k + 1));
            if (withTime) {
                out.number(col++, (*time)[k]);
            }
            for (const auto& column : result.columns) {
                if (k < column.size()) {
                    out.number(col, column[k]);
                }
                // Also advances past a column that has already ended, leaving a blank cell, so
                // that the later columns stay under their titles.
                ++col;
            }
            out.next();
            if (progress && k % step == 0) {
                // Runs from 0.35 towards 0.70; halfway through the rows it is 0.525.
                progress(0.35 + 0.35 * static_cast<double>(k) / static_cast<double>(rows));
            }
        }
    }
}

// --- Writing ---

ReportOutcome failure(std::string error) {
    return {false, std::move(error), {}};
}

}  // namespace

ReportOutcome writeReportWorkbook(const std::string& target, const ProcessingResult& result,
                                  const ReportRequest& request, const ReportProgress& progress) {
    const std::filesystem::path targetPath = pathFromUtf8(target);
    // An empty path, or one that ends in a folder separator, names no file to write.
    if (targetPath.empty() || !targetPath.has_filename()) {
        return failure("No report file name given");
    }
    // Filled by the library in workbook_close with memory that the caller must free.
    const char* buffer = nullptr;
    std::size_t bufferSize = 0;
    // Holds a reference to the pointer and not a copy, so it frees what the library stored there
    // later, on a normal return as well as on an exception. Before workbook_close the pointer is
    // null, and free ignores that.
    struct FreeBuffer {
        const char*& bytes;
        ~FreeBuffer() { std::free(const_cast<char*>(bytes)); }
    } freeBuffer{buffer};
    try {
        // The workbook is built in memory and written by us: the library's
        // own file opening cannot take every UTF-8 path on every system.
        lxw_workbook_options options{};
        // Finished rows go to temporary files instead of staying in memory. This is what forces
        // the sheets to be written row by row.
        options.constant_memory = LXW_TRUE;
        // The ZIP64 extension allows parts beyond the 4 GB limit of plain zip, which only the full
        // data could come near.
        options.use_zip64 = request.includeData ? LXW_TRUE : LXW_FALSE;
        // With a null file name and these two set, the finished workbook is handed over in memory.
        options.output_buffer = &buffer;
        options.output_buffer_size = &bufferSize;
        lxw_workbook* workbook = workbook_new_opt(nullptr, &options);
        if (workbook == nullptr) {
            return failure("Cannot start the workbook (out of memory or no temporary folder)");
        }
        if (progress) {
            progress(0.0);
        }
        const Formats formats = makeFormats(workbook, decimalPlacesFromText(request.table.decimalPlacesText));
        writeResultSheet(workbook, formats, result, request);

        const std::vector<double>& time = result.timeAxis;
        // The same condition as in writeDataSheets, so curves and data sheet agree on whether
        // there is a time.
        const bool timed = !time.empty() && time.size() >= longestColumn(result);
        // Either the time of row i or its number counted from 1. In the first case the test above
        // guarantees that i, a row of some column, lies within the axis.
        const auto x = [&](std::size_t i) { return timed ? time[i] : static_cast<double>(i + 1); };
        const std::vector<Chart> charts = buildCharts(result, request, x, progress);
        writeCurveSheets(workbook, formats, charts, timed ? "时间 (s)" : "行号");

        const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        // A time given in the request is used as it stands; otherwise the present local time is
        // written.
        writeSourceSheet(workbook, formats, result, request,
                         request.exportTime.empty() ? localTimeText(now) : request.exportTime);
        if (request.includeData) {
            writeDataSheets(workbook, formats, result, progress);
        }
        if (progress) {
            progress(0.7);
        }
        // Assembles the zip, fills buffer and bufferSize, and frees the workbook with its sheets
        // and formats, on an error too. None of those pointers may be used from here on.
        const lxw_error error = workbook_close(workbook);
        if (error != LXW_NO_ERROR) {
            return failure(std::string("Cannot build the workbook: ") + lxw_strerror(error));
        }
        if (progress) {
            progress(0.95);
        }
        // Written beside the target and renamed over it: never half a workbook.
        if (!replaceFileContents(target, std::string_view(buffer, bufferSize))) {
            return failure("Cannot write " + target + " (the folder is not writable, or the disk is full)");
        }
        if (progress) {
            progress(1.0);
        }
        // The outcome names the target only on success; failure leaves that field empty.
        return {true, {}, target};
    } catch (const std::bad_alloc&) {
        // Exceptions end here as an outcome with a text, so the caller has one kind of failure to
        // handle. bad_alloc must come before its base class std::exception, or the second handler
        // would take it.
        return failure("Not enough memory to write the report");
    } catch (const std::exception& e) {
        return failure(std::string("Cannot write the report: ") + e.what());
    }
}
