// For a fixed τ the model is linear in (T∞, A), so the fit profiles τ out:
// a grid over log τ brackets the least squares, golden section narrows the
// bracket, and a few Levenberg–Marquardt steps on all three parameters end
// where the covariance is read. A second term starts from a grid of two τs
// around the first, with the model linear in the rest. Every evaluation is one pass over at most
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
    // The arrays are borrowed and hold n entries each; they must outlive the Series. ambient may
    // be null, and then y gives the values as they are.
    const double* times;
    const double* values;
    const double* ambient;
    std::size_t n;
    double y(std::size_t i) const { return ambient != nullptr ? values[i] - ambient[i] : values[i]; }
    // A gap (NaN) in the time, the value or the ambient makes the reading unusable, because the
    // difference in y carries the NaN through. Readers of the series test this before they use an
    // entry.
    bool finite(std::size_t i) const { return std::isfinite(times[i]) && std::isfinite(y(i)); }
};

// A fitted point: a reading, or the mean of a bin of them with its count as weight.
struct Point {
    double t;  // seconds since the window's first time
    double y;
    double w;
};

// startS and endS are times on the series' own axis, while the points count from startS. readings
// is the number before binning, so it can be far larger than points.size(). Without a usable
// reading the points are empty and both times stay noTime.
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
        // Written as "not before" so that a fromS of NaN lets every finite reading in. The same
        // test stands in each pass, so that the count, the range and the bins speak of the same
        // readings.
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
    // Few readings stay single points of weight 1. Readings that all share one time go this way
    // too, since the bin scale below divides by high - low.
    if (window.readings <= maxPoints || !(high > low)) {
        window.points.reserve(window.readings);
        for (std::size_t i = 0; i < s.n; ++i) {
            if (s.finite(i) && !(s.times[i] < fromS)) {
                window.points.push_back({s.times[i] - low, s.y(i), 1.0});
            }
        }
        // Bins come out in time order by themselves, single readings only if the logger's times
        // never fall. forecastChannel takes the front and back of the points as first and last in
        // time.
        std::sort(window.points.begin(), window.points.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
        return window;
    }
    std::vector<Point> bins(maxPoints, Point{0.0, 0.0, 0.0});
    const double scale = static_cast<double>(maxPoints) / (high - low);
    for (std::size_t i = 0; i < s.n; ++i) {
        if (s.finite(i) && !(s.times[i] < fromS)) {
            const double t = s.times[i] - low;
            // The reading at the very end falls one past the last bin and is put back into it:
            // with 16 bins over 160 s the scale is 0.1, and t = 160 gives 16, cut to 15.
            const std::size_t k = std::min(maxPoints - 1, static_cast<std::size_t>(t * scale));
            // Times are averaged like the values, so a point stands at the mean time of its
            // readings and not at the bin's centre, which matters where a bin is partly filled.
            bins[k].t += t;
            bins[k].y += s.y(i);
            bins[k].w += 1.0;
        }
    }
    for (const Point& b : bins) {
        // Bins that fell into a pause of the logging are dropped, so there may be fewer points
        // than maxPoints.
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
    // The sums of a weighted straight-line regression of y on e = e^(−t/τ), solved in closed form
    // in one pass. y is taken relative to meanY to keep the sums small, so that less is lost when
    // they are subtracted.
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
    // The determinant goes to zero when e is nearly the same at all points, as for a τ far longer
    // than the window; final value and amplitude can't be told apart then. The fit returned keeps
    // its infinite sse and so loses each comparison with a solvable τ.
    if (!(det > 1e-14 * sw * see)) {
        return fit;
    }
    // y = c0 + c1·e
    const double c0 = (see * sy - se * sey) / det;
    const double c1 = (sw * sey - se * sy) / det;
    // Undoes the shift by meanY. The sign of c1 turns because the model subtracts its amplitude: a
    // heating curve has c1 < 0 and a positive amplitude.
    fit.finalValue = c0 + meanY;
    fit.amplitude = -c1;
    // The squares follow from the sums without a second pass over the points. For a near perfect
    // fit rounding can push the difference below zero, hence the clamp.
    fit.sse = std::max(0.0, syy - c0 * sy - c1 * sey);
    return fit;
}

// final − Σ amplitude_k·e^(−t/τ_k), one term or two (the second the faster).
struct Model {
    // With one term the second slots of amplitude and logTau stay 0 and are not used. The log
    // keeps τ positive whatever step refine takes, and gives short and long time constants the
    // same scale.
    int terms = 1;
    double finalValue = noTime;
    double amplitude[2] = {0, 0};
    double logTau[2] = {0, 0};
    int size() const { return 1 + 2 * terms; }
    double at(double t) const {
        double v = finalValue;
        for (int k = 0; k < terms; ++k) {
            v -= amplitude[k] * std::exp(-t * std::exp(-logTau[k]));
        }
        return v;
    }
    // Parameters in the order (final, amplitudes..., log τs...).
    void get(double p[5]) const {
        // This order is shared with normalEquations, refine and fill: log τ of term k stands at 1
        // + terms + k, so at index 2 with one term, and at 3 and 4 with two. A change here must be
        // made there as well.
        p[0] = finalValue;
        for (int k = 0; k < terms; ++k) {
            p[1 + k] = amplitude[k];
            p[1 + terms + k] = logTau[k];
        }
    }
    void set(const double p[5]) {
        finalValue = p[0];
        for (int k = 0; k < terms; ++k) {
            amplitude[k] = p[1 + k];
            logTau[k] = p[1 + terms + k];
        }
    }
};

double sseOf(const std::vector<Point>& points, const Model& model) {
    double sse = 0;
    for (const Point& p : points) {
        const double r = p.y - model.at(p.t);
        sse += p.w * r * r;
    }
    return sse;
}

// Inverse of a small symmetric positive matrix by Gauss–Jordan; false when singular.
bool invert(int size, const double a[5][5], double inv[5][5]) {
    // The left half starts as a, the right half as the identity. The row steps that turn the left
    // into the identity turn the right into the inverse.
    double m[5][10];
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            m[i][j] = a[i][j];
            m[i][size + j] = i == j ? 1 : 0;
        }
    }
    for (int c = 0; c < size; ++c) {
        int pivot = c;
        for (int r = c + 1; r < size; ++r) {
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) {
                pivot = r;
            }
        }
        // Relative to the diagonal: the columns differ in scale by many decades.
        if (!(std::fabs(m[pivot][c]) > 1e-13 * std::fabs(a[c][c])) || !std::isfinite(m[pivot][c])) {
            return false;
        }
        // The whole row of both halves is swapped, so the right half records the exchange and the
        // inverse comes out in the original order of parameters.
        for (int j = 0; j < 2 * size; ++j) {
            std::swap(m[c][j], m[pivot][j]);
        }
        const double d = m[c][c];
        for (int j = 0; j < 2 * size; ++j) {
            m[c][j] /= d;
        }
        for (int r = 0; r < size; ++r) {
            if (r != c && m[r][c] != 0) {
                const double f = m[r][c];
                for (int j = 0; j < 2 * size; ++j) {
                    m[r][j] -= f * m[c][j];
                }
            }
        }
    }
    for (int i = 0; i < size; ++i) {
        for (int j = 0; j < size; ++j) {
            inv[i][j] = m[i][size + j];
        }
    }
    return true;
}

