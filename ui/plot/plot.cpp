// Sections: state kept between calls, begin and setup, series, end (fit,
// input, layout, drawing).
#include "ui/plot/plot.h"

#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// ImGui indexes vertices with 16 bits; a polyline emits up to 4 vertices per
// point, so pieces of this many points stay well below 65,536.
constexpr std::size_t MaxPolylinePoints = 8000;

// Screen coordinates are kept this far around the plot so that float maths
// stays sane for values far outside the view (the clip rectangle hides them).
constexpr float PixelClampMargin = 1.0e6f;

struct PlotSeries {
    std::string label;
    LineSeries line;
};

// A mark on a series' line at a data point.
struct PlotMark {
    std::size_t series = 0;
    PlotPoint at;
};

// A dashed continuation of a series with its band.
struct PlotBand {
    std::size_t series = 0;
    std::vector<PlotPoint> line;
    std::vector<PlotPoint> lower;
    std::vector<PlotPoint> upper;
};

// A line across the plot area at a value of one axis.
struct PlotRule {
    PlotAxis axis = PlotAxis::X;
    double value = 0.0;
    std::string label;
    ImU32 color = 0;
};

struct AxisSetup {
    std::string title;
    PlotAxisMode mode = PlotAxisMode::AutoFit;
    PlotRange range;
    PlotTickStyle ticks = PlotTickStyle::Numbers;
    // With Fixed: the range comes from the data extents through this rule.
    std::function<PlotRange(bool, double, double)> rangeFromData;
};

// What a plot remembers from one frame to the next, by id.
struct PlotView {
    std::array<PlotRange, 2> ranges;
    bool initialised = false;
    // Plot area of the last frame; mouse input of this frame maps through it.
    ImRect plotRect;
    // Labels of the series hidden by a click on their legend entry.
    std::unordered_set<std::string> hidden;
};

struct PlotFrame {
    ImGuiID id = 0;
    ImRect frame;
    bool hovered = false;
    bool held = false;
    std::array<AxisSetup, 2> axes;
    std::vector<PlotSeries> series;
    std::vector<PlotMark> marks;
    std::vector<PlotBand> bands;
    std::vector<PlotRule> rules;
};

struct PlotContext {
    bool inPlot = false;
    PlotFrame current;
    std::unordered_map<ImGuiID, PlotView> views;
    // Scratch buffers reused every frame so drawing allocates nothing once warm.
    std::vector<PlotPoint> points;
    std::vector<std::size_t> seriesEnds;
    std::vector<ImVec2> pixels;
    ColumnBoundsCache columnBounds;
};

PlotContext& context() {
    static PlotContext instance;
    return instance;
}

// A fixed cycle of well separated colours (RGB).
constexpr std::array<ImU32, 10> ColorCycle = {
    IM_COL32(76, 114, 176, 255),  IM_COL32(221, 132, 82, 255), IM_COL32(85, 168, 104, 255),
    IM_COL32(196, 78, 82, 255),   IM_COL32(129, 114, 179, 255), IM_COL32(147, 120, 96, 255),
    IM_COL32(218, 139, 195, 255), IM_COL32(140, 140, 140, 255), IM_COL32(204, 185, 116, 255),
    IM_COL32(100, 181, 205, 255),
};

PlotRange seriesXExtent(const std::vector<PlotSeries>& series, bool& found) {
    found = false;
    PlotRange extent{0.0, 0.0};
    for (const PlotSeries& s : series) {
        const LineSeries& line = s.line;
        if (line.count == 0 || (line.xs == nullptr && (!std::isfinite(line.xStart) || !std::isfinite(line.xScale)))) {
            continue;
        }
        const double a = line.xs != nullptr ? line.xs[0] : line.xStart;
        const double b = line.xs != nullptr ? line.xs[line.count - 1]
                                            : line.xStart + static_cast<double>(line.count - 1) * line.xScale;
        if (!std::isfinite(a) || !std::isfinite(b)) {
            continue;
        }
        const double lo = std::min(a, b);
        const double hi = std::max(a, b);
        extent = found ? PlotRange{std::min(extent.min, lo), std::max(extent.max, hi)} : PlotRange{lo, hi};
        found = true;
    }
    return extent;
}

