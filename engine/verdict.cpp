#include "engine/verdict.h"

#include <algorithm>
#include <cmath>

namespace {

bool exceeds(double value, const std::optional<double>& limit) {
    return limit.has_value() && !std::isnan(value) && value > *limit;
}

}  // namespace

const char* verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return "pass";
    case Verdict::Fail:
        return "fail";
    case Verdict::Unstable:
        return "unstable";
    case Verdict::None:
        break;
    }
    return "none";
}

std::vector<std::size_t> analysedColumns(const ProcessingResult& result) {
    std::vector<std::size_t> indexes;
    for (std::size_t c = 0; c < result.columns.size() && indexes.size() < result.dataC.size(); ++c) {
        if (result.columns[c].size() >= 2) {
            indexes.push_back(c);
        }
    }
    return indexes;
}

RunVerdict judgeRun(const ProcessingResult& result, const LimitProfile* profile, double currentMultiplier) {
    RunVerdict run;
    const bool criterion = result.stability.kind != StabilityKind::None;
    // dataK holds the temperature records of dataC, in the same order.
    std::size_t kelvin = 0;
    for (std::size_t i = 0; i < result.dataC.size(); ++i) {
        const ColumnResult& record = result.dataC[i];
        ChannelVerdict channel;
        channel.name = record.name;
        channel.isVoltage = record.isVoltage;
        if (record.isVoltage) {
            channel.milliohm = record.maxValue * currentMultiplier;
        } else if (record.kind != ChannelKind::Other) {
            channel.maxC = record.maxValue;
            if (kelvin < result.dataK.size()) {
                channel.riseMaxK = result.dataK[kelvin++].maxValue;
            }
        }
        if (i < result.stableAtS.size()) {
            channel.stableAtS = result.stableAtS[i];
        }
        const bool judged = i < result.stabilityJudged.size() && result.stabilityJudged[i];
        const LimitRule* rule = profile != nullptr ? matchLimitRule(*profile, record.name) : nullptr;
        if (profile != nullptr && rule == nullptr) {
            channel.verdict = Verdict::None;
        } else if (rule != nullptr && (exceeds(channel.riseMaxK, rule->riseK) || exceeds(channel.maxC, rule->maxC) ||
                                       exceeds(channel.milliohm, rule->milliohm))) {
            channel.verdict = Verdict::Fail;
        } else if (criterion && judged && std::isnan(channel.stableAtS)) {
            channel.verdict = Verdict::Unstable;
        } else {
            channel.verdict = Verdict::Pass;
        }
        if (rule != nullptr) {
            channel.limit = *rule;
        }
        run.verdict = std::max(run.verdict, channel.verdict);
        run.channels.push_back(std::move(channel));
    }
    run.stableAtS = result.runStableAtS;
    return run;
}

double runDurationS(const ProcessingResult& result) {
    double latest = 0.0;
    for (const double t : result.timeAxis) {
        latest = std::max(latest, t);
    }
    return latest;
}
