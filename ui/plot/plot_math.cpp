#include "ui/plot/plot_math.h"

#include "results/minmax_pyramid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

bool isValidPlotRange(PlotRange range) {
    return std::isfinite(range.min) && std::isfinite(range.max) && range.min < range.max;
}

PlotRange fitPlotRange(bool found, double lo, double hi) {
    if (!found || !std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
        return {0.0, 1.0};
    }
    if (lo < hi) {
        return {lo, hi};
    }
    // One value: centre it, with a margin that still shows at large magnitudes.
    const double half = std::max(0.5, std::abs(lo) * 1e-6);
    return {lo - half, hi + half};
}

PlotRange constrainPlotRange(PlotRange range, PlotRange limits) {
    if (!isValidPlotRange(limits)) {
        return range;
    }
    if (!isValidPlotRange(range) || range.max - range.min >= limits.max - limits.min) {
        return limits;
    }
    if (range.min < limits.min) {
        return {limits.min, limits.min + (range.max - range.min)};
    }
    if (range.max > limits.max) {
        return {limits.max - (range.max - range.min), limits.max};
    }
    return range;
}

PlotRange panPlotRange(PlotRange range, double pixelDelta, double pixelSpan) {
    if (!(pixelSpan > 0.0) || !std::isfinite(pixelDelta)) {
        return range;
    }
    const double shift = pixelDelta * (range.max - range.min) / pixelSpan;
    const PlotRange moved{range.min - shift, range.max - shift};
    return isValidPlotRange(moved) ? moved : range;
}

