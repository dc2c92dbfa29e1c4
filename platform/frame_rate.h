// The frame-rate limiter run after every present, and the wait for window
// events before a frame. The timing rules are plain logic over a given "now"
// so they can be checked with a fake clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

struct FrameRateLimiter {
    using Clock = std::chrono::steady_clock;
    // Frames per second; 0 or below means no limit.
    std::int32_t frameRateLimit = 60;
    // The moment before which the next frame may not end.
    Clock::time_point nextFrameDeadline{};
};

// Nanoseconds per frame, integer division; 0 for no limit.
std::int64_t framePeriodNs(std::int32_t frameRateLimit);

// Sets the limit and restarts the deadline grid at now. No clamping.
void resetFrameRateLimiter(FrameRateLimiter& limiter, std::int32_t fps, FrameRateLimiter::Clock::time_point now);

// Advances the deadline after a present at now; returns the moment to sleep
// until, or nothing when the frame need not wait.
std::optional<FrameRateLimiter::Clock::time_point> advanceFrameDeadline(FrameRateLimiter& limiter,
                                                                      FrameRateLimiter::Clock::time_point now);

// Sleeps in whole milliseconds (rounded up, at most a day per sleep) until the
// clock reaches deadline. The clock and sleep are parameters for tests.
void sleepUntilDeadline(FrameRateLimiter::Clock::time_point deadline,
                        const std::function<FrameRateLimiter::Clock::time_point()>& now,
                        const std::function<void(std::chrono::milliseconds)>& sleepFor);

// The process-wide limiter of the frame loop (UI thread only).
void setFrameRateLimit(std::int32_t fps);
std::int32_t frameRateLimit();
// Runs the limiter after a present: waits as the limit demands.
void waitForNextFrame();

// What the program needs from the frame loop before a frame.
struct FrameDemand {
    // The screen changes without any input (a tab jump, a scroll, queued files).
    bool nextFrame = true;
    // A worker runs: its progress moves on a short timer.
    bool work = false;
};

// After input, frames run unhindered this long: ImGui's hover delays, popups
// and layout settle within it.
inline constexpr double inputSettleSeconds = 1.0;
// The refresh period while a worker runs.
inline constexpr double workRefreshSeconds = 0.05;
// The refresh period while a text field is active, for its blinking caret.
inline constexpr double caretRefreshSeconds = 0.2;
// The longest sleep of an idle window.
inline constexpr double idleRefreshSeconds = 1.0;

// How long the frame loop may wait for a window event before the next frame,
// in seconds; 0 means poll and go on.
double eventWaitSeconds(const FrameDemand& demand, double secondsSinceInput, bool textInputActive);
