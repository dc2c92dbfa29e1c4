// The verdict's side of the App: the time axis and criterion a job asks
// for, the limit profile in force, and the verdict of the current result.
#include "app/app.h"

#include "engine/equilibrium.h"
#include "engine/forecast.h"
#include "storage/limit_profiles.h"

#include <cmath>
#include <cstdio>

// Decides what is judged and keeps verdict and forecast in step with the result. analysisOptions
// gives a job its criterion and scan interval; applyTimeSettings brings a finished result up to
// settings changed since. Changes of limits or criterion reach refreshVerdict through
// rebuildDisplayRows, so displayRows is current when the verdict and forecast cells are matched to
// it. The verdict is judged anew at each refresh that shows it, while the costlier forecast is
// cached under a key made of its inputs.
AnalysisOptions App::analysisOptions() const {
    AnalysisOptions options;
    options.timeAxis = true;
    options.scanIntervalS = uiSettings.scanIntervalS;
    options.stability = uiSettings.stability;
    options.layouts = layoutChoice.get();
    return options;
}

bool App::verdictColumnShown() const {
    return resultAvailable && (limitProfileLoaded || result.stability.kind != StabilityKind::None);
}

// Appends the raw bytes field by field, so padding inside the struct cannot make equal criteria
// differ. A field added to the criterion belongs here and in the sameCriterion test of
// applyTimeSettings.
void appendCriterionKey(std::string& key, const StabilityCriterion& c) {
    const auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    add(c.kind);
    add(c.rateKPerHour);
    add(c.windowMin);
    add(c.readings);
    add(c.spacingPercent);
    add(c.spacingMin);
    add(c.bandK);
}

// An edit deletes rows or columns, a new interval moves the last time.
std::string forecastInputsKey(const ProcessingResult& result, std::uint64_t generation, std::size_t deletedRows,
                              std::size_t deletedColumns, std::int32_t ambient, const LimitProfile* profile) {
    std::string key;
    const auto add = [&key](const auto& value) { key.append(reinterpret_cast<const char*>(&value), sizeof value); };
    const StabilityCriterion& c = result.stability;
    // The worker passes 0 here because the generation is only raised at the take-over.
    // refreshVerdict therefore builds a second key with 0 to compare with the worker's, but with
    // the real deleted counts, so a forecast from before a deletion is not accepted.
    add(generation);
    add(deletedRows);
    add(deletedColumns);
    add(result.columns.size());
    add(result.dataC.size());
    add(result.timeAxis.size());
    // The address, not the contents: moving the result from the worker to the window keeps the
    // buffer, so the key still matches there.
    add(result.timeAxis.data());
    // A rescale changes the times in place, leaving address and size alone. Only this value shows
    // it: a last time of 99 at 1 s becomes 198 at 2 s.
    add(result.timeAxis.empty() ? 0.0 : result.timeAxis.back());
    add(ambient);
    appendCriterionKey(key, c);
    add(profile != nullptr);
    if (profile != nullptr) {
        for (const LimitRule& rule : profile->rules) {
            // The length goes ahead of the text so that the end of one rule's channels cannot be
            // mistaken for the start of what follows.
            add(rule.channels.size());
            key += rule.channels;
            // Tells a rule without a rise limit from one whose limit is 0, as both add 0.0 below.
            add(rule.riseK.has_value());
            add(rule.riseK.value_or(0.0));
        }
    }
    return key;
}

// A limit profile alone shows the verdict but no forecast; that needs a criterion as well.
bool App::forecastShown() const {
    return verdictColumnShown() && result.stability.kind != StabilityKind::None;
}