// Weighted normal equations JᵀWJ and JᵀWr of the model's parameters.
void normalEquations(const std::vector<Point>& points, const Model& model, double n[5][5], double g[5]) {
    // Only the leading size × size part of the arrays is set and used: 3 × 3 for one term, 5 × 5
    // for two.
    const int size = model.size();
    for (int i = 0; i < size; ++i) {
        g[i] = 0;
        for (int j = 0; j < size; ++j) {
            n[i][j] = 0;
        }
    }
    double tau[2] = {std::exp(model.logTau[0]), std::exp(model.logTau[1])};
    for (const Point& p : points) {
        double j[5];
        j[0] = 1.0;
        double fitted = model.finalValue;
        for (int k = 0; k < model.terms; ++k) {
            const double e = std::exp(-p.t / tau[k]);
            fitted -= model.amplitude[k] * e;
            j[1 + k] = -e;
            // The derivative by log τ, not by τ: that of −A·e^(−t/τ) is −A·e^(−t/τ)·t/τ. It has
            // the unit of the amplitude, and the variance read from it is that of log τ.
            j[1 + model.terms + k] = -model.amplitude[k] * e * p.t / tau[k];
        }
        const double r = p.y - fitted;
        for (int a = 0; a < size; ++a) {
            g[a] += p.w * j[a] * r;
            for (int b = 0; b <= a; ++b) {
                n[a][b] += p.w * j[a] * j[b];
            }
        }
    }
    // The sums above fill the lower triangle only; the matrix is symmetric, and invert reads all
    // of it.
    for (int a = 0; a < size; ++a) {
        for (int b = a + 1; b < size; ++b) {
            n[a][b] = n[b][a];
        }
    }
}

constexpr int kRefine = 50;

// covariance is the plain inverse of JᵀWJ; fill multiplies it by the residual variance. settled
// and covarianceKnown are separate since a fit can stop at a minimum where its parameters can't be
// told apart.
struct Refined {
    Model model;
    double sse = HUGE_VAL;
    bool settled = false;
    int steps = 0;
    double covariance[5][5] = {};
    bool covarianceKnown = false;
};

