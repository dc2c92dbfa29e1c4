// Collects progress reports so tests can compare whole sequences.
#pragma once

#include "engine/data_model.h"

#include <ostream>
#include <string>
#include <vector>

struct ProgressReport {
    ProcessingStage stage;
    double fraction;
    std::string message;

    // Compares the fraction exactly, so expected reports need the very value the code sends.
    bool operator==(const ProgressReport&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const ProgressReport& r) {
    return os << "{" << static_cast<int>(r.stage) << ", " << r.fraction << ", \"" << r.message << "\"}";
}

struct ProgressRecorder {
    std::vector<ProgressReport> reports;

    ProgressCallback callback() {
        // The callback keeps a pointer to this recorder, which must stay alive and in place as
        // long as the callback may run.
        return [this](ProcessingStage stage, double fraction, const std::string& message) {
            reports.push_back({stage, fraction, message});
        };
    }
};