// Applies drag and wheel of this frame to a free axis, through last frame's plot area.
PlotRange applyMouse(PlotRange range, PlotAxis axis, const PlotFrame& frame, const ImRect& plotRect) {
    const ImGuiIO& io = ImGui::GetIO();
    const bool isX = axis == PlotAxis::X;
    const double span = isX ? plotRect.GetWidth() : plotRect.GetHeight();
    if (!(span >= 1.0)) {
        return range;
    }
    if (frame.held) {
        // Screen y grows downwards while values grow upwards.
        range = panPlotRange(range, isX ? io.MouseDelta.x : -io.MouseDelta.y, span);
    }
    if (frame.hovered && io.MouseWheel != 0.0f) {
        const double anchor = isX ? plotPixelToValue(io.MousePos.x, range, plotRect.Min.x, plotRect.Max.x)
                                  : plotPixelToValue(io.MousePos.y, range, plotRect.Max.y, plotRect.Min.y);
        range = zoomPlotRange(range, anchor, std::pow(0.8, static_cast<double>(io.MouseWheel)));
    }
    return range;
}

float labelWidth(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
}

// Draws text one character per line, top to bottom, centred on x: an upright
// column reads naturally for Chinese titles and needs no rotated glyphs.
void drawVerticalTitle(ImDrawList* drawList, const std::string& title, float centreX, float centreY, ImU32 color) {
    const float lineHeight = ImGui::GetTextLineHeight();
    std::vector<std::pair<const char*, const char*>> glyphs;
    for (const char* p = title.c_str(); *p != '\0';) {
        unsigned int codepoint = 0;
        const int length = ImTextCharFromUtf8(&codepoint, p, nullptr);
        glyphs.emplace_back(p, p + std::max(length, 1));
        p += std::max(length, 1);
    }
    float y = centreY - lineHeight * static_cast<float>(glyphs.size()) * 0.5f;
    for (const auto& [begin, end] : glyphs) {
        const float width = ImGui::CalcTextSize(begin, end).x;
        drawList->AddText(ImVec2(std::round(centreX - width * 0.5f), std::round(y)), color, begin, end);
        y += lineHeight;
    }
}

// Value to screen coordinate along one axis, clamped to a sane margin around it.
struct PixelMap {
    PixelMap(PlotRange range, float pixelMin, float pixelMax)
        : scale((pixelMax - pixelMin) / (range.max - range.min)),
          offset(pixelMin - range.min * scale),
          lo(std::min(pixelMin, pixelMax) - PixelClampMargin),
          hi(std::max(pixelMin, pixelMax) + PixelClampMargin) {}

    float operator()(double value) const {
        return static_cast<float>(std::clamp(offset + value * scale, lo, hi));
    }

    double scale;
    double offset;
    double lo;
    double hi;
};

// Selects instead of ImGui's branches for the polyline's normals: at two
// points per pixel column the corners come sharp and blunt at random, and
// mispredicted branches cost more than the arithmetic. Plain C++ selects
// still compile to branches around the division and the square root.
// 1 / |v| for the squared length d2, with 1 for a zero vector (whose
// components stay 0 either way).
float inverseLength(float d2) {
#ifdef IMGUI_ENABLE_SSE
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_max_ss(_mm_set_ss(d2), _mm_set_ss(std::numeric_limits<float>::min()))));
#else
    return d2 > 0.0f ? ImRsqrt(d2) : 1.0f;
#endif
}

// How much a mean normal of squared length d2 grows towards a sharp corner:
// 1 / d2 up to 100, and 1 for a hairpin, as ImGui does.
float cornerScale(float d2) {
    constexpr float Least = 0.000001f;
    constexpr float Most = 100.0f;
#ifdef IMGUI_ENABLE_SSE
    const __m128 d = _mm_set_ss(d2);
    const __m128 one = _mm_set_ss(1.0f);
    const __m128 longer = _mm_min_ss(_mm_div_ss(one, _mm_max_ss(d, _mm_set_ss(Least))), _mm_set_ss(Most));
    const __m128 sharp = _mm_cmpgt_ss(d, _mm_set_ss(Least));
    return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(sharp, longer), _mm_andnot_ps(sharp, one)));