// Levenberg–Marquardt from a start near the minimum; a step is taken only
// when it lowers the squares.
Refined refine(const std::vector<Point>& points, const Model& start) {
    Refined out;
    out.model = start;
    const int size = start.size();
    out.sse = sseOf(points, out.model);
    // The damping: small, the step is nearly Gauss–Newton; large, it is a short step down the
    // gradient. A step that lowers the squares divides it by 10, a refused one multiplies it by 10
    // and is tried again from the same model.
    double lambda = 1e-3;
    double normal[5][5], gradient[5];
    for (; out.steps < kRefine && !out.settled; ++out.steps) {
        normalEquations(points, out.model, normal, gradient);
        double damped[5][5], inverse[5][5];
        for (int i = 0; i < size; ++i) {
            for (int j = 0; j < size; ++j) {
                // Scaling the diagonal instead of adding a constant damps each parameter in its
                // own unit, whether it is a temperature or a log τ.
                damped[i][j] = normal[i][j] * (i == j ? 1 + lambda : 1);
            }
        }
        if (!invert(size, damped, inverse)) {
            // settled stays false, so fill reports the fit as not converged.
            break;
        }
        double p[5], trial[5];
        out.model.get(p);
        bool small = true;
        for (int i = 0; i < size; ++i) {
            double step = 0;
            for (int j = 0; j < size; ++j) {
                step += inverse[i][j] * gradient[j];
            }
            trial[i] = p[i] + step;
            // The final value and the amplitudes (indices up to terms) are measured against the
            // size of the temperatures, a log τ against 1, which is a relative change of τ. The
            // tiny addend lets a step of exactly zero count as small when both temperatures are 0.
            const double scale = i <= out.model.terms ? std::fabs(p[0]) + std::fabs(p[1]) : 1.0;
            small = small && std::fabs(step) < 1e-10 * (scale + 1e-300);
        }
        Model next = out.model;
        next.set(trial);
        const double trialSse = sseOf(points, next);
        bool flat = false;
        // A trial whose squares are NaN fails this comparison as well and only raises the damping,
        // so the model held is the best one met so far.
        if (trialSse <= out.sse) {
            flat = out.sse - trialSse <= 1e-10 * out.sse;
            out.model = next;
            out.sse = trialSse;
            lambda = std::max(lambda / 10, 1e-12);
        } else {
            lambda *= 10;
        }
        // At the minimum: the step or what it gains is lost in rounding, or no step lowers the squares.
        out.settled = small || flat || lambda > 1e8;
    }
    // Computed anew, since the matrix from the loop belongs to the model before the last step. It
    // is inverted without damping, which would make the errors look too small.
    normalEquations(points, out.model, normal, gradient);
    out.covarianceKnown = invert(size, normal, out.covariance);
    return out;
}

// The two-term model for fixed τs: linear in (final, amplitudes).
Model solveForTaus(const std::vector<Point>& points, double logTau1, double logTau2, double meanY, double& sse) {
    const double tau1 = std::exp(logTau1), tau2 = std::exp(logTau2);
    // Three unknowns only; the matrix is 5 × 5 to fit invert, which reads its leading 3 × 3 part.
    double n[5][5] = {}, b[3] = {0, 0, 0}, syy = 0;
    for (const Point& p : points) {
        const double f[3] = {1.0, std::exp(-p.t / tau1), std::exp(-p.t / tau2)};
        const double y = p.y - meanY;
        for (int i = 0; i < 3; ++i) {
            b[i] += p.w * f[i] * y;
            for (int j = 0; j < 3; ++j) {
                n[i][j] += p.w * f[i] * f[j];
            }
        }
        syy += p.w * y * y;
    }
    Model model;
    model.terms = 2;
    double inv[5][5];
    // Set before the inversion, so that a pair of τs too close to tell apart returns infinite
    // squares and is passed over by fitTwo's search.
    sse = HUGE_VAL;
    if (!invert(3, n, inv)) {
        return model;
    }
    double c[3];
    for (int i = 0; i < 3; ++i) {
        c[i] = inv[i][0] * b[0] + inv[i][1] * b[1] + inv[i][2] * b[2];
    }
    model.finalValue = c[0] + meanY;
    model.amplitude[0] = -c[1];
    model.amplitude[1] = -c[2];
    model.logTau[0] = logTau1;
    model.logTau[1] = logTau2;
    sse = std::max(0.0, syy - c[0] * b[0] - c[1] * b[1] - c[2] * b[2]);
    return model;
}

