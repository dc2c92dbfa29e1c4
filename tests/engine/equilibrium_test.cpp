#include "engine/equilibrium.h"
#include "progress_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A heating curve T(t) = Ta + dT (1 - e^(-t/tau)) sampled every step seconds.
struct Curve {
    std::vector<double> times, values, ambient;
};

Curve heating(double ambientC, double riseK, double tau, double step, double duration) {
    Curve c;
    for (double t = 0; t <= duration; t += step) {
        c.times.push_back(t);
        c.ambient.push_back(ambientC);
        c.values.push_back(ambientC + riseK * (1 - std::exp(-t / tau)));
    }
    return c;
}

StabilityCriterion rate(double r, double w) {
    StabilityCriterion c;
    c.kind = StabilityKind::Rate;
    c.rateKPerHour = r;
    c.windowMin = w;
    return c;
}

StabilityCriterion readings(int n, double p, double m, double d) {
    StabilityCriterion c;
    c.kind = StabilityKind::Readings;
    c.readings = n;
    c.spacingPercent = p;
    c.spacingMin = m;
    c.bandK = d;
    return c;
}

double stableOf(const Curve& c, const StabilityCriterion& criterion, bool rise = true) {
    return stableAt(c.times.data(), c.values.data(), rise ? c.ambient.data() : nullptr, c.times.size(), criterion);
}

// The first sample at or after t.
double sampleAfter(double t, double step) {
    return std::ceil(t / step) * step;
}

}  // namespace

// rate: the window [t - W, t] of a rising curve spans r(t) - r(t - W)
// = dT e^(-t/tau) (e^(W/tau) - 1); it is steady once that is at most R W / 60.
TEST(StableAt, RateOnAHeatingCurveInClosedForm) {
    struct Case {
        double riseK, tau, step, r, windowMin;
    } cases[] = {
        // riseK, tau (s), sampling (s), R (K/h), W (min)
        {60, 1800, 10, 1, 60},
        {40, 1200, 5, 2, 30},
        {80, 3600, 60, 0.5, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tau);
        const double window = c.windowMin * 60;
        const double band = c.r * c.windowMin / 60;
        const double settled = std::max(window, c.tau * std::log(c.riseK * (std::exp(window / c.tau) - 1) / band));
        const Curve curve = heating(25, c.riseK, c.tau, c.step, settled * 2);
        EXPECT_DOUBLE_EQ(stableOf(curve, rate(c.r, c.windowMin)), sampleAfter(settled, c.step));
    }
}

// readings (N = 3, M dominating): readings at e, e - M, e - 2M span
// dT e^(-e/tau) (e^(2M/tau) - 1); steady once that is at most D.
TEST(StableAt, ReadingsOnAHeatingCurveInClosedForm) {
    const double riseK = 60, tau = 600, step = 10, spacing = 600, band = 1;
    const double settled = tau * std::log(riseK * (std::exp(2 * spacing / tau) - 1) / band);
    ASSERT_LT(settled, spacing / 0.1);  // M stays larger than 10 % of the elapsed time
    const Curve curve = heating(20, riseK, tau, step, 4 * 3600);
    EXPECT_DOUBLE_EQ(stableOf(curve, readings(3, 10, 10, band)), sampleAfter(settled, step));
}

TEST(StableAt, RiseIsJudgedOverADriftingAmbient) {
    Curve curve = heating(25, 60, 1800, 10, 6 * 3600);
    const Curve still = curve;
    for (std::size_t i = 0; i < curve.times.size(); ++i) {
        const double drift = 5 * std::sin(curve.times[i] / 3000);
        curve.ambient[i] += drift;
        curve.values[i] += drift;
    }
    EXPECT_DOUBLE_EQ(stableOf(curve, rate(1, 60)), stableOf(still, rate(1, 60)));
    // On the values alone the drift keeps it moving.
    EXPECT_TRUE(std::isnan(stableOf(curve, rate(1, 60), false)));
}

TEST(StableAt, NoiseMovesTheAnswerWithinItsBounds) {
    const double riseK = 60, tau = 1800, step = 10, noise = 0.1;
    Curve curve = heating(25, riseK, tau, step, 8 * 3600);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-noise, noise);
    for (auto& v : curve.values) {
        v += jitter(random);
    }
    // A span of at most band - 2 noise is steady for sure, one above band + 2 noise never.
    const auto at = [&](double span) { return tau * std::log(riseK * (std::exp(2.0) - 1) / span); };
    const double found = stableOf(curve, rate(1, 60));
    EXPECT_GE(found, at(1 + 2 * noise) - step);
    EXPECT_LE(found, at(1 - 2 * noise) + step);
}

