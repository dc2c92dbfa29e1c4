#include "engine/forecast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// A run of one channel and its ambient column: ambient + rise(t), where
// rise is T∞ − A·e^(−(t − t0)/τ) from t0 on and the starting rise before.
struct Readings {
    std::vector<double> times, values, ambient;
};

struct Heating {
    double finalK = 60;
    double amplitudeK = 60;
    double tauS = 1800;
    double startS = 0;
    double stepS = 10;
    double durationS = 3 * 1800;
    double noiseK = 0;
    double ambientC = 25;
};

double riseOf(const Heating& h, double t) {
    const double s = std::max(0.0, t - h.startS);
    return h.finalK - h.amplitudeK * std::exp(-s / h.tauS);
}

Readings heat(const Heating& h, unsigned seed = 1) {
    Readings run;
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, h.noiseK > 0 ? h.noiseK : 1);
    for (double t = 0; t <= h.durationS; t += h.stepS) {
        run.times.push_back(t);
        const double air = h.ambientC;
        run.ambient.push_back(air);
        run.values.push_back(air + riseOf(h, t) + (h.noiseK > 0 ? noise(rng) : 0));
    }
    return run;
}

CurveFit fit(const Readings& run, double fromS = -HUGE_VAL) {
    return fitFirstOrder(run.times.data(), run.values.data(), run.ambient.data(), run.times.size(), fromS);
}

ChannelForecast forecast(const Readings& run, const StabilityCriterion& criterion = {}) {
    return forecastChannel(run.times.data(), run.values.data(), run.ambient.data(), run.times.size(), criterion);
}

StabilityCriterion rate(double r) {
    StabilityCriterion c;
    c.kind = StabilityKind::Rate;
    c.rateKPerHour = r;
    return c;
}

StabilityCriterion band(double d) {
    StabilityCriterion c;
    c.kind = StabilityKind::Readings;
    c.bandK = d;
    return c;
}

}  // namespace

// Exact curves give the parameters back; the window may start anywhere on
// the curve (t0 is where the fit starts), and a long run is fitted on bins.
TEST(FitFirstOrder, ExactCurvesGiveTheirParametersBack) {
    struct Case {
        double finalK, amplitudeK, tauS, stepS, durationS, fromS;
    } cases[] = {
        {60, 60, 1800, 10, 5400, 0},
        {61.8, 36.8, 600, 1, 1200, 0},        // started warm
        {30, 30, 3600, 60, 3 * 3600, 1800},  // fitted from half way
        {45, 45, 900, 0.5, 4 * 900, 0},      // 7200 readings: binned
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tauS);
        Heating h;
        h.finalK = c.finalK;
        h.amplitudeK = c.amplitudeK;
        h.tauS = c.tauS;
        h.stepS = c.stepS;
        h.durationS = c.durationS;
        const CurveFit f = fit(heat(h), c.fromS);
        ASSERT_TRUE(f.converged);
        EXPECT_NEAR(f.finalValue, c.finalK, 1e-4 * c.finalK);
        EXPECT_NEAR(f.tauS, c.tauS, 1e-4 * c.tauS);
        EXPECT_NEAR(f.startS, c.fromS, 1e-9);
        EXPECT_NEAR(f.amplitude, c.finalK - riseOf(h, c.fromS), 1e-4 * c.finalK);
        EXPECT_LT(f.finalSd, 1e-3);
        EXPECT_LE(f.points, kFitPoints);
    }
}

// With noise the answer lies within a few standard errors, and the
// standard error shrinks as the run covers more of the curve.
TEST(FitFirstOrder, NoisyCurvesLieWithinTheirStandardError) {
    struct Case {
        double noiseK, durationTaus;
    } cases[] = {{0.05, 2}, {0.2, 2}, {0.2, 1.2}, {0.5, 4}};
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(testing::Message() << c.noiseK << " K, " << c.durationTaus << " tau, seed " << seed);
            Heating h;
            h.noiseK = c.noiseK;
            h.durationS = c.durationTaus * h.tauS;
            const CurveFit f = fit(heat(h, seed));
            ASSERT_TRUE(f.converged);
            EXPECT_GT(f.finalSd, 0);
            EXPECT_LT(std::fabs(f.finalValue - h.finalK), 4 * f.finalSd);
            EXPECT_LT(f.finalSd, 2.0);
            EXPECT_NEAR(f.residualSd, c.noiseK, 0.25 * c.noiseK);
        }
    }
    Heating shorter, longer;
    shorter.noiseK = longer.noiseK = 0.1;
    shorter.durationS = 1.2 * shorter.tauS;
    longer.durationS = 3 * longer.tauS;
    EXPECT_GT(fit(heat(shorter)).finalSd, 3 * fit(heat(longer)).finalSd);
}

