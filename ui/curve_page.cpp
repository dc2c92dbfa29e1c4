// The curve page: paging of the rows, start and stop, and the plot of every
// column of the current result.
#include "app/app.h"
#include "ui/curve_view.h"
#include "ui/plot/plot.h"

#include <imgui.h>

#include <algorithm>

void App::renderCurveTab() {
    curveTabShownThisFrame = true;
    if (!resultAvailable || result.columns.empty()) {
        ImGui::TextUnformatted("请先在主窗口选择并处理文件后再查看曲线。");
        curveDrawing = false;
        return;
    }

    const std::uint64_t rowCount = curveRowCount(result.columns);
    if (curvePageCount < 1) {
        curvePageCount = defaultCurvePageCount(rowCount);
    }
    curvePageCount = clampCurvePageCount(curvePageCount, rowCount);

    ImGui::SetNextItemWidth(140.0f);
    if (ImGui::InputInt("分页数", &curvePageCount, 1, 100)) {
        curvePageCount = clampCurvePageCount(curvePageCount, rowCount);
    }
    curvePageIndex = clampCurvePageIndex(curvePageIndex, curvePageCount);

    ImGui::SameLine();
    ImGui::BeginDisabled(curvePageIndex <= 0);
    if (ImGui::Button("上一页")) {
        --curvePageIndex;
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(curvePageIndex >= curvePageCount - 1);
    if (ImGui::Button("下一页")) {
        ++curvePageIndex;
    }
    ImGui::EndDisabled();

    const CurvePageBounds bounds = curvePageBounds(rowCount, curvePageCount, curvePageIndex);
    ImGui::SameLine();
    ImGui::TextUnformatted(curvePageLabel(bounds, curvePageIndex, curvePageCount).c_str());

    if (!curveDrawing) {
        ImGui::TextWrapped("点击下方按钮开始绘制原始数据曲线（每列对应一条曲线）。");
        if (ImGui::Button("开始绘制", ImVec2(160.0f, 0.0f))) {
            curveDrawing = true;
            writeLog(LogLevel::Info, "renderCurveTab: 开始绘制曲线");
        }
        return;  // the plot is first drawn on the next frame
    }
    if (ImGui::Button("停止绘制", ImVec2(120.0f, 0.0f))) {
        curveDrawing = false;
        return;
    }
    ImGui::SameLine();
    ImGui::Text("共 %zu 列", result.columns.size());

    // Volts next to degrees would lie flat at 0: each kind gets its own view.
    const std::vector<bool> voltage = curveVoltageColumns(result.headers, result.columns.size(), result.dataC);
    const bool mixed = std::find(voltage.begin(), voltage.end(), true) != voltage.end()
        && std::find(voltage.begin(), voltage.end(), false) != voltage.end();
    const bool voltageView = mixed ? curveShowVoltage
                                   : !voltage.empty() && std::find(voltage.begin(), voltage.end(), false) == voltage.end();
    if (mixed) {
        ImGui::SameLine();
        if (ImGui::RadioButton("温度通道", !curveShowVoltage)) {
            curveShowVoltage = false;
        }
        ImGui::SameLine();
        if (ImGui::RadioButton("电压通道 (V)", curveShowVoltage)) {
            curveShowVoltage = true;
        }
    }

    if (!beginPlot("##CurvePlot", ImGui::GetContentRegionAvail())) {
        return;
    }
    setupPlotAxis(PlotAxis::X, "采样点", PlotAxisMode::AutoFit);
    if (voltageView) {
        setupPlotAxis(PlotAxis::Y, "电压", PlotAxisMode::AutoFit);
    } else if (uiSettings.curveYAxisClamp) {
        // X shows the whole page, so the plot's data extents are the page's:
        // the plot hands them over instead of this page scanning every value again.
        const double yMin = uiSettings.curveYAxisMin;
        const double yMax = uiSettings.curveYAxisMax;
        setupPlotYAxisFromData("数值", [yMin, yMax](bool found, double lo, double hi) {
            return curveClampedYRangeFor(found, lo, hi, yMin, yMax);
        });
    } else {
        setupPlotAxis(PlotAxis::Y, "数值", PlotAxisMode::AutoFit);
    }
    for (std::size_t i = 0; i < result.columns.size(); ++i) {
        const std::vector<double>& column = result.columns[i];
        const std::uint64_t points = curveSeriesPointCount(column.size(), bounds);
        if (points == 0 || voltage[i] != voltageView) {
            continue;
        }
        // The page's slice is handed over in place; x counts rows from the recording's start.
        plotLine(curveSeriesLabel(result.headers, i).c_str(), column.data() + bounds.pageStart,
                 static_cast<std::size_t>(points), static_cast<double>(bounds.pageStart), 1.0);
    }
    endPlot();
}