void App::refreshVerdict() {
    // Taken before the verdict is reset, for the comparison further down. While no verdict is
    // shown the list is empty, so messages are logged again when it returns.
    const std::vector<std::string> previousMessages = std::move(verdict.messages);
    verdict = RunVerdict{};
    verdictRows.clear();
    verdictSummary.clear();
    forecastRows.clear();
    forecastSummary.clear();
    // A worker's forecast serves this refresh only.
    std::optional<RunForecast> handed = std::move(handedForecast);
    // A moved-from optional still counts as holding a value, so it has to be emptied explicitly or
    // the next refresh would see a forecast again.
    handedForecast.reset();
    const std::string handedKey = std::move(handedForecastKey);
    handedForecastKey.clear();
    // Nothing was asked of the verdict: no column, no summary.
    if (!verdictColumnShown()) {
        forecast = RunForecast{};
        // A real key is never empty, so the next refresh that shows a forecast is sure to obtain a
        // new one.
        forecastInputs.clear();
        return;
    }
    const bool criterion = result.stability.kind != StabilityKind::None;
    RunVerdict judged = judgeRun(result, limitProfileLoaded ? &limitProfile : nullptr, currentMultiplier());
    // Logged when they change, not at every rebuild of the table.
    if (judged.messages != previousMessages) {
        for (const auto& message : judged.messages) {
            writeLog(isNoteMessage(message) ? LogLevel::Info : LogLevel::Warn, "判定消息：" + message);
        }
    }
    verdict = std::move(judged);
    if (!limitProfileLoaded) {
        withoutLimits(verdict);
    }
    verdictRows = verdictsForRows(displayRows, verdict);
    if (!limitProfileLoaded) {
        // Only the equilibrium speaks: channels it does not judge (voltage, ambient) stay blank.
        for (std::size_t i = 0; i < verdictRows.size(); ++i) {
            // A negative record, or one past the end of stabilityJudged, counts as not judged:
            // record 3 with three entries is blanked.
            const std::int32_t record = displayRows[i].record;
            const bool stabilityJudged = record >= 0 &&
                                         static_cast<std::size_t>(record) < result.stabilityJudged.size() &&
                                         result.stabilityJudged[static_cast<std::size_t>(record)];
            if (!stabilityJudged) {
                verdictRows[i].reset();
            }
        }
    }
    std::string profileName;
    if (limitProfileLoaded) {
        profileName = limitProfile.name.empty() ? uiSettings.limitProfile : limitProfile.name;
    }
    verdictSummary = verdictSummaryText(verdict, criterion, profileName);
    if (!forecastShown()) {
        forecast = RunForecast{};
        forecastInputs.clear();
        return;
    }
    const LimitProfile* profile = limitProfileLoaded ? &limitProfile : nullptr;
    std::string inputs = forecastInputsKey(result, resultGeneration, deletedRowCount, deletedColumnCount,
                                           ambientTempColumn, profile);
    // Equal inputs keep the fitted forecast. A new multiplier or number of decimals is not in the
    // key, so it costs no fit; only the cells and summary are made again.
    if (inputs != forecastInputs) {
        // Fitted on the worker for this very data and question: the window does not wait for a fit.
        if (handed && handedKey == forecastInputsKey(result, 0, deletedRowCount, deletedColumnCount,
                                                     ambientTempColumn, profile)) {
            forecast = std::move(*handed);
        } else {
            forecast = forecastRun(result, ambientTempColumn, result.stability, profile);
        }
        forecastInputs = std::move(inputs);
    }
    forecastRows = forecastCellsForRows(displayRows, forecast);
    forecastSummary = forecastSummaryText(forecast);
}

void App::loadChosenLimitProfile() {
    const std::string folder = limitProfilesFolder();
    const std::string chosen = uiSettings.limitProfile;
    // The file of the profile in force, read again: a version that cannot be
    // used leaves the last good one in force.
    const bool reread = limitProfileLoaded && !chosen.empty() && chosen == limitProfileFile;
    limitProfileStale = false;
    // Choosing another file drops the old profile before loading, so a failed load leaves no
    // limits in force rather than those of a file no longer chosen.
    if (!reread) {
        limitProfileLoaded = false;
        limitProfile = LimitProfile{};
        limitProfileFile.clear();
    }
    // Without a folder even a profile being read again is dropped.
    if (chosen.empty() || folder.empty()) {
        limitProfileLoaded = false;
        limitProfile = LimitProfile{};
        limitProfileFile.clear();
        return;
    }
    std::string error;
    LimitProfile loaded;
    // Loaded into a local, so a failure halfway cannot damage the profile in force.
    if (loadLimitProfile(folder + "/" + chosen, loaded, error)) {
        limitProfile = std::move(loaded);
        limitProfileLoaded = true;
        limitProfileFile = chosen;
        writeLog(LogLevel::Info, "限值文件已加载：" + chosen + "（" + limitProfile.name + "，" +
                                     std::to_string(limitProfile.rules.size()) + " 条规则）");
    } else if (reread) {
        limitProfileStale = true;
        writeLog(LogLevel::Warn, "限值文件无法使用：" + error + "；使用上次有效版本。");
    } else {
        writeLog(LogLevel::Warn, "限值文件无法使用：" + error);
    }
}

