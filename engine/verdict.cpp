/*
 * Grades each analysed channel against the first limit rule that matches its name, and the run by
 * its worst channel. judgeRun gathers a channel's figures from the lists of the ProcessingResult,
 * settles its verdict in a fixed order of precedence, and at the end notes the rules that matched
 * nothing. A missing figure travels as NaN, so the two limit tests split the cases between them:
 * one answers only for real numbers, the other only for NaN.
 */
#include "engine/verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Strictly above: with a limit of 70, a value of 70 passes and 70.1 fails. NaN is left to
// missing().
bool exceeds(double value, const std::optional<double>& limit) {
    return limit.has_value() && !std::isnan(value) && value > *limit;
}

// A limit the channel needs whose value is missing.
bool missing(double value, const std::optional<double>& limit) {
    return limit.has_value() && std::isnan(value);
}

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string uncheckedMessage(const std::string& channel, const char* key, double limit, const char* what) {
    return "Channel \"" + channel + "\": the limit " + key + " " + numberText(limit) + " cannot be checked: " + what;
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
    case Verdict::Unknown:
        return "unknown";
    // Falls out to the shared return, which also serves a value outside the enum.
    case Verdict::None:
        break;
    }
    return "none";
}

std::vector<std::size_t> analysedColumns(const ProcessingResult& result) {
    std::vector<std::size_t> indexes;
    // Stops at the size of dataC, so no index is returned without a record.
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
    // Empty without a profile, which keeps both loops over it from dereferencing the null pointer.
    std::vector<bool> ruleMatched(profile != nullptr ? profile->rules.size() : 0, false);
    // dataK holds the temperature records of dataC, in the same order.
    std::size_t kelvin = 0;
    for (std::size_t i = 0; i < result.dataC.size(); ++i) {
        const ColumnResult& record = result.dataC[i];
        ChannelVerdict channel;
        channel.name = record.name;
        channel.isVoltage = record.isVoltage;
        channel.isAmbient = record.isAmbient;
        if (record.isVoltage) {
            channel.milliohm = record.maxValue * currentMultiplier;
        } else if (record.kind != ChannelKind::Other) {
            channel.maxC = record.maxValue;
            // kelvin moves only on temperature channels: with dataC holding T1, a voltage and T2,
            // T2 takes dataK[1]. The ambient channel uses up its record too, so this must come
            // before the continue below.
            if (kelvin < result.dataK.size()) {
                const ColumnResult& rise = result.dataK[kelvin++];
                // Still the scan's start when no row had a rise (every value or ambient value missing).
                channel.riseMaxK = rise.maxValue <= std::numeric_limits<double>::lowest() ? noTime : rise.maxValue;
            }
        }
        if (i < result.stableAtS.size()) {
            channel.stableAtS = result.stableAtS[i];
        }
        if (channel.isAmbient) {
            run.channels.push_back(std::move(channel));
            continue;
        }
        const LimitRule* rule = nullptr;
        // Runs on after the first match, because later matching rules must be marked as used even
        // though the first one judges.
        for (std::size_t r = 0; r < ruleMatched.size(); ++r) {
            if (channelsMatch(profile->rules[r].channels, record.name)) {
                ruleMatched[r] = true;
                rule = rule != nullptr ? rule : &profile->rules[r];
            }
        }
        const bool judged = i < result.stabilityJudged.size() && result.stabilityJudged[i];
        // The limits of the channel's kind; the others do not apply to it.
        const std::optional<double> none;
        const std::optional<double>& riseK = rule != nullptr && !channel.isVoltage ? rule->riseK : none;
        const std::optional<double>& maxC = rule != nullptr && !channel.isVoltage ? rule->maxC : none;
        const std::optional<double>& milliohm = rule != nullptr && channel.isVoltage ? rule->milliohm : none;
        // The order of the branches is the precedence. With maxC 70, a channel at 80 fails even if
        // its rise is missing, and then no message about the rise is added.
        if (profile != nullptr && rule == nullptr) {
            channel.verdict = Verdict::None;
        } else if (exceeds(channel.riseMaxK, riseK) || exceeds(channel.maxC, maxC) ||
                   exceeds(channel.milliohm, milliohm)) {
            channel.verdict = Verdict::Fail;
        } else if (missing(channel.riseMaxK, riseK) || missing(channel.maxC, maxC) ||
                   missing(channel.milliohm, milliohm)) {
            channel.verdict = Verdict::Unknown;
            if (missing(channel.riseMaxK, riseK)) {
                run.messages.push_back(
                    uncheckedMessage(channel.name, "riseK", *riseK, "the channel has no rise over the ambient column"));
            }
            if (missing(channel.maxC, maxC)) {
                run.messages.push_back(uncheckedMessage(channel.name, "maxC", *maxC, "the channel has no maximum"));
            }
            if (missing(channel.milliohm, milliohm)) {
                run.messages.push_back(
                    uncheckedMessage(channel.name, "milliohm", *milliohm, "the channel has no resistance"));
            }
        } else if (criterion && judged && std::isnan(channel.stableAtS)) {
            // Settling counts only when a criterion was chosen and this channel was judged by it;
            // otherwise a missing time still passes.
            channel.verdict = Verdict::Unstable;
        } else {
            channel.verdict = Verdict::Pass;
        }
        if (rule != nullptr) {
            channel.limit = *rule;
        }
        // Reads the verdict before channel is moved away. Pass followed by Unstable gives
        // Unstable; None never lowers the run.
        run.verdict = std::max(run.verdict, channel.verdict);
        run.channels.push_back(std::move(channel));
    }
    for (std::size_t r = 0; r < ruleMatched.size(); ++r) {
        if (!ruleMatched[r]) {
            run.messages.push_back(std::string(notePrefix) + "limit rule rules[" + std::to_string(r) + "] \"" +
                                   profile->rules[r].channels + "\" matches no channel of the file");
        }
    }
    run.stableAtS = result.runStableAtS;
    return run;
}

// Takes the largest time, not the last: 0, 10, 5 gives 10. A NaN compares false and is skipped.
double runDurationS(const ProcessingResult& result) {
    double latest = 0.0;
    for (const double t : result.timeAxis) {
        latest = std::max(latest, t);
    }
    return latest;
}
