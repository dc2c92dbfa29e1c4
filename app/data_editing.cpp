// What the ambient column and partial deletion popups do once the user has
// chosen; the popups themselves only draw and call these.
#include "app/app.h"

#include "app/logic/data_editing.h"

void App::chooseAmbientColumn(std::int32_t column) {
    ambientTempColumn = column < 0 ? -1 : column;
    if (ambientTempColumn < 0) {
        writeLog(LogLevel::Info, "环温列切换为最后一列（-1）。");
    } else {
        const auto index = static_cast<std::size_t>(ambientTempColumn);
        const std::string title = index < result.headers.size() ? result.headers[index] : std::string();
        writeLog(LogLevel::Info, "环温列切换为第 " + std::to_string(ambientTempColumn) + " 列：" + title);
    }
    // The choice is kept even when the request is refused; it applies next time.
    requestProcessing("环温列变更");
}

bool App::applyPartialDeletion() {
    const auto outcome =
        deletePartialData(result.columns, result.headers, ambientTempColumn, deleteMode, deleteX, deleteY);
    if (!outcome.applied) {
        if (!outcome.refusal.empty()) {
            writeLog(LogLevel::Warn, outcome.refusal);
        }
        return false;
    }
    writeLog(LogLevel::Info, "删除部分数据：" + outcome.description);
    recomputeProcessingStatistics(outcome.description);
    return true;
}

std::string App::partialDataSummary() const {
    return "当前数据：" + std::to_string(result.columns.size()) + " 列，" +
           std::to_string(rowCountOf(result.columns)) + " 行（行号从 1 起，包含端点）";
}
