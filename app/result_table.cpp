// The result table's rows, rebuilt from the result whenever it or a display
// option changes, and the re-analysis after an edit of the data.
#include "app/app.h"

#include "engine/column_analyzer.h"
#include "engine/equilibrium.h"

// Turns the analysed result into the rows of the table and repeats the analysis once the data was
// edited. recomputeProcessingStatistics renews the statistics inside the result, and both of its
// paths end in rebuildDisplayRows, which makes the rows, then their unit, then the verdict, and
// last the copied text. That order matters, since refreshVerdict lays its own rows out against
// displayRows. The remaining methods hand the App's current settings to free functions of the
// table logic.
TableOptions App::tableOptions() const {
    TableOptions options;
    options.dataUnit = dataUnit;
    options.ambientTempColumn = ambientTempColumn;
    options.hotspotCountText = hotspotCountText;
    options.currentSetting = currentSetting;
    options.customMultiplierText = customMultiplierText;
    options.decimalPlacesText = decimalPlacesText;
    options.highlightLowText = highlightLowText;
    options.highlightHighText = highlightHighText;
    return options;
}

void App::recomputeProcessingStatistics(const std::string& reason) {
    if (result.columns.empty() || result.headers.empty()) {
        result.dataC.clear();
        result.dataK.clear();
        resultAvailable = false;
        ++resultGeneration;
        rebuildDisplayRows();
        writeLog(LogLevel::Warn, "recomputeProcessingStatistics: 数据为空，已清空结果。原因=" + reason);
        return;
    }
    // Every column needs a title for the analysis; missing ones stay empty.
    result.headers.resize(result.columns.size());
    ColumnAnalyzer analyzer;
    // The units the file named decide the kinds as they did when it was read.
    result.units.resize(result.headers.size());
    analyzer.bind(result.columns, result.headers, &result.units);
    analyzer.analyzeCelsius(ambientTempColumn, ProgressCallback());
    result.dataC = std::move(analyzer.dataC);
    result.dataK = std::move(analyzer.dataK);
    // Can be negative; the equilibrium search below then falls back to the user's
    // ambientTempColumn.
    result.ambientColumn = analyzer.ambientColumn;
    for (const auto& message : analyzer.messages) {
        writeLog(isNoteMessage(message) ? LogLevel::Info : LogLevel::Warn, "分析消息：" + message);
    }
    if (!result.timeAxis.empty()) {
        findStableTimes(result, result.ambientColumn >= 0 ? result.ambientColumn : ambientTempColumn,
                        result.stability, ProgressCallback());
    }
    resultAvailable = computeResultAvailable(result);
    // resultGeneration is not raised on this path. The forecast is fitted again only if the edit
    // altered something in forecastInputsKey, such as the deleted counts or the number of columns.
    refreshDisplayResults(reason);
}

void App::refreshDisplayResults(const std::string& reason) {
    rebuildDisplayRows();
    writeLog(LogLevel::Info, "刷新显示结果：" + reason + "；rows=" + std::to_string(displayRows.size()));
}

void App::rebuildDisplayRows() {
    displayRows.clear();
    displayUnit.clear();
    autoCopyText.clear();
    // The rows are already empty here, yet the verdict must still be refreshed: otherwise
    // verdictRows would keep entries for rows that are gone.
    if (!hasResultForCurrentUnit()) {
        refreshVerdict();
        return;
    }
    displayRows = buildDisplayRows(result, resultAvailable, tableOptions());
    displayUnit = resultValueUnit(displayRows, dataUnit);
    refreshVerdict();
    autoCopyResults();
}

bool App::hasResultForCurrentUnit() const {
    return hasResultForUnit(result, resultAvailable, dataUnit);
}

std::vector<ChannelStat> App::buildChannelStats() const {
    // The leading :: picks the free function; without it the name finds this member, which takes
    // no arguments.
    return ::buildChannelStats(result, resultAvailable, dataUnit, ambientTempColumn);
}

std::int32_t App::hotspotCount() const {
    return hotspotCountFromText(hotspotCountText);
}

double App::currentMultiplier() const {
    return currentMultiplierFor(currentSetting, customMultiplierText);
}

std::string App::formatValue(double value) const {
    return formatValueText(value, decimalPlacesText);
}

bool App::isHighlighted(double value) const {
    return isHighlightedValue(value, highlightLowText, highlightHighText);
}
