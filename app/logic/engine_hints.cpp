/*
 * Finds a short Chinese hint for an engine message by matching the message's English wording.
 * engineMessageHint runs through its tests from top to bottom, the first match wins, and an empty
 * string means there is no hint. withEngineHint appends that result to the message, while
 * isEngineInfo tests two of the same openings to tell notices from warnings. The matching rests on
 * the exact wording, so a message reworded in the engine loses its hint without any error.
 */
#include "app/logic/engine_hints.h"

#include "engine/data_model.h"
#include "engine/format_config.h"

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Which first lines the built-in layouts recognise, from the layouts themselves.
std::string recognisedFirstLines() {
    // Built anew on each call from defaultFormatConfigs(), so a layout added there shows up in the
    // hint with no change here.
    std::string text;
    for (const FormatConfig& config : defaultFormatConfigs()) {
        if (!text.empty()) {
            text += "、";
        }
        text += "“" + config.firstLineIdentifier + "”（" + config.configName + "）";
    }
    return text;
}

}  // namespace

std::string engineMessageHint(std::string_view message) {
    if (startsWith(message, "No matching format configuration detected")) {
        return "未识别的文件格式：第一行须以 " + recognisedFirstLines() + " 开头";
    }
    if (message == "Header row not found") {
        return "找不到列标题行";
    }
    if (message == "Unexpected end of file while skipping header lines") {
        return "标题行之后文件意外结束";
    }
    if (message == cancelledMessage) {
        return "处理已取消";
    }
    if (message == fileChangedMessage) {
        return "读取时文件被改动";
    }
    if (startsWith(message, "File has too few lines")) {
        return "文件行数太少";
    }
    if (startsWith(message, "File does not exist")) {
        return "文件不存在";
    }
    if (startsWith(message, "File path is empty")) {
        return "文件路径为空";
    }
    // Three openings share one branch; "cut short" anywhere in such a message picks the truncation
    // hint over the general one.
    if (startsWith(message, "Cannot open file") || startsWith(message, "Cannot access file") ||
        startsWith(message, "Cannot read file")) {
        return contains(message, "cut short") ? "读取时文件被截短" : "无法读取文件";
    }
    if (startsWith(message, "Not enough memory")) {
        return "内存不足";
    }
    if (startsWith(message, "Header count mismatch")) {
        return "列标题数与数据列数不一致";
    }
    if (startsWith(message, "Parse error at row")) {
        return "该单元格不是数字，作为空缺跳过";
    }
    // Searched for anywhere in the message, so text in front of the phrase does not matter.
    if (contains(message, "exceeding 3K")) {
        return "相邻采样温度跳变超过 3K，请检查异常数据（行号从 1 起）";
    }
    if (contains(message, "too few data points")) {
        return "数据点太少，已跳过该列";
    }
    if (contains(message, "Ambient temperature column index out of valid range") ||
        startsWith(message, "Invalid ambientTempColumn index")) {
        return "环温列序号超出范围，请重新选择环温列";
    }
    if (contains(message, "inconsistent data length") || startsWith(message, "Data length mismatch")) {
        return "该列与环温列长度不一致，无法计算温升";
    }
    if (contains(message, " readings missing (")) {
        return "缺测读数（断偶、超量程等）作为空缺，不计入统计";
    }
    if (startsWith(message, "Temperatures in °F converted to °C")) {
        return "华氏温度已换算为摄氏温度";
    }
    if (startsWith(message, "Files joined as one run")) {
        return "记录仪分段保存的文件已接续为一次试验";
    }
    if (startsWith(message, "Processing failed")) {
        return "处理时发生意外错误";
    }
    return {};
}

// Both openings are repeated in engineMessageHint. Change them together, or a notice is taken for
// a warning or loses its hint.
bool isEngineInfo(std::string_view message) {
    return startsWith(message, "Temperatures in °F converted to °C") || startsWith(message, "Files joined as one run");
}

std::string withEngineHint(const std::string& message) {
    const std::string hint = engineMessageHint(message);
    return hint.empty() ? message : message + "（" + hint + "）";
}
