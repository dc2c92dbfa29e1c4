/*
 * Turns the settings into key=value text and back, and ties that text to the file in the data
 * folder. Parsing starts from the defaults and lets each line overwrite one field if its value is
 * readable, so a damaged or older file costs only the lines concerned. Formatting writes every
 * setting each time. The two directions share nothing but the key spellings, so a new setting
 * needs its key in a parse function and in formatUiSettings. Loading clears stale temporary files
 * before it reads; saving replaces the whole file.
 */
#include "storage/ui_settings.h"

#include "storage/data_folder.h"
#include "engine/number_text.h"
#include "storage/text_file.h"

#include <charconv>
#include <cmath>

namespace {

constexpr std::string_view fileName = "ui_settings.cfg";

// Only these spellings count. Any other value, such as "yes" or an empty one, leaves the flag as
// the default or an earlier line set it.
void parseFlag(std::string_view value, bool& flag) {
    if (value == "1" || value == "true" || value == "TRUE" || value == "True") {
        flag = true;
    } else if (value == "0" || value == "false" || value == "FALSE" || value == "False") {
        flag = false;
    }
}

void parseFloat(std::string_view value, float& target) {
    if (const auto parsed = parseLeadingFloat(value)) {
        target = *parsed;
    }
}

// A text field's content is kept as typed, cut to what its field holds.
// A value ending in CR would lose it on the next load (the line reader takes
// CR LF as the line end), so it is dropped now and the saved file reads back
// the same.
std::string withoutTrailingCr(std::string_view value) {
    while (!value.empty() && value.back() == '\r') {
        value.remove_suffix(1);
    }
    return std::string(value);
}

void parseText(std::string_view value, std::string& target) {
    constexpr std::size_t fieldBytes = 31;
    // The cut comes before the CR is dropped, so a CR that becomes the last byte only through the
    // cut goes too.
    target = withoutTrailingCr(value.substr(0, fieldBytes));
}

void parseInt(std::string_view value, std::int32_t& target) {
    if (const auto parsed = parseLeadingInt32(value)) {
        target = *parsed;
    }
}

// The keys after the first seven.
void parseOptionLine(std::string_view key, std::string_view value, UiSettings& settings) {
    if (key == "decimalPlaces") {
        parseText(value, settings.decimalPlacesText);
    } else if (key == "currentSetting") {
        // Stored without a range check, as are fontIndex and theme below; whoever uses the number
        // must cope with one that names no choice.
        parseInt(value, settings.currentSetting);
    } else if (key == "customMultiplier") {
        parseText(value, settings.customMultiplierText);
    } else if (key == "hotspotCount") {
        parseText(value, settings.hotspotCountText);
    } else if (key == "highlightLow") {
        parseText(value, settings.highlightLowText);
    } else if (key == "highlightHigh") {
        parseText(value, settings.highlightHighText);
    } else if (key == "fontIndex") {
        parseInt(value, settings.fontIndex);
    } else if (key == "theme") {
        parseInt(value, settings.theme);
    } else if (key == "followFile") {
        parseFlag(value, settings.followFile);
    }
}

std::string flagText(bool flag) {
    return flag ? "1" : "0";
}

// "%g" with six significant digits, independent of the locale.
std::string floatText(float value) {
    char buffer[64];
    // Six digits hide the tail that widening to double exposes: 0.1f is about 0.10000000149 as a
    // double but is written as 0.1. The result has no terminating zero, so the string is built
    // from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// A finite number that takes the whole value; others leave the target as it is.
void parseDouble(std::string_view value, double& target, double lowest) {
    double parsed = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    // from_chars stops at the first byte it can't use, so the end check refuses "1.5x". It does
    // accept "inf" and "nan", which isfinite then refuses.
    if (ec == std::errc{} && end == value.data() + value.size() && std::isfinite(parsed) && parsed >= lowest) {
        target = parsed;
    }
}

std::string doubleText(double value) {
    char buffer[64];
    // Without a precision to_chars writes the shortest text that reads back as exactly the same
    // double, so repeated loads and saves don't drift.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

const char* stabilityText(StabilityKind kind) {
    // The words must match those parseVerdictSetting accepts, or the kind would be lost on the
    // next load.
    return kind == StabilityKind::Rate ? "rate" : kind == StabilityKind::Readings ? "readings" : "none";
}

// The keys after the original seven.
bool parseVerdictSetting(std::string_view key, std::string_view value, UiSettings& settings) {
    StabilityCriterion& c = settings.stability;
    if (key == "scanIntervalS") {
        // The lower bound keeps the interval above zero: "0" is ignored and the earlier value
        // stays, while "0.001" is just accepted.
        parseDouble(value, settings.scanIntervalS, 1e-3);
    } else if (key == "stability") {
        // The word is checked before the assignment, so an unknown one keeps the current kind
        // instead of turning the criterion off.
        if (value == "none" || value == "rate" || value == "readings") {
            c.kind = value == "rate" ? StabilityKind::Rate
                     : value == "readings" ? StabilityKind::Readings
                                           : StabilityKind::None;
        }
    } else if (key == "rateKPerHour") {
        parseDouble(value, c.rateKPerHour, 0);
    } else if (key == "rateWindowMin") {
        parseDouble(value, c.windowMin, 0);
    } else if (key == "readingsCount") {
        // A count outside 1 to 1000 is ignored, not clamped: "1001" leaves the count as it was.
        if (const auto parsed = parseLeadingInt32(value); parsed && *parsed >= 1 && *parsed <= 1000) {
            c.readings = *parsed;
        }
    } else if (key == "readingsSpacingPercent") {
        parseDouble(value, c.spacingPercent, 0);
    } else if (key == "readingsSpacingMin") {
        parseDouble(value, c.spacingMin, 0);
    } else if (key == "readingsBandK") {
        parseDouble(value, c.bandK, 0);
    } else if (key == "limitProfile") {
        // Kept at full length, unlike the typed options, because it is a file name and a cut one
        // would name another file.
        settings.limitProfile = withoutTrailingCr(value);
    } else {
        return false;
    }
    return true;
}

}  // namespace

UiSettings parseUiSettings(std::string_view text) {
    UiSettings settings;
    forEachNonEmptyLine(text, [&](std::string_view line) {
        // The split is at the first '=', so a value may hold more of them: "limitProfile=a=b.csv"
        // gives "a=b.csv". Blanks are not trimmed, so " theme=1" matches no key. When a key occurs
        // twice, the last readable value wins.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            return;
        }
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "jumpToLogOnWarning") {
            parseFlag(value, settings.jumpToLogOnWarning);
        } else if (key == "showProgressInUI") {
            parseFlag(value, settings.showProgressInUI);
        } else if (key == "detailedLogOnlyFinalProgress") {
            parseFlag(value, settings.detailedLogOnlyFinalProgress);
        } else if (key == "curveYAxisClamp") {
            parseFlag(value, settings.curveYAxisClamp);
        } else if (key == "curveYAxisMin") {
            parseFloat(value, settings.curveYAxisMin);
        } else if (key == "curveYAxisMax") {
            parseFloat(value, settings.curveYAxisMax);
        } else if (key == "fpsLimit") {
            if (const auto parsed = parseLeadingInt32(value)) {
                settings.fpsLimit = *parsed;
            }
        } else {
            // Both functions see every remaining key. Their key sets don't overlap, so at most one
            // of them stores the value, and a key known to neither changes nothing.
            parseVerdictSetting(key, value, settings);
            parseOptionLine(key, value, settings);
        }
    });
    return settings;
}

