// Names of the processing stages and the rule that thins the progress lines a
// job writes to the log: stage changes, steps of a quarter and 100 % reports.
#pragma once

#include "engine/data_model.h"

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

// What the progress label and bar show: the stage's name, the rounded
// percentage and " - " with the message when there is one.
std::string progressLabel(ProcessingStage stage, double fraction, const std::string& message);

// readFileMode of the settings page: 1 single, 2 multi, anything else automatic.
ThreadMode threadModeFromReadFileMode(std::int32_t readFileMode);
