// The verdict as the window shows and copies it: labels, the verdict of each
// table row, the summary line, the criterion presets and the copied table.
#pragma once

#include "results/result_table.h"
#include "engine/forecast.h"
#include "engine/verdict.h"

#include <optional>
#include <string>
#include <vector>

// "合格", "不合格", "无法判定", "未稳定" or "无规则".
const char* verdictLabel(Verdict verdict);
// The verdict column's text: with a limit profile the verdict; without one
// only the equilibrium was judged, "未稳定" or "稳定".
const char* verdictCellLabel(Verdict verdict, bool limits);

// Without a limit profile no rule matches, so nothing passes: every channel
// is none, or unstable under a criterion.
void withoutLimits(RunVerdict& run);

// Per table row, the verdict of the row's channel, by its position (titles
// may repeat); none for a sample row or a row without a channel.
std::vector<std::optional<Verdict>> verdictsForRows(const std::vector<DisplayRow>& rows, const RunVerdict& run);

// "判定：不合格（限值：name）；热平衡：2:30" and the like; "判定：稳定（未选限值）；…"
// without a profile.
std::string verdictSummaryText(const RunVerdict& run, bool criterionChosen, const std::string& profileName);

// The table with a verdict column, TAB between cells, LF between lines, a
// title line first; empty without rows. limits: as for verdictCellLabel.
std::string buildVerdictTableText(const std::vector<DisplayRow>& rows,
                                  const std::vector<std::optional<Verdict>>& verdicts, bool limits = true);

struct StabilityPreset {
    const char* label;
    StabilityCriterion criterion;
};

// Named criteria offered on the settings page.
const std::vector<StabilityPreset>& stabilityPresets();

// --- Forecast (engine/forecast.h) ---

// "预计合格", "预计不合格", "无法预测", or "" for None.
const char* forecastVerdictLabel(ForecastVerdict verdict);
// Why a channel has no forecast, as the tooltip of its "-".
const char* forecastReasonLabel(ForecastReason reason);

// The two forecast cells of a table row: "61.8 ± 0.6" and "3:40"; "-" and
// a reason for a channel without a forecast; all empty for a row without a
// channel (a sample row).
struct ForecastCells {
    std::string rise;
    std::string stable;
    std::string reason;
};

// Per table row, by the row's channel as verdictsForRows.
std::vector<ForecastCells> forecastCellsForRows(const std::vector<DisplayRow>& rows, const RunForecast& run);

// "预计：不合格，约 3:40 达到热平衡"; without limits only the time, without a
// time only the verdict, without either "预计：无法预测".
std::string forecastSummaryText(const RunForecast& run);