// Points of the log τ grid and the most golden section steps after it. A coarser grid widens the
// bracket the golden section starts from, and may step over the minimum.
constexpr int kGrid = 48;
constexpr int kGolden = 30;
constexpr double kTwoTerms = 20;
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
    // The prefix arrays hold one entry more than there are bins, the first being 0. Counts 2, 3, 5
    // are stored as 0, 2, 5, 10, and weight(1, 3) is 10 − 2 = 8.
    std::size_t count() const { return w.size() - 1; }
    // Mean and count of the bins [a, b).
    double mean(std::size_t a, std::size_t b) const { return (wy[b] - wy[a]) / (w[b] - w[a]); }
    // Zero for a range of empty bins. mean divides by this figure, so callers test the weight
    // first.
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
    // Never more bins than usable readings, so a short series gets small bin counts and startOf
    // skips the scales that don't fit.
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
            // Bin k is summed at k + 1, so that the running addition below turns the sums into
            // prefix sums in place, with entry 0 left at 0.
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
    // For 100 000 readings the stride is 5. It only spaces the triples out; the three readings
    // within a triple stay direct neighbours, so slow changes of the temperature hardly enter.
    const std::size_t stride = std::max<std::size_t>(1, s.n / kNoiseSamples);
    for (std::size_t i = 0; i + 2 < s.n; i += stride) {
        if (s.finite(i) && s.finite(i + 1) && s.finite(i + 2)) {
            // The second difference cancels any straight trend. Independent noise of deviation σ
            // leaves it a variance of (1 + 4 + 1)σ², so dividing by √6 brings it back to the scale
            // of one reading.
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
    // nth_element puts the median in its place without a full sort. It reorders d, which is
    // harmless because the mean has been taken already.
    auto middle = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), middle, d.end());
    // The median resists spikes and curvature; a reading step coarser than
    // the noise leaves it at zero, where the mean still sees the steps.
    const double median = 1.4826 * *middle;
    // For normal noise 1.4826 times the median, or 1.2533 (the root of π/2) times the mean, of the
    // absolute values gives the standard deviation.
    return median > 0 ? median : 1.2533 * mean;
}

double startOf(const Series& s) {
    // Heating shows as a sharp upward bend of the curve. It is looked for on bin means at three
    // widths, widest first, each comparing the slope after a bin with the slope before it. Without
    // a bend the first time of the series is the answer, and without a usable reading noTime.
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
    // The fallback when no bend counts: heating was on from the first reading.
    double start = bins.startS;
    for (const std::size_t divisor : {4, 16, 64}) {
        // The width is even, so that it splits into two equal halves, and at least 4. With 1024
        // bins the three widths are 256, 64 and 16 bins: the wide ones see weak bends through the
        // noise, the narrow ones place sharp bends closely.
        const std::size_t d = std::max<std::size_t>(4, (m / divisor) & ~std::size_t{1});
        // A testable k needs d bins on each side.
        if (2 * d >= m) {
            continue;
        }
        const std::size_t h = d / 2;
        // Whether the slope over [k, k + d) beats that over [k − d, k) by more than the noise.
        const auto kinkAt = [&](std::size_t k, double& kink) {
            // Counts of the four half blocks around k, two before and two after. With one of them
            // empty, as in a pause of the logging, there is no slope to compare and k is no kink.
            const double c1 = bins.weight(k - d, k - h), c2 = bins.weight(k - h, k), c3 = bins.weight(k, k + h),
                         c4 = bins.weight(k + h, k + d);
            if (!(c1 > 0 && c2 > 0 && c3 > 0 && c4 > 0)) {
                return false;
            }
            // The slope is the step between the means of two neighbouring halves, in units per h
            // bins. Both sides use the same h, so they compare directly: before 1.0 and after 1.2
            // is refused (0.8 · 1.2 = 0.96), after 1.3 passes the ratio test (1.04).
            const double before = bins.mean(k - h, k) - bins.mean(k - d, k - h);
            const double after = bins.mean(k + h, k + d) - bins.mean(k, k + h);
            kink = after - before;
            // The slope must rise by a quarter at least: a smooth S-shaped start bends less sharply.
            return kink > std::max(kSigmas * sigma * std::sqrt(1 / c1 + 1 / c2 + 1 / c3 + 1 / c4), floor) &&
                   before <= 0.8 * after;
        };
        double best = -HUGE_VAL;
        std::size_t at = 0;
        std::size_t earliest = 0;  // of the last cluster
        bool inCluster = false;
        // Runs from k = m − d down to d, the range where both sides fit. Going backwards meets the
        // latest bend first, and the loop stops at the end of that cluster, so when a run was
        // heated twice the last heating counts.
        for (std::size_t k = m - d + 1; k-- > d;) {
            double kink = 0;
            if (kinkAt(k, kink)) {
                inCluster = true;
                earliest = k;
                // Neighbouring bins pass together around one bend; the sharpest of them marks it.
                if (kink > best) {
                    best = kink;
                    at = k;
                }
            } else if (inCluster) {
                break;
            }
        }
        // A cluster reaching this scale's first testable bin may have its
        // kink before it (an S-shaped start): the smaller scales judge that.
        if (inCluster && earliest > d) {
            // max lets a narrower scale move the start later but never earlier than a wider one
            // found it. The kink lies at the beginning of bin at: bin 300 of 10 s width is 3000 s
            // after the first time.
            start = std::max(start, bins.startS + static_cast<double>(at) * bins.width);
        }
    }
    return start;
}

}  // namespace

