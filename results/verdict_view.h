// The verdict as the window shows and copies it: labels, the verdict of each
// table row, the summary line, the criterion presets and the copied table.
#pragma once

#include "results/result_table.h"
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