#else
    return d2 > Least ? std::min(1.0f / d2, Most) : 1.0f;
#endif
}

float toPixel(double value, PlotRange range, float pixelMin, float pixelMax) {
    return PixelMap(range, pixelMin, pixelMax)(value);
}

}  // namespace

void addPlotPolyline(ImDrawList* drawList, const ImVec2* points, int count, ImU32 color) {
    const ImDrawListFlags textured = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex;
    if (count < 2 || (drawList->Flags & textured) != textured || drawList->_FringeScale != 1.0f ||
        drawList->_Data->TexUvLines == nullptr) {
        drawList->AddPolyline(points, count, color, 1.0f);
        return;
    }
    // Each point becomes two vertices, on either side of the line along the
    // mean of the normals of its two segments; the texture draws the fringe.
    constexpr float HalfWidth = 1.5f;  // half the weight and the texture's one-pixel fringe
    const ImVec4 uvs = drawList->_Data->TexUvLines[1];
    const ImVec2 uv0(uvs.x, uvs.y);
    const ImVec2 uv1(uvs.z, uvs.w);
    drawList->PrimReserve((count - 1) * 6, count * 2);
    ImDrawVert* vtx = drawList->_VtxWritePtr;
    ImDrawIdx* idx = drawList->_IdxWritePtr;
    const unsigned int first = drawList->_VtxCurrentIdx;
    auto segmentNormal = [points](int i) {
        const float dx = points[i + 1].x - points[i].x;
        const float dy = points[i + 1].y - points[i].y;
        const float inverse = inverseLength(dx * dx + dy * dy);
        return ImVec2(dy * inverse, -dx * inverse);
    };
    auto emit = [&](ImVec2 point, float ox, float oy) {
        vtx[0].pos = ImVec2(point.x + ox, point.y + oy);
        vtx[0].uv = uv0;
        vtx[0].col = color;
        vtx[1].pos = ImVec2(point.x - ox, point.y - oy);
        vtx[1].uv = uv1;
        vtx[1].col = color;
        vtx += 2;
    };
    ImVec2 before = segmentNormal(0);
    emit(points[0], before.x * HalfWidth, before.y * HalfWidth);
    for (int i = 1; i < count; ++i) {
        const ImVec2 after = i + 1 < count ? segmentNormal(i) : before;
        const float mx = (before.x + after.x) * 0.5f;
        const float my = (before.y + after.y) * 0.5f;
        // Longer towards a sharp corner, within limits.
        const float scale = cornerScale(mx * mx + my * my) * HalfWidth;
        emit(points[i], mx * scale, my * scale);
        const unsigned int a = first + static_cast<unsigned int>(i - 1) * 2;
        const unsigned int b = a + 2;
        idx[0] = static_cast<ImDrawIdx>(b);
        idx[1] = static_cast<ImDrawIdx>(a);
        idx[2] = static_cast<ImDrawIdx>(a + 1);
        idx[3] = static_cast<ImDrawIdx>(b + 1);
        idx[4] = static_cast<ImDrawIdx>(a + 1);
        idx[5] = static_cast<ImDrawIdx>(b);
        idx += 6;
        before = after;
    }
    drawList->_VtxWritePtr = vtx;
    drawList->_IdxWritePtr = idx;
    drawList->_VtxCurrentIdx += static_cast<unsigned int>(count) * 2;
}

ImU32 plotSeriesColor(std::size_t index) {
    return ColorCycle[index % ColorCycle.size()];
}