PlotRange zoomPlotRange(PlotRange range, double anchor, double factor) {
    if (!(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(anchor)) {
        return range;
    }
    const PlotRange zoomed{anchor + (range.min - anchor) * factor, anchor + (range.max - anchor) * factor};
    // Stop zooming in before the view collapses below the precision of its values.
    const double magnitude = std::max({1.0, std::abs(zoomed.min), std::abs(zoomed.max)});
    if (!isValidPlotRange(zoomed) || zoomed.max - zoomed.min < magnitude * 1e-12) {
        return range;
    }
    return zoomed;
}

double plotValueToPixel(double value, PlotRange range, double pixelMin, double pixelMax) {
    return pixelMin + (value - range.min) * (pixelMax - pixelMin) / (range.max - range.min);
}

double plotPixelToValue(double pixel, PlotRange range, double pixelMin, double pixelMax) {
    return range.min + (pixel - pixelMin) * (range.max - range.min) / (pixelMax - pixelMin);
}

double niceTickStep(double roughStep) {
    if (!(roughStep > 0.0) || !std::isfinite(roughStep)) {
        return 1.0;
    }
    const double power = std::pow(10.0, std::floor(std::log10(roughStep)));
    for (const double mantissa : {1.0, 2.0, 5.0, 10.0}) {
        // The tolerance keeps an exact 2 × 10^k from rounding up to 5 × 10^k.
        if (mantissa * power >= roughStep * (1.0 - 1e-9)) {
            return mantissa * power;
        }
    }
    return 10.0 * power;
}

std::string formatTickLabel(double value, double step) {
    char text[64];
    const int stepExponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    const double magnitude = std::abs(value);
    if (magnitude >= 1e9 || stepExponent < -6) {
        // Scientific form: significant digits down to the step's own digit.
        const int valueExponent = magnitude > 0.0 ? static_cast<int>(std::floor(std::log10(magnitude))) : 0;
        const int digits = std::clamp(valueExponent - stepExponent + 1, 1, 17);
        std::snprintf(text, sizeof text, "%.*g", digits, value);
    } else {
        const int decimals = std::clamp(-stepExponent, 0, 17);
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
    }
    std::string label = text;
    if (label.find_first_not_of("-0.") == std::string::npos && label[0] == '-') {
        label.erase(0, 1);  // no "-0" for a value rounded to zero
    }
    return label;
}

double niceElapsedStep(double roughStep) {
    if (!(roughStep > 0.0) || !std::isfinite(roughStep)) {
        return 1.0;
    }
    if (roughStep < 1.0) {
        return niceTickStep(roughStep);
    }
    static constexpr double Ladder[] = {1,   2,    5,    10,   15,    30,    60,    120,   300,
                                        600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
    for (const double step : Ladder) {
        if (step >= roughStep * (1.0 - 1e-9)) {
            return step;
        }
    }
    return 86400.0 * niceTickStep(roughStep / 86400.0);
}

std::string formatElapsedTickLabel(double seconds, double step) {
    const bool negative = seconds < 0.0;
    double magnitude = std::abs(seconds);
    // Ticks are multiples of the step: round away float noise before splitting.
    const int decimals = step < 1.0 ? std::clamp(-static_cast<int>(std::floor(std::log10(step) + 1e-9)), 0, 9) : 0;
    const double unit = std::pow(10.0, -decimals);
    magnitude = std::round(magnitude / unit) * unit;
    const auto wholeSeconds = static_cast<long long>(std::floor(magnitude + 1e-9));
    const long long hours = wholeSeconds / 3600;
    const long long minutes = wholeSeconds / 60 % 60;
    char text[64];
    if (step >= 60.0) {
        std::snprintf(text, sizeof text, "%s%lld:%02lld", negative ? "-" : "", hours, minutes);
    } else if (decimals == 0) {
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%02lld", negative ? "-" : "", hours, minutes, wholeSeconds % 60);
    } else {
        const double secondsPart = magnitude - static_cast<double>(wholeSeconds - wholeSeconds % 60);
        std::snprintf(text, sizeof text, "%s%lld:%02lld:%0*.*f", negative ? "-" : "", hours, minutes, decimals + 3,
                      decimals, secondsPart);
    }
    std::string label = text;
    if (negative && label.find_first_not_of("-0:.") == std::string::npos) {
        label.erase(0, 1);  // no "-0:00"
    }
    return label;
}

PlotTicks computePlotTicks(PlotRange range, double pixelSpan, double minGap,
                           const std::function<double(std::string_view)>& labelExtent) {
    return computePlotTicks(range, pixelSpan, minGap, labelExtent, PlotTickStyle::Numbers);
}

PlotTicks computePlotTicks(PlotRange range, double pixelSpan, double minGap,
                           const std::function<double(std::string_view)>& labelExtent, PlotTickStyle style) {
    const bool elapsed = style == PlotTickStyle::Elapsed;
    auto nice = [elapsed](double rough) { return elapsed ? niceElapsedStep(rough) : niceTickStep(rough); };
    auto label = [elapsed](double value, double step) {
        return elapsed ? formatElapsedTickLabel(value, step) : formatTickLabel(value, step);
    };
    PlotTicks ticks;
    if (!isValidPlotRange(range) || !(pixelSpan >= 1.0)) {
        return ticks;
    }
    const double width = range.max - range.min;
    const double pixelsPerUnit = pixelSpan / width;
    // Start from the spacing one short label needs, then widen until the labels fit.
    double step = nice(std::max(minGap, 1.0) / pixelsPerUnit);
    for (int attempt = 0; attempt < 64; ++attempt) {
        ticks.step = step;
        ticks.values.clear();
        ticks.labels.clear();
        const double first = std::ceil(range.min / step);
        const double last = std::floor(range.max / step);
        if (!std::isfinite(first) || !std::isfinite(last) || last - first > 10000.0) {
            step = nice(step * 1.5);
            continue;
        }
        double widest = 0.0;
        for (double k = first; k <= last; k += 1.0) {
            const double value = k * step;
            if (!ticks.values.empty() && value <= ticks.values.back()) {
                continue;  // steps below the values' precision repeat a value
            }
            ticks.values.push_back(value);
            ticks.labels.push_back(label(value, step));
            widest = std::max(widest, labelExtent(ticks.labels.back()));
        }
        if (ticks.values.size() <= 1 || widest + minGap <= step * pixelsPerUnit) {
            return ticks;
        }
        step = nice(step * 1.5);
    }
    ticks = PlotTicks{};
    return ticks;
}

namespace {

bool isBreak(const PlotPoint& point) {
    return !std::isfinite(point.y);
}

void appendBreak(std::vector<PlotPoint>& out) {
    if (!out.empty() && !isBreak(out.back())) {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        out.push_back({nan, nan});
    }
}

// Index to double through a signed integer: a single instruction, where the
// unsigned conversion takes a branch. Indices of a series fit easily.
double toDouble(std::size_t index) {
    return static_cast<double>(static_cast<std::int64_t>(index));
}

struct SpanExtremes {
    std::size_t lowAt = 0;
    std::size_t highAt = 0;
    // False when any value is not finite; the places then mean nothing.
    bool finite = false;
};

// Two values at a time: the compiler maps this onto the target's vector registers.
using ValuePair = double __attribute__((vector_size(16)));

// Values are first compared a block at a time, then only the winning blocks are searched.
constexpr std::size_t ExtremesBlock = 8;

ValuePair lowerOf(ValuePair a, ValuePair b) {
    return a < b ? a : b;
}

ValuePair higherOf(ValuePair a, ValuePair b) {
    return a > b ? a : b;
}

// Memory asked for ahead of the walk: on a busy machine the processor's own
// prefetching falls behind and the reduction waits on memory.
constexpr std::uintptr_t PrefetchBytes = 2048;

// Places of the lowest and the highest of p[0..n) (n >= 1), without a branch
// that depends on the values. On a tie the first place wins, or the last one
// when the series is walked Backwards (from high addresses down), so that the
// first in x wins. Every value adds value * 0 to a check sum, which only a
// non-finite value turns into NaN.
template <bool Backwards>
SpanExtremes findExtremes(const double* p, std::size_t n) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
    double low = Inf;
    double high = -Inf;
    std::size_t lowAt = 0;
    std::size_t highAt = 0;
    if (n < ExtremesBlock) {
        double check = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double y = p[i];
            check += y * 0.0;
            const bool lower = Backwards ? y <= low : y < low;
            const bool higher = Backwards ? y >= high : y > high;
            lowAt = lower ? i : lowAt;
            low = lower ? y : low;
            highAt = higher ? i : highAt;
            high = higher ? y : high;
        }
        return {lowAt, highAt, check == 0.0};
    }
    // Lowest and highest of each block, and the block that holds each.
    ValuePair check = {0.0, 0.0};
    auto visitBlock = [&](std::size_t at) {
        const auto here = reinterpret_cast<std::uintptr_t>(p + at);
        __builtin_prefetch(reinterpret_cast<const void*>(Backwards ? here - PrefetchBytes : here + PrefetchBytes));
        ValuePair a, b, c, d;
        std::memcpy(&a, p + at, sizeof a);
        std::memcpy(&b, p + at + 2, sizeof b);
        std::memcpy(&c, p + at + 4, sizeof c);
        std::memcpy(&d, p + at + 6, sizeof d);
        check += ((a + b) + (c + d)) * 0.0;
        const ValuePair lows = lowerOf(lowerOf(a, b), lowerOf(c, d));
        const ValuePair highs = higherOf(higherOf(a, b), higherOf(c, d));
        const double blockLow = lows[0] < lows[1] ? lows[0] : lows[1];
        const double blockHigh = highs[0] > highs[1] ? highs[0] : highs[1];
        const bool lower = Backwards ? blockLow <= low : blockLow < low;
        const bool higher = Backwards ? blockHigh >= high : blockHigh > high;
        lowAt = lower ? at : lowAt;
        low = lower ? blockLow : low;
        highAt = higher ? at : highAt;
        high = higher ? blockHigh : high;
    };
    std::size_t i = 0;
    for (; i + ExtremesBlock <= n; i += ExtremesBlock) {
        visitBlock(i);
    }
    if (i < n) {
        // The last block overlaps the one before; seeing a value twice changes nothing.
        visitBlock(n - ExtremesBlock);
    }
    // The winning place inside each winning block, walked so that the preferred place comes last.
    const std::size_t lowBlock = lowAt;
    const std::size_t highBlock = highAt;
    for (std::size_t k = 0; k < ExtremesBlock; ++k) {
        const std::size_t step = Backwards ? k : ExtremesBlock - 1 - k;
        lowAt = p[lowBlock + step] == low ? lowBlock + step : lowAt;
        highAt = p[highBlock + step] == high ? highBlock + step : highAt;
    }
    return {lowAt, highAt, check[0] + check[1] == 0.0};
}

}  // namespace

