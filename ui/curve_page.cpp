// The curve page: paging of the rows (or of the time), start and stop, the
// choice of values, and the plot of every column of the current result with
// its stable points, the run's equilibrium and the limits.
#include "app/app.h"
#include "ui/curve_view.h"
#include "ui/page_views.h"
#include "ui/plot/plot.h"
#include "ui/text_colours.h"

#include <imgui.h>

#include <algorithm>

void App::renderCurveTab() {
    PageViews& views = pageViews(*this);
    views.curveTabShownThisFrame = true;
    if (!resultAvailable || result.columns.empty()) {
        ImGui::TextUnformatted("请先在主窗口选择并处理文件后再查看曲线。");
        views.curveDrawing = false;
        return;
    }

    const std::uint64_t rowCount = curveRowCount(result.columns);
    if (views.curvePageCount < 1) {
        views.curvePageCount = defaultCurvePageCount(rowCount);
    }
    views.curvePageCount = clampCurvePageCount(views.curvePageCount, rowCount);

    ImGui::SetNextItemWidth(140.0f);
    if (ImGui::InputInt("分页数", &views.curvePageCount, 1, 100)) {
        views.curvePageCount = clampCurvePageCount(views.curvePageCount, rowCount);
    }
    views.curvePageIndex = clampCurvePageIndex(views.curvePageIndex, views.curvePageCount);

    ImGui::SameLine();
    ImGui::BeginDisabled(views.curvePageIndex <= 0);
    if (ImGui::Button("上一页")) {
        --views.curvePageIndex;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(views.curvePageIndex >= views.curvePageCount - 1);
    if (ImGui::Button("下一页")) {
        ++views.curvePageIndex;
    }
    ImGui::EndDisabled();

    // With a time axis the pages are equal spans of time.
    const std::vector<double>* times = curveTimeAxis(result, rowCount);
    const CurvePageBounds bounds = times != nullptr
                                       ? curveTimePageBounds(*times, rowCount, views.curvePageCount, views.curvePageIndex)
                                       : curvePageBounds(rowCount, views.curvePageCount, views.curvePageIndex);
    ImGui::SameLine();
    ImGui::TextUnformatted((times != nullptr ? curveTimePageLabel(*times, bounds, views.curvePageIndex, views.curvePageCount)
                                             : curvePageLabel(bounds, views.curvePageIndex, views.curvePageCount))
                               .c_str());

    if (!views.curveDrawing) {
        ImGui::TextWrapped("点击下方按钮开始绘制原始数据曲线（每列对应一条曲线）。");
        if (ImGui::Button("开始绘制", ImVec2(160.0f, 0.0f))) {
            views.curveDrawing = true;
            writeLog(LogLevel::Info, "renderCurveTab: 开始绘制曲线");
        }
        return;  // the plot is first drawn on the next frame
    }
    if (ImGui::Button("停止绘制", ImVec2(120.0f, 0.0f))) {
        views.curveDrawing = false;
        return;
    }
    ImGui::SameLine();
    ImGui::Text("共 %zu 列", result.columns.size());

    // Volts next to degrees would lie flat at 0: each kind gets its own view.
    const std::vector<bool> voltage = curveVoltageColumns(result.headers, result.columns.size(), result.dataC);
    const bool hasVoltage = std::find(voltage.begin(), voltage.end(), true) != voltage.end();
    const bool hasTemperature = std::find(voltage.begin(), voltage.end(), false) != voltage.end();
    const std::int64_t ambient = curveRiseAmbient(result, ambientTempColumn);
    const bool hasRise = hasTemperature && ambient >= 0;
    if (static_cast<int>(hasTemperature) + static_cast<int>(hasRise) + static_cast<int>(hasVoltage) > 1) {
        const struct {
            bool offered;
            const char* label;
            CurveValues values;
        } choices[] = {{hasTemperature, "温度通道", CurveValues::Celsius},
                       {hasRise, "温升 (K)", CurveValues::Rise},
                       {hasVoltage, "电压通道 (V)", CurveValues::Voltage}};
        const CurveValues current = curveValuesShown(views.curveValues, hasTemperature, hasRise, hasVoltage);
        for (const auto& choice : choices) {
            if (!choice.offered) {
                continue;
            }
            ImGui::SameLine();
            if (ImGui::RadioButton(choice.label, current == choice.values)) {
                views.curveValues = choice.values;
            }
        }
    }
    const CurveValues shown = curveValuesShown(views.curveValues, hasTemperature, hasRise, hasVoltage);

    // The pyramids come with the result from the worker; after an edit of
    // the data they are built again here, once.
    if (!curvePyramidsFit(curvePyramids, result.columns)) {
        curvePyramids = buildCurvePyramids(result.columns);
    }
    const std::vector<std::vector<double>>* values = &result.columns;
    const CurvePyramids* pyramids = &curvePyramids;
    if (shown == CurveValues::Rise) {
        // A followed file's new rows extend the rises instead of building them all again.
        updateCurveRise(views.curveRise, result.columns, voltage, ambient);
        values = &views.curveRise.columns;
        pyramids = &views.curveRise.pyramids;
    }

    if (!beginPlot("##CurvePlot", ImGui::GetContentRegionAvail())) {
        return;
    }
    if (times != nullptr) {
        setupPlotAxis(PlotAxis::X, "时间", PlotAxisMode::AutoFit);
        setupPlotAxisTicks(PlotAxis::X, PlotTickStyle::Elapsed);
    } else {
        setupPlotAxis(PlotAxis::X, "采样点", PlotAxisMode::AutoFit);
    }
    if (shown == CurveValues::Voltage) {
        setupPlotAxis(PlotAxis::Y, "电压", PlotAxisMode::AutoFit);
    } else if (uiSettings.curveYAxisClamp) {
        // X shows the whole page, so the plot's data extents are the page's:
        // the plot hands them over instead of this page scanning every value again.
        const double yMin = uiSettings.curveYAxisMin;
        const double yMax = uiSettings.curveYAxisMax;
        setupPlotYAxisFromData(shown == CurveValues::Rise ? "温升" : "数值",
                               [yMin, yMax](bool found, double lo, double hi) {
                                   return curveClampedYRangeFor(found, lo, hi, yMin, yMax);
                               });
    } else {
        setupPlotAxis(PlotAxis::Y, shown == CurveValues::Rise ? "温升" : "数值", PlotAxisMode::AutoFit);
    }
    const std::vector<CurveMark> marks = curveStableMarks(result, bounds);
    // The forecast goes on from the last reading: only on the last page of the rise view.
    std::vector<std::int64_t> recordOfColumn(values->size(), -1);
    if (shown == CurveValues::Rise && times != nullptr && bounds.pageEnd >= rowCount) {
        const std::vector<std::size_t> analysed = analysedColumns(result);
        for (std::size_t record = 0; record < analysed.size(); ++record) {
            if (analysed[record] < recordOfColumn.size()) {
                recordOfColumn[analysed[record]] = static_cast<std::int64_t>(record);
            }
        }
    }
    std::vector<bool> drawn(values->size(), false);
    for (std::size_t i = 0; i < values->size(); ++i) {
        const std::vector<double>& column = (*values)[i];
        const std::uint64_t points = curveSeriesPointCount(column.size(), bounds);
        if (points == 0 || voltage[i] != (shown == CurveValues::Voltage)) {
            continue;
        }
        drawn[i] = true;
        // The page's slice is handed over in place; x is the time, or the row from the recording's start.
        LineSeries line;
        line.ys = column.data() + bounds.pageStart;
        line.count = static_cast<std::size_t>(points);
        line.xStart = static_cast<double>(bounds.pageStart);
        line.xs = times != nullptr ? times->data() + bounds.pageStart : nullptr;
        line.pyramid = i < pyramids->pyramids.size() ? &pyramids->pyramids[i] : nullptr;
        line.pyramidOffset = static_cast<std::size_t>(bounds.pageStart);
        plotLine(curveSeriesLabel(result.headers, i).c_str(), line);
        for (const CurveMark& mark : marks) {
            if (mark.column == i && mark.row < column.size()) {
                plotMark((*times)[mark.row], column[mark.row]);
            }
        }
        if (recordOfColumn[i] >= 0 && static_cast<std::size_t>(recordOfColumn[i]) < forecast.channels.size()) {
            const CurveForecastLine ahead = curveForecastLine(forecast.channels[static_cast<std::size_t>(recordOfColumn[i])]);
            if (!ahead.line.empty()) {
                plotDashedBand(ahead.line.data(), ahead.lower.data(), ahead.upper.data(), ahead.line.size());
            }
        }
    }
    if (shown != CurveValues::Voltage) {
        const std::string equilibrium = curveEquilibriumLabel(result);
        if (!equilibrium.empty() && times != nullptr) {
            plotRule(PlotAxis::X, (*times)[0] + result.runStableAtS, equilibrium.c_str(),
                     ImGui::GetColorU32(verdictColour(Verdict::Pass, lightTheme)));
        }
        // Per dataC record: whether its curve is on the plot.
        std::vector<bool> drawnRecords;
        for (const std::size_t column : analysedColumns(result)) {
            drawnRecords.push_back(column < drawn.size() && drawn[column]);
        }
        for (const CurveLimitLine& limit : curveLimitLines(verdict, shown, drawnRecords)) {
            plotRule(PlotAxis::Y, limit.value, limit.label.c_str(), ImGui::GetColorU32(verdictColour(Verdict::Fail, lightTheme)));
        }
    }
    endPlot();
}
