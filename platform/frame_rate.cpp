/*
 * Paces frames against a deadline that moves on by one period per frame. waitForNextFrame advances
 * the deadline of the process-wide limiter and sleeps only if that yields a moment still ahead.
 * Separately, eventWaitSeconds picks how long the loop may block for events, from the program's
 * demand and the time since the last input.
 */
#include "platform/frame_rate.h"

#include <thread>

namespace {

using Clock = FrameRateLimiter::Clock;

// The frame loop's limiter; touched only on the UI thread.
FrameRateLimiter processLimiter;

}  // namespace

std::int64_t framePeriodNs(std::int32_t frameRateLimit) {
    if (frameRateLimit <= 0) {
        return 0;
    }
    // The division drops the remainder: a limit of 60 gives 16,666,666 ns.
    return std::int64_t{1'000'000'000} / frameRateLimit;
}

void resetFrameRateLimiter(FrameRateLimiter& limiter, std::int32_t fps, Clock::time_point now) {
    limiter.frameRateLimit = fps;
    limiter.nextFrameDeadline = now;
}

std::optional<Clock::time_point> advanceFrameDeadline(FrameRateLimiter& limiter, Clock::time_point now) {
    if (limiter.frameRateLimit <= 0) {
        limiter.nextFrameDeadline = now;
        return std::nullopt;
    }
    const std::chrono::nanoseconds period(framePeriodNs(limiter.frameRateLimit));
    // Fallen behind by more than a period: resynchronise instead of bursting.
    if (limiter.nextFrameDeadline < now - period) {
        limiter.nextFrameDeadline = now;
    }
    // Counting from the old deadline rather than from now keeps small delays from adding up. At 60
    // fps with a deadline of 0, a present at 5 ms waits until 16.7 ms; the next, at 18 ms, waits
    // until 33.3 ms.
    limiter.nextFrameDeadline += period;
    if (limiter.nextFrameDeadline <= now) {
        return std::nullopt;
    }
    return limiter.nextFrameDeadline;
}

void sleepUntilDeadline(Clock::time_point deadline, const std::function<Clock::time_point()>& now,
                        const std::function<void(std::chrono::milliseconds)>& sleepFor) {
    constexpr std::chrono::milliseconds oneDay(24LL * 60 * 60 * 1000);
    // The clock is read again after each sleep, so a sleep that ends early or was capped at a day
    // is simply followed by another.
    for (auto t = now(); t < deadline; t = now()) {
        // Rounding down would turn a last 0.3 ms into sleeps of zero length and a busy loop.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - t);
        if (remaining > oneDay) {
            remaining = oneDay;
        }
        sleepFor(remaining);
    }
}

double eventWaitSeconds(const FrameDemand& demand, double secondsSinceInput, bool textInputActive) {
    // The tests run from the shortest wait to the longest. With a worker running, 0.4 s after a
    // click gives 0, and 2 s after it gives 0.05, even with a text field active.
    if (demand.nextFrame || secondsSinceInput < inputSettleSeconds) {
        return 0.0;
    }
    if (demand.work) {
        return workRefreshSeconds;
    }
    return textInputActive ? caretRefreshSeconds : idleRefreshSeconds;
}

void setFrameRateLimit(std::int32_t fps) {
    resetFrameRateLimiter(processLimiter, fps, Clock::now());
}

std::int32_t frameRateLimit() {
    return processLimiter.frameRateLimit;
}

void waitForNextFrame() {
    const auto deadline = advanceFrameDeadline(processLimiter, Clock::now());
    if (!deadline) {
        return;
    }
    sleepUntilDeadline(*deadline, [] { return Clock::now(); },
                       [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); });
}