const char* forecastReasonText(ForecastReason reason) {
    switch (reason) {
    case ForecastReason::None:
        // No reason means that there is a forecast; the text is empty, as it is for a value
        // outside the enumerators.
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

namespace {

// Reads the fitted parameters and their standard errors off the refinement.
void fill(CurveFit& fit, const Refined& refined, std::size_t points) {
    const Model& m = refined.model;
    // The estimates are stored before the checks, so that an unsettled fit still shows its values.
    // The standard errors are written only past the checks.
    fit.iterations = refined.steps;
    fit.finalValue = m.finalValue;
    fit.amplitude = m.amplitude[0];
    fit.tauS = std::exp(m.logTau[0]);
    fit.fastAmplitude = m.terms > 1 ? m.amplitude[1] : 0.0;
    fit.fastTauS = m.terms > 1 ? std::exp(m.logTau[1]) : noTime;
    // Points, not readings, count as observations: 60 points leave 57 degrees of freedom with one
    // term and 55 with two. Below one there is no residual variance to estimate.
    const double dof = static_cast<double>(points) - m.size();
    // Needed since fitTwo passes in a copy of a converged one-term fit.
    fit.converged = false;
    if (!refined.settled || dof < 1 || !refined.covarianceKnown) {
        return;
    }
    const double s2 = refined.sse / dof;
    // Index 1 + terms is the log τ of the first, slower term, as Model::get orders the parameters.
    const double finalVar = refined.covariance[0][0], tauVar = refined.covariance[1 + m.terms][1 + m.terms];
    fit.residualSd = std::sqrt(s2);
    fit.finalSd = std::sqrt(s2 * finalVar);
    // The error of log τ is a relative error of τ, so it is multiplied by τ: 0.05 at a τ of 1200 s
    // gives 60 s.
    fit.tauSd = fit.tauS * std::sqrt(s2 * tauVar);
    fit.converged = std::isfinite(fit.finalValue) && std::isfinite(fit.finalSd) && std::isfinite(fit.tauS) &&
                    finalVar >= 0 && tauVar >= 0;
}

CurveFit fitOne(const Window& window) {
    CurveFit fit;
    fit.readings = window.readings;
    fit.points = window.points.size();
    fit.startS = window.startS;
    const double span = window.endS - window.startS;
    // Three parameters need a fourth point to leave anything for the residuals, and the grid's
    // ends are logs of the span, which must be above 0.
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
        // Even steps in log τ from a thousandth of the span to thirty times it: ln(30000) / 47 is
        // about 0.22, so each τ is about 1.25 times the one before.
        grid[k] = lowLog + (highLog - lowLog) * k / (kGrid - 1);
        fits[k] = solveForTau(points, std::exp(grid[k]), meanY);
        if (fits[k].sse < fits[best].sse) {
            best = k;
        }
    }
    LinearFit at = fits[best];
    double logTau = grid[best];
    // A best value at an edge of the grid has a neighbour on one side only: the minimum may lie
    // outside and isn't bracketed.
    const bool interior = best > 0 && best < kGrid - 1 && std::isfinite(at.sse);
    if (interior) {
        const double ratio = (std::sqrt(5.0) - 1) / 2;
        double a = grid[best - 1], b = grid[best + 1];
        double x1 = b - ratio * (b - a), x2 = a + ratio * (b - a);
        LinearFit f1 = solveForTau(points, std::exp(x1), meanY), f2 = solveForTau(points, std::exp(x2), meanY);
        // Each step keeps 0.618 of the bracket and reuses one of the two inner fits, so it costs a
        // single pass over the points. Thirty steps take the bracket from about 0.44 in log τ to
        // about 2e-7.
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
    Model start;
    start.finalValue = at.finalValue;
    start.amplitude[0] = at.amplitude;
    start.logTau[0] = logTau;
    // Stored before the return below, because forecastChannel reads them even from a fit that
    // didn't converge. A nearly straight rise ends at the grid's upper edge with τ = 30 spans,
    // which it then reports as too short a run.
    fit.finalValue = at.finalValue;
    fit.amplitude = at.amplitude;
    fit.tauS = std::exp(logTau);
    if (!interior || !std::isfinite(at.finalValue) || !std::isfinite(at.amplitude)) {
        return fit;
    }
    const Refined refined = refine(points, start);
    fill(fit, refined, points.size());
    return fit;
}

// A second, faster time constant, when the squares fall by far more than
// its two parameters explain (an F ratio of kTwoTerms): two bodies, or a
// sensor behind the heated part. The search starts from the one-term τ.
CurveFit fitTwo(const Window& window, const CurveFit& one) {
    const auto& points = window.points;
    // The first fit sets the range of the search and the squares to beat, so without it there is
    // nothing to compare.
    if (!one.converged || points.size() < 12) {
        return one;
    }
    double meanY = 0, weight = 0;
    for (const Point& p : points) {
        meanY += p.w * p.y;
        weight += p.w;
    }
    meanY /= weight;
    const double logTau = std::log(one.tauS);
    double bestSse = HUGE_VAL;
    Model best;
    for (int i = 0; i < 8; ++i) {
        // For a one-term τ of 1000 s the slow τ runs from 800 to 4000 s and the fast one from 20
        // to 700 s, 80 pairs in all. The ranges don't meet, so the first term starts as the
        // slower.
        const double slow = logTau + std::log(0.8) + std::log(4.0 / 0.8) * i / 7;
        for (int j = 0; j < 10; ++j) {
            const double fast = logTau + std::log(0.02) + std::log(0.7 / 0.02) * j / 9;
            double sse = HUGE_VAL;
            const Model m = solveForTaus(points, slow, fast, meanY, sse);
            if (sse < bestSse) {
                bestSse = sse;
                best = m;
            }
        }
    }
    if (!(bestSse < HUGE_VAL)) {
        return one;
    }
    const Refined refined = refine(points, best);
    const double m = static_cast<double>(points.size());
    // Undoes fill's division: residualSd² is the sum of squares over m − 3.
    const double oneSse = one.residualSd * one.residualSd * (m - 3);
    // The squares saved per added parameter over the variance left. With 105 points, squares
    // falling from 3.0 to 1.0 give (2 / 2) / (1 / 100) = 100 and the second term stays; from 1.2
    // to 1.0 gives 10 and it is dropped.
    const double ratio = (oneSse - refined.sse) / 2 / (refined.sse / (m - 5));
    const Model& r = refined.model;
    // The refinement may have drawn the two τs together or exchanged them, so their order and a
    // distance of a factor 1.5 are tested again. The slow amplitude must be positive, since it
    // carries the rise to the final value.
    if (!(ratio > kTwoTerms) || !(r.logTau[0] - r.logTau[1] > std::log(1.5)) || !(r.amplitude[0] > 0)) {
        return one;
    }
    CurveFit two = one;
    fill(two, refined, points.size());
    return two.converged ? two : one;
}

}  // namespace

CurveFit fitFirstOrder(const double* times, const double* values, const double* ambient, std::size_t n,
                       double fromS) {
    return fitOne(collect(Series{times, values, ambient, n}, fromS, kFitPoints));
}

CurveFit fitHeating(const double* times, const double* values, const double* ambient, std::size_t n, double fromS) {
    // Both fits run on the same points; the comparison of their squares in fitTwo rests on that.
    const Window window = collect(Series{times, values, ambient, n}, fromS, kFitPoints);
    return fitTwo(window, fitOne(window));
}

double heatingStartS(const double* times, const double* values, const double* ambient, std::size_t n) {
    return startOf(Series{times, values, ambient, n});
}

double readingNoise(const double* times, const double* values, const double* ambient, std::size_t n) {
    return noiseOf(Series{times, values, ambient, n});
}

double forecastStableAt(const CurveFit& fit, const StabilityCriterion& criterion, double nowS) {
    // Negated so that a NaN τ is turned away too. converged isn't asked for here: the caller
    // decides whether the fit is good enough.
    if (!(fit.tauS > 0) || !std::isfinite(fit.amplitude) || !std::isfinite(fit.startS)) {
        return noTime;
    }
    // The rate (K/s), or the rise left to go, when the criterion is met.
    const bool rate = criterion.kind == StabilityKind::Rate;
    double limit = noTime;
    switch (criterion.kind) {
    case StabilityKind::Rate:
        // From K/h to K/s, the unit of amplitude over τ with times in seconds.
        limit = criterion.rateKPerHour / 3600.0;
        break;
    case StabilityKind::Readings:
        limit = criterion.bandK;
        break;
    case StabilityKind::None:
        return noTime;
    }
    if (!(limit > 0)) {
        return noTime;
    }
    double after = 0;  // seconds after startS
    if (!(fit.fastTauS > 0) || fit.fastAmplitude == 0) {
        // The slope (A/τ)·e^(−s/τ) reaches the limit when A·e^(−s/τ) equals limit·τ, so both
        // criteria become one question about the rise left. With A = 40 K, τ = 3600 s and 1 K/h,
        // left is 1 K and after is 3600·ln 40, about 13 280 s. An amplitude already below left
        // gives 0.
        const double left = rate ? limit * fit.tauS : limit;
        after = fit.amplitude > left ? fit.tauS * std::log(fit.amplitude / left) : 0.0;
    } else {
        const double a1 = fit.amplitude, a2 = fit.fastAmplitude, t1 = fit.tauS, t2 = fit.fastTauS;
        // What the criterion limits, s seconds after the start: the slope, or the distance to the
        // final value. The sum of two terms has no closed solution, and with a negative fast
        // amplitude, as from a sensor lagging behind, it can grow before it falls.
        const auto measure = [&](double s) {
            const double e1 = std::exp(-s / t1), e2 = std::exp(-s / t2);
            return rate ? a1 / t1 * e1 + a2 / t2 * e2 : a1 * e1 + a2 * e2;
        };
        // Beyond this the slower term bounds both.
        const double bound = rate ? std::fabs(a1) / t1 + std::fabs(a2) / t2 : std::fabs(a1) + std::fabs(a2);
        // Both terms decay at least as fast as the slower τ, so the measure stays below
        // bound·e^(−s/τ), which has come down to the limit at high. A bound within the limit gives
        // 0, and after stays 0.
        const double high = bound > limit ? std::max(t1, t2) * std::log(bound / limit) : 0.0;
        // The last time above the limit, on a grid from the end, then bisection.
        constexpr int kSteps = 400;
        // The first grid point above the limit, seen from the end, has the last crossing in the
        // step after it. lo stays above the limit and hi within it, so the halving closes in on
        // the crossing and hi is the side where the criterion holds.
        for (int k = kSteps; k-- > 0;) {
            const double s = high * k / kSteps;
            if (measure(s) > limit) {
                double lo = s, hi = high * (k + 1) / kSteps;
                for (int i = 0; i < 60; ++i) {
                    const double mid = (lo + hi) / 2;
                    (measure(mid) > limit ? lo : hi) = mid;
                }
                after = hi;
                break;
            }
        }
    }
    const double at = fit.startS + after;
    // A criterion met in the past is reported as met now, not earlier; without a known nowS the
    // curve's own time is given.
    return std::isnan(nowS) ? at : std::max(at, nowS);
}

double forecastRiseAt(const ChannelForecast& forecast, double t) {
    if (forecast.reason != ForecastReason::None) {
        return noTime;
    }
    // The model counts time from the window's start, so the axis time is shifted first. fastTauS
    // is noTime for a one-term fit, and the comparison below is then false.
    const double s = t - forecast.startS;
    double rise = forecast.finalRiseK - forecast.amplitudeK * std::exp(-s / forecast.tauS);
    if (forecast.fastTauS > 0) {
        rise -= forecast.fastAmplitudeK * std::exp(-s / forecast.fastTauS);
    }
    return rise;
}

namespace {

// The ambient through a first-order lag of tauS, as a body of that time constant follows it.
std::vector<double> lagged(const double* times, const double* ambient, std::size_t n, double tauS) {
    // Entries without a finite time and ambient stay noTime, so the series made with this array
    // leaves them out as gaps.
    std::vector<double> felt(n, noTime);
    double state = noTime, last = noTime;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(times[i]) || !std::isfinite(ambient[i])) {
            continue;
        }
        if (std::isnan(state)) {
            // The body is taken to be in balance with the ambient at the first usable reading.
            state = ambient[i];
        } else {
            // A time that falls back counts as no time passed: the state keeps its value instead
            // of moving away from the ambient.
            const double dt = std::max(0.0, times[i] - last);
            // The exact step towards an ambient held over dt, whatever the spacing of the
            // readings. With dt = 600 s, τ = 3600 s and an ambient 2 K above the state, the share
            // is 1 − e^(−1/6) = 0.154 and the state moves 0.31 K. expm1 keeps the digits when dt
            // is tiny against τ.
            state += (ambient[i] - state) * -std::expm1(-dt / tauS);
        }
        last = times[i];
        felt[i] = state;
    }
    return felt;
}

}  // namespace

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
    // The last usable time of the window; forecastStableAt gives no earlier time than this.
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
    // Five standard errors of the difference of two bin means: with a noise of 0.1 K and 25
    // readings in each bin, 0.5·√0.08, about 0.14 K.
    const auto apart = [&](const Point& a, const Point& b) { return kSigmas * sigma * std::sqrt(1 / a.w + 1 / b.w); };
    const double riseSoFar = peak.y - first.y;
    // Besides the noise, a drop of 2 % of the rise so far is let through, 1 K after a rise of 50
    // K, so that a small wobble near the end isn't taken for cooling.
    if (peak.y - last.y > std::max(apart(peak, last), 0.02 * riseSoFar)) {
        forecast.reason = ForecastReason::Falling;
        return forecast;
    }
    if (!(last.y - first.y > apart(first, last))) {
        forecast.reason = last.y < first.y ? ForecastReason::Falling : ForecastReason::NoRise;
        return forecast;
    }
    // The first fit uses the ambient as read. A warm body follows a change of the ambient only
    // with its own time constant, so the passes below lag the ambient by the τ just found and fit
    // again, each pass with the better τ. If a refit fails, the last good fit stands.
    CurveFit fit = fitHeating(times, values, ambient, n, start);
    for (int pass = 0; pass < 2 && ambient != nullptr && fit.converged; ++pass) {
        const std::vector<double> felt = lagged(times, ambient, n, fit.tauS);
        const CurveFit again = fitHeating(times, values, felt.data(), n, start);
        if (!again.converged) {
            break;
        }
        fit = again;
    }
    // The order of these tests decides which reason is given. Those that also apply to an
    // unconverged fit come first, so NotConverged is left for a fit that nothing more telling
    // explains.
    if (fit.points < 6) {
        forecast.reason = ForecastReason::TooFewPoints;
        return forecast;
    }
    if (std::isfinite(fit.amplitude) && fit.amplitude <= 0) {
        forecast.reason = ForecastReason::Falling;
        return forecast;
    }
    // For a fitted τ of 3600 s the window must be at least 2880 s long.
    if (std::isfinite(fit.tauS) && coarse.endS - fit.startS < kMinTaus * fit.tauS) {
        forecast.reason = ForecastReason::TooShort;
        return forecast;
    }
    if (!fit.converged) {
        forecast.reason = ForecastReason::NotConverged;
        return forecast;
    }
    forecast.reason = ForecastReason::None;
    // A rise only if an ambient was given; without one the fit ran on the values, and this is the
    // final value itself. forecastRun keeps such figures from being held against riseK.
    forecast.finalRiseK = fit.finalValue;
    forecast.finalRiseSdK = fit.finalSd;
    forecast.tauS = fit.tauS;
    forecast.startS = fit.startS;
    forecast.amplitudeK = fit.amplitude;
    forecast.fastAmplitudeK = fit.fastAmplitude;
    forecast.fastTauS = fit.fastTauS;
    forecast.stableAtS = forecastStableAt(fit, criterion, forecast.nowS);
    return forecast;
}