// Two time constants (side by side, or in series: an S-shaped start) take
// the second term; a first-order curve with noise keeps one.
TEST(FitHeating, TakesASecondTimeConstantOnlyWhenTheDataShowIt) {
    struct Case {
        double slowWeight, fastRatio, noiseK;
        bool twoTerms;
    } cases[] = {
        {0.8, 0.15, 0, true},
        {0.7, 0.25, 0.1, true},
        {1800.0 / (1800 - 300), 300.0 / 1800, 0.1, true},  // in series
        {1, 1, 0.2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.slowWeight << ", " << c.fastRatio);
        Readings run;
        std::mt19937 rng(5);
        std::normal_distribution<double> noise(0, c.noiseK > 0 ? c.noiseK : 1);
        const double tau = 1800, fast = tau * c.fastRatio;
        for (double t = 0; t <= 2 * tau; t += 10) {
            run.times.push_back(t);
            run.ambient.push_back(20);
            const double rise = 50 * (1 - c.slowWeight * std::exp(-t / tau) - (1 - c.slowWeight) * std::exp(-t / fast));
            run.values.push_back(20 + rise + (c.noiseK > 0 ? noise(rng) : 0));
        }
        const CurveFit f =
            fitHeating(run.times.data(), run.values.data(), run.ambient.data(), run.times.size(), 0);
        ASSERT_TRUE(f.converged);
        EXPECT_EQ(!std::isnan(f.fastTauS), c.twoTerms);
        EXPECT_NEAR(f.finalValue, 50, c.noiseK > 0 ? 0.5 : 1e-3);
        EXPECT_NEAR(f.tauS, tau, c.noiseK > 0 ? 0.05 * tau : 1e-3 * tau);
        // The equilibrium on the two-term curve: its slope is the rate there.
        const ChannelForecast fc = forecast(run, rate(1));
        ASSERT_EQ(fc.reason, ForecastReason::None);
        const double slope = (forecastRiseAt(fc, fc.stableAtS + 1) - forecastRiseAt(fc, fc.stableAtS - 1)) / 2;
        EXPECT_NEAR(slope * 3600, 1.0, 1e-3);
    }
}

// The room warms by 1 K/h and the channel follows it through its own lag:
// the rise over the ambient column lags by 0.5 K at the end, the rise over
// the ambient as the channel feels it does not.
TEST(ForecastChannel, TakesTheRiseOverTheAmbientAsTheChannelFeelsIt) {
    Readings run;
    const double tau = 1800;
    double felt = 20;
    for (double t = 0; t <= 3 * tau; t += 10) {
        const double air = 20 + t / 3600;
        felt += (air - felt) * (1 - std::exp(-10 / tau));
        run.times.push_back(t);
        run.ambient.push_back(air);
        run.values.push_back(felt + 40 * (1 - std::exp(-t / tau)));
    }
    const ChannelForecast f = forecast(run);
    ASSERT_EQ(f.reason, ForecastReason::None);
    EXPECT_NEAR(f.finalRiseK, 40, 0.02);
    EXPECT_NEAR(f.tauS, tau, 0.01 * tau);
}

// Gaps (NaN values, NaN ambient, NaN times) keep their rows but are not fitted.
TEST(FitFirstOrder, SkipsGaps) {
    Heating h;
    h.noiseK = 0.1;
    const Readings whole = heat(h);
    Readings gapped = whole;
    const double nan = std::nan("");
    for (std::size_t i = 7; i < gapped.times.size(); i += 13) {
        (i % 3 == 0 ? gapped.values : i % 3 == 1 ? gapped.ambient : gapped.times)[i] = nan;
    }
    Readings kept;
    for (std::size_t i = 0; i < gapped.times.size(); ++i) {
        if (!std::isnan(gapped.times[i]) && !std::isnan(gapped.values[i]) && !std::isnan(gapped.ambient[i])) {
            kept.times.push_back(gapped.times[i]);
            kept.values.push_back(gapped.values[i]);
            kept.ambient.push_back(gapped.ambient[i]);
        }
    }
    ASSERT_LT(kept.times.size(), whole.times.size());
    const CurveFit a = fit(gapped), b = fit(kept);
    ASSERT_TRUE(a.converged);
    EXPECT_EQ(a.readings, kept.times.size());
    EXPECT_DOUBLE_EQ(a.finalValue, b.finalValue);
    EXPECT_DOUBLE_EQ(a.tauS, b.tauS);
    const ChannelForecast f = forecast(gapped);
    EXPECT_EQ(f.reason, ForecastReason::None);
    EXPECT_NEAR(f.finalRiseK, h.finalK, 1.0);
}

