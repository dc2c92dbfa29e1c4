/*
 * Calls the helper functions of the settings page directly, without a screen: each test runs a
 * table of inputs through the limit clamps, the coupling of the curve limits or the history time
 * format.
 */
#include "ui/settings_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SettingsView, LimitsAreClamped) {
    // The history limit stays within 1 to 10000 and the frame rate within 0 to 1000, so 0 becomes
    // 1 for the first but stays 0 for the second.
    struct Case { std::int32_t typed, history, fps; };
    const Case cases[] = {
        // typed value, history limit field, frame-rate limit
        {20000, 10000, 1000}, {5000, 5000, 1000}, {0, 1, 0}, {-10, 1, 0}, {60, 60, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(clampHistoryLimitInput(c.typed), c.history);
        EXPECT_EQ(clampFpsLimitInput(c.typed), c.fps);
    }
}

TEST(SettingsView, CurveLimitsStayApart) {
    struct Case { float min, max, newMin, newMax; bool editedMin; };
    const Case cases[] = {
        // min, max, expected min, expected max, which field was edited
        {250, 200, 250, 251, true},
        {150, 200, 150, 200, true},
        {200, 200, 200, 201, true},
        {-100, -150, -151, -150, false},
        {-100, 50, -100, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << " " << c.max);
        float min = c.min;
        float max = c.max;
        if (c.editedMin) {
            // Both values are changed in place. The edited one stands and the other gives way by
            // 1: a minimum of 200 against a maximum of 200 makes the maximum 201.
            coupleCurveYAfterMinEdit(min, max);
        } else {
            coupleCurveYAfterMaxEdit(min, max);
        }
        EXPECT_EQ(min, c.newMin);
        EXPECT_EQ(max, c.newMax);
    }
}

TEST(SettingsView, HistoryTimeInLocalTime) {
    const char* savedTz = std::getenv("TZ");
    // Copied because setenv may invalidate the text getenv returned.
    const std::string saved = savedTz != nullptr ? savedTz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case { std::int64_t ms; const char* text; };
    const Case cases[] = {
        // ms since 1970 UTC, text
        {0, "1970-01-01 00:00:00"},
        {1700000000999, "2023-11-14 22:13:20"},
        {-1000, "1969-12-31 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Leftover milliseconds are dropped, not rounded: 1700000000999 still ends in second 20.
        EXPECT_EQ(formatHistoryTime(c.ms), c.text);
    }
    if (savedTz != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}
