// Value rules of the settings and history pages, as plain functions.
#pragma once

#include <cstdint>
#include <string>

// The history limit field keeps 1..10000.
std::int32_t clampHistoryLimitInput(std::int32_t value);

// The frame-rate limit keeps 0 (no limit)..1000.
std::int32_t clampFpsLimitInput(std::int32_t value);

// After the minimum was edited: a maximum not above it becomes minimum + 1.
void coupleCurveYAfterMinEdit(float minimum, float& maximum);
// After the maximum was edited: a minimum not below it becomes maximum - 1.
void coupleCurveYAfterMaxEdit(float& minimum, float maximum);

// Local time of a history entry as "%Y-%m-%d %H:%M:%S", or "-" when it cannot be converted.
std::string formatHistoryTime(std::int64_t lastOpenedMs);
