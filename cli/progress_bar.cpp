/*
 * Draws a progress line that is rewritten in place on a stream. ProgressBar turns stage and
 * fraction into text and drops updates that would look the same, then StatusLine writes the text
 * with terminal control codes and flushes it.
 */
#include "cli/progress_bar.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kBarWidth = 30;
}

const char* stageName(ProcessingStage stage) {
    switch (stage) {
    case ProcessingStage::FileReading:
        return "File reading";
    case ProcessingStage::DataParsing:
        return "Data parsing";
    case ProcessingStage::DataAnalysis:
        return "Data analysis";
    case ProcessingStage::Completed:
        return "Completed";
    }
    return "Unknown stage";
}

ProgressBar::ProgressBar(std::string label, std::FILE* stream) : label_(std::move(label)), line_(stream) {}

void ProgressBar::update(ProcessingStage stage, double fraction) {
    // std::clamp passes NaN through, and converting NaN to int is undefined.
    const double clamped = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    const int percent = static_cast<int>(clamped * 100.0);
    if (static_cast<int>(stage) == lastStage_ && percent == lastPercent_) {
        return;
    }
    lastStage_ = static_cast<int>(stage);
    lastPercent_ = percent;
    // Integer division rounds down: 50 percent fills 15 cells, 99 fills 29, so the bar is full
    // only at 100.
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    char text[96];
    std::snprintf(text, sizeof text, "  %-13s [%s] %3d%%", stageName(stage), bar.c_str(), percent);
    line_.show(label_ + text);
}

void ProgressBar::clear() {
    line_.clear();
}

// The callback holds a plain pointer to this bar, so the bar must outlive it and must not be moved
// meanwhile.
ProgressCallback ProgressBar::callback() {
    return [this](ProcessingStage stage, double fraction, const std::string&) { update(stage, fraction); };
}

void StatusLine::show(const std::string& text) {
    if (drawn_ && text == shown_) {
        return;
    }
    // \033[K erases what a longer earlier line left behind.
    std::fprintf(stream_, "\r%s\033[K", text.c_str());
    std::fflush(stream_);
    shown_ = text;
    drawn_ = true;
}

void StatusLine::clear() {
    if (drawn_) {
        std::fputs("\r\033[K", stream_);
        std::fflush(stream_);
        drawn_ = false;
    }
}