TEST(StableAt, APlateauThatBreaksAgain) {
    // Flat, then a 5 K step at 4 h: steady again one window after the step, or not at all when it ends too soon.
    Curve curve;
    for (double t = 0; t <= 8 * 3600; t += 60) {
        curve.times.push_back(t);
        curve.ambient.push_back(20);
        curve.values.push_back(t < 4 * 3600 ? 50 : 55);
    }
    EXPECT_DOUBLE_EQ(stableOf(curve, rate(1, 60)), 5 * 3600);
    // readings at e, 0.9 e and 0.8 e all past the step from e = 5 h on.
    EXPECT_DOUBLE_EQ(stableOf(curve, readings(3, 10, 10, 1)), 5 * 3600);

    Curve cut = curve;
    const std::size_t keep = 4 * 60 + 30;  // ends 30 min after the step
    cut.times.resize(keep);
    cut.values.resize(keep);
    cut.ambient.resize(keep);
    EXPECT_TRUE(std::isnan(stableOf(cut, rate(1, 60))));
    EXPECT_TRUE(std::isnan(stableOf(cut, readings(3, 10, 10, 1))));
}

TEST(StableAt, ShortRunsAndOddInput) {
    Curve curve = heating(25, 60, 1800, 60, 30 * 60);  // shorter than the window
    EXPECT_TRUE(std::isnan(stableOf(curve, rate(1, 60))));
    EXPECT_TRUE(std::isnan(stableOf(curve, StabilityCriterion{})));
    EXPECT_TRUE(std::isnan(stableAt(nullptr, nullptr, nullptr, 0, rate(1, 60))));
    // Times that jump back and a nan value end without a crash.
    Curve odd = heating(25, 60, 600, 60, 6 * 3600);
    odd.times[100] = 10;
    odd.values[200] = std::nan("");
    EXPECT_TRUE(std::isfinite(stableOf(odd, rate(1, 60))));
    stableOf(odd, readings(3, 10, 10, 1));
    stableOf(odd, rate(-1, -5));
}

namespace {

// The criteria as stated, sample by sample over every earlier sample: what
// the walk from the end and the forward queues must both give.
double plainStableAt(const Curve& c, const StabilityCriterion& k) {
    const auto& t = c.times;
    const std::size_t n = t.size();
    const auto x = [&](std::size_t j) { return c.values[j] - c.ambient[j]; };
    std::size_t settled = 0;  // the sample after the last unsteady one
    for (std::size_t i = 0; i < n; ++i) {
        const double e = t[i] - t[0];
        bool steady = true;
        double low = HUGE_VAL, high = -HUGE_VAL;
        if (k.kind == StabilityKind::Rate) {
            const double window = k.windowMin * 60.0;
            steady = e >= window;
            for (std::size_t j = 0; j <= i; ++j) {
                if (t[j] >= t[i] - window && t[j] <= t[i]) {
                    steady = steady && !std::isnan(x(j));
                    low = std::min(low, x(j));
                    high = std::max(high, x(j));
                }
            }
            steady = steady && high - low <= k.rateKPerHour * k.windowMin / 60.0;
        } else {
            const double d = std::max(k.spacingPercent / 100.0 * e, k.spacingMin * 60.0);
            steady = e - static_cast<double>(k.readings - 1) * d >= 0;
            for (int r = 0; r < k.readings && steady; ++r) {
                const double at = t[0] + (e - r * d);
                std::size_t j = 0;
                for (std::size_t m = 0; m < n; ++m) {
                    j = t[m] <= at ? m : j;
                }
                steady = !std::isnan(x(j));
                low = std::min(low, x(j));
                high = std::max(high, x(j));
            }
            steady = steady && high - low <= k.bandK;
        }
        settled = steady ? settled : i + 1;
    }
    return settled == n ? noTime : t[settled] - t[0];
}

Curve withNoise(Curve c, double amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-amplitude, amplitude);
    for (auto& v : c.values) {
        v += jitter(random);
    }
    return c;
}

Curve flat(double valueC, double step, double duration) {
    Curve c = heating(20, 0, 1, step, duration);
    for (auto& v : c.values) {
        v = valueC;
    }
    return c;
}

}  // namespace

