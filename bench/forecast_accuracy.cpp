// How far the forecast lands from a known answer. Each run is a channel
// and an ambient column: the heater steps on once after an idle time, the
// rise follows a first-order curve or one of two time constants (two
// bodies side by side, or in series: an S-shaped start), the ambient
// drifts slowly and reaches the channel through its own lag, both columns
// carry Gaussian noise and a 0.01 K reading step. The forecast sees the
// first 1, 2 and 3 τ after the step (τ the slow time constant) and is held
// against the true final rise and the time the true rise meets the rate
// criterion (1 K/h), both clamped to the last reading. A third family
// raises the heater once more while the first-order rise still climbs,
// and counts its data lengths from the raise.
//
// usage: forecast_accuracy [RUNS per family and data length]   (200; fixed seed)
#include "engine/forecast.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Family { FirstOrder, SecondOrder, Raised };

struct Truth {
    double riseK;
    double tau1, tau2, slowWeight;  // rise(t) = riseK (1 − w e^(−t/τ1) − (1 − w) e^(−t/τ2))
    double stepS;                   // when the heater steps on
    double stableS;                 // when the true rise meets the rate criterion
    // Raised: the heater raised once more at raiseS, adding raiseK (first-order only).
    double raiseS = 0;
    double raiseK = 0;
};

struct Run {
    std::vector<double> times, values, ambient;
    Truth truth;
};

constexpr double kRateKPerHour = 1.0;

double riseAt(const Truth& t, double s) {
    if (s <= 0) {
        return 0.0;
    }
    const double base = t.riseK - t.raiseK;
    const double raised = s > t.raiseS && t.raiseK > 0 ? t.raiseK * (1 - std::exp(-(s - t.raiseS) / t.tau1)) : 0.0;
    return base * (1 - t.slowWeight * std::exp(-s / t.tau1) - (1 - t.slowWeight) * std::exp(-s / t.tau2)) + raised;
}

double slopeAt(const Truth& t, double s) {
    return t.riseK * (t.slowWeight / t.tau1 * std::exp(-s / t.tau1) +
                      (1 - t.slowWeight) / t.tau2 * std::exp(-s / t.tau2));
}

// The last time the slope falls to the rate, from the heater step: the
// slope only falls after its peak, which bisection starts from.
double stableAfterStep(const Truth& t) {
    const double rate = kRateKPerHour / 3600;
    if (t.raiseK > 0) {
        // First-order from the raise, with what is left of the first step.
        const double left = (t.riseK - t.raiseK) * std::exp(-t.raiseS / t.tau1) + t.raiseK;
        return t.raiseS + std::max(0.0, t.tau1 * std::log(left / (rate * t.tau1)));
    }
    double low = 0;
    if (t.slowWeight > 1) {
        // The slope's peak of the series pair.
        const double a = t.slowWeight / t.tau1, b = -(1 - t.slowWeight) / t.tau2;
        low = std::log(b * t.tau1 / (a * t.tau2)) / (1 / t.tau2 - 1 / t.tau1);
    }
    if (slopeAt(t, low) <= rate) {
        return low;
    }
    double high = 100 * t.tau1;
    for (int k = 0; k < 200; ++k) {
        const double mid = (low + high) / 2;
        (slopeAt(t, mid) > rate ? low : high) = mid;
    }
    return high;
}

