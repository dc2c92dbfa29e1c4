// Pure computations behind the plot widget: axis ranges, pan and zoom,
// tick placement, per-pixel-column reduction of line series and splitting
// of long polylines. Nothing here touches ImGui, so tests call it directly.
#pragma once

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

// Appends the points of a line series (y values in place, x = xStart + i * xScale)
// seen through xView on columns pixel columns, reduced to the lowest and the
// highest point of each column and unbroken run, in the order they occur.
// Points just outside the view on either side are kept so that the line
// reaches the edge. Non-finite y values become break points.
void decimateLine(const double* ys, std::size_t count, double xStart, double xScale,
                  PlotRange xView, int columns, std::vector<PlotPoint>& out);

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
