/*
 * Turns progress reports into label text and thins them for the log: a report that passes the
 * filter is formatted by the same function as the label, then remembered as the base for the next.
 */
#include "app/logic/progress_log.h"

#include <cmath>
#include <cstdio>

std::string processingStageName(ProcessingStage stage) {
    switch (stage) {
    case ProcessingStage::FileReading:
        return "文件读取";
    case ProcessingStage::DataParsing:
        return "数据解析";
    case ProcessingStage::DataAnalysis:
        return "数据分析";
    case ProcessingStage::Completed:
        return "处理完成";
    }
    return "未知阶段";
}

std::string progressLabel(ProcessingStage stage, double fraction, const std::string& message) {
    char percent[64];
    // Rounds, so 0.996 already reads 100 although the log's test for 1.0 still fails.
    std::snprintf(percent, sizeof percent, "%.0f", fraction * 100.0);
    std::string line = processingStageName(stage) + " " + percent + "%";
    if (!message.empty()) {
        line += " - " + message;
    }
    return line;
}

std::optional<std::string> progressLogLine(ProgressLogState& state, ProcessingStage stage, double fraction,
                                           const std::string& message) {
    // Steps count from the last logged fraction, not the last report: after a line at 0.125, 0.25
    // is dropped and 0.375 logged. Repeated reports at 1.0 each make a line.
    const bool makesLine = state.finalOnly
                               ? fraction >= 1.0
                               : (stage != state.lastStage || fraction >= 1.0 || fraction - state.lastFraction >= 0.25);
    if (!makesLine) {
        return std::nullopt;
    }
    std::string line = progressLabel(stage, fraction, message);
    state.lastStage = stage;
    state.lastFraction = fraction;
    return line;
}

ThreadMode threadModeFromReadFileMode(std::int32_t readFileMode) {
    switch (readFileMode) {
    case 1:
        return ThreadMode::Single;
    case 2:
        return ThreadMode::Multi;
    default:
        return ThreadMode::Auto;
    }
}
