// What the ambient column and partial deletion popups do once the user has
// chosen; the popups themselves only draw and call these.
#include "app/app.h"

#include "app/logic/data_editing.h"

bool App::chooseAmbientColumn(std::int32_t column) {
    ambientTempColumn = column < 0 ? -1 : column;
    ambientTempTitle.clear();
    if (ambientTempColumn < 0) {
        writeLog(LogLevel::Info, "环温列切换为最后一列（-1）。");
    } else {
        const auto index = static_cast<std::size_t>(ambientTempColumn);
        ambientTempTitle = index < result.headers.size() ? result.headers[index] : std::string();
        writeLog(LogLevel::Info, "环温列切换为第 " + std::to_string(ambientTempColumn) + " 列：" + ambientTempTitle);
    }
    // The choice is kept even when the request is refused; it applies next time.
    return reanalyseOrProcess("环温列变更");
}

bool App::reanalyseOrProcess(const std::string& reason) {
    if (!jobRunning && dataEdited()) {
        recomputeProcessingStatistics(reason);
        return true;
    }
    return requestProcessing(reason);
}

std::string App::editedDataNote() const {
    return "已编辑: 删除了 " + std::to_string(deletedRowCount) + " 行 / " + std::to_string(deletedColumnCount) + " 列";
}

bool App::applyPartialDeletion() {
    const bool ambientChosen = ambientTempColumn >= 0;
    const std::size_t rowsBefore = rowCountOf(result.columns);
    const std::size_t columnsBefore = result.columns.size();
    // The time axis loses the same rows as the columns; it is checked like one more column.
    const bool carryTime = deleteMode != static_cast<std::int32_t>(DeleteMode::Column) && !result.timeAxis.empty();
    if (carryTime) {
        result.columns.push_back(std::move(result.timeAxis));
    }
    const auto outcome =
        deletePartialData(result.columns, result.headers, ambientTempColumn, deleteMode, deleteX, deleteY);
    if (carryTime) {
        result.timeAxis = std::move(result.columns.back());
        result.columns.pop_back();
    }
    if (!outcome.applied) {
        if (!outcome.refusal.empty()) {
            writeLog(LogLevel::Warn, outcome.refusal);
        }
        return false;
    }
    if (result.columns.size() < columnsBefore && deleteX >= 0 && static_cast<std::size_t>(deleteX) < result.units.size()) {
        // The units follow their columns, for the next analysis.
        result.units.erase(result.units.begin() + deleteX);
    }
    deletedRowCount += rowsBefore - rowCountOf(result.columns);
    deletedColumnCount += columnsBefore - result.columns.size();
    if (ambientChosen && ambientTempColumn < 0) {
        // The chosen column is gone: the last column is the ambient one from now on.
        ambientTempTitle.clear();
    }
    writeLog(LogLevel::Info, "删除部分数据：" + outcome.description);
    recomputeProcessingStatistics(outcome.description);
    return true;
}

std::string App::partialDataSummary() const {
    return "当前数据：" + std::to_string(result.columns.size()) + " 列，" +
           std::to_string(rowCountOf(result.columns)) + " 行（行号从 1 起，包含端点）";
}

std::string App::ambientColumnText() const {
    // Auto names the column the analysis took, which is not the last one when that is a voltage channel.
    const bool resolved = ambientTempColumn < 0 && result.ambientColumn >= 0;
    return ambientColumnLabel(resolved ? result.ambientColumn : ambientTempColumn, ambientTempTitle, result.headers);
}
