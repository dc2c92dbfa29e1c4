// The temperature-rise verdict: every analysed channel and the run judged
// against a limit profile and the equilibrium found. One function serves
// the window, the command line and the workbook alike.
#pragma once

#include "engine/data_model.h"
#include "engine/limit_profile.h"

#include <optional>
#include <string>
#include <vector>

// Ordered from the mildest to the worst, so the run takes the largest.
enum class Verdict : std::int32_t {
    None = 0,      // no rule matches, or the ambient column
    Pass = 1,
    Unstable = 2,  // a criterion was chosen and the channel never settled
    Unknown = 3,   // a limit of the rule cannot be checked: its value is missing
    Fail = 4,      // over a limit
};

struct ChannelVerdict {
    std::string name;
    // Maximum rise over the ambient column (the Kelvin table's); noTime for
    // voltage channels or without a Kelvin pass.
    double riseMaxK = noTime;
    // Maximum temperature, or contact resistance in milliohm for a voltage
    // channel (through the current multiplier).
    double maxC = noTime;
    double milliohm = noTime;
    double stableAtS = noTime;
    bool isVoltage = false;
    // The ambient column: the reference of the rises, never judged (None).
    bool isAmbient = false;
    // The rule that judged the channel; none without a match or a profile.
    std::optional<LimitRule> limit;
    Verdict verdict = Verdict::None;
};

struct RunVerdict {
    // One per dataC record, in column order.
    std::vector<ChannelVerdict> channels;
    Verdict verdict = Verdict::None;
    double stableAtS = noTime;
    // Why a channel is unknown (a warning each), and notes on rules that
    // match no channel of the file; see isNoteMessage.
    std::vector<std::string> messages;
};

// Judges the result. profile null means no limits: each channel is then
// pass, or unstable under a criterion. currentMultiplier turns volts into
// milliohm. A temperature channel needs its rise for riseK and its maximum
// for maxC, a voltage channel its resistance for milliohm; a limit whose
// value is missing makes the channel unknown, never pass. The ambient
// column is never judged.
RunVerdict judgeRun(const ProcessingResult& result, const LimitProfile* profile, double currentMultiplier);

// "pass", "fail", "unknown", "unstable" or "none".
const char* verdictName(Verdict verdict);

// The column of each dataC record: the analysis gives a record to every
// column of at least two values, in column order. Shorter when the records
// do not fit the columns.
std::vector<std::size_t> analysedColumns(const ProcessingResult& result);

// Seconds from the first to the last scan; 0 without a time axis.
double runDurationS(const ProcessingResult& result);
