/*
 * Builds the controller at start-up, tears it down at exit, and moves the user's options between
 * the page's input fields and the stored settings. The constructor loads uiSettings first, because
 * restoreOptions, the theme and the limit inputs are all filled from it. Later changes go back
 * through rememberOptions, which calls saveSettings, and the save's outcome ends in reportSave as
 * a log line or in silence.
 */
#include "app/app.h"

#include "platform/fonts.h"
#include "storage/format_profiles.h"
#include "platform/frame_rate.h"
#include "storage/data_folder.h"

#include <cstring>

namespace {

// strncpy writes no terminator when text fills the count, so the last byte is set by hand: a
// 32-byte field keeps at most 31 bytes.
template <std::size_t N>
void writeText(char (&buffer)[N], const char* text) {
    std::strncpy(buffer, text, N - 1);
    buffer[N - 1] = '\0';
}

}  // namespace

App::App() {
    // These three texts stand only until restoreOptions replaces them with the loaded settings.
    writeText(hotspotCountText, "0");
    writeText(customMultiplierText, "1000");
    writeText(decimalPlacesText, "3");
    // history has loaded its file while the members were built.
    writeLog(LogLevel::Info, "应用启动，等待选择文件。");
    refreshFileTreeRoots();
    // Loaded before the theme is applied, since the theme is one of the settings.
    uiSettings = loadUiSettings();
    restoreOptions();
    reloadFormatProfiles();
    onThemeChanged();
    if (history.fileUnreadable) {
        reportSave(SaveOutcome::KeptUnreadable, "history.tsv");
    }
    historyLimitInput = history.limit;
    fpsLimitInput = uiSettings.fpsLimit;
    setFrameRateLimit(fpsLimitInput);
    scanIntervalInput = uiSettings.scanIntervalS;
    onReloadLimitProfiles();
}

void App::reportMissingFonts() {
    if (!fontWarning().empty()) {
        writeLog(LogLevel::Warn, fontWarning());
    }
}

App::~App() {
    // A running job is not cancelled: wait until its worker has finished the
    // file; its result is dropped with pendingResult.
    joinWorker();
    // Destroying a std::thread that is still joinable ends the program, so these workers are
    // joined as well.
    joinReportWorker();
    joinFollowWorker();
}

FrameDemand App::frameDemand() const {
    FrameDemand demand;
    demand.nextFrame = tabJumpRequested || logScrollFrames > 0;
    demand.work = jobRunning || reportRunning || followRunning;
    return demand;
}

void App::restoreOptions() {
    writeText(decimalPlacesText, uiSettings.decimalPlacesText.c_str());
    writeText(customMultiplierText, uiSettings.customMultiplierText.c_str());
    writeText(hotspotCountText, uiSettings.hotspotCountText.c_str());
    writeText(highlightLowText, uiSettings.highlightLowText.c_str());
    writeText(highlightHighText, uiSettings.highlightHighText.c_str());
    const std::int32_t setting = uiSettings.currentSetting;
    // A number outside 0 to 2 falls back to OneAmp; a stored 7, for example, never reaches the
    // cast.
    currentSetting = setting >= 0 && setting <= 2 ? static_cast<CurrentSetting>(setting) : CurrentSetting::OneAmp;
    fontIndex = uiSettings.fontIndex;
    theme = uiSettings.theme;
    followToggle = uiSettings.followFile;
}

void App::rememberOptions() {
    // Starting from a copy keeps the settings that have no field here, such as fpsLimit and
    // scanIntervalS.
    UiSettings now = uiSettings;
    now.decimalPlacesText = decimalPlacesText;
    now.customMultiplierText = customMultiplierText;
    now.hotspotCountText = hotspotCountText;
    now.highlightLowText = highlightLowText;
    now.highlightHighText = highlightHighText;
    now.currentSetting = static_cast<std::int32_t>(currentSetting);
    now.fontIndex = fontIndex;
    now.theme = theme;
    now.followFile = followToggle;
    // Compares the formatted text of both, so an unchanged set of options writes no file.
    if (formatUiSettings(now) != formatUiSettings(uiSettings)) {
        uiSettings = now;
        saveSettings();
    }
}

// The leading :: picks the free function; without it the name would find this member, which takes
// no arguments.
void App::refreshFileTreeRoots() {
    ::refreshFileTreeRoots(fileTree, filePathText);
}

void App::locatePathInFileTree(const std::string& path) {
    ::locatePathInFileTree(fileTree, path);
}

void App::saveSettings() {
    reportSave(uiSettings.saveUiSettings(), "ui_settings.cfg");
}

// A failed save is logged each time, while the unreadable case shares one flag across all file
// names.
void App::reportSave(SaveOutcome outcome, std::string_view fileName) {
    const std::string path = appDataFilePath(fileName);
    if (outcome == SaveOutcome::Failed) {
        writeLog(LogLevel::Error, "保存失败，修改只保留到本次退出：" + path);
    } else if (outcome == SaveOutcome::KeptUnreadable && !unreadableFileReported) {
        unreadableFileReported = true;
        writeLog(LogLevel::Warn, "文件无法读取，为免丢失其内容不会覆盖它，修改只保留到本次退出：" + path);
    }
}
