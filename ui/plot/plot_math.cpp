#include "ui/plot/plot_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

// Places of the first lowest and highest of the y values at indices
// [begin, end) in one branch-free pass over two interleaved chains (even and
// odd places) that do not wait on each other; false when any value is not finite.
template <std::ptrdiff_t Stride>
bool finiteLowHigh(const double* base, std::size_t begin, std::size_t end, std::size_t& lowIndex,
                   std::size_t& highIndex) {
    constexpr double Largest = std::numeric_limits<double>::max();
    const double* p = base + static_cast<std::ptrdiff_t>(begin) * Stride;
    const std::size_t n = end - begin;
    double lo0 = p[0], hi0 = p[0], lo1 = p[0], hi1 = p[0];
    std::size_t loAt0 = 0, hiAt0 = 0, loAt1 = 0, hiAt1 = 0;
    bool finite0 = std::abs(p[0]) <= Largest;
    bool finite1 = true;
    std::size_t i = 1;
    for (; i + 2 <= n; i += 2) {
        const double a = p[static_cast<std::ptrdiff_t>(i) * Stride];
        const double b = p[static_cast<std::ptrdiff_t>(i + 1) * Stride];
        finite0 &= std::abs(a) <= Largest;
        finite1 &= std::abs(b) <= Largest;
        loAt0 = a < lo0 ? i : loAt0;
        lo0 = a < lo0 ? a : lo0;
        hiAt0 = a > hi0 ? i : hiAt0;
        hi0 = a > hi0 ? a : hi0;
        loAt1 = b < lo1 ? i + 1 : loAt1;
        lo1 = b < lo1 ? b : lo1;
        hiAt1 = b > hi1 ? i + 1 : hiAt1;
        hi1 = b > hi1 ? b : hi1;
    }
    if (i < n) {
        const double a = p[static_cast<std::ptrdiff_t>(i) * Stride];
        finite0 &= std::abs(a) <= Largest;
        loAt0 = a < lo0 ? i : loAt0;
        lo0 = a < lo0 ? a : lo0;
        hiAt0 = a > hi0 ? i : hiAt0;
        hi0 = a > hi0 ? a : hi0;
    }
    // On a tie the earlier place wins, as a single chain would have it.
    lowIndex = begin + (lo1 < lo0 || (lo1 == lo0 && loAt1 < loAt0) ? loAt1 : loAt0);
    highIndex = begin + (hi1 > hi0 || (hi1 == hi0 && hiAt1 < hiAt0) ? hiAt1 : hiAt0);
    return finite0 && finite1;
}

// Reduces y values at indices [begin, end) (base[j * Stride]) to
// the lowest and highest point of each run between non-finite values.
template <std::ptrdiff_t Stride>
void reduceSpan(const double* base, std::size_t begin, std::size_t end, double x0, double dx,
                std::vector<PlotPoint>& out) {
    std::size_t lowIndex = 0;
    std::size_t highIndex = 0;
    double low = 0.0;
    double high = 0.0;
    bool inRun = false;
    if (begin < end && finiteLowHigh<Stride>(base, begin, end, lowIndex, highIndex)) {
        // The common case: one run over the whole span.
        low = base[static_cast<std::ptrdiff_t>(lowIndex) * Stride];
        high = base[static_cast<std::ptrdiff_t>(highIndex) * Stride];
        inRun = true;
        end = begin;  // the loop below has nothing left to do
    }
    auto flush = [&] {
        if (!inRun) {
            return;
        }
        const std::size_t a = std::min(lowIndex, highIndex);
        const std::size_t b = std::max(lowIndex, highIndex);
        out.push_back({x0 + static_cast<double>(a) * dx, a == lowIndex ? low : high});
        if (b != a) {
            out.push_back({x0 + static_cast<double>(b) * dx, b == lowIndex ? low : high});
        }
        inRun = false;
    };
    for (std::size_t j = begin; j < end; ++j) {
        const double y = base[static_cast<std::ptrdiff_t>(j) * Stride];
        if (!std::isfinite(y)) {
            flush();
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
    flush();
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

    // Where each column starts, worked out up front: each bound on its own, so
    // the processor need not wait for one before the next. A rounding slip
    // only moves a point into the neighbouring column.
    const double columnWidth = (xView.max - xView.min) / columns;
    const double invDx = 1.0 / dx;
    std::vector<std::size_t> bounds(static_cast<std::size_t>(columns) + 1);
    for (std::size_t c = 0; c < bounds.size(); ++c) {
        const double first = std::ceil((xView.min + static_cast<double>(c) * columnWidth - x0) * invDx);
        bounds[c] = static_cast<std::size_t>(std::clamp(first, static_cast<double>(begin), static_cast<double>(end)));
    }
    bounds.back() = static_cast<std::size_t>(
        std::clamp(indexAtOrAfter(xView.max, x0, dx), static_cast<double>(begin), static_cast<double>(end)));
    // The point left of the view, the columns, then the point right of it.
    std::size_t j = begin;
    for (const std::size_t bound : bounds) {
        if (bound > j) {
            reduceSpan<Stride>(base, j, bound, x0, dx, out);
            j = bound;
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