std::size_t firstIndexAtOrAfter(const double* xs, std::size_t lo, std::size_t hi, double x) {
    while (lo < hi) {
        const std::size_t middle = lo + (hi - lo) / 2;
        if (xs[middle] < x) {
            lo = middle + 1;
        } else {
            hi = middle;
        }
    }
    return lo;
}

namespace {

// Where the points lie along x: x0 + j * dx (dx > 0) ...
struct UniformX {
    double x0;
    double dx;

    double at(std::size_t j) const { return x0 + toDouble(j) * dx; }

    double inBucket(std::size_t place, std::size_t /*size*/, std::size_t offset, double /*perStep*/) const {
        return at(place - offset);
    }

    // The first index at or after x, kept within lo..hi. Rounds up without a
    // call into the maths library.
    std::size_t firstAtOrAfter(double x, std::size_t lo, std::size_t hi, std::size_t /*guess*/) const {
        const double index = (x - x0) / dx;
        const double low = static_cast<double>(lo);
        const double high = static_cast<double>(hi);
        const double within = !(index > low) ? low : index < high ? index : high;
        const auto whole = static_cast<std::size_t>(static_cast<std::int64_t>(within));
        return whole + (toDouble(whole) < within ? 1 : 0);
    }

    // Indices of the points inside view and one beyond each edge; false when none is inside.
    bool visibleRange(PlotRange view, std::size_t count, std::size_t& begin, std::size_t& end) const {
        const double lastIndex = static_cast<double>(count - 1);
        const double firstVisible = std::ceil((view.min - x0) / dx);
        const double lastVisible = std::floor((view.max - x0) / dx);
        if (lastVisible < 0.0 || firstVisible > lastIndex) {
            return false;
        }
        begin = static_cast<std::size_t>(std::clamp(firstVisible - 1.0, 0.0, lastIndex));
        end = static_cast<std::size_t>(std::clamp(lastVisible + 1.0, 0.0, lastIndex)) + 1;
        return true;
    }
};

// ... or xs[j], not falling.
struct ArrayX {
    const double* xs;
    // When given: x at both ends of the buckets from endsFirst on (buckets
    // of 1 << shift values), as ColumnBoundsCache keeps them.
    const double* ends = nullptr;
    std::size_t endsFirst = 0;
    int shift = 0;

