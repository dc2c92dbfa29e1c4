/*
 * Turns the table rows into text for the clipboard and logs the outcome, with manual and automatic
 * copies both passing through copyTextToClipboard.
 */
#include "app/app.h"

#include "platform/clipboard.h"

bool App::copyTextToClipboard(const std::string& text) {
    // Empty text returns false without a log line and leaves the clipboard as it was.
    if (text.empty()) {
        return false;
    }
    if (!setClipboardText(text)) {
        writeLog(LogLevel::Warn, "复制到剪贴板失败。");
        return false;
    }
    writeLog(LogLevel::Info, "已复制到剪贴板。");
    return true;
}

void App::copyResultColumn(ResultColumn column) {
    if (displayRows.empty()) {
        writeLog(LogLevel::Warn, "没有可复制的数据。");
        return;
    }
    copyTextToClipboard(joinColumnText(displayRows, column));
}

void App::copyHeaders() {
    if (displayRows.empty()) {
        writeLog(LogLevel::Warn, "没有可复制的表头。");
        return;
    }
    copyTextToClipboard(joinRowNames(displayRows));
}

// Empty text ends the call silently; otherwise a second line follows the one copyTextToClipboard
// logged.
void App::autoCopyResults() {
    autoCopyText = buildAutoCopyText(displayRows, autoCopyAve, autoCopyMax);
    if (autoCopyText.empty()) {
        return;
    }
    if (copyTextToClipboard(autoCopyText)) {
        writeLog(LogLevel::Info, "已自动复制结果到剪贴板。");
    } else {
        writeLog(LogLevel::Warn, "自动复制结果失败。");
    }
}
