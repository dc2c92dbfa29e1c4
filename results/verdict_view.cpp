#include "results/verdict_view.h"

#include "engine/time_axis.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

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
        const bool known = row.record >= 0 && static_cast<std::size_t>(row.record) < run.channels.size();
        verdicts.push_back(known ? std::optional<Verdict>(run.channels[static_cast<std::size_t>(row.record)].verdict)
                                 : std::nullopt);
    }
    return verdicts;
}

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
        if (i < verdicts.size() && verdicts[i]) {
            text += verdictCellLabel(*verdicts[i], limits);
        }
    }
    return text;
}

const std::vector<StabilityPreset>& stabilityPresets() {
    static const std::vector<StabilityPreset> presets = [] {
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

const char* forecastVerdictLabel(ForecastVerdict verdict) {
    switch (verdict) {
    case ForecastVerdict::Pass:
        return "预计合格";
    case ForecastVerdict::Fail:
        return "预计不合格";
    case ForecastVerdict::CannotForecast:
        return "无法预测";
    case ForecastVerdict::None:
        break;
    }
    return "";
}

const char* forecastReasonLabel(ForecastReason reason) {
    switch (reason) {
    case ForecastReason::None:
        return "";
    case ForecastReason::NotJudged:
        return "不预测此通道（电压通道、环境温度列或没有时间轴）";
    case ForecastReason::TooFewPoints:
        return "开始升温后的读数太少";
    case ForecastReason::TooShort:
        return "开始升温后的数据不足约一个时间常数";
    case ForecastReason::NoRise:
        return "开始升温后没有高于噪声的温升";
    case ForecastReason::Falling:
        return "通道正在降温";
    case ForecastReason::NotConverged:
        return "拟合没有收敛";
    }
    return "";
}

std::vector<ForecastCells> forecastCellsForRows(const std::vector<DisplayRow>& rows, const RunForecast& run) {
    std::vector<ForecastCells> cells(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::int32_t record = rows[i].record;
        if (record < 0 || static_cast<std::size_t>(record) >= run.channels.size()) {
            continue;
        }
        const ChannelForecast& channel = run.channels[static_cast<std::size_t>(record)];
        if (channel.reason != ForecastReason::None || !std::isfinite(channel.finalRiseK)) {
            cells[i] = {"-", "-", forecastReasonLabel(channel.reason)};
            continue;
        }
        char rise[64];
        if (std::isfinite(channel.finalRiseSdK)) {
            std::snprintf(rise, sizeof rise, "%.1f ± %.1f", channel.finalRiseK, channel.finalRiseSdK);
        } else {
            std::snprintf(rise, sizeof rise, "%.1f", channel.finalRiseK);
        }
        cells[i].rise = rise;
        cells[i].stable = std::isfinite(channel.stableAtS) ? elapsedText(channel.stableAtS) : "-";
    }
    return cells;
}

std::string forecastSummaryText(const RunForecast& run) {
    std::string text;
    switch (run.verdict) {
    case ForecastVerdict::Pass:
        text = "合格";
        break;
    case ForecastVerdict::Fail:
        text = "不合格";
        break;
    case ForecastVerdict::CannotForecast:
        text = "无法预测";
        break;
    case ForecastVerdict::None:
        break;
    }
    if (std::isfinite(run.stableAtS)) {
        text += (text.empty() ? "约 " : "，约 ") + elapsedText(run.stableAtS) + " 达到热平衡";
    }
    return "预计：" + (text.empty() ? std::string("无法预测") : text);
}