    double at(std::size_t j) const { return xs[j]; }

    // x of the point at place (index + offset) within its bucket of size
    // values, between the bucket's ends as if evenly spaced: a bucket spans
    // at most a pixel column, and the ends are the same for every series,
    // where the point's own x would be a cache miss per point.
    // perStep is 1 / (size - 1), the same for every bucket of a level:
    // a multiplication per point instead of a division.
    double inBucket(std::size_t place, std::size_t size, std::size_t offset, double perStep) const {
        const std::size_t start = place & ~(size - 1);  // sizes are powers of two
        double a = 0.0;
        double b = 0.0;
        if (ends != nullptr) {
            const double* bucketEnds = ends + 2 * ((start >> shift) - endsFirst);
            a = bucketEnds[0];
            b = bucketEnds[1];
        } else {
            a = xs[start - offset];
            b = xs[start + size - 1 - offset];
        }
        return a + (b - a) * std::min(toDouble(place - start) * perStep, 1.0);
    }

    // The first index in lo..hi whose x is at or after x (hi when none),
    // searched outwards from guess: a column's bound lies close to where even
    // spacing puts it, so a few reads find it. Falling x values give some
    // index within lo..hi.
    std::size_t firstAtOrAfter(double x, std::size_t lo, std::size_t hi, std::size_t guess) const {
        guess = std::clamp(guess, lo, hi);
        std::size_t a = lo;  // the answer lies in a..b
        std::size_t b = hi;
        if (guess < hi && xs[guess] < x) {
            a = guess + 1;
            for (std::size_t step = 1;; step *= 2) {
                const std::size_t probe = guess + step;
                if (probe >= hi) {
                    break;
                }
                if (!(xs[probe] < x)) {
                    b = probe;
                    break;
                }
                a = probe + 1;
            }
        } else {
            b = guess;
            for (std::size_t step = 1;; step *= 2) {
                if (guess - lo < step) {
                    break;
                }
                const std::size_t probe = guess - step;
                if (xs[probe] < x) {
                    a = probe + 1;
                    break;
                }
                b = probe;
            }
        }
        return firstIndexAtOrAfter(xs, a, b, x);
    }

