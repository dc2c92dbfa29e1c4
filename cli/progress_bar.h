// A one-line progress bar on stderr for interactive runs.
#pragma once

#include "engine/data_model.h"

#include <cstdio>
#include <string>

class ProgressBar {
public:
    // `label` names the file; the bar is drawn on `stream`.
    ProgressBar(std::string label, std::FILE* stream);

    // Redraws only when the stage or the whole percent changed.
    void update(ProcessingStage stage, double fraction);

    // Erases the bar so the report starts on a clean line.
    void clear();

    ProgressCallback callback();

private:
    std::string label_;
    std::FILE* stream_;
    int lastStage_ = -1;
    int lastPercent_ = -1;
    bool drawn_ = false;
};

// English name of a stage, "Unknown stage" for any other value.
const char* stageName(ProcessingStage stage);
