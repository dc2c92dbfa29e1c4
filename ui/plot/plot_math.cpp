#include "ui/plot/plot_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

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

namespace {

// The next larger 1, 2 or 5 × 10^k value after step.
double nextTickStep(double step) {
    return niceTickStep(step * 1.5);
}

}  // namespace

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

PlotTicks computePlotTicks(PlotRange range, double pixelSpan, double minGap,
                           const std::function<double(std::string_view)>& labelExtent) {
    PlotTicks ticks;
    if (!isValidPlotRange(range) || !(pixelSpan >= 1.0)) {
        return ticks;
    }
    const double width = range.max - range.min;
    const double pixelsPerUnit = pixelSpan / width;
    // Start from the spacing one short label needs, then widen until the labels fit.
    double step = niceTickStep(std::max(minGap, 1.0) / pixelsPerUnit);
    for (int attempt = 0; attempt < 64; ++attempt) {
        ticks.step = step;
        ticks.values.clear();
        ticks.labels.clear();
        const double first = std::ceil(range.min / step);
        const double last = std::floor(range.max / step);
        if (!std::isfinite(first) || !std::isfinite(last) || last - first > 10000.0) {
            step = nextTickStep(step);
            continue;
        }
        double widest = 0.0;
        for (double k = first; k <= last; k += 1.0) {
            const double value = k * step;
            if (!ticks.values.empty() && value <= ticks.values.back()) {
                continue;  // steps below the values' precision repeat a value
            }
            ticks.values.push_back(value);
            ticks.labels.push_back(formatTickLabel(value, step));
            widest = std::max(widest, labelExtent(ticks.labels.back()));
        }
        if (ticks.values.size() <= 1 || widest + minGap <= step * pixelsPerUnit) {
            return ticks;
        }
        step = nextTickStep(step);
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

// Appends the points of indices lowIndex and highIndex (base[j * Stride]) in
// order of x, once if the same. Inlined, as is reduceSpan: a call per pixel
// column costs more than the work.
template <std::ptrdiff_t Stride>
[[gnu::always_inline]] inline void appendLowHigh(const double* base, std::size_t lowIndex, std::size_t highIndex,
                                                 double x0, double dx, std::vector<PlotPoint>& out) {
    const std::size_t a = std::min(lowIndex, highIndex);
    const std::size_t b = std::max(lowIndex, highIndex);
    out.push_back({x0 + toDouble(a) * dx, base[static_cast<std::ptrdiff_t>(a) * Stride]});
    if (b != a) {
        out.push_back({x0 + toDouble(b) * dx, base[static_cast<std::ptrdiff_t>(b) * Stride]});
    }
}

// The rare span with non-finite values: the lowest and highest point of each
// run between them, and a break for each.
template <std::ptrdiff_t Stride>
[[gnu::noinline]] void reduceRuns(const double* base, std::size_t begin, std::size_t end, double x0, double dx,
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
                appendLowHigh<Stride>(base, lowIndex, highIndex, x0, dx, out);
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
        appendLowHigh<Stride>(base, lowIndex, highIndex, x0, dx, out);
    }
}

// Reduces y values at indices [begin, end) (base[j * Stride]) to
// the lowest and highest point of each run between non-finite values.
template <std::ptrdiff_t Stride>
[[gnu::always_inline]] inline void reduceSpan(const double* base, std::size_t begin, std::size_t end, double x0,
                                              double dx, std::vector<PlotPoint>& out) {
    if (begin >= end) {
        return;
    }
    // The values lie in memory from the lowest address up, whichever way the series runs.
    const std::size_t n = end - begin;
    const double* memory = Stride > 0 ? base + begin : base - (end - 1);
    const SpanExtremes extremes = findExtremes<(Stride < 0)>(memory, n);
    if (!extremes.finite) {
        reduceRuns<Stride>(base, begin, end, x0, dx, out);
    } else if constexpr (Stride > 0) {
        appendLowHigh<Stride>(base, begin + extremes.lowAt, begin + extremes.highAt, x0, dx, out);
    } else {
        appendLowHigh<Stride>(base, end - 1 - extremes.lowAt, end - 1 - extremes.highAt, x0, dx, out);
    }
}

// Index j of the first point at or after x, for points x0 + j * dx (dx > 0), as a double.
double indexAtOrAfter(double x, double x0, double dx) {
    return std::ceil((x - x0) / dx);
}

// Reduces the points x0 + j * dx (dx >= 0), y = base[j * Stride], column by column.
template <std::ptrdiff_t Stride>
void decimateWalk(const double* base, std::size_t count, double x0, double dx, PlotRange xView, int columns,
                  std::vector<PlotPoint>& out) {
    if (dx == 0.0) {
        if (x0 >= xView.min && x0 <= xView.max) {
            reduceSpan<Stride>(base, 0, count, x0, 0.0, out);
        }
        return;
    }
    const double lastIndex = static_cast<double>(count - 1);
    // One point beyond each edge of the view, so the line runs to the edge.
    const double firstVisible = indexAtOrAfter(xView.min, x0, dx);
    const double lastVisible = std::floor((xView.max - x0) / dx);
    if (lastVisible < 0.0 || firstVisible > lastIndex) {
        return;
    }
    const auto begin = static_cast<std::size_t>(std::clamp(firstVisible - 1.0, 0.0, lastIndex));
    const auto end = static_cast<std::size_t>(std::clamp(lastVisible + 1.0, 0.0, lastIndex)) + 1;

    // Each column is the index range from its own first index to the next
    // column's; each bound is worked out on its own, so a rounding slip only
    // moves a point into the neighbouring column.
    // One division per column, not per point; a reciprocal of a vanishing
    // scale would overflow.
    const double columnWidth = (xView.max - xView.min) / columns;
    // The first index at or after index, kept within begin..end. Rounds up
    // without a call into the maths library.
    auto boundAtOrAfter = [lo = static_cast<double>(begin), hi = static_cast<double>(end)](double index) {
        const double within = !(index > lo) ? lo : index < hi ? index : hi;
        const auto whole = static_cast<std::size_t>(static_cast<std::int64_t>(within));
        return whole + (toDouble(whole) < within ? 1 : 0);
    };
    // Two points per column at most, and the neighbours beyond the edges;
    // grown by doubling, as the buffer holds every series of a plot.
    const std::size_t needed = out.size() + 2 * static_cast<std::size_t>(columns) + 4;
    if (out.capacity() < needed) {
        out.reserve(std::max(needed, 2 * out.capacity()));
    }
    // The point left of the view, the columns, then the point right of it.
    std::size_t j = begin;
    for (int c = 0; c <= columns; ++c) {
        const double columnStart = c < columns ? xView.min + static_cast<double>(c) * columnWidth : xView.max;
        const std::size_t next = boundAtOrAfter((columnStart - x0) / dx);
        if (next > j) {
            reduceSpan<Stride>(base, j, next, x0, dx, out);
            j = next;
        }
    }
    if (j < end) {
        reduceSpan<Stride>(base, j, end, x0, dx, out);
    }
}

}  // namespace

void decimateLine(const double* ys, std::size_t count, double xStart, double xScale,
                  PlotRange xView, int columns, std::vector<PlotPoint>& out) {
    if (ys == nullptr || count == 0 || columns <= 0 || !isValidPlotRange(xView) ||
        !std::isfinite(xStart) || !std::isfinite(xScale)) {
        return;
    }
    if (xScale >= 0.0) {
        decimateWalk<1>(ys, count, xStart, xScale, xView, columns, out);
    } else {
        // Walk the points in growing x: a negative scale walks the values backwards.
        const double x0 = xStart + static_cast<double>(count - 1) * xScale;
        decimateWalk<-1>(ys + (count - 1), count, x0, -xScale, xView, columns, out);
    }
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