    bool visibleRange(PlotRange view, std::size_t count, std::size_t& begin, std::size_t& end) const {
        const std::size_t firstVisible = firstAtOrAfter(view.min, 0, count, 0);
        // The first point right of the view: compared exactly, the next double up is "after".
        const std::size_t pastVisible = firstAtOrAfter(std::nextafter(view.max, INFINITY), firstVisible, count, count);
        // A view between two points still shows the line joining them.
        if (firstVisible >= count || pastVisible == 0) {
            return false;
        }
        begin = firstVisible > 0 ? firstVisible - 1 : 0;
        end = std::min(count, pastVisible + 1);
        return true;
    }
};

// Appends the points of indices lowIndex and highIndex (base[j * Stride]) in
// order of x, once if the same. Inlined, as is reduceSpan: a call per pixel
// column costs more than the work.
template <std::ptrdiff_t Stride, typename XMap>
[[gnu::always_inline]] inline void appendLowHigh(const double* base, std::size_t lowIndex, std::size_t highIndex,
                                                 const XMap& xmap, std::vector<PlotPoint>& out) {
    const std::size_t a = std::min(lowIndex, highIndex);
    const std::size_t b = std::max(lowIndex, highIndex);
    out.push_back({xmap.at(a), base[static_cast<std::ptrdiff_t>(a) * Stride]});
    if (b != a) {
        out.push_back({xmap.at(b), base[static_cast<std::ptrdiff_t>(b) * Stride]});
    }
}

// The rare span with non-finite values: the lowest and highest point of each
// run between them, and a break for each.
template <std::ptrdiff_t Stride, typename XMap>
[[gnu::noinline]] void reduceRuns(const double* base, std::size_t begin, std::size_t end, const XMap& xmap,
                                  std::vector<PlotPoint>& out) {
    std::size_t lowIndex = 0;
    std::size_t highIndex = 0;
    double low = 0.0;
    double high = 0.0;
    bool inRun = false;
    for (std::size_t j = begin; j < end; ++j) {
        const double y = base[static_cast<std::ptrdiff_t>(j) * Stride];
        if (!std::isfinite(y)) {
            if (inRun) {
                appendLowHigh<Stride>(base, lowIndex, highIndex, xmap, out);
                inRun = false;
            }
            appendBreak(out);
            continue;
        }
        if (!inRun) {
            inRun = true;
            lowIndex = highIndex = j;
            low = high = y;
        } else if (y < low) {
            low = y;
            lowIndex = j;
        } else if (y > high) {
            high = y;
            highIndex = j;
        }
    }
    if (inRun) {
        appendLowHigh<Stride>(base, lowIndex, highIndex, xmap, out);
    }
}

// Reduces y values at indices [begin, end) (base[j * Stride]) to
// the lowest and highest point of each run between non-finite values.
template <std::ptrdiff_t Stride, typename XMap>
[[gnu::always_inline]] inline void reduceSpan(const double* base, std::size_t begin, std::size_t end,
                                              const XMap& xmap, std::vector<PlotPoint>& out) {
    if (begin >= end) {
        return;
    }
    // The values lie in memory from the lowest address up, whichever way the series runs.
    const std::size_t n = end - begin;
    const double* memory = Stride > 0 ? base + begin : base - (end - 1);
    const SpanExtremes extremes = findExtremes<(Stride < 0)>(memory, n);
    if (!extremes.finite) {
        reduceRuns<Stride>(base, begin, end, xmap, out);
    } else if constexpr (Stride > 0) {
        appendLowHigh<Stride>(base, begin + extremes.lowAt, begin + extremes.highAt, xmap, out);
    } else {
        appendLowHigh<Stride>(base, end - 1 - extremes.lowAt, end - 1 - extremes.highAt, xmap, out);
    }
}

// Appends the lowest and the highest point of a run of buckets in order of
// x, once if the same place, none if the run holds nothing finite.
template <typename XMap>
[[gnu::always_inline]] inline void appendBucketRun(double low, std::size_t lowAt, double high, std::size_t highAt,
                                                   std::size_t size, std::size_t offset, double perStep,
                                                   const XMap& xmap, std::vector<PlotPoint>& out) {
    if (!(low <= high)) {
        return;
    }
    // Picked without a branch: which comes first is a coin toss.
    const bool lowFirst = lowAt <= highAt;
    const std::size_t firstAt = lowFirst ? lowAt : highAt;
    const std::size_t secondAt = lowFirst ? highAt : lowAt;
    const double firstY = lowFirst ? low : high;
    const double secondY = lowFirst ? high : low;
    out.push_back({xmap.inBucket(firstAt, size, offset, perStep), firstY});
    if (secondAt != firstAt) {
        out.push_back({xmap.inBucket(secondAt, size, offset, perStep), secondY});
    }
}

// Appends the points of the pyramid's buckets first..last (all inside the
// series, whose index 0 is the pyramid's place offset): the lowest and the
// highest of them, or of each run between buckets with gaps, which end in a
// break (the gap's exact place within its bucket is not kept).
template <typename XMap>
[[gnu::always_inline]] inline void reduceBuckets(const MinMaxBucket* buckets, std::size_t first, std::size_t last,
                                                 std::size_t size, std::size_t offset, const XMap& xmap,
                                                 std::vector<PlotPoint>& out) {
    const double perStep = 1.0 / toDouble(size - 1);
    auto appendRun = [&](double low, std::size_t lowAt, double high, std::size_t highAt) {
        appendBucketRun(low, lowAt, high, highAt, size, offset, perStep, xmap, out);
    };
    double low = buckets[first].low;
    double high = buckets[first].high;
    std::size_t lowAt = buckets[first].lowAt;
    std::size_t highAt = buckets[first].highAt();
    bool gap = buckets[first].hasGap();
    for (std::size_t k = first + 1; k < last; ++k) {
        const MinMaxBucket& bucket = buckets[k];
        if (gap) {
            appendRun(low, lowAt, high, highAt);
            appendBreak(out);
            low = bucket.low;
            high = bucket.high;
            lowAt = bucket.lowAt;
            highAt = bucket.highAt();
            gap = bucket.hasGap();
            continue;
        }
        const bool lower = bucket.low < low;
        const bool higher = bucket.high > high;
        lowAt = lower ? bucket.lowAt : lowAt;
        low = lower ? bucket.low : low;
        highAt = higher ? bucket.highAt() : highAt;
        high = higher ? bucket.high : high;
        gap = bucket.hasGap();
    }
    appendRun(low, lowAt, high, highAt);
    if (gap) {
        appendBreak(out);
    }
}

// Pyramid buckets read for a walk: buckets of size values, series index 0 at
// place offset. Empty buckets mean the values themselves are read.
struct BucketSource {
    const MinMaxBucket* buckets = nullptr;
    // A power of two, 1 << shift: a bucket's number is a shift of the place,
    // where a division per pixel column and series would cost more than the bucket.
    std::size_t size = 1;
    int shift = 0;
    std::size_t offset = 0;
};

// Reduces the series' indices [begin, end): whole buckets through the
// pyramid, the ends outside them value by value.
template <typename XMap>
[[gnu::always_inline]] inline void reduceThroughBuckets(const double* ys, std::size_t begin, std::size_t end,
                                                        const BucketSource& source, const XMap& xmap,
                                                        std::vector<PlotPoint>& out) {
    const std::size_t firstPlace = begin + source.offset;
    const std::size_t lastPlace = end + source.offset;
    const std::size_t firstBucket = (firstPlace + source.size - 1) >> source.shift;
    const std::size_t lastBucket = lastPlace >> source.shift;
    if (firstBucket >= lastBucket) {
        reduceSpan<1>(ys, begin, end, xmap, out);
        return;
    }
    reduceSpan<1>(ys, begin, firstBucket * source.size - source.offset, xmap, out);
    reduceBuckets(source.buckets, firstBucket, lastBucket, source.size, source.offset, xmap, out);
    reduceSpan<1>(ys, lastBucket * source.size - source.offset, end, xmap, out);
}

// Reduces the points (xmap.at(j), base[j * Stride]) for j in 0..count column
// by column; with buckets (Stride 1 only), column bounds snap to whole buckets.
template <std::ptrdiff_t Stride, typename XMap>
void decimateWalk(const double* base, std::size_t count, const XMap& xmap, PlotRange xView, int columns,
                  const BucketSource& source, std::vector<PlotPoint>& out, ColumnBoundsCache* cache = nullptr) {
    // One point beyond each edge of the view, so the line runs to the edge.
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!xmap.visibleRange(xView, count, begin, end)) {
        return;
    }

