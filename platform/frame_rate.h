// The frame-rate limiter run after every present. The timing rule is plain
// logic over a given "now" so it can be checked with a fake clock.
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
