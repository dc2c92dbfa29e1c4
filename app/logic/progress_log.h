// Names of the processing stages and the rule that thins the progress lines a
// job writes to the log: stage changes, steps of a quarter and 100 % reports.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

std::string processingStageName(ProcessingStage stage);

// Per-job state of the progress log, owned by the worker thread.
struct ProgressLogState {
    ProcessingStage lastStage = ProcessingStage::Completed;
    double lastFraction = -1.0;
    // Only the 100 % report of each stage makes a line.
    bool finalOnly = false;
};

// The log line for one progress report, or nothing when the report is thinned out.
// Updates the state only when a line is made.
std::optional<std::string> progressLogLine(ProgressLogState& state, ProcessingStage stage, double fraction,
                                           const std::string& message);

// Stage name, a space, the percentage and " - " + message when there is one.
std::string progressText(ProcessingStage stage, double fraction, const std::string& message);

// Bytes of text the progress tab shows at most (its label's 159 less the "###ProgressTab" identity).
inline constexpr std::size_t ProgressLabelBytes = 145;

// The progress tab's text: progressText cut to ProgressLabelBytes at a character boundary.
std::string progressLabelText(ProcessingStage stage, double fraction, const std::string& message);

// The label beside the progress while dropped files wait: "队列中还有 N 个文件".
std::string queueLabelText(std::size_t queued);

// readFileMode of the settings page: 1 single, 2 multi, anything else automatic.
ThreadMode threadModeFromReadFileMode(std::int32_t readFileMode);
