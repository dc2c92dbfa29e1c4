#include "platform/frame_rate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Clock = FrameRateLimiter::Clock;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A fixed origin far from the clock's epoch, so "now - period" stays meaningful.
const Clock::time_point origin = Clock::time_point(std::chrono::hours(1000));

}  // namespace

TEST(FrameRateLimiter, PeriodsAndDeadlines) {
    EXPECT_EQ(framePeriodNs(60), 16'666'666);
    EXPECT_EQ(framePeriodNs(1000), 1'000'000);
    EXPECT_EQ(framePeriodNs(1'000'000'001), 0);
    EXPECT_EQ(framePeriodNs(0), 0);
    EXPECT_EQ(framePeriodNs(-5), 0);

    struct Case {
        const char* name;
        std::int32_t fps;
        nanoseconds frameEnd;                  // after the reset at origin
        std::optional<nanoseconds> waitUntil;  // relative to origin
    };
    const Case cases[] = {
        // name, limit, frame end, wait until
        {"on time", 1000, nanoseconds(100'000), nanoseconds(1'000'000)},
        {"no limit", 0, nanoseconds(100'000), std::nullopt},
        {"negative limit", -5, nanoseconds(100'000), std::nullopt},
        {"huge limit never waits", 2'000'000'000, nanoseconds(100'000), std::nullopt},
        // Not more than a period late: the grid stays; its next deadline is now, no wait.
        {"one period late", 1000, nanoseconds(1'000'000), std::nullopt},
        {"just under a period late", 1000, nanoseconds(999'000), nanoseconds(1'000'000)},
        // More than a period late: a full period after the frame end.
        {"far behind", 1000, nanoseconds(5'000'000), nanoseconds(6'000'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FrameRateLimiter limiter;
        resetFrameRateLimiter(limiter, c.fps, origin);
        const auto deadline = advanceFrameDeadline(limiter, origin + c.frameEnd);
        if (c.waitUntil) {
            ASSERT_TRUE(deadline.has_value());
            EXPECT_EQ(*deadline - origin, *c.waitUntil);
        } else {
            EXPECT_FALSE(deadline.has_value());
        }
    }
}

TEST(FrameRateLimiter, KeepsTheGridAcrossFrames) {
    FrameRateLimiter limiter;
    resetFrameRateLimiter(limiter, 1000, origin);
    // Three quick frames wait for 1, 2 and 3 ms after the reset.
    for (int frame = 1; frame <= 3; ++frame) {
        const auto deadline = advanceFrameDeadline(limiter, origin + milliseconds(frame - 1) + nanoseconds(10));
        ASSERT_TRUE(deadline.has_value());
        EXPECT_EQ(*deadline - origin, milliseconds(frame));
    }
}

TEST(FrameRateLimiter, SleepsInWholeMillisecondsUntilTheDeadline) {
    Clock::time_point now = origin;
    std::vector<milliseconds> sleeps;
    // The first sleep ends a millisecond early, the second on time.
    sleepUntilDeadline(
        origin + nanoseconds(2'300'000), [&] { return now; },
        [&](milliseconds ms) {
            sleeps.push_back(ms);
            now += sleeps.size() == 1 ? ms - milliseconds(1) : ms;
        });
    EXPECT_EQ(sleeps, (std::vector<milliseconds>{milliseconds(3), milliseconds(1)}));

    sleeps.clear();
    sleepUntilDeadline(origin - milliseconds(1), [&] { return origin; }, [&](milliseconds ms) { sleeps.push_back(ms); });
    EXPECT_TRUE(sleeps.empty());
}

TEST(FrameRateLimiter, SetLimitTakesAnyValue) {
    setFrameRateLimit(-5);
    EXPECT_EQ(frameRateLimit(), -5);
    setFrameRateLimit(60);
    EXPECT_EQ(frameRateLimit(), 60);
}

TEST(EventWait, PollsAfterInputOrWhenAskedAndSleepsOtherwise) {
    struct Case {
        const char* name;
        FrameDemand demand;
        double sinceInput;
        bool textInput;
        double wait;
    };
    const Case cases[] = {
        // name, {next frame, work}, seconds since input, text field active, wait
        {"asked for the next frame", {true, true}, 60.0, false, 0.0},
        {"input settles", {false, false}, 0.5, false, 0.0},
        {"input settles while a job runs", {false, true}, 0.0, true, 0.0},
        {"clock went back", {false, false}, -3.0, false, 0.0},
        {"job runs", {false, true}, inputSettleSeconds, false, workRefreshSeconds},
        {"job runs while typing", {false, true}, 5.0, true, workRefreshSeconds},
        {"caret blinks", {false, false}, 5.0, true, caretRefreshSeconds},
        {"idle", {false, false}, 5.0, false, idleRefreshSeconds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eventWaitSeconds(c.demand, c.sinceInput, c.textInput), c.wait);
    }
    EXPECT_GT(idleRefreshSeconds, caretRefreshSeconds);
    EXPECT_GT(caretRefreshSeconds, workRefreshSeconds);
}