Run generate(Family family, std::mt19937_64& rng, double taus) {
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    Run run;
    Truth& t = run.truth;
    t.riseK = uniform(10, 80);
    t.tau1 = std::exp(uniform(std::log(600.0), std::log(5400.0)));
    t.tau2 = t.tau1;
    t.slowWeight = 1;
    if (family == Family::SecondOrder) {
        t.tau2 = t.tau1 * uniform(0.05, 0.3);
        // Side by side: a fast part of weight 1 − w; in series: the S-shaped response.
        t.slowWeight = uniform(0, 1) < 0.5 ? uniform(0.6, 0.95) : t.tau1 / (t.tau1 - t.tau2);
    }
    double dataFrom = 0;  // seconds after the step the data lengths count from
    if (family == Family::Raised) {
        t.raiseS = uniform(0.3, 1.5) * t.tau1;
        t.raiseK = uniform(0.25, 0.6) * t.riseK;
        dataFrom = t.raiseS;
    }
    const double step = std::exp(uniform(0, std::log(60.0)));
    const double noise = uniform(0.02, 0.2);
    t.stepS = uniform(0, 1) < 0.3 ? 0 : uniform(0.1, 1.0) * t.tau1;
    t.stableS = t.stepS + stableAfterStep(t);
    // Ambient: 20–30 °C, a drift of up to ±0.5 K/h and a slow swing of 0.3 K.
    const double base = uniform(20, 30), drift = uniform(-0.5, 0.5) / 3600, swing = 0.3,
                 period = uniform(2, 6) * 3600, phase = uniform(0, 6.283);
    std::normal_distribution<double> gauss(0, noise);
    const auto reading = [](double v) { return std::round(v * 100) / 100; };
    const double end = t.stepS + dataFrom + taus * t.tau1;
    double felt = base;  // the ambient as the channel's body follows it
    for (double s = 0; s <= end; s += step) {
        const double air = base + drift * s + swing * std::sin(s / period * 6.283 + phase);
        felt += (air - felt) * (1 - std::exp(-step / t.tau1));
        if (s == 0) {
            felt = air;
        }
        run.times.push_back(s);
        run.ambient.push_back(reading(air + gauss(rng)));
        run.values.push_back(reading(felt + riseAt(t, s - t.stepS) + gauss(rng)));
    }
    return run;
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) {
        return NAN;
    }
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    return v[k];
}

struct Tally {
    int runs = 0;
    int forecasts = 0;
    int riseWithin = 0;
    int riseInTwoSd = 0;
    int timeWithin = 0;
    std::vector<double> riseErrors;
    std::vector<double> timeErrors;  // relative
};

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    StabilityCriterion criterion;
    criterion.kind = StabilityKind::Rate;
    criterion.rateKPerHour = kRateKPerHour;
    const auto started = std::chrono::steady_clock::now();
    std::printf("| Heating | Data | Forecasts | Final rise within 1 K or 2 %% | Median error (K) | 95th pct (K) "
                "| Within 2 sd | Equilibrium within 10 %% | Median time error |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    const char* names[] = {"first-order", "second-order", "first-order, raised"};
    for (const Family family : {Family::FirstOrder, Family::SecondOrder, Family::Raised}) {
        for (const double taus : {1.0, 2.0, 3.0}) {
            // The same runs for each data length of a family.
            std::mt19937_64 rng(20261218 + static_cast<int>(family));
            Tally tally;
            for (int k = 0; k < runs; ++k) {
                const Run run = generate(family, rng, taus);
                const ChannelForecast f = forecastChannel(run.times.data(), run.values.data(), run.ambient.data(),
                                                          run.times.size(), criterion);
                ++tally.runs;
                if (f.reason != ForecastReason::None) {
                    continue;
                }
                ++tally.forecasts;
                const double riseError = std::fabs(f.finalRiseK - run.truth.riseK);
                tally.riseErrors.push_back(riseError);
                tally.riseWithin += riseError <= std::max(1.0, 0.02 * run.truth.riseK);
                tally.riseInTwoSd += riseError <= 2 * f.finalRiseSdK;
                const double truth = std::max(run.truth.stableS, f.nowS);
                const double timeError =
                    std::fabs(f.stableAtS - truth) / (truth - run.truth.stepS - run.truth.raiseS);
                tally.timeErrors.push_back(timeError);
                tally.timeWithin += timeError <= 0.10;
            }
            const auto share = [&](int count) { return 100.0 * count / tally.runs; };
            std::printf("| %s | %.0f τ | %.0f %% | %.1f %% | %.2f | %.2f | %.0f %% | %.1f %% | %.1f %% |\n",
                        names[static_cast<int>(family)], taus, share(tally.forecasts), share(tally.riseWithin),
                        quantile(tally.riseErrors, 0.5), quantile(tally.riseErrors, 0.95),
                        tally.forecasts > 0 ? 100.0 * tally.riseInTwoSd / tally.forecasts : 0.0,
                        share(tally.timeWithin), 100 * quantile(tally.timeErrors, 0.5));
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("\n%d runs per family and data length, %.1f s\n", runs, seconds);
    return 0;
}
