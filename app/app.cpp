#include "app/app.h"

#include "platform/frame_rate.h"
#include "platform/os_theme.h"
#include "storage/data_folder.h"

#include <imgui.h>

#include <cstring>

namespace {

template <std::size_t N>
void writeText(char (&buffer)[N], const char* text) {
    std::strncpy(buffer, text, N - 1);
    buffer[N - 1] = '\0';
}

}  // namespace

App::App() {
    writeText(hotspotCountText, "0");
    writeText(customMultiplierText, "1000");
    writeText(decimalPlacesText, "3");
    // history has loaded its file while the members were built.
    writeLog(LogLevel::Info, "应用启动，等待选择文件。");
    refreshFileTreeRoots();
    onThemeChanged();
    if (history.fileUnreadable) {
        reportSave(SaveOutcome::KeptUnreadable, "history.tsv");
    }
    historyLimitInput = history.limit;
    uiSettings = loadUiSettings();
    fpsLimitInput = uiSettings.fpsLimit;
    setFrameRateLimit(fpsLimitInput);
    scanIntervalInput = uiSettings.scanIntervalS;
    onReloadLimitProfiles();
}

App::~App() {
    // A running job is not cancelled: wait until its worker has finished the
    // file; its result is dropped with pendingResult.
    joinWorker();
    joinReportWorker();
}

void App::onThemeChanged() {
    bool light = false;
    if (theme == 1) {
        light = true;
    } else if (theme == 0) {
        light = systemPrefersLightTheme();
    }
    // Only the colours change; sizes and scaling stay. Without a UI context
    // (the command-line tools) there is nothing to colour.
    if (ImGui::GetCurrentContext() != nullptr) {
        if (light) {
            ImGui::StyleColorsLight();
        } else {
            ImGui::StyleColorsDark();
        }
    }
    writeLog(LogLevel::Info,
             "onThemeChanged: 主题 -> " + std::to_string(theme) + " (实际=" + (light ? "浅色" : "深色") + ")");
}

void App::refreshFileTreeRoots() {
    ::refreshFileTreeRoots(fileTree, filePathText);
}

void App::locatePathInFileTree(const std::string& path) {
    ::locatePathInFileTree(fileTree, path);
}

void App::saveSettings() {
    reportSave(uiSettings.saveUiSettings(), "ui_settings.cfg");
}

void App::reportSave(SaveOutcome outcome, std::string_view fileName) {
    const std::string path = appDataFilePath(fileName);
    if (outcome == SaveOutcome::Failed) {
        writeLog(LogLevel::Error, "保存失败，修改只保留到本次退出：" + path);
    } else if (outcome == SaveOutcome::KeptUnreadable && !unreadableFileReported) {
        unreadableFileReported = true;
        writeLog(LogLevel::Warn, "文件无法读取，为免丢失其内容不会覆盖它，修改只保留到本次退出：" + path);
    }
}