    // Each column is the index range from its own first index to the next
    // column's; each bound is worked out on its own, so a rounding slip only
    // moves a point into the neighbouring column.
    // One division per column, not per point; a reciprocal of a vanishing
    // scale would overflow.
    const double columnWidth = (xView.max - xView.min) / columns;
    // Two points per column at most, and the neighbours beyond the edges;
    // grown by doubling, as the buffer holds every series of a plot.
    const std::size_t needed = out.size() + 2 * static_cast<std::size_t>(columns) + 8;
    if (out.capacity() < needed) {
        out.reserve(std::max(needed, 2 * out.capacity()));
    }
    const bool throughBuckets = Stride > 0 && source.buckets != nullptr;
    // Where even spacing would put each bound: the start of the search.
    const double indicesPerColumn = static_cast<double>(end - begin) / columns;
    const auto columnBound = [&](int c) {
        const double columnStart = c < columns ? xView.min + static_cast<double>(c) * columnWidth : xView.max;
        const auto guess = begin + static_cast<std::size_t>(indicesPerColumn * c);
        return xmap.firstAtOrAfter(columnStart, begin, end, guess);
    };
    const std::size_t* known = nullptr;
    if constexpr (std::is_same_v<XMap, ArrayX>) {
        // The bounds depend only on the x values, the view and the columns.
        if (cache != nullptr) {
            if (cache->xs != xmap.xs || cache->count != count || cache->view.min != xView.min ||
                cache->view.max != xView.max || cache->columns != columns) {
                cache->bounds.resize(static_cast<std::size_t>(columns) + 1);
                for (int c = 0; c <= columns; ++c) {
                    cache->bounds[static_cast<std::size_t>(c)] = columnBound(c);
                }
                cache->xs = xmap.xs;
                cache->count = count;
                cache->view = xView;
                cache->columns = columns;
            }
            known = cache->bounds.data();
        }
    }
    XMap walkX = xmap;
    if constexpr (std::is_same_v<XMap, ArrayX>) {
        if (cache != nullptr && throughBuckets) {
            const std::size_t firstBucket = (begin + source.offset + source.size - 1) >> source.shift;
            const std::size_t lastBucket = (end + source.offset) >> source.shift;
            if (cache->bucketXs != xmap.xs || cache->bucketSize != source.size || cache->bucketOffset != source.offset ||
                cache->firstBucket != firstBucket || cache->lastBucket != lastBucket) {
                cache->bucketEnds.resize(2 * (lastBucket > firstBucket ? lastBucket - firstBucket : 0));
                for (std::size_t k = firstBucket; k < lastBucket; ++k) {
                    const std::size_t start = (k << source.shift) - source.offset;
                    cache->bucketEnds[2 * (k - firstBucket)] = xmap.xs[start];
                    cache->bucketEnds[2 * (k - firstBucket) + 1] = xmap.xs[start + source.size - 1];
                }
                cache->bucketXs = xmap.xs;
                cache->bucketSize = source.size;
                cache->bucketOffset = source.offset;
                cache->firstBucket = firstBucket;
                cache->lastBucket = lastBucket;
            }
            walkX.ends = cache->bucketEnds.data();
            walkX.endsFirst = firstBucket;
            walkX.shift = source.shift;
        }
    }
    // The point left of the view, the columns, then the point right of it.
    std::size_t j = begin;
    for (int c = 0; c <= columns; ++c) {
        std::size_t next = known != nullptr ? known[c] : columnBound(c);
        if (throughBuckets) {
            const std::size_t place = next + source.offset;
            const std::size_t snapped = place & ~(source.size - 1);
            next = snapped > source.offset ? snapped - source.offset : 0;
        }
        if (next > j) {
            if constexpr (Stride > 0) {
                if (throughBuckets) {
                    reduceThroughBuckets(base, j, next, source, walkX, out);
                } else {
                    reduceSpan<Stride>(base, j, next, walkX, out);
                }
            } else {
                reduceSpan<Stride>(base, j, next, walkX, out);
            }
            j = next;
        }
    }
    if (j < end) {
        if constexpr (Stride > 0) {
            if (throughBuckets) {
                reduceThroughBuckets(base, j, end, source, walkX, out);
                return;
            }
        }
        reduceSpan<Stride>(base, j, end, walkX, out);
    }
}

}  // namespace