// The order of the lines doesn't matter to parseUiSettings. Values still at their default are
// written as well, so a default changed later in the code won't reach a user whose file already
// exists.
std::string formatUiSettings(const UiSettings& settings) {
    std::string text;
    text += "jumpToLogOnWarning=" + flagText(settings.jumpToLogOnWarning) + "\n";
    text += "showProgressInUI=" + flagText(settings.showProgressInUI) + "\n";
    text += "detailedLogOnlyFinalProgress=" + flagText(settings.detailedLogOnlyFinalProgress) + "\n";
    text += "curveYAxisClamp=" + flagText(settings.curveYAxisClamp) + "\n";
    text += "curveYAxisMin=" + floatText(settings.curveYAxisMin) + "\n";
    text += "curveYAxisMax=" + floatText(settings.curveYAxisMax) + "\n";
    text += "fpsLimit=" + std::to_string(settings.fpsLimit) + "\n";
    const StabilityCriterion& c = settings.stability;
    text += "scanIntervalS=" + doubleText(settings.scanIntervalS) + "\n";
    text += std::string("stability=") + stabilityText(c.kind) + "\n";
    text += "rateKPerHour=" + doubleText(c.rateKPerHour) + "\n";
    text += "rateWindowMin=" + doubleText(c.windowMin) + "\n";
    text += "readingsCount=" + std::to_string(c.readings) + "\n";
    text += "readingsSpacingPercent=" + doubleText(c.spacingPercent) + "\n";
    text += "readingsSpacingMin=" + doubleText(c.spacingMin) + "\n";
    text += "readingsBandK=" + doubleText(c.bandK) + "\n";
    text += "limitProfile=" + settings.limitProfile + "\n";
    text += "decimalPlaces=" + settings.decimalPlacesText + "\n";
    text += "currentSetting=" + std::to_string(settings.currentSetting) + "\n";
    text += "customMultiplier=" + settings.customMultiplierText + "\n";
    text += "hotspotCount=" + settings.hotspotCountText + "\n";
    text += "highlightLow=" + settings.highlightLowText + "\n";
    text += "highlightHigh=" + settings.highlightHighText + "\n";
    text += "fontIndex=" + std::to_string(settings.fontIndex) + "\n";
    text += "theme=" + std::to_string(settings.theme) + "\n";
    text += "followFile=" + flagText(settings.followFile) + "\n";
    return text;
}

UiSettings loadUiSettings() {
    const std::string path = appDataFilePath(fileName);
    // An empty path means there is no data folder, so the defaults are returned before any file is
    // touched.
    if (path.empty()) {
        return UiSettings{};
    }
    removeStaleTemporaryFiles(path);
    const auto text = readTextFile(path);
    // A missing file and one that can't be read both end as the defaults; the caller can't tell
    // them apart.
    return text ? parseUiSettings(*text) : UiSettings{};
}

SaveOutcome UiSettings::saveUiSettings() const {
    const std::string path = appDataFilePath(fileName);
    if (path.empty()) {
        return SaveOutcome::NoDataFolder;
    }
    return replaceFileContents(path, formatUiSettings(*this)) ? SaveOutcome::Saved : SaveOutcome::Failed;
}