// The fast paths answer exactly as the criteria read, on series that take
// every branch: blocks clearly steady, blocks near the band, windows shorter
// than a block, ties, equal and falling times, missing values.
TEST(StableAt, AnswersAsThePlainCriteria) {
    Curve ripple = flat(30, 10, 8 * 3600);
    for (std::size_t i = 0; i < ripple.values.size(); ++i) {
        ripple.values[i] += 0.49 * std::sin(static_cast<double>(i) * 0.37);
    }
    Curve quantised = withNoise(heating(25, 40, 1200, 10, 6 * 3600), 0.2, 5);
    for (auto& v : quantised.values) {
        v = std::round(v * 4) / 4;
    }
    Curve breaks = withNoise(flat(50, 10, 8 * 3600), 0.05, 6);
    for (std::size_t i = breaks.values.size() * 3 / 4; i < breaks.values.size(); ++i) {
        breaks.values[i] += 3;
    }
    Curve equalTimes = withNoise(heating(25, 60, 1800, 10, 8 * 3600), 0.1, 7);
    for (std::size_t i = 0; i < equalTimes.times.size(); ++i) {
        equalTimes.times[i] = (i % 3 == 2 ? equalTimes.times[i - 1] : equalTimes.times[i]) +
                              (i > equalTimes.times.size() / 2 ? 1200 : 0);  // and a 20 min gap
    }
    Curve gapInWarmUp = withNoise(heating(25, 60, 1800, 10, 8 * 3600), 0.1, 8);
    gapInWarmUp.values[100] = std::nan("");
    Curve lateGap = withNoise(heating(25, 60, 900, 10, 8 * 3600), 0.1, 9);
    lateGap.values[lateGap.values.size() - 50] = std::nan("");
    // The clock set back 5 min half an hour into the run.
    Curve setBack = withNoise(heating(25, 60, 1800, 10, 8 * 3600), 0.1, 10);
    for (std::size_t i = 180; i < setBack.times.size(); ++i) {
        setBack.times[i] -= 300;
    }
    // Set back 30 s in the steady tail: the samples before it are judged forward.
    Curve setBackSteady = withNoise(flat(40, 10, 8 * 3600), 0.05, 11);
    for (std::size_t i = setBackSteady.times.size() * 3 / 4; i < setBackSteady.times.size(); ++i) {
        setBackSteady.times[i] -= 30;
    }

    struct Case {
        const char* name;
        Curve curve;
        StabilityCriterion criterion;
    } cases[] = {
        {"noisy heating", withNoise(heating(25, 60, 1800, 10, 8 * 3600), 0.1, 1), rate(1, 60)},
        {"noise near the band", withNoise(heating(25, 60, 1800, 10, 8 * 3600), 0.45, 2), rate(1, 60)},
        {"quantised ties", quantised, rate(1, 30)},
        {"ripple just inside the band", ripple, rate(1, 60)},
        {"ripple with noise across the band", withNoise(ripple, 0.02, 3), rate(1, 60)},
        {"plateau that breaks again", breaks, rate(1, 60)},
        {"window shorter than a block", withNoise(heating(25, 5, 600, 1, 3000), 0.01, 4), rate(6, 0.5)},
        {"window of no time", withNoise(flat(30, 10, 3600), 0.1, 12), rate(1, 0)},
        {"equal times and a gap", equalTimes, rate(1, 60)},
        {"missing value in the warm-up", gapInWarmUp, rate(1, 60)},
        {"clock set back early", setBack, rate(1, 60)},
        {"clock set back in the steady tail", setBackSteady, rate(1, 60)},
        {"readings, noisy heating", withNoise(heating(25, 60, 900, 10, 8 * 3600), 0.1, 13), readings(3, 10, 10, 1)},
        {"readings, many of them", withNoise(heating(25, 60, 900, 10, 8 * 3600), 0.1, 14), readings(8, 10, 1, 2)},
        {"readings, equal times and a gap", equalTimes, readings(3, 10, 10, 1)},
        {"readings, missing value late", lateGap, readings(3, 10, 10, 1)},
        {"readings, quantised ties", quantised, readings(4, 5, 5, 0.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double expected = plainStableAt(c.curve, c.criterion);
        const double found = stableOf(c.curve, c.criterion);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(found)) << found;
        } else {
            EXPECT_EQ(found, expected);
        }
    }
}

TEST(FindStableTimes, PerChannelAndForTheRun) {
    ProcessingResult result;
    const Curve fast = heating(25, 40, 600, 60, 8 * 3600);
    const Curve slow = heating(25, 60, 1800, 60, 8 * 3600);
    result.headers = {"101", "102", "201", "Amb"};
    result.columns = {fast.values, slow.values, std::vector<double>(fast.values.size(), 0.001), fast.ambient};
    result.timeAxis = fast.times;
    result.dataC = {{"101"}, {"102"}, {"201"}, {"Amb"}};
    result.dataC[2].isVoltage = true;
    result.dataK = {{"101"}, {"102"}, {"Amb"}};
    ProgressRecorder progress;
    findStableTimes(result, -1, rate(1, 60), progress.callback());
    ASSERT_EQ(result.stableAtS.size(), 4u);
    EXPECT_DOUBLE_EQ(result.stableAtS[0], stableOf(fast, rate(1, 60)));
    EXPECT_DOUBLE_EQ(result.stableAtS[1], stableOf(slow, rate(1, 60)));
    EXPECT_TRUE(std::isnan(result.stableAtS[2]));  // voltage
    EXPECT_TRUE(std::isnan(result.stableAtS[3]));  // ambient
    EXPECT_EQ(result.stabilityJudged, (std::vector<bool>{true, true, false, false}));
    EXPECT_DOUBLE_EQ(result.runStableAtS, result.stableAtS[1]);
    ASSERT_EQ(progress.reports.size(), 2u);
    EXPECT_EQ(progress.reports.back(), (ProgressReport{ProcessingStage::DataAnalysis, 1.0, "Equilibrium: 102 (2/2)"}));

    // One channel that never settles leaves the run without a time.
    result.columns[0].back() += 10;
    findStableTimes(result, -1, rate(1, 60), {});
    EXPECT_TRUE(std::isnan(result.stableAtS[0]));
    EXPECT_TRUE(std::isnan(result.runStableAtS));
}