// Where heating began: a heater switched on after an idle time, or raised
// while the channel was still rising; the fit starts there and sees one curve.
TEST(HeatingStart, FindsTheLastKinkAndTheFitStartsThere) {
    struct Case {
        double idleS, noiseK;
    } cases[] = {{0, 0}, {0, 0.1}, {2000, 0}, {2000, 0.1}, {5000, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.idleS << " s idle, " << c.noiseK << " K");
        Heating h;
        h.startS = c.idleS;
        h.noiseK = c.noiseK;
        h.durationS = c.idleS + 3 * h.tauS;
        // Before startS riseOf gives the starting rise: 0.
        const Readings run = heat(h);
        const double start = heatingStartS(run.times.data(), run.values.data(), run.ambient.data(), run.times.size());
        EXPECT_GE(start, c.idleS - 0.02 * h.tauS);
        EXPECT_LE(start, c.idleS + 0.1 * h.tauS);
        const ChannelForecast f = forecast(run);
        ASSERT_EQ(f.reason, ForecastReason::None);
        EXPECT_NEAR(f.finalRiseK, h.finalK, c.noiseK > 0 ? 0.5 : 0.05);
        EXPECT_NEAR(f.tauS, h.tauS, 0.05 * h.tauS);
    }

    // Raised at 2000 s from 30 K towards 60 K: a new first-order curve from there.
    Readings raised;
    for (double t = 0; t <= 2000 + 3 * 1800; t += 10) {
        const double first = 30 * (1 - std::exp(-t / 1800));
        const double second = t < 2000 ? 0 : 30 * (1 - std::exp(-(t - 2000) / 1800));
        raised.times.push_back(t);
        raised.ambient.push_back(20);
        raised.values.push_back(20 + first + second);
    }
    const double start =
        heatingStartS(raised.times.data(), raised.values.data(), raised.ambient.data(), raised.times.size());
    EXPECT_NEAR(start, 2000, 0.1 * 1800);
    const ChannelForecast f = forecast(raised);
    ASSERT_EQ(f.reason, ForecastReason::None);
    EXPECT_NEAR(f.finalRiseK, 60, 0.05);
}

TEST(ForecastChannel, SaysWhyThereIsNoForecast) {
    const auto run = [](std::vector<double> values, double stepS = 10) {
        Readings r;
        for (std::size_t i = 0; i < values.size(); ++i) {
            r.times.push_back(static_cast<double>(i) * stepS);
            r.ambient.push_back(20);
            r.values.push_back(20 + values[i]);
        }
        return r;
    };
    const auto curve = [](double n, const auto& f) {
        std::vector<double> v;
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0, 0.05);
        for (int i = 0; i < n; ++i) {
            v.push_back(f(i * 10.0) + noise(rng));
        }
        return v;
    };
    struct Case {
        const char* what;
        Readings run;
        ForecastReason reason;
    } cases[] = {
        {"five readings", run({0, 10, 20, 25, 28}), ForecastReason::TooFewPoints},
        {"a third of tau", run(curve(180, [](double t) { return 60 * (1 - std::exp(-t / 5400)); })),
         ForecastReason::TooShort},
        {"a straight rise", run(curve(500, [](double t) { return t / 100; })), ForecastReason::TooShort},
        {"flat", run(curve(500, [](double) { return 5.0; })), ForecastReason::NoRise},
        {"cooling", run(curve(500, [](double t) { return 10 + 40 * std::exp(-t / 1000); })),
         ForecastReason::Falling},
        {"cooling after a peak",
         run(curve(800, [](double t) { return t < 4000 ? 50 * (1 - std::exp(-t / 800)) : 50 - (t - 4000) / 200; })),
         ForecastReason::Falling},
        {"a jump, then flat", run({0, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10}),
         ForecastReason::NotConverged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChannelForecast f = forecast(c.run, rate(1));
        EXPECT_EQ(f.reason, c.reason) << forecastReasonText(f.reason);
        EXPECT_TRUE(std::isnan(f.finalRiseK));
        EXPECT_TRUE(std::isnan(forecastRiseAt(f, 100)));
        EXPECT_STRNE(forecastReasonText(f.reason), "");
    }
}