bool beginPlot(const char* id, ImVec2 size) {
    PlotContext& ctx = context();
    IM_ASSERT(!ctx.inPlot && "beginPlot inside another plot");
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) {
        return false;
    }
    const ImVec2 frameSize = ImGui::CalcItemSize(size, 400.0f, 300.0f);
    const ImVec2 origin = window->DC.CursorPos;
    const ImRect frame(origin, ImVec2(origin.x + std::max(frameSize.x, 1.0f), origin.y + std::max(frameSize.y, 1.0f)));
    const ImGuiID plotId = window->GetID(id);
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, plotId)) {
        return false;
    }
    PlotFrame& current = ctx.current;
    current = PlotFrame{};
    current.id = plotId;
    current.frame = frame;
    ImGui::ButtonBehavior(frame, plotId, &current.hovered, &current.held);
    if (current.hovered) {
        ImGui::SetKeyOwner(ImGuiKey_MouseWheelY, plotId);  // the wheel zooms instead of scrolling the page
    }
    ctx.inPlot = true;
    return true;
}

void setupPlotAxis(PlotAxis axis, const char* title, PlotAxisMode mode, PlotRange range) {
    PlotContext& ctx = context();
    IM_ASSERT(ctx.inPlot && "setupPlotAxis outside a plot");
    AxisSetup& setup = ctx.current.axes[static_cast<int>(axis)];
    setup.title = title != nullptr ? title : "";
    setup.mode = mode;
    setup.range = range;
}

void setupPlotYAxisFromData(const char* title, std::function<PlotRange(bool found, double lo, double hi)> rule) {
    setupPlotAxis(PlotAxis::Y, title, PlotAxisMode::Fixed);
    context().current.axes[1].rangeFromData = std::move(rule);
}

void plotLine(const char* label, const double* values, std::size_t count, double xStart, double xScale) {
    LineSeries line;
    line.ys = values;
    line.count = count;
    line.xStart = xStart;
    line.xScale = xScale;
    plotLine(label, line);
}

void plotLine(const char* label, const LineSeries& line) {
    PlotContext& ctx = context();
    IM_ASSERT(ctx.inPlot && "plotLine outside a plot");
    ctx.current.series.push_back({label != nullptr ? label : "", line});
}

void setupPlotAxisTicks(PlotAxis axis, PlotTickStyle style) {
    PlotContext& ctx = context();
    IM_ASSERT(ctx.inPlot && "setupPlotAxisTicks outside a plot");
    ctx.current.axes[static_cast<int>(axis)].ticks = style;
}

void plotMark(double x, double y) {
    PlotContext& ctx = context();
    IM_ASSERT(ctx.inPlot && !ctx.current.series.empty() && "plotMark without a series");
    ctx.current.marks.push_back({ctx.current.series.size() - 1, {x, y}});
}

void plotDashedBand(const PlotPoint* line, const PlotPoint* lower, const PlotPoint* upper, std::size_t count) {
    PlotContext& ctx = context();
    IM_ASSERT(ctx.inPlot && !ctx.current.series.empty() && "plotDashedBand without a series");
    if (count < 2) {
        return;
    }
    ctx.current.bands.push_back({ctx.current.series.size() - 1, std::vector<PlotPoint>(line, line + count),
                                 std::vector<PlotPoint>(lower, lower + count),
                                 std::vector<PlotPoint>(upper, upper + count)});
}

void plotRule(PlotAxis axis, double value, const char* label, ImU32 color) {
    PlotContext& ctx = context();
    IM_ASSERT(ctx.inPlot && "plotRule outside a plot");
    ctx.current.rules.push_back({axis, value, label != nullptr ? label : "", color});
}

