// The verdict as the window shows and copies it: labels, the verdict of each
// table row, the summary line, the criterion presets and the copied table.
#pragma once

#include "app/logic/result_table.h"
#include "engine/verdict.h"

#include <optional>
#include <string>
#include <vector>

// "合格", "不合格", "无法判定", "未稳定" or "无规则".
const char* verdictLabel(Verdict verdict);

// Per table row, the verdict of the channel of the same name; none for a
// sample row or a row without a channel.
std::vector<std::optional<Verdict>> verdictsForRows(const std::vector<DisplayRow>& rows, const RunVerdict& run);

// "判定：不合格（限值：name）；热平衡：2:30" and the like.
std::string verdictSummaryText(const RunVerdict& run, bool criterionChosen, const std::string& profileName);

// The table with a verdict column, TAB between cells, LF between lines, a
// title line first; empty without rows.
std::string buildVerdictTableText(const std::vector<DisplayRow>& rows,
                                  const std::vector<std::optional<Verdict>>& verdicts);

struct StabilityPreset {
    const char* label;
    StabilityCriterion criterion;
};

// Named criteria offered on the settings page.
const std::vector<StabilityPreset>& stabilityPresets();