// rate R: (T∞ − T)/τ = R/3600 at t0 + τ·ln(A·3600/(R·τ)); readings D: T∞ − T = D at t0 + τ·ln(A/D).
TEST(ForecastStableAt, MeetsTheCriterionOnTheFittedCurve) {
    CurveFit f;
    f.startS = 600;
    f.finalValue = 60;
    f.amplitude = 50;
    f.tauS = 1800;
    struct Case {
        StabilityCriterion criterion;
        double nowS, expected;
    } cases[] = {
        {rate(1), 0, 600 + 1800 * std::log(50 * 3600 / (1 * 1800.0))},
        {rate(2), 0, 600 + 1800 * std::log(50 * 3600 / (2 * 1800.0))},
        {rate(1), 1e6, 1e6},                   // already met: now
        {rate(200), 0, 600},                   // met from the start
        {band(1), 0, 600 + 1800 * std::log(50.0)},
        {band(0.5), 0, 600 + 1800 * std::log(100.0)},
        {rate(0), 0, std::nan("")},            // never
        {band(0), 0, std::nan("")},
        {StabilityCriterion{}, 0, std::nan("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const double at = forecastStableAt(f, c.criterion, c.nowS);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(at));
        } else {
            EXPECT_NEAR(at, c.expected, 1e-6);
        }
    }
    // On a fitted run: the fitted curve's rate is R there.
    Heating h;
    h.durationS = 2 * h.tauS;
    const ChannelForecast fc = forecast(heat(h), rate(1));
    ASSERT_EQ(fc.reason, ForecastReason::None);
    const double slope = (forecastRiseAt(fc, fc.stableAtS + 1) - forecastRiseAt(fc, fc.stableAtS - 1)) / 2;
    EXPECT_NEAR(slope * 3600, 1.0, 1e-3);
    EXPECT_NEAR(fc.stableAtS, h.tauS * std::log(60 * 3600 / 1800.0), 1.0);
}

TEST(JudgeForecast, AgainstTheRiseLimit) {
    ChannelForecast made;
    made.reason = ForecastReason::None;
    made.finalRiseK = 60;
    made.finalRiseSdK = 1;
    ChannelForecast none;
    none.reason = ForecastReason::TooShort;
    const auto limit = [](std::optional<double> riseK) {
        LimitRule rule;
        rule.channels = "*";
        rule.riseK = riseK;
        return std::optional<LimitRule>(rule);
    };
    struct Case {
        const char* what;
        ChannelForecast forecast;
        double riseMaxK;
        std::optional<LimitRule> rule;
        ForecastVerdict verdict;
    } cases[] = {
        {"two sd to spare", made, 40, limit(62), ForecastVerdict::Pass},
        {"within one sd of the limit", made, 40, limit(61), ForecastVerdict::CannotForecast},
        {"over the limit", made, 40, limit(59), ForecastVerdict::Fail},
        {"measured over already", made, 66, limit(65), ForecastVerdict::Fail},
        {"no forecast", none, 40, limit(65), ForecastVerdict::CannotForecast},
        {"no forecast, measured over", none, 70, limit(65), ForecastVerdict::Fail},
        {"a rule without riseK", made, 40, limit(std::nullopt), ForecastVerdict::None},
        {"no rule", made, 40, std::nullopt, ForecastVerdict::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(judgeForecast(c.forecast, c.riseMaxK, c.rule), c.verdict);
    }
}

// The run: channels as findStableTimes takes them, limits as judgeRun matches them.
TEST(ForecastRun, ForecastsTheJudgedChannelsAndTheRun) {
    ProcessingResult result;
    const double taus[] = {1200, 1800};
    const double finals[] = {40, 70};
    result.columns.resize(4);
    for (double t = 0; t <= 2 * 1800; t += 10) {
        result.timeAxis.push_back(t);
        for (int c = 0; c < 2; ++c) {
            result.columns[c].push_back(22 + finals[c] * (1 - std::exp(-t / taus[c])));
        }
        result.columns[2].push_back(0.001);  // a voltage channel
        result.columns[3].push_back(22);      // ambient
    }
    for (const char* name : {"101 A", "102 B", "201 V", "Ambient"}) {
        ColumnResult record;
        record.name = name;
        record.isVoltage = std::string(name) == "201 V";
        result.dataC.push_back(record);
        if (!record.isVoltage) {
            record.maxValue = 30;
            result.dataK.push_back(record);
        }
    }
    LimitProfile profile;
    profile.rules.push_back({"101", 65, std::nullopt, std::nullopt});
    profile.rules.push_back({"*", 65, std::nullopt, std::nullopt});

    const RunForecast run = forecastRun(result, -1, rate(1), &profile);
    ASSERT_EQ(run.channels.size(), 4u);
    EXPECT_EQ(run.channels[0].name, "101 A");
    EXPECT_EQ(run.channels[0].reason, ForecastReason::None);
    EXPECT_NEAR(run.channels[0].finalRiseK, 40, 1e-3);
    EXPECT_NEAR(run.channels[1].finalRiseK, 70, 1e-3);
    EXPECT_EQ(run.channels[2].reason, ForecastReason::NotJudged);
    EXPECT_EQ(run.channels[3].reason, ForecastReason::NotJudged);
    EXPECT_EQ(run.verdicts[0], ForecastVerdict::Pass);
    EXPECT_EQ(run.verdicts[1], ForecastVerdict::Fail);
    EXPECT_EQ(run.verdicts[2], ForecastVerdict::None);
    EXPECT_EQ(run.verdict, ForecastVerdict::Fail);
    EXPECT_DOUBLE_EQ(run.stableAtS, std::max(run.channels[0].stableAtS, run.channels[1].stableAtS));
    EXPECT_NEAR(run.stableAtS, 1800 * std::log(70 * 3600 / 1800.0), 1.0);

    // Without a profile nothing is judged; without a criterion there is no time.
    const RunForecast free = forecastRun(result, -1, StabilityCriterion{}, nullptr);
    EXPECT_EQ(free.verdict, ForecastVerdict::None);
    EXPECT_TRUE(std::isnan(free.stableAtS));
    EXPECT_NEAR(free.channels[1].finalRiseK, 70, 1e-3);

    // Without the Kelvin pass the values are forecast, as findStableTimes
    // judges them (the ambient column too), and are no rise to hold against riseK.
    ProcessingResult celsius = result;
    celsius.dataK.clear();
    const RunForecast values = forecastRun(celsius, -1, rate(1), &profile);
    EXPECT_NEAR(values.channels[0].finalRiseK, 62, 1e-3);
    EXPECT_EQ(values.verdicts[0], ForecastVerdict::CannotForecast);
    EXPECT_EQ(values.channels[3].reason, ForecastReason::NoRise);

    // Auto ambient is the column the analysis took, not a voltage column last.
    ProcessingResult voltageLast = result;
    std::swap(voltageLast.columns[2], voltageLast.columns[3]);
    std::swap(voltageLast.dataC[2], voltageLast.dataC[3]);
    voltageLast.ambientColumn = 2;
    const RunForecast overAmbient = forecastRun(voltageLast, -1, rate(1), &profile);
    EXPECT_NEAR(overAmbient.channels[1].finalRiseK, 70, 1e-3);
    EXPECT_EQ(overAmbient.verdicts[0], ForecastVerdict::Pass);

    // A channel that is not heating has no forecast and, under a limit, is
    // unforecast; the run's time is the heating channels' own.
    result.columns[1].assign(result.timeAxis.size(), 25.0);
    const RunForecast flat = forecastRun(result, -1, rate(1), &profile);
    EXPECT_EQ(flat.channels[1].reason, ForecastReason::NoRise);
    EXPECT_DOUBLE_EQ(flat.stableAtS, flat.channels[0].stableAtS);
    EXPECT_NEAR(flat.stableAtS, 1200 * std::log(40 * 3600 / 1200.0), 1.0);
    EXPECT_EQ(flat.verdicts[1], ForecastVerdict::CannotForecast);
    EXPECT_EQ(flat.verdict, ForecastVerdict::CannotForecast);

    // A heating channel without a time still leaves the run without one.
    ProcessingResult shortRun = result;
    for (auto& value : shortRun.columns[0]) {
        value = 22 + 40 * (1 - std::exp(-(&value - shortRun.columns[0].data()) * 10.0 / 1e6));
    }
    const RunForecast slow = forecastRun(shortRun, -1, rate(1), &profile);
    EXPECT_NE(slow.channels[0].reason, ForecastReason::None);
    EXPECT_NE(slow.channels[0].reason, ForecastReason::NoRise);
    EXPECT_TRUE(std::isnan(slow.stableAtS));

    // Nothing heating: no time.
    result.columns[0].assign(result.timeAxis.size(), 25.0);
    EXPECT_TRUE(std::isnan(forecastRun(result, -1, rate(1), &profile).stableAtS));

    // No time axis: nothing is forecast.
    result.timeAxis.clear();
    const RunForecast untimed = forecastRun(result, -1, rate(1), &profile);
    EXPECT_EQ(untimed.channels[0].reason, ForecastReason::NotJudged);
}
