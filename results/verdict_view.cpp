/*
 * Puts a run's verdict into the words and the copyable table the window shows. Rows from the
 * result table are matched to channel verdicts by record, and the resulting list runs parallel to
 * the rows. The limits flag picks the wording throughout: with a profile the full verdict, without
 * one just whether the run was stable.
 */
#include "results/verdict_view.h"

#include "engine/time_axis.h"

#include <cmath>
#include <algorithm>

const char* verdictLabel(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "合格";
    case Verdict::Fail:
        return "不合格";
    case Verdict::Unstable:
        return "未稳定";
    case Verdict::Unknown:
        return "无法判定";
    // None shares the final return with values outside the enumerators, so the function returns a
    // label on every path.
    case Verdict::None:
        break;
    }
    return "无规则";
}

const char* verdictCellLabel(Verdict verdict, bool limits) {
    if (limits) {
        return verdictLabel(verdict);
    }
    return verdict == Verdict::Unstable ? "未稳定" : "稳定";
}

// Rebuilds the run's verdict as the greatest of its channels, starting from None, which is also
// the result without channels. std::max compares the enumerators' numeric order, so reordering
// Verdict changes which channel decides.
void withoutLimits(RunVerdict& run) {
    run.verdict = Verdict::None;
    for (auto& channel : run.channels) {
        if (channel.verdict == Verdict::Pass) {
            channel.verdict = Verdict::None;
        }
        run.verdict = std::max(run.verdict, channel.verdict);
    }
}

std::vector<std::optional<Verdict>> verdictsForRows(const std::vector<DisplayRow>& rows, const RunVerdict& run) {
    std::vector<std::optional<Verdict>> verdicts;
    verdicts.reserve(rows.size());
    for (const auto& row : rows) {
        // The sign is tested before the cast, because -1 as size_t would be a huge index.
        const bool known = row.record >= 0 && static_cast<std::size_t>(row.record) < run.channels.size();
        verdicts.push_back(known ? std::optional<Verdict>(run.channels[static_cast<std::size_t>(row.record)].verdict)
                                 : std::nullopt);
    }
    return verdicts;
}

// An unstable run with a criterion but no profile reads "判定：未稳定（未选限值）；热平衡：未达到". A nan stableAtS
// means equilibrium was not reached.
std::string verdictSummaryText(const RunVerdict& run, bool criterionChosen, const std::string& profileName) {
    const bool limits = !profileName.empty();
    std::string text = std::string("判定：") + verdictCellLabel(run.verdict, limits);
    text += limits ? "（限值：" + profileName + "）" : "（未选限值）";
    if (criterionChosen) {
        text += "；热平衡：" + (std::isnan(run.stableAtS) ? std::string("未达到") : elapsedText(run.stableAtS));
    }
    return text;
}

std::string buildVerdictTableText(const std::vector<DisplayRow>& rows,
                                  const std::vector<std::optional<Verdict>>& verdicts, bool limits) {
    if (rows.empty()) {
        return {};
    }
    std::string text = "通道\t平均值\t最大值\t判定";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        text += "\n" + row.name + "\t" + row.aveText + "\t" + row.maxText + "\t";
        // verdicts may be shorter than rows. A missing verdict leaves the cell empty after its
        // TAB, so the line keeps four columns.
        if (i < verdicts.size() && verdicts[i]) {
            text += verdictCellLabel(*verdicts[i], limits);
        }
    }
    return text;
}

// Built on the first call and kept for the life of the program, so references and labels stay
// valid.
const std::vector<StabilityPreset>& stabilityPresets() {
    static const std::vector<StabilityPreset> presets = [] {
        // Fields not set here keep StabilityCriterion's defaults, yet the labels spell the numbers
        // out; changing a default means checking the labels too.
        StabilityCriterion rateHour;
        rateHour.kind = StabilityKind::Rate;
        StabilityCriterion rateHalfHour = rateHour;
        rateHalfHour.rateKPerHour = 2;
        rateHalfHour.windowMin = 30;
        StabilityCriterion readings;
        readings.kind = StabilityKind::Readings;
        StabilityCriterion readingsLong = readings;
        readingsLong.spacingMin = 30;
        readingsLong.bandK = 2;
        return std::vector<StabilityPreset>{
            {"1 K/h，60 分钟窗口", rateHour},
            {"2 K/h，30 分钟窗口", rateHalfHour},
            {"3 次读数，间隔 10%/10 分钟，1 K", readings},
            {"3 次读数，间隔 10%/30 分钟，2 K", readingsLong},
        };
    }();
    return presets;
}