void decimateLine(const double* ys, std::size_t count, double xStart, double xScale,
                  PlotRange xView, int columns, std::vector<PlotPoint>& out) {
    LineSeries series;
    series.ys = ys;
    series.count = count;
    series.xStart = xStart;
    series.xScale = xScale;
    decimateLine(series, xView, columns, out);
}

namespace {

void decimateSeries(const LineSeries& series, PlotRange xView, int columns, std::vector<PlotPoint>& out,
                    ColumnBoundsCache* cache) {
    const double* ys = series.ys;
    const std::size_t count = series.count;
    if (ys == nullptr || count == 0 || columns <= 0 || !isValidPlotRange(xView)) {
        return;
    }
    // Buckets when a pixel column spans at least a whole one of them.
    BucketSource source;
    const MinMaxPyramid* pyramid = series.pyramid;
    if (pyramid != nullptr && series.pyramidOffset + count <= pyramid->count) {
        const double perColumn = static_cast<double>(count) / columns;
        const int level = minMaxLevelFor(*pyramid, perColumn);
        if (level >= 0) {
            const std::size_t size = pyramid->bucketSize(static_cast<std::size_t>(level));
            source = {pyramid->levels[static_cast<std::size_t>(level)].data(), size, std::countr_zero(size),
                      series.pyramidOffset};
        }
    }
    if (series.xs != nullptr) {
        decimateWalk<1>(ys, count, ArrayX{series.xs}, xView, columns, source, out, cache);
        return;
    }
    const double xStart = series.xStart;
    const double xScale = series.xScale;
    if (!std::isfinite(xStart) || !std::isfinite(xScale)) {
        return;
    }
    if (xScale == 0.0) {
        if (xStart >= xView.min && xStart <= xView.max) {
            reduceSpan<1>(ys, 0, count, UniformX{xStart, 0.0}, out);
        }
    } else if (xScale > 0.0) {
        decimateWalk<1>(ys, count, UniformX{xStart, xScale}, xView, columns, source, out);
    } else {
        // Walk the points in growing x: a negative scale walks the values backwards.
        const double x0 = xStart + static_cast<double>(count - 1) * xScale;
        decimateWalk<-1>(ys + (count - 1), count, UniformX{x0, -xScale}, xView, columns, BucketSource{}, out);
    }
}

}  // namespace

