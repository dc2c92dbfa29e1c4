// The user settings kept in "ui_settings.cfg" in the data folder: the seven
// original ones, then the verdict's, then the main page's options, the font
// and the theme, then the follow toggle (older files simply lack the later ones).
#pragma once

#include "engine/data_model.h"
#include "storage/text_file.h"

#include <cstdint>
#include <string>
#include <string_view>

struct UiSettings {
    // Bring the log page to the front when a warning or error is logged.
    bool jumpToLogOnWarning = true;
    // Show a running job's progress label in the tab bar.
    bool showProgressInUI = true;
    // Log only the 100% progress line of each processing stage.
    bool detailedLogOnlyFinalProgress = true;
    // Hold the curve page's Y axis within the two limits below.
    bool curveYAxisClamp = true;
    float curveYAxisMin = -100.0f;
    float curveYAxisMax = 200.0f;
    // Frames per second; 0 or below means no limit.
    std::int32_t fpsLimit = 60;
    // Seconds between scans for files without a readable time column.
    double scanIntervalS = 1.0;
    // The equilibrium criterion and its parameters.
    StabilityCriterion stability;
    // File name of the chosen limit profile in the limits folder; empty for none.
    std::string limitProfile;

    // Main page options as typed, and the style choices; an older file
    // without them leaves these defaults.
    std::string decimalPlacesText = "3";
    // 0 = 1 A, 1 = 0.1 A, 2 = custom multiplier.
    std::int32_t currentSetting = 0;
    std::string customMultiplierText = "1000";
    std::string hotspotCountText = "0";
    std::string highlightLowText;
    std::string highlightHighText;
    std::int32_t fontIndex = 0;
    // 0 follows the desktop, 1 light, 2 dark.
    std::int32_t theme = 0;
    // "跟随文件": the loaded file is watched and what the logger appends is read.
    bool followFile = false;

    // Rewrites the settings file with all values; the caller logs a failure.
    SaveOutcome saveUiSettings() const;
};

// Settings read from the file's text over the defaults; unknown keys and
// unreadable values are ignored line by line.
UiSettings parseUiSettings(std::string_view text);

// The file's text: one key=value line per setting, each ended by LF.
std::string formatUiSettings(const UiSettings& settings);

// Settings from the data folder; the defaults when there is no file.
UiSettings loadUiSettings();
