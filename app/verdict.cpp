// The verdict's side of the App: the time axis and criterion a job asks
// for, the limit profile in force, and the verdict of the current result.
#include "app/app.h"

#include "storage/limit_profiles.h"

#include <cmath>
#include <cstdio>

AnalysisOptions App::analysisOptions() const {
    AnalysisOptions options;
    options.timeAxis = true;
    options.scanIntervalS = uiSettings.scanIntervalS;
    options.stability = uiSettings.stability;
    options.layouts = &layoutChoice;
    return options;
}

void App::refreshVerdict() {
    if (!resultAvailable) {
        verdict = RunVerdict{};
        verdictRows.clear();
        verdictSummary.clear();
        return;
    }
    verdict = judgeRun(result, limitProfileLoaded ? &limitProfile : nullptr, currentMultiplier());
    verdictRows = verdictsForRows(displayRows, verdict);
    verdictSummary = verdictSummaryText(verdict, result.stability.kind != StabilityKind::None,
                                        limitProfileLoaded ? limitProfile.name : std::string());
}

void App::loadChosenLimitProfile() {
    limitProfileLoaded = false;
    limitProfile = LimitProfile{};
    const std::string folder = limitProfilesFolder();
    if (uiSettings.limitProfile.empty() || folder.empty()) {
        return;
    }
    std::string error;
    if (loadLimitProfile(folder + "/" + uiSettings.limitProfile, limitProfile, error)) {
        limitProfileLoaded = true;
        writeLog(LogLevel::Info, "限值文件已加载：" + uiSettings.limitProfile + "（" + limitProfile.name + "，" +
                                     std::to_string(limitProfile.rules.size()) + " 条规则）");
    } else {
        writeLog(LogLevel::Warn, "限值文件无法使用：" + error);
    }
}

void App::onScanIntervalChanged() {
    const double seconds = std::isfinite(scanIntervalInput) && scanIntervalInput > 0 ? scanIntervalInput : 1.0;
    scanIntervalInput = seconds;
    if (seconds == uiSettings.scanIntervalS) {
        return;
    }
    uiSettings.scanIntervalS = seconds;
    uiSettings.saveUiSettings();
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    writeLog(LogLevel::Info, std::string("onScanIntervalChanged: 扫描间隔 -> ") + text + " s");
    if (resultAvailable) {
        requestProcessing("扫描间隔变更");
    }
}

void App::onStabilityChanged() {
    uiSettings.saveUiSettings();
    writeLog(LogLevel::Info, "onStabilityChanged: 热平衡判据 -> " +
                                 std::to_string(static_cast<int>(uiSettings.stability.kind)));
    if (resultAvailable) {
        requestProcessing("热平衡判据变更");
    }
}

void App::onLimitProfileChosen(const std::string& name) {
    uiSettings.limitProfile = name;
    uiSettings.saveUiSettings();
    writeLog(LogLevel::Info, "onLimitProfileChosen: 限值文件 -> " + (name.empty() ? std::string("（无）") : name));
    loadChosenLimitProfile();
    rebuildDisplayRows();
}

void App::onReloadLimitProfiles() {
    limitProfileFiles = listLimitProfileFiles(limitProfilesFolder());
    loadChosenLimitProfile();
    rebuildDisplayRows();
}

void App::copyVerdictTable() {
    const std::string text = buildVerdictTableText(displayRows, verdictRows);
    if (text.empty()) {
        writeLog(LogLevel::Warn, "没有可复制的判定表格。");
        return;
    }
    copyTextToClipboard(text);
}
