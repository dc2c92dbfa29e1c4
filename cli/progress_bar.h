// A one-line progress bar on stderr for interactive runs.
#pragma once

#include "engine/data_model.h"

#include <cstdio>
#include <string>

// One line of text on a terminal, redrawn in place.
class StatusLine {
public:
    explicit StatusLine(std::FILE* stream) : stream_(stream) {}

    // Draws text unless it is already shown.
    void show(const std::string& text);

    // Erases the line so that other output starts on a clean line.
    void clear();

private:
    std::FILE* stream_;
    std::string shown_;
    bool drawn_ = false;
};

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
    StatusLine line_;
    int lastStage_ = -1;
    int lastPercent_ = -1;
};

// English name of a stage, "Unknown stage" for any other value.
const char* stageName(ProcessingStage stage);
