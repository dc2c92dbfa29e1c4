// Pure computations behind the plot widget: axis ranges, pan and zoom,
// tick placement, per-pixel-column reduction of line series and splitting
// of long polylines. Nothing here touches ImGui, so tests call it directly.
#pragma once

#include "results/minmax_pyramid.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A closed interval of axis values; valid when min < max and both are finite.
struct PlotRange {
    double min = 0.0;
    double max = 1.0;
};

// A point in data coordinates. A point whose y is not finite marks a break
// in a line: the points on either side are not joined.
struct PlotPoint {
    double x = 0.0;
    double y = 0.0;
};

struct PlotTicks {
    // Distance between neighbouring ticks, a 1, 2 or 5 × 10^k value; 0 when none.
    double step = 0.0;
    std::vector<double> values;
    std::vector<std::string> labels;
};

// A run of consecutive points to draw as one polyline.
struct PolylinePiece {
    std::size_t first = 0;
    std::size_t count = 0;
};

bool isValidPlotRange(PlotRange range);

// The range a fitted axis shows for data spanning lo..hi: the data itself,
// widened around a single value, or 0..1 when no value was found.
PlotRange fitPlotRange(bool found, double lo, double hi);

// Moves range inside limits keeping its width; a range at least as wide as
// limits becomes limits. An invalid limits range leaves range unchanged.
PlotRange constrainPlotRange(PlotRange range, PlotRange limits);

// The view after the content was dragged by pixelDelta pixels along an axis
// spanning pixelSpan pixels in the direction of growing values.
PlotRange panPlotRange(PlotRange range, double pixelDelta, double pixelSpan);

// The view scaled by factor (below 1 zooms in) about the value anchor, which
// keeps its place on screen.
PlotRange zoomPlotRange(PlotRange range, double anchor, double factor);

// Maps value to a screen coordinate on an axis from pixelMin (range.min) to pixelMax (range.max).
double plotValueToPixel(double value, PlotRange range, double pixelMin, double pixelMax);
double plotPixelToValue(double pixel, PlotRange range, double pixelMin, double pixelMax);

// The smallest 1, 2 or 5 × 10^k value at or above roughStep (> 0).
double niceTickStep(double roughStep);

// Tick label text for value on an axis with ticks step apart: enough digits
// to tell neighbouring ticks apart, no more.
std::string formatTickLabel(double value, double step);

// Ticks at multiples of a nice step inside range, on an axis pixelSpan pixels
// long, chosen so that no two labels overlap: labelExtent gives a label's size
// along the axis, and neighbouring labels keep at least minGap pixels apart.
PlotTicks computePlotTicks(PlotRange range, double pixelSpan, double minGap,
                           const std::function<double(std::string_view)>& labelExtent);

// How an axis labels its ticks.
enum class PlotTickStyle {
    // Round numbers: 1, 2 or 5 x 10^k apart.
    Numbers,
    // Values are seconds: steps of whole seconds, minutes and hours, labelled
    // "h:mm", or "h:mm:ss" when ticks are less than a minute apart.
    Elapsed,
};

// The smallest elapsed-time step (seconds: 1, 2, 5, 10, 15, 30 s, 1, 2, 5,
// 10, 15, 30 min, 1, 2, 3, 6, 12 h, then whole days) at or above roughStep.
double niceElapsedStep(double roughStep);

// "h:mm" for seconds on an axis with ticks step apart ("h:mm:ss" below a
// minute; fractions of a second when step is below one); hours go past 24.
std::string formatElapsedTickLabel(double seconds, double step);

// computePlotTicks with the given style.
PlotTicks computePlotTicks(PlotRange range, double pixelSpan, double minGap,
                           const std::function<double(std::string_view)>& labelExtent, PlotTickStyle style);

// Appends the points of a line series (y values in place, x = xStart + i * xScale)
// seen through xView on columns pixel columns, reduced to the lowest and the
// highest point of each column and unbroken run, in the order they occur.
// Points just outside the view on either side are kept so that the line
// reaches the edge. Non-finite y values become break points.
void decimateLine(const double* ys, std::size_t count, double xStart, double xScale,
                  PlotRange xView, int columns, std::vector<PlotPoint>& out);

// The first index in lo..hi whose value in xs is at or after x, hi when none,
// by bisection: exact for values that do not fall, within lo..hi for any.
std::size_t firstIndexAtOrAfter(const double* xs, std::size_t lo, std::size_t hi, double x);

// A line series as the plot reads it, in place.
struct LineSeries {
    const double* ys = nullptr;
    std::size_t count = 0;
    // Point k lies at xStart + k * xScale ...
    double xStart = 0.0;
    double xScale = 1.0;
    // ... or at xs[k] when given: count values, not falling.
    const double* xs = nullptr;
    // Extremes of the whole column whose index pyramidOffset is ys[0]: a
    // pixel column spanning many values reads its buckets instead, so the
    // cost depends on the plot's width, not on count. Used with growing x only.
    const MinMaxPyramid* pyramid = nullptr;
    std::size_t pyramidOffset = 0;
};

// decimateLine above for any series: the same values, found through the
// pyramid's buckets where a pixel column spans at least one of them (column
// bounds then snap to whole buckets, and with xs a point's x is placed within
// its bucket as if the bucket were evenly spaced).
void decimateLine(const LineSeries& series, PlotRange xView, int columns, std::vector<PlotPoint>& out);

// Where the pixel columns start in one xs array through one view: the
// series of a plot usually share their time axis, and searching it is the
// dearest part of the reduction, so it is done once for all of them. Valid
// for one batch of series over the same data; reset() before the next.
struct ColumnBoundsCache {
    const double* xs = nullptr;
    std::size_t count = 0;
    PlotRange view;
    int columns = 0;
    // The first index at or after each column's start, columns + 1 of them.
    std::vector<std::size_t> bounds;
    // x at both ends of the whole pyramid buckets firstBucket..lastBucket
    // of bucketSize values from place bucketOffset on, two per bucket, for
    // the series read through such buckets: read in order, where the ends
    // themselves lie scattered over xs.
    const double* bucketXs = nullptr;
    std::size_t bucketSize = 0;
    std::size_t bucketOffset = 0;
    std::size_t firstBucket = 0;
    std::size_t lastBucket = 0;
    std::vector<double> bucketEnds;

    void reset() {
        xs = nullptr;
        bucketXs = nullptr;
    }
};

// The same, reading and filling cache for series with xs.
void decimateLine(const LineSeries& series, PlotRange xView, int columns, std::vector<PlotPoint>& out,
                  ColumnBoundsCache& cache);

// Splits points into polylines of at most maxPoints points (at least 2),
// cut at break points; consecutive pieces of one run share their joining point.
// Runs of a single point are dropped: a line needs two.
std::vector<PolylinePiece> splitPolyline(std::span<const PlotPoint> points, std::size_t maxPoints);

// Legend entries stacked top to bottom in as many columns as it takes to fit
// availableHeight: rows per column (at least 1) and the column count.
struct PlotLegendLayout {
    std::size_t rows = 0;
    std::size_t columns = 0;
};
PlotLegendLayout plotLegendLayout(std::size_t entries, double entryHeight, double availableHeight);

// The entry under (x, y), measured from the top-left corner of the first
// entry, with entries entryWidth by entryHeight; -1 for none.
std::ptrdiff_t plotLegendEntryAt(const PlotLegendLayout& layout, std::size_t entries, double entryWidth,
                                 double entryHeight, double x, double y);
