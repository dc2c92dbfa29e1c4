// For a fixed τ the model is linear in (T∞, A), so the fit profiles τ out:
// a grid over log τ brackets the least squares, golden section narrows the
// bracket, and a few Levenberg–Marquardt steps on all three parameters end
// where the covariance is read. Every evaluation is one pass over at most
// kFitPoints points; the passes over the readings themselves (bins, noise,
// where heating began) are linear and run once per forecast.
#include "engine/forecast.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// The judged series: the rise over the ambient column, or the values.
struct Series {
    const double* times;
    const double* values;
    const double* ambient;
    std::size_t n;
    double y(std::size_t i) const { return ambient != nullptr ? values[i] - ambient[i] : values[i]; }
    bool finite(std::size_t i) const { return std::isfinite(times[i]) && std::isfinite(y(i)); }
};

// A fitted point: a reading, or the mean of a bin of them with its count as weight.
struct Point {
    double t;  // seconds since the window's first time
    double y;
    double w;
};

struct Window {
    std::vector<Point> points;
    double startS = noTime;
    double endS = noTime;
    std::size_t readings = 0;
};

// The readings with t >= fromS, in at most maxPoints bins evenly in time.
Window collect(const Series& s, double fromS, std::size_t maxPoints) {
    Window window;
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (std::size_t i = 0; i < s.n; ++i) {
        if (s.finite(i) && !(s.times[i] < fromS)) {
            ++window.readings;
            low = std::min(low, s.times[i]);
            high = std::max(high, s.times[i]);
        }
    }
    if (window.readings == 0) {
        return window;
    }
    window.startS = low;
    window.endS = high;
    if (window.readings <= maxPoints || !(high > low)) {
        window.points.reserve(window.readings);
        for (std::size_t i = 0; i < s.n; ++i) {
            if (s.finite(i) && !(s.times[i] < fromS)) {
                window.points.push_back({s.times[i] - low, s.y(i), 1.0});
            }
        }
        std::sort(window.points.begin(), window.points.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
        return window;
    }
    std::vector<Point> bins(maxPoints, Point{0.0, 0.0, 0.0});
    const double scale = static_cast<double>(maxPoints) / (high - low);
    for (std::size_t i = 0; i < s.n; ++i) {
        if (s.finite(i) && !(s.times[i] < fromS)) {
            const double t = s.times[i] - low;
            const std::size_t k = std::min(maxPoints - 1, static_cast<std::size_t>(t * scale));
            bins[k].t += t;
            bins[k].y += s.y(i);
            bins[k].w += 1.0;
        }
    }
    for (const Point& b : bins) {
        if (b.w > 0) {
            window.points.push_back({b.t / b.w, b.y / b.w, b.w});
        }
    }
    return window;
}

// Least squares for a fixed τ: y ≈ final − amplitude·e^(−t/τ).
struct LinearFit {
    double finalValue = noTime;
    double amplitude = noTime;
    double sse = HUGE_VAL;
};

LinearFit solveForTau(const std::vector<Point>& points, double tau, double meanY) {
    double sw = 0, se = 0, see = 0, sy = 0, sey = 0, syy = 0;
    for (const Point& p : points) {
        const double e = std::exp(-p.t / tau);
        const double y = p.y - meanY;
        sw += p.w;
        se += p.w * e;
        see += p.w * e * e;
        sy += p.w * y;
        sey += p.w * e * y;
        syy += p.w * y * y;
    }
    LinearFit fit;
    const double det = sw * see - se * se;
    if (!(det > 1e-14 * sw * see)) {
        return fit;
    }
    // y = c0 + c1·e
    const double c0 = (see * sy - se * sey) / det;
    const double c1 = (sw * sey - se * sy) / det;
    fit.finalValue = c0 + meanY;
    fit.amplitude = -c1;
    fit.sse = std::max(0.0, syy - c0 * sy - c1 * sey);
    return fit;
}

double sseOf(const std::vector<Point>& points, double finalValue, double amplitude, double tau) {
    double sse = 0;
    for (const Point& p : points) {
        const double r = p.y - (finalValue - amplitude * std::exp(-p.t / tau));
        sse += p.w * r * r;
    }
    return sse;
}

// Inverse of a symmetric 3×3 matrix; false when singular.
bool invert3(const double a[3][3], double inv[3][3]) {
    inv[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    inv[0][1] = a[0][2] * a[2][1] - a[0][1] * a[2][2];
    inv[0][2] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
    inv[1][0] = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    inv[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
    inv[1][2] = a[0][2] * a[1][0] - a[0][0] * a[1][2];
    inv[2][0] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    inv[2][1] = a[0][1] * a[2][0] - a[0][0] * a[2][1];
    inv[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
    const double det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
    const double size = std::fabs(a[0][0] * a[1][1] * a[2][2]);
    if (!(std::fabs(det) > 1e-15 * size) || !std::isfinite(det)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            inv[i][j] /= det;
        }
    }
    return true;
}

// Normal equations of (final, amplitude, log τ), weighted.
void normalEquations(const std::vector<Point>& points, double finalValue, double amplitude, double tau,
                     double n[3][3], double g[3]) {
    for (int i = 0; i < 3; ++i) {
        g[i] = 0;
        for (int j = 0; j < 3; ++j) {
            n[i][j] = 0;
        }
    }
    for (const Point& p : points) {
        const double e = std::exp(-p.t / tau);
        const double r = p.y - (finalValue - amplitude * e);
        const double j[3] = {1.0, -e, -amplitude * e * p.t / tau};
        for (int a = 0; a < 3; ++a) {
            g[a] += p.w * j[a] * r;
            for (int b = 0; b < 3; ++b) {
                n[a][b] += p.w * j[a] * j[b];
            }
        }
    }
}

constexpr int kGrid = 48;
constexpr int kGolden = 60;
constexpr int kRefine = 30;

// Second differences of neighbouring readings, at most this many.
constexpr std::size_t kNoiseSamples = 20000;
// Bins of the whole series for finding where heating began.
constexpr std::size_t kStartBins = 1024;
// A kink (or a fall, or a rise) counts when above this many standard errors.
constexpr double kSigmas = 5.0;
// Less data than this many fitted τ is too little.
constexpr double kMinTaus = 0.8;
constexpr std::size_t kMinReadings = 10;

// Bin sums of the whole series, evenly in time, with prefix sums.
struct Bins {
    std::vector<double> w;   // prefix sums of counts
    std::vector<double> wy;  // prefix sums of values
    double startS = 0;
    double width = 0;
    std::size_t count() const { return w.size() - 1; }
    // Mean and count of the bins [a, b).
    double mean(std::size_t a, std::size_t b) const { return (wy[b] - wy[a]) / (w[b] - w[a]); }
    double weight(std::size_t a, std::size_t b) const { return w[b] - w[a]; }
};

Bins binSeries(const Series& s, std::size_t maxBins) {
    Bins bins;
    double low = HUGE_VAL, high = -HUGE_VAL;
    std::size_t readings = 0;
    for (std::size_t i = 0; i < s.n; ++i) {
        if (s.finite(i)) {
            ++readings;
            low = std::min(low, s.times[i]);
            high = std::max(high, s.times[i]);
        }
    }
    const std::size_t m = std::min(readings, maxBins);
    bins.w.assign(m + 1, 0.0);
    bins.wy.assign(m + 1, 0.0);
    if (m == 0 || !(high > low)) {
        return bins;
    }
    bins.startS = low;
    bins.width = (high - low) / static_cast<double>(m);
    const double scale = static_cast<double>(m) / (high - low);
    for (std::size_t i = 0; i < s.n; ++i) {
        if (s.finite(i)) {
            const std::size_t k = std::min(m - 1, static_cast<std::size_t>((s.times[i] - low) * scale));
            bins.w[k + 1] += 1.0;
            bins.wy[k + 1] += s.y(i);
        }
    }
    for (std::size_t k = 0; k < m; ++k) {
        bins.w[k + 1] += bins.w[k];
        bins.wy[k + 1] += bins.wy[k];
    }
    return bins;
}

double noiseOf(const Series& s) {
    std::vector<double> d;
    const std::size_t stride = std::max<std::size_t>(1, s.n / kNoiseSamples);
    for (std::size_t i = 0; i + 2 < s.n; i += stride) {
        if (s.finite(i) && s.finite(i + 1) && s.finite(i + 2)) {
            d.push_back(std::fabs(s.y(i) - 2 * s.y(i + 1) + s.y(i + 2)) / std::sqrt(6.0));
        }
    }
    if (d.empty()) {
        return 0.0;
    }
    double mean = 0;
    for (double v : d) {
        mean += v;
    }
    mean /= static_cast<double>(d.size());
    auto middle = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), middle, d.end());
    // The median resists spikes and curvature; a reading step coarser than
    // the noise leaves it at zero, where the mean still sees the steps.
    const double median = 1.4826 * *middle;
    return median > 0 ? median : 1.2533 * mean;
}

double startOf(const Series& s) {
    const Bins bins = binSeries(s, kStartBins);
    const std::size_t m = bins.count();
    if (m == 0) {
        return noTime;
    }
    if (bins.width == 0) {
        return bins.startS;
    }
    const double sigma = noiseOf(s);
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (std::size_t k = 0; k < m; ++k) {
        if (bins.weight(k, k + 1) > 0) {
            const double v = bins.mean(k, k + 1);
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    // Rounding of exact curves is no kink.
    const double floor = 1e-6 * (high - low) + 1e-12;
    double start = bins.startS;
    for (const std::size_t divisor : {4, 16, 64}) {
        const std::size_t d = (m / divisor) & ~std::size_t{1};
        if (d < 4) {
            continue;
        }
        const std::size_t h = d / 2;
        double best = -HUGE_VAL;
        std::size_t at = 0;
        bool inCluster = false;
        for (std::size_t k = m - d + 1; k-- > d;) {
            const double c1 = bins.weight(k - d, k - h), c2 = bins.weight(k - h, k), c3 = bins.weight(k, k + h),
                         c4 = bins.weight(k + h, k + d);
            bool trigger = false;
            double kink = 0;
            if (c1 > 0 && c2 > 0 && c3 > 0 && c4 > 0) {
                kink = (bins.mean(k + h, k + d) - bins.mean(k, k + h)) - (bins.mean(k - h, k) - bins.mean(k - d, k - h));
                const double noise = sigma * std::sqrt(1 / c1 + 1 / c2 + 1 / c3 + 1 / c4);
                trigger = kink > std::max(kSigmas * noise, floor);
            }
            if (trigger) {
                inCluster = true;
                if (kink > best) {
                    best = kink;
                    at = k;
                }
            } else if (inCluster) {
                break;
            }
        }
        if (inCluster) {
            start = std::max(start, bins.startS + static_cast<double>(at) * bins.width);
        }
    }
    return start;
}

}  // namespace

const char* forecastReasonText(ForecastReason reason) {
    switch (reason) {
    case ForecastReason::None:
        return "";
    case ForecastReason::NotJudged:
        return "not a judged temperature channel";
    case ForecastReason::TooFewPoints:
        return "too few readings since heating began";
    case ForecastReason::TooShort:
        return "less than about one time constant of data since heating began";
    case ForecastReason::NoRise:
        return "no rise above the noise since heating began";
    case ForecastReason::Falling:
        return "the channel is falling";
    case ForecastReason::NotConverged:
        return "the fit did not converge";
    }
    return "";
}

const char* forecastReasonName(ForecastReason reason) {
    switch (reason) {
    case ForecastReason::None:
        return "";
    case ForecastReason::NotJudged:
        return "notJudged";
    case ForecastReason::TooFewPoints:
        return "tooFewPoints";
    case ForecastReason::TooShort:
        return "tooShort";
    case ForecastReason::NoRise:
        return "noRise";
    case ForecastReason::Falling:
        return "falling";
    case ForecastReason::NotConverged:
        return "notConverged";
    }
    return "";
}

const char* forecastVerdictName(ForecastVerdict verdict) {
    switch (verdict) {
    case ForecastVerdict::Pass:
        return "pass";
    case ForecastVerdict::Fail:
        return "fail";
    case ForecastVerdict::CannotForecast:
        return "cannotForecast";
    case ForecastVerdict::None:
        break;
    }
    return "none";
}

CurveFit fitFirstOrder(const double* times, const double* values, const double* ambient, std::size_t n,
                       double fromS) {
    CurveFit fit;
    const Window window = collect(Series{times, values, ambient, n}, fromS, kFitPoints);
    fit.readings = window.readings;
    fit.points = window.points.size();
    fit.startS = window.startS;
    const double span = window.endS - window.startS;
    if (window.points.size() < 4 || !(span > 0)) {
        return fit;
    }
    const auto& points = window.points;
    double meanY = 0, weight = 0;
    for (const Point& p : points) {
        meanY += p.w * p.y;
        weight += p.w;
    }
    meanY /= weight;

    // Grid over log τ, then golden section around the best.
    const double lowLog = std::log(span / 1000), highLog = std::log(span * 30);
    double grid[kGrid];
    LinearFit fits[kGrid];
    int best = 0;
    for (int k = 0; k < kGrid; ++k) {
        grid[k] = lowLog + (highLog - lowLog) * k / (kGrid - 1);
        fits[k] = solveForTau(points, std::exp(grid[k]), meanY);
        if (fits[k].sse < fits[best].sse) {
            best = k;
        }
    }
    LinearFit at = fits[best];
    double logTau = grid[best];
    const bool interior = best > 0 && best < kGrid - 1 && std::isfinite(at.sse);
    if (interior) {
        const double ratio = (std::sqrt(5.0) - 1) / 2;
        double a = grid[best - 1], b = grid[best + 1];
        double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
        LinearFit f1 = solveForTau(points, std::exp(x1), meanY), f2 = solveForTau(points, std::exp(x2), meanY);
        for (int k = 0; k < kGolden && b - a > 1e-12; ++k) {
            if (f1.sse <= f2.sse) {
                b = x2;
                x2 = x1;
                f2 = f1;
                x1 = b - ratio * (b - a);
                f1 = solveForTau(points, std::exp(x1), meanY);
            } else {
                a = x1;
                x1 = x2;
                f1 = f2;
                x2 = a + ratio * (b - a);
                f2 = solveForTau(points, std::exp(x2), meanY);
            }
        }
        if (f1.sse < at.sse) {
            at = f1;
            logTau = x1;
        }
        if (f2.sse < at.sse) {
            at = f2;
            logTau = x2;
        }
    }
    double p[3] = {at.finalValue, at.amplitude, logTau};
    fit.finalValue = p[0];
    fit.amplitude = p[1];
    fit.tauS = std::exp(p[2]);
    if (!interior || !std::isfinite(p[0]) || !std::isfinite(p[1])) {
        return fit;
    }

    // Levenberg–Marquardt from there; a step is taken only when it lowers the squares.
    double sse = sseOf(points, p[0], p[1], std::exp(p[2]));
    double lambda = 1e-3;
    bool settled = false;
    int steps = 0;
    double normal[3][3], gradient[3];
    for (; steps < kRefine && !settled; ++steps) {
        normalEquations(points, p[0], p[1], std::exp(p[2]), normal, gradient);
        double damped[3][3], inverse[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                damped[i][j] = normal[i][j] * (i == j ? 1 + lambda : 1);
            }
        }
        if (!invert3(damped, inverse)) {
            break;
        }
        double step[3];
        for (int i = 0; i < 3; ++i) {
            step[i] = inverse[i][0] * gradient[0] + inverse[i][1] * gradient[1] + inverse[i][2] * gradient[2];
        }
        const double trial[3] = {p[0] + step[0], p[1] + step[1], p[2] + step[2]};
        const double trialSse = sseOf(points, trial[0], trial[1], std::exp(trial[2]));
        const double scale = std::fabs(p[0]) + std::fabs(p[1]) + 1e-300;
        const bool small = std::fabs(step[2]) < 1e-10 && std::fabs(step[0]) + std::fabs(step[1]) < 1e-10 * scale;
        if (trialSse <= sse) {
            std::copy(trial, trial + 3, p);
            sse = trialSse;
            lambda = std::max(lambda / 10, 1e-12);
        } else {
            lambda *= 10;
        }
        // At the minimum to rounding: no step lowers the squares any more.
        settled = small || lambda > 1e8;
    }
    fit.iterations = steps;
    normalEquations(points, p[0], p[1], std::exp(p[2]), normal, gradient);
    double covariance[3][3];
    const double dof = static_cast<double>(points.size()) - 3;
    if (!settled || dof < 1 || !invert3(normal, covariance)) {
        return fit;
    }
    const double s2 = sse / dof;
    fit.finalValue = p[0];
    fit.amplitude = p[1];
    fit.tauS = std::exp(p[2]);
    fit.residualSd = std::sqrt(s2);
    fit.finalSd = std::sqrt(s2 * covariance[0][0]);
    fit.tauSd = fit.tauS * std::sqrt(s2 * covariance[2][2]);
    fit.converged = std::isfinite(fit.finalValue) && std::isfinite(fit.finalSd) && std::isfinite(fit.tauS) &&
                    covariance[0][0] >= 0 && covariance[2][2] >= 0;
    return fit;
}

double heatingStartS(const double* times, const double* values, const double* ambient, std::size_t n) {
    return startOf(Series{times, values, ambient, n});
}

double readingNoise(const double* times, const double* values, const double* ambient, std::size_t n) {
    return noiseOf(Series{times, values, ambient, n});
}

double forecastStableAt(const CurveFit& fit, const StabilityCriterion& criterion, double nowS) {
    if (!(fit.tauS > 0) || !std::isfinite(fit.amplitude) || !std::isfinite(fit.startS)) {
        return noTime;
    }
    // The rise left to go when the criterion is met.
    double remaining = noTime;
    switch (criterion.kind) {
    case StabilityKind::Rate:
        remaining = criterion.rateKPerHour / 3600.0 * fit.tauS;
        break;
    case StabilityKind::Readings:
        remaining = criterion.bandK;
        break;
    case StabilityKind::None:
        return noTime;
    }
    if (!(remaining > 0)) {
        return noTime;
    }
    const double at = fit.amplitude > remaining ? fit.startS + fit.tauS * std::log(fit.amplitude / remaining)
                                                : fit.startS;
    return std::isnan(nowS) ? at : std::max(at, nowS);
}

double forecastRiseAt(const ChannelForecast& forecast, double t) {
    if (forecast.reason != ForecastReason::None) {
        return noTime;
    }
    return forecast.finalRiseK - forecast.amplitudeK * std::exp(-(t - forecast.startS) / forecast.tauS);
}

ChannelForecast forecastChannel(const double* times, const double* values, const double* ambient, std::size_t n,
                                const StabilityCriterion& criterion) {
    ChannelForecast forecast;
    const Series series{times, values, ambient, n};
    const double start = startOf(series);
    if (std::isnan(start)) {
        forecast.reason = ForecastReason::TooFewPoints;
        return forecast;
    }
    // Levels of the window in 16 parts: a fall from its peak, or no rise at all.
    const Window coarse = collect(series, start, 16);
    forecast.nowS = coarse.endS;
    if (coarse.readings < kMinReadings || coarse.points.size() < 2) {
        forecast.reason = ForecastReason::TooFewPoints;
        return forecast;
    }
    const double sigma = noiseOf(series);
    const Point& first = coarse.points.front();
    const Point& last = coarse.points.back();
    const Point& peak = *std::max_element(coarse.points.begin(), coarse.points.end(),
                                          [](const Point& a, const Point& b) { return a.y < b.y; });
    const auto apart = [&](const Point& a, const Point& b) { return kSigmas * sigma * std::sqrt(1 / a.w + 1 / b.w); };
    const double riseSoFar = peak.y - first.y;
    if (peak.y - last.y > std::max(apart(peak, last), 0.02 * riseSoFar)) {
        forecast.reason = ForecastReason::Falling;
        return forecast;
    }
    if (!(last.y - first.y > apart(first, last))) {
        forecast.reason = last.y < first.y ? ForecastReason::Falling : ForecastReason::NoRise;
        return forecast;
    }
    const CurveFit fit = fitFirstOrder(times, values, ambient, n, start);
    if (fit.points < 6) {
        forecast.reason = ForecastReason::TooFewPoints;
        return forecast;
    }
    if (std::isfinite(fit.amplitude) && fit.amplitude <= 0) {
        forecast.reason = ForecastReason::Falling;
        return forecast;
    }
    if (std::isfinite(fit.tauS) && coarse.endS - fit.startS < kMinTaus * fit.tauS) {
        forecast.reason = ForecastReason::TooShort;
        return forecast;
    }
    if (!fit.converged) {
        forecast.reason = ForecastReason::NotConverged;
        return forecast;
    }
    forecast.reason = ForecastReason::None;
    forecast.finalRiseK = fit.finalValue;
    forecast.finalRiseSdK = fit.finalSd;
    forecast.tauS = fit.tauS;
    forecast.startS = fit.startS;
    forecast.amplitudeK = fit.amplitude;
    forecast.stableAtS = forecastStableAt(fit, criterion, forecast.nowS);
    return forecast;
}

ForecastVerdict judgeForecast(const ChannelForecast& forecast, double riseMaxK, const std::optional<LimitRule>& limit) {
    if (!limit.has_value() || !limit->riseK.has_value()) {
        return ForecastVerdict::None;
    }
    const double riseK = *limit->riseK;
    if (riseMaxK > riseK) {
        return ForecastVerdict::Fail;
    }
    if (forecast.reason != ForecastReason::None) {
        return ForecastVerdict::CannotForecast;
    }
    if (forecast.finalRiseK > riseK) {
        return ForecastVerdict::Fail;
    }
    // A pass is forecast only with two standard errors to spare.
    if (forecast.finalRiseK + 2 * forecast.finalRiseSdK <= riseK) {
        return ForecastVerdict::Pass;
    }
    return ForecastVerdict::CannotForecast;
}

RunForecast forecastRun(const ProcessingResult& result, std::int32_t ambientTempColumn,
                        const StabilityCriterion& criterion, const LimitProfile* profile) {
    RunForecast run;
    const auto& columns = result.columns;
    const std::vector<std::size_t> analysed = analysedColumns(result);
    const std::size_t ambientIndex = ambientTempColumn < 0 ? columns.size() - 1
                                                           : static_cast<std::size_t>(ambientTempColumn);
    const bool rise = !result.dataK.empty() && ambientIndex < columns.size();
    const RunVerdict judged = judgeRun(result, profile, 1.0);
    run.channels.resize(result.dataC.size());
    run.verdicts.assign(result.dataC.size(), ForecastVerdict::None);
    bool anyJudged = false;
    bool allTimed = true;
    double latest = 0.0;
    for (std::size_t record = 0; record < result.dataC.size(); ++record) {
        ChannelForecast& forecast = run.channels[record];
        forecast.name = result.dataC[record].name;
        if (record >= analysed.size() || result.timeAxis.empty()) {
            continue;
        }
        const std::size_t column = analysed[record];
        if (result.dataC[record].isVoltage || (rise && column == ambientIndex)) {
            continue;
        }
        std::size_t n = std::min(columns[column].size(), result.timeAxis.size());
        const double* ambient = nullptr;
        if (rise) {
            ambient = columns[ambientIndex].data();
            n = std::min(n, columns[ambientIndex].size());
        }
        forecast = forecastChannel(result.timeAxis.data(), columns[column].data(), ambient, n, criterion);
        forecast.name = result.dataC[record].name;
        anyJudged = true;
        allTimed = allTimed && !std::isnan(forecast.stableAtS);
        if (!std::isnan(forecast.stableAtS)) {
            latest = std::max(latest, forecast.stableAtS);
        }
        if (record < judged.channels.size()) {
            const ChannelVerdict& channel = judged.channels[record];
            ChannelForecast asRise = forecast;
            if (!rise && asRise.reason == ForecastReason::None) {
                // Values without an ambient column are no rise to hold against riseK.
                asRise.reason = ForecastReason::NotJudged;
            }
            run.verdicts[record] = judgeForecast(asRise, channel.riseMaxK, channel.limit);
            run.verdict = std::max(run.verdict, run.verdicts[record]);
        }
    }
    run.stableAtS = anyJudged && allTimed ? latest : noTime;
    return run;
}
