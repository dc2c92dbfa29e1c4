/*
 * Appends tagged lines to the in-memory log text and holds one pending tab switch, which warnings
 * and errors can raise and a later take clears.
 */
#include "app/app.h"

void App::writeLog(LogLevel level, std::string message) {
    const char* levelText = level == LogLevel::Info ? "Info" : level == LogLevel::Warn ? "Warn" : "Error";
    logText.reserve(logText.size() + message.size() + 10);
    logText += '[';
    logText += levelText;
    logText += "] ";
    logText += message;
    logText += '\n';
    if (level != LogLevel::Info && uiSettings.jumpToLogOnWarning) {
        requestTabJump(LogTab);
    }
}

void App::requestTabJump(std::int32_t index) {
    pendingTabJump = index;
    tabJumpRequested = true;
}

std::optional<std::int32_t> App::takeTabJumpRequest(bool popupOpen) {
    // A log jump held back by a popup stays pending for a later call.
    if (!tabJumpRequested || (popupOpen && pendingTabJump == LogTab)) {
        return std::nullopt;
    }
    tabJumpRequested = false;
    return pendingTabJump;
}
