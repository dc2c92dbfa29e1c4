// A small line plot drawn on ImGui draw lists: axes with titles, round-number
// ticks and grid, a legend outside on the east side, line series of doubles
// taken in place. Usage, once per frame:
//
//     if (beginPlot("##Id", ImVec2(-1, -1))) {
//         setupPlotAxis(PlotAxis::X, "x", PlotAxisMode::AutoFit);
//         plotLine("a", values, count);
//         endPlot();
//     }
//
// The plot never owns data: values must stay valid until endPlot.
#pragma once

#include "ui/plot/plot_math.h"

#include <imgui.h>

#include <cstddef>
#include <functional>

enum class PlotAxis { X = 0, Y = 1 };

enum class PlotAxisMode {
    // Fitted to the data on the first frame and by a double click; drag pans, the wheel zooms.
    Free,
    // Fitted to the data every frame.
    AutoFit,
    // Set every frame to the given range, which is also the limit of pan and zoom.
    Fixed,
};

// Starts a plot identified by id (ImGui id rules), filling size; a size
// component of 0 or below takes the remaining content region minus its magnitude.
// Returns false when the plot is not visible; then call nothing else of this
// plot, not even endPlot.
bool beginPlot(const char* id, ImVec2 size);

// Title and range rule of an axis; between beginPlot and the first series.
// An axis not set up is untitled and auto-fitted.
void setupPlotAxis(PlotAxis axis, const char* title, PlotAxisMode mode, PlotRange range = {});

// Sets the Y axis every frame, like Fixed, to rule(found, lo, hi), where lo..hi
// spans the finite values inside the X view (found is false when there are
// none). Spares the caller its own pass over the data.
void setupPlotYAxisFromData(const char* title, std::function<PlotRange(bool found, double lo, double hi)> rule);

// Adds a line series: point k is (xStart + k * xScale, values[k]). Non-finite
// values break the line. The colour comes from a fixed cycle, in order of series.
void plotLine(const char* label, const double* values, std::size_t count,
              double xStart = 0.0, double xScale = 1.0);

// Adds a line series read as LineSeries says: x from an array and values
// through a min/max pyramid where given.
void plotLine(const char* label, const LineSeries& line);

// How an axis labels its ticks; between beginPlot and endPlot.
void setupPlotAxisTicks(PlotAxis axis, PlotTickStyle style);

// A mark on the last added series at (x, y): a short upright stroke in the
// series' colour, hidden with the series.
void plotMark(double x, double y);

// A continuation of the last added series: line dashed in the series'
// colour over a translucent band from lower to upper (count points each,
// the same x in each), hidden with the series. Its points count for the
// fitted axes like the series' own. The points are copied.
void plotDashedBand(const PlotPoint* line, const PlotPoint* lower, const PlotPoint* upper, std::size_t count);

// A line across the plot area at value (vertical for the X axis), over the
// series, with label beside it. A fitted Y axis keeps horizontal rules in sight.
void plotRule(PlotAxis axis, double value, const char* label, ImU32 color);

// Fits, handles the mouse and draws the plot begun by beginPlot.
void endPlot();

// Draws an open polyline of weight 1 with the same vertices and indices as
// drawList->AddPolyline would, in one pass and without temporary buffers when
// the draw list draws lines with ImGui's line texture (its usual setting).
void addPlotPolyline(ImDrawList* drawList, const ImVec2* points, int count, ImU32 color);

// Colour of the series at index in the plot's colour cycle.
ImU32 plotSeriesColor(std::size_t index);
