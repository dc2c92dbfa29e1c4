/*
 * Keeps edited settings within their bounds and formats a millisecond timestamp as local time,
 * without touching the UI.
 */
#include "ui/settings_view.h"

#include <algorithm>
#include <ctime>

std::int32_t clampHistoryLimitInput(std::int32_t value) {
    return std::clamp(value, 1, 10000);
}

std::int32_t clampFpsLimitInput(std::int32_t value) {
    return std::clamp(value, 0, 1000);
}

void coupleCurveYAfterMinEdit(float minimum, float& maximum) {
    if (minimum >= maximum) {
        // The edited minimum stands and the maximum gives way: 5 against 3 makes the maximum 6.
        maximum = minimum + 1.0f;
    }
}

void coupleCurveYAfterMaxEdit(float& minimum, float maximum) {
    if (maximum <= minimum) {
        minimum = maximum - 1.0f;
    }
}

std::string formatHistoryTime(std::int64_t lastOpenedMs) {
    const std::time_t seconds = static_cast<std::time_t>(lastOpenedMs / 1000);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return "-";
    }
    char text[32];
    // strftime returns 0 when the text does not fit.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        return "-";
    }
    return text;
}
