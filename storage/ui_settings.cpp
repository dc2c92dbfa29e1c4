#include "storage/ui_settings.h"

#include "storage/data_folder.h"
#include "engine/number_text.h"
#include "storage/text_file.h"

#include <charconv>

namespace {

constexpr std::string_view fileName = "ui_settings.cfg";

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

std::string flagText(bool flag) {
    return flag ? "1" : "0";
}

// "%g" with six significant digits, independent of the locale.
std::string floatText(float value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                      std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

}  // namespace

UiSettings parseUiSettings(std::string_view text) {
    UiSettings settings;
    forEachNonEmptyLine(text, [&](std::string_view line) {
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
        }
    });
    return settings;
}

std::string formatUiSettings(const UiSettings& settings) {
    std::string text;
    text += "jumpToLogOnWarning=" + flagText(settings.jumpToLogOnWarning) + "\n";
    text += "showProgressInUI=" + flagText(settings.showProgressInUI) + "\n";
    text += "detailedLogOnlyFinalProgress=" + flagText(settings.detailedLogOnlyFinalProgress) + "\n";
    text += "curveYAxisClamp=" + flagText(settings.curveYAxisClamp) + "\n";
    text += "curveYAxisMin=" + floatText(settings.curveYAxisMin) + "\n";
    text += "curveYAxisMax=" + floatText(settings.curveYAxisMax) + "\n";
    text += "fpsLimit=" + std::to_string(settings.fpsLimit) + "\n";
    return text;
}

UiSettings loadUiSettings() {
    const std::string path = appDataFilePath(fileName);
    if (path.empty()) {
        return UiSettings{};
    }
    removeStaleTemporaryFiles(path);
    const auto text = readTextFile(path);
    return text ? parseUiSettings(*text) : UiSettings{};
}

SaveOutcome UiSettings::saveUiSettings() const {
    const std::string path = appDataFilePath(fileName);
    if (path.empty()) {
        return SaveOutcome::NoDataFolder;
    }
    return replaceFileContents(path, formatUiSettings(*this)) ? SaveOutcome::Saved : SaveOutcome::Failed;
}