void endPlot() {
    PlotContext& ctx = context();
    IM_ASSERT(ctx.inPlot && "endPlot without beginPlot");
    ctx.inPlot = false;
    PlotFrame& frame = ctx.current;
    PlotView& view = ctx.views[frame.id];
    const bool hadFrame = view.initialised;
    const bool refit = !view.initialised || (frame.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left));
    view.initialised = true;

    // X range: it decides which points fall into which pixel column.
    const AxisSetup& xSetup = frame.axes[0];
    bool xFound = false;
    PlotRange xExtent = seriesXExtent(frame.series, xFound);
    for (const PlotBand& band : frame.bands) {
        if (view.hidden.count(frame.series[band.series].label) != 0) {
            continue;
        }
        for (const PlotPoint& p : band.line) {
            if (std::isfinite(p.x)) {
                xExtent = xFound ? PlotRange{std::min(xExtent.min, p.x), std::max(xExtent.max, p.x)} : PlotRange{p.x, p.x};
                xFound = true;
            }
        }
    }
    PlotRange xRange = view.ranges[0];
    if (xSetup.mode == PlotAxisMode::Fixed) {
        xRange = xSetup.range;
    } else if (xSetup.mode == PlotAxisMode::AutoFit || refit) {
        xRange = fitPlotRange(xFound, xExtent.min, xExtent.max);
    } else if (hadFrame) {
        xRange = applyMouse(xRange, PlotAxis::X, frame, view.plotRect);
    }
    if (!isValidPlotRange(xRange)) {
        xRange = fitPlotRange(xFound, xExtent.min, xExtent.max);
    }

    // Reduce every series to at most two points per pixel column: as many
    // columns as the plot area had pixels last frame (the frame's width at first).
    const float plotWidth = hadFrame ? view.plotRect.GetWidth() : frame.frame.GetWidth();
    const int columns = std::max(1, static_cast<int>(std::ceil(plotWidth)));
    ctx.points.clear();
    ctx.seriesEnds.clear();
    // The data may have changed since the last frame, even at the same address.
    ctx.columnBounds.reset();
    // The finite values inside the X view span lo..hi. Every column's lowest
    // and highest point survived the reduction, so these extents are those of
    // the data itself; taken while the series' points are still in the cache.
    bool found = false;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const PlotSeries& s : frame.series) {
        const std::size_t first = ctx.points.size();
        if (view.hidden.count(s.label) == 0) {
            decimateLine(s.line, xRange, columns, ctx.points, ctx.columnBounds);
        }
        ctx.seriesEnds.push_back(ctx.points.size());
        // Without branches (the compares go every way at random), and two
        // points at a time in separate chains, which the compare-select latency limits.
        const std::size_t last = ctx.points.size();
        double evenLo = lo;
        double evenHi = hi;
        double oddLo = lo;
        double oddHi = hi;
        auto fold = [&xRange](const PlotPoint& p, double& low, double& high) {
            // Break points fail the comparisons too; NaN is never below nor above.
            const bool inView = (p.x >= xRange.min) & (p.x <= xRange.max) & (p.y - p.y == 0.0);
            const double y = inView ? p.y : std::numeric_limits<double>::quiet_NaN();
            low = y < low ? y : low;
            high = y > high ? y : high;
        };
        std::size_t i = first;
        for (; i + 1 < last; i += 2) {
            fold(ctx.points[i], evenLo, evenHi);
            fold(ctx.points[i + 1], oddLo, oddHi);
        }
        if (i < last) {
            fold(ctx.points[i], evenLo, evenHi);
        }
        lo = std::min(evenLo, oddLo);
        hi = std::max(evenHi, oddHi);
    }
    for (const PlotBand& band : frame.bands) {
        if (view.hidden.count(frame.series[band.series].label) != 0) {
            continue;
        }
        for (const auto* points : {&band.lower, &band.upper}) {
            for (const PlotPoint& p : *points) {
                if (p.x >= xRange.min && p.x <= xRange.max && std::isfinite(p.y)) {
                    lo = std::min(lo, p.y);
                    hi = std::max(hi, p.y);
                }
            }
        }
    }
    // Some point in view was finite exactly when the extents hold one.
    found = lo <= hi;
    // A horizontal rule (a limit) stays in sight of a fitted Y axis.
    for (const PlotRule& rule : frame.rules) {
        if (rule.axis == PlotAxis::Y && std::isfinite(rule.value)) {
            lo = std::min(lo, rule.value);
            hi = std::max(hi, rule.value);
            found = true;
        }
    }
    if (!found) {
        lo = hi = 0.0;
    }

    // Y range, fitted to the values inside the X view.
    const AxisSetup& ySetup = frame.axes[1];
    PlotRange yRange = view.ranges[1];
    const bool fromData = ySetup.mode == PlotAxisMode::Fixed && ySetup.rangeFromData;
    if (ySetup.mode == PlotAxisMode::Fixed && !fromData) {
        yRange = ySetup.range;
    } else if (fromData || ySetup.mode == PlotAxisMode::AutoFit || refit) {
        yRange = fromData ? ySetup.rangeFromData(found, lo, hi) : fitPlotRange(found, lo, hi);
    } else if (hadFrame) {
        yRange = applyMouse(yRange, PlotAxis::Y, frame, view.plotRect);
    }
    if (!isValidPlotRange(yRange)) {
        yRange = fitPlotRange(false, 0.0, 0.0);
    }
    view.ranges = {xRange, yRange};

    // Layout: Y title and labels on the left, X labels and title below,
    // legend outside the plot area on the east side.
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float lineHeight = ImGui::GetTextLineHeight();
    const float pad = std::round(lineHeight * 0.5f);
    const float tickLength = std::round(lineHeight * 0.3f);
    const ImRect& outer = frame.frame;

    // The legend wraps into columns so that every entry stays visible and clickable.
    float entryWidth = 0.0f;
    for (const PlotSeries& s : frame.series) {
        entryWidth = std::max(entryWidth, labelWidth(s.label));
    }
    const float swatchWidth = lineHeight;
    entryWidth += swatchWidth + style.ItemInnerSpacing.x + pad;
    const PlotLegendLayout legend =
        plotLegendLayout(frame.series.size(), lineHeight, outer.GetHeight() - pad * 4.0f);
    float legendWidth = 0.0f;
    if (!frame.series.empty()) {
        legendWidth = entryWidth * static_cast<float>(legend.columns) + pad;
    }
    const bool hasYTitle = !ySetup.title.empty();
    const bool hasXTitle = !frame.axes[0].title.empty();
    const float yTitleWidth = hasYTitle ? lineHeight : 0.0f;

    ImRect plot;
    plot.Min.y = outer.Min.y + pad;
    plot.Max.y = outer.Max.y - pad - tickLength - lineHeight - (hasXTitle ? lineHeight : 0.0f);
    const PlotTicks yTicks = computePlotTicks(yRange, plot.Max.y - plot.Min.y, style.ItemSpacing.y,
                                              [&](std::string_view) { return static_cast<double>(lineHeight); },
                                              ySetup.ticks);
    float yLabelWidth = 0.0f;
    for (const std::string& label : yTicks.labels) {
        yLabelWidth = std::max(yLabelWidth, labelWidth(label));
    }
    plot.Min.x = outer.Min.x + pad + (hasYTitle ? yTitleWidth + pad : 0.0f) + yLabelWidth + tickLength;
    plot.Max.x = outer.Max.x - pad - (legendWidth > 0.0f ? legendWidth + pad : 0.0f);
    view.plotRect = plot;

    drawList->AddRectFilled(outer.Min, outer.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);
    if (plot.GetWidth() < 1.0f || plot.GetHeight() < 1.0f) {
        return;  // too small to show anything
    }
    const ImU32 textColor = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 gridColor = ImGui::GetColorU32(ImGuiCol_Text, 0.25f);
    drawList->AddRectFilled(plot.Min, plot.Max, ImGui::GetColorU32(ImGuiCol_WindowBg));

    const PlotTicks xTicks = computePlotTicks(xRange, plot.GetWidth(), style.ItemSpacing.x * 2.0f,
                                              [](std::string_view text) { return static_cast<double>(labelWidth(text)); },
                                              xSetup.ticks);
    drawList->PushClipRect(outer.Min, outer.Max, true);
    for (std::size_t i = 0; i < xTicks.values.size(); ++i) {
        const float x = std::round(toPixel(xTicks.values[i], xRange, plot.Min.x, plot.Max.x));
        drawList->AddLine(ImVec2(x, plot.Min.y), ImVec2(x, plot.Max.y), gridColor);
        drawList->AddLine(ImVec2(x, plot.Max.y), ImVec2(x, plot.Max.y + tickLength), textColor);
        const float width = labelWidth(xTicks.labels[i]);
        drawList->AddText(ImVec2(std::round(x - width * 0.5f), plot.Max.y + tickLength), textColor,
                          xTicks.labels[i].c_str());
    }
    for (std::size_t i = 0; i < yTicks.values.size(); ++i) {
        const float y = std::round(toPixel(yTicks.values[i], yRange, plot.Max.y, plot.Min.y));
        drawList->AddLine(ImVec2(plot.Min.x, y), ImVec2(plot.Max.x, y), gridColor);
        drawList->AddLine(ImVec2(plot.Min.x - tickLength, y), ImVec2(plot.Min.x, y), textColor);
        const float width = labelWidth(yTicks.labels[i]);
        drawList->AddText(ImVec2(plot.Min.x - tickLength - width, std::round(y - lineHeight * 0.5f)), textColor,
                          yTicks.labels[i].c_str());
    }
    if (hasXTitle) {
        const float width = labelWidth(frame.axes[0].title);
        drawList->AddText(ImVec2(std::round((plot.Min.x + plot.Max.x - width) * 0.5f), plot.Max.y + tickLength + lineHeight),
                          textColor, frame.axes[0].title.c_str());
    }
    if (hasYTitle) {
        drawVerticalTitle(drawList, ySetup.title, outer.Min.x + pad + yTitleWidth * 0.5f,
                          (plot.Min.y + plot.Max.y) * 0.5f, textColor);
    }
    drawList->PopClipRect();

    // Series, clipped to the plot area.
    drawList->PushClipRect(plot.Min, plot.Max, true);
    const PixelMap xMap(xRange, plot.Min.x, plot.Max.x);
    const PixelMap yMap(yRange, plot.Max.y, plot.Min.y);
    std::size_t seriesBegin = 0;
    for (std::size_t s = 0; s < frame.series.size(); ++s) {
        const std::span<const PlotPoint> points(ctx.points.data() + seriesBegin, ctx.seriesEnds[s] - seriesBegin);
        seriesBegin = ctx.seriesEnds[s];
        ctx.pixels.resize(points.size());
        // Break points map to whatever they map to: they are never drawn.
        for (std::size_t i = 0; i < points.size(); ++i) {
            ctx.pixels[i] = ImVec2(xMap(points[i].x), yMap(points[i].y));
        }
        const ImU32 color = plotSeriesColor(s);
        for (const PolylinePiece& piece : splitPolyline(points, MaxPolylinePoints)) {
            addPlotPolyline(drawList, ctx.pixels.data() + piece.first, static_cast<int>(piece.count), color);
        }
    }
    // Continuations: the band under a dashed line, hidden with their series.
    for (const PlotBand& band : frame.bands) {
        if (view.hidden.count(frame.series[band.series].label) != 0) {
            continue;
        }
        const ImU32 color = plotSeriesColor(band.series);
        const ImU32 fill = (color & ~IM_COL32_A_MASK) | IM_COL32(0, 0, 0, 48);
        const auto pixel = [&](const PlotPoint& p) { return ImVec2(xMap(p.x), yMap(p.y)); };
        for (std::size_t i = 0; i + 1 < band.lower.size(); ++i) {
            const PlotPoint corners[] = {band.lower[i], band.lower[i + 1], band.upper[i + 1], band.upper[i]};
            if (std::all_of(std::begin(corners), std::end(corners), [](const PlotPoint& p) { return std::isfinite(p.y); })) {
                drawList->AddQuadFilled(pixel(corners[0]), pixel(corners[1]), pixel(corners[2]), pixel(corners[3]), fill);
            }
        }
        std::vector<PlotPoint> pixels;
        pixels.reserve(band.line.size());
        for (const PlotPoint& p : band.line) {
            const ImVec2 at = pixel(p);
            pixels.push_back(std::isfinite(p.y) ? PlotPoint{at.x, at.y} : PlotPoint{at.x, p.y});
        }
        const std::vector<PlotPoint> dashes = dashPolyline(pixels, lineHeight * 0.5, lineHeight * 0.35);
        for (std::size_t i = 0; i + 1 < dashes.size(); i += 2) {
            drawList->AddLine(ImVec2(static_cast<float>(dashes[i].x), static_cast<float>(dashes[i].y)),
                              ImVec2(static_cast<float>(dashes[i + 1].x), static_cast<float>(dashes[i + 1].y)), color,
                              1.5f);
        }
    }
    // Marks: a short upright stroke across the line, hidden with their series.
    const float markHalf = std::round(lineHeight * 0.6f);
    for (const PlotMark& mark : frame.marks) {
        if (view.hidden.count(frame.series[mark.series].label) != 0 || !std::isfinite(mark.at.y)) {
            continue;
        }
        const float x = std::round(xMap(mark.at.x));
        const float y = yMap(mark.at.y);
        drawList->AddLine(ImVec2(x, y - markHalf), ImVec2(x, y + markHalf), plotSeriesColor(mark.series), 3.0f);
    }
    // Rules across the whole area, their labels inside it at the top or the right.
    for (const PlotRule& rule : frame.rules) {
        if (!std::isfinite(rule.value)) {
            continue;
        }
        const float width = labelWidth(rule.label);
        if (rule.axis == PlotAxis::X) {
            const float x = std::round(xMap(rule.value));
            drawList->AddLine(ImVec2(x, plot.Min.y), ImVec2(x, plot.Max.y), rule.color, 2.0f);
            const float textX = x + width + pad <= plot.Max.x ? x + pad * 0.5f : x - pad * 0.5f - width;
            drawList->AddText(ImVec2(textX, plot.Min.y + pad * 0.5f), rule.color, rule.label.c_str());
        } else {
            const float y = std::round(yMap(rule.value));
            drawList->AddLine(ImVec2(plot.Min.x, y), ImVec2(plot.Max.x, y), rule.color, 2.0f);
            // Above the line, or below it when the line runs along the top.
            const float above = y - lineHeight - 1.0f;
            drawList->AddText(ImVec2(plot.Max.x - pad * 0.5f - width, above >= plot.Min.y ? above : y + 2.0f),
                              rule.color, rule.label.c_str());
        }
    }
    drawList->PopClipRect();
    drawList->AddRect(plot.Min, plot.Max, ImGui::GetColorU32(ImGuiCol_Border));

    // Legend: entries in columns, centred vertically on the east side; a
    // click on an entry hides or shows its series from the next frame on.
    if (!frame.series.empty()) {
        const float height = lineHeight * static_cast<float>(legend.rows) + pad * 2.0f;
        const ImVec2 legendMin(outer.Max.x - pad - legendWidth, std::round((outer.Min.y + outer.Max.y - height) * 0.5f));
        const ImVec2 legendMax(legendMin.x + legendWidth, legendMin.y + height);
        const ImVec2 firstEntry(legendMin.x + pad, legendMin.y + pad);
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (frame.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            const std::ptrdiff_t clicked = plotLegendEntryAt(legend, frame.series.size(), entryWidth, lineHeight,
                                                             mouse.x - firstEntry.x, mouse.y - firstEntry.y);
            if (clicked >= 0) {
                const std::string& label = frame.series[static_cast<std::size_t>(clicked)].label;
                if (view.hidden.erase(label) == 0) {
                    view.hidden.insert(label);
                }
            }
        }
        const ImU32 hiddenColor = ImGui::GetColorU32(ImGuiCol_TextDisabled);
        drawList->PushClipRect(outer.Min, outer.Max, true);
        drawList->AddRectFilled(legendMin, legendMax, ImGui::GetColorU32(ImGuiCol_PopupBg));
        drawList->AddRect(legendMin, legendMax, ImGui::GetColorU32(ImGuiCol_Border));
        for (std::size_t s = 0; s < frame.series.size(); ++s) {
            const float x = firstEntry.x + entryWidth * static_cast<float>(s / legend.rows);
            const float y = firstEntry.y + lineHeight * static_cast<float>(s % legend.rows);
            const float midY = std::round(y + lineHeight * 0.5f);
            const bool shown = view.hidden.count(frame.series[s].label) == 0;
            drawList->AddLine(ImVec2(x, midY), ImVec2(x + swatchWidth, midY),
                              shown ? plotSeriesColor(s) : hiddenColor, 2.0f);
            drawList->AddText(ImVec2(x + swatchWidth + style.ItemInnerSpacing.x, y), shown ? textColor : hiddenColor,
                              frame.series[s].label.c_str());
        }
        drawList->PopClipRect();
    }
}