void decimateLine(const LineSeries& series, PlotRange xView, int columns, std::vector<PlotPoint>& out) {
    decimateSeries(series, xView, columns, out, nullptr);
}

void decimateLine(const LineSeries& series, PlotRange xView, int columns, std::vector<PlotPoint>& out,
                  ColumnBoundsCache& cache) {
    decimateSeries(series, xView, columns, out, &cache);
}

std::vector<PolylinePiece> splitPolyline(std::span<const PlotPoint> points, std::size_t maxPoints) {
    maxPoints = std::max<std::size_t>(maxPoints, 2);
    std::vector<PolylinePiece> pieces;
    std::size_t i = 0;
    while (i < points.size()) {
        if (isBreak(points[i])) {
            ++i;
            continue;
        }
        std::size_t runEnd = i;
        while (runEnd < points.size() && !isBreak(points[runEnd])) {
            ++runEnd;
        }
        // Pieces overlap by one point so the run stays joined.
        for (std::size_t first = i; first + 1 < runEnd; first += maxPoints - 1) {
            pieces.push_back({first, std::min(maxPoints, runEnd - first)});
        }
        i = runEnd;
    }
    return pieces;
}

PlotLegendLayout plotLegendLayout(std::size_t entries, double entryHeight, double availableHeight) {
    if (entries == 0) {
        return {};
    }
    const double fitting = entryHeight > 0.0 ? std::floor(availableHeight / entryHeight) : 1.0;
    const std::size_t rows =
        std::clamp<std::size_t>(fitting >= 1.0 && std::isfinite(fitting) ? static_cast<std::size_t>(std::min(fitting, 1.0e9)) : 1,
                                1, entries);
    return {rows, (entries + rows - 1) / rows};
}

std::ptrdiff_t plotLegendEntryAt(const PlotLegendLayout& layout, std::size_t entries, double entryWidth,
                                 double entryHeight, double x, double y) {
    if (!(x >= 0.0) || !(y >= 0.0) || !(entryWidth > 0.0) || !(entryHeight > 0.0)) {
        return -1;
    }
    const auto column = static_cast<std::size_t>(x / entryWidth);
    const auto row = static_cast<std::size_t>(y / entryHeight);
    if (column >= layout.columns || row >= layout.rows) {
        return -1;
    }
    const std::size_t index = column * layout.rows + row;
    return index < entries ? static_cast<std::ptrdiff_t>(index) : -1;
}