ForecastVerdict judgeForecast(const ChannelForecast& forecast, double riseMaxK, const std::optional<LimitRule>& limit) {
    if (!limit.has_value() || !limit->riseK.has_value()) {
        return ForecastVerdict::None;
    }
    const double riseK = *limit->riseK;
    // Tested before the forecast is looked at: a limit already exceeded is a fail even for a
    // channel that can't be forecast.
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
    // The expected final rise is within the limit, but not by two standard errors. With a limit of
    // 60 K, 58 ± 0.5 K passes (59 ≤ 60), and 58 ± 1.5 K ends here (61 > 60).
    return ForecastVerdict::CannotForecast;
}

RunForecast forecastRun(const ProcessingResult& result, std::int32_t ambientTempColumn,
                        const StabilityCriterion& criterion, const LimitProfile* profile) {
    const auto whole = [&](std::size_t column, std::size_t ambientColumn) {
        const auto& columns = result.columns;
        // The lists are read side by side, so the shortest sets the count. An ambientColumn past
        // the columns stands for none and leaves the pointer null.
        std::size_t n = std::min(columns[column].size(), result.timeAxis.size());
        const double* ambient = nullptr;
        if (ambientColumn < columns.size()) {
            ambient = columns[ambientColumn].data();
            n = std::min(n, columns[ambientColumn].size());
        }
        return forecastChannel(result.timeAxis.data(), columns[column].data(), ambient, n, criterion);
    };
    return forecastRun(result, ambientTempColumn, profile, whole);
}