void App::onScanIntervalChanged() {
    // Zero, negative, infinite and NaN input all become 1 s. The input field is corrected before
    // the early return, so it shows the interval in use even if nothing changed.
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
    reanalyseTimeSettings("扫描间隔变更");
}

void App::onStabilityChanged() {
    // uiSettings.stability already holds the new criterion on entry; this only saves and applies
    // it.
    uiSettings.saveUiSettings();
    writeLog(LogLevel::Info, "onStabilityChanged: 热平衡判据 -> " +
                                 std::to_string(static_cast<int>(uiSettings.stability.kind)));
    reanalyseTimeSettings("热平衡判据变更");
}

void App::reanalyseTimeSettings(const std::string& reason) {
    // A running job's result takes the settings when it is taken over.
    if (jobRunning || !resultAvailable) {
        return;
    }
    if (result.columns.empty()) {
        // The values were not kept: only the file has them.
        requestProcessing(reason);
        return;
    }
    applyTimeSettings();
    refreshDisplayResults(reason);
}

bool App::applyTimeSettings() {
    const double seconds = uiSettings.scanIntervalS;
    // Only times counted from the scan interval are rescaled; times from another source stay as
    // they are.
    const bool rescale =
        result.timeSource == TimeSource::Interval && resultScanIntervalS > 0 && seconds != resultScanIntervalS;
    if (rescale) {
        // Scan number x interval; the rows left after a deletion keep their scan numbers.
        for (double& t : result.timeAxis) {
            // Rounding recovers the whole scan number from an inexact quotient: 0.3 / 0.1 falls
            // just short of 3, rounds to 3, and gives 1.5 at 0.5 s.
            t = std::round(t / resultScanIntervalS) * seconds;
        }
    }
    // Set only after the loop, which divides by the old interval.
    resultScanIntervalS = seconds;
    const StabilityCriterion& now = uiSettings.stability;
    const StabilityCriterion& had = result.stability;
    const bool sameCriterion = now.kind == had.kind && now.rateKPerHour == had.rateKPerHour &&
                               now.windowMin == had.windowMin && now.readings == had.readings &&
                               now.spacingPercent == had.spacingPercent && now.spacingMin == had.spacingMin &&
                               now.bandK == had.bandK;
    if (!rescale && sameCriterion) {
        return false;
    }
    if (result.timeAxis.empty()) {
        return false;  // nothing to judge the equilibrium on
    }
    // Reached after a rescale alone too, since stable times found on the old axis no longer fit
    // the new one.
    findStableTimes(result, ambientTempColumn, now, ProgressCallback());
    return true;
}

void App::onLimitProfileChosen(const std::string& name) {
    uiSettings.limitProfile = name;
    uiSettings.saveUiSettings();
    writeLog(LogLevel::Info, "onLimitProfileChosen: 限值文件 -> " + (name.empty() ? std::string("（无）") : name));
    loadChosenLimitProfile();
    // New limits need no new analysis: the rebuild judges the existing result again through
    // refreshVerdict.
    rebuildDisplayRows();
}

void App::onReloadLimitProfiles() {
    limitProfileFiles = listLimitProfileFiles(limitProfilesFolder());
    loadChosenLimitProfile();
    rebuildDisplayRows();
}

void App::copyVerdictTable() {
    // While a job runs the rows still belong to the previous file.
    if (jobRunning) {
        writeLog(LogLevel::Warn, "正在处理文件，请稍候再复制。");
        return;
    }
    const std::string text = buildVerdictTableText(displayRows, verdictRows, limitProfileLoaded);
    if (text.empty()) {
        writeLog(LogLevel::Warn, "没有可复制的判定表格。");
        return;
    }
    copyTextToClipboard(text);
}