RunForecast forecastRun(const ProcessingResult& result, std::int32_t ambientTempColumn, const LimitProfile* profile,
                        const ChannelForecaster& forecaster) {
    RunForecast run;
    const auto& columns = result.columns;
    const std::vector<std::size_t> analysed = analysedColumns(result);
    // Auto means the column the analysis took, which passes over a voltage column last.
    const std::size_t ambientIndex = static_cast<std::size_t>(ambientColumnFor(result, ambientTempColumn));
    // Rises are formed only if the analysis formed them too and the ambient column exists; a
    // negative index turned into size_t fails the range test as well.
    const bool rise = !result.dataK.empty() && ambientIndex < columns.size();
    const RunVerdict judged = judgeRun(result, profile, 1.0);
    // One entry per dataC record, in that order, so a channel that is passed over below keeps its
    // place and its name with the verdict None.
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
        forecast = forecaster(column, rise ? ambientIndex : columns.size());
        // The forecaster's result replaced the whole entry, including the name set above.
        forecast.name = result.dataC[record].name;
        // A channel that is not heating (flat or cooling) has no equilibrium
        // to wait for: it leaves the run's time to the heating channels.
        const bool heating = forecast.reason != ForecastReason::NoRise && forecast.reason != ForecastReason::Falling;
        anyJudged = anyJudged || heating;
        // One heating channel without a stable time leaves the whole run without one: the latest
        // of the others would promise too early an end.
        allTimed = allTimed && (!heating || !std::isnan(forecast.stableAtS));
        if (!std::isnan(forecast.stableAtS)) {
            latest = std::max(latest, forecast.stableAtS);
        }
        if (record < judged.channels.size()) {
            const ChannelVerdict& channel = judged.channels[record];
            // Judged on a copy, so that run.channels keeps the forecast of the values. With the
            // reason changed, the final value can't decide the verdict, but a riseMaxK above the
            // limit still fails.
            ChannelForecast asRise = forecast;
            if (!rise && asRise.reason == ForecastReason::None) {
                // Values without an ambient column are no rise to hold against riseK.
                asRise.reason = ForecastReason::NotJudged;
            }
            run.verdicts[record] = judgeForecast(asRise, channel.riseMaxK, channel.limit);
            // The run takes the largest of its channels' verdicts, so the order of the enumerators
            // decides which one wins; reordering them changes this result.
            run.verdict = std::max(run.verdict, run.verdicts[record]);
        }
    }
    // The run is stable when its slowest heating channel is: 9000 s, 12 000 s and a flat channel
    // give 12 000 s. With no heating channel there is no time to give.
    run.stableAtS = anyJudged && allTimed ? latest : noTime;
    return run;
}
