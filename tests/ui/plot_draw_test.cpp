/*
 * Checks that addPlotPolyline leaves a draw list in the same state as ImGui's AddPolyline at
 * thickness 1. Each case draws the same points into two lists that share one LineDrawing, then
 * compares vertices, indices and draw commands. AddPolyline is the reference, so the expected
 * geometry is computed on each run and not stored here.
 */
#include "ui/plot/plot.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A draw list set up as a frame sets it up, without a window or a context.
struct LineDrawing {
    // The shared data keeps a pointer into this atlas (TexUvLines), so the atlas has to live as
    // long as the draw lists do.
    ImFontAtlas atlas;
    ImDrawListSharedData shared;

    LineDrawing() {
        atlas.AddFontDefault();
        ImFontAtlasBuildMain(&atlas);
        shared.TexUvWhitePixel = atlas.TexUvWhitePixel;
        shared.TexUvLines = atlas.TexUvLines;
        // _ResetForNewFrame copies these flags into each list. The textured-line flag selects the
        // path with two vertices per point, and AllowVtxOffset permits more than 65,536 vertices.
        shared.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                              ImDrawListFlags_AllowVtxOffset;
    }
};

}  // namespace

TEST(PlotPolyline, SameVerticesAsImGuisOwnPolyline) {
    LineDrawing drawing;
    struct Case {
        const char* name;
        std::vector<ImVec2> points;
        int times = 1;  // drawn this often into the same list
    };
    std::vector<ImVec2> dense;
    for (int i = 0; i < 3000; ++i) {
        // The integer division i / 2 puts two successive points on each x, giving vertical strokes
        // like those of a decimated curve.
        dense.emplace_back(10.0f + static_cast<float>(i / 2), 200.0f + 80.0f * std::sin(static_cast<float>(i) * 0.7f));
    }
    const Case cases[] = {
        {"two points", {{0, 0}, {10, 5}}},
        {"zigzag", {{0, 0}, {1, 30}, {2, 0}, {3, 30}, {4, 0}}},
        {"straight up and down", {{5, 0}, {5, 40}, {5, 10}, {6, 10}}},
        {"repeated point", {{0, 0}, {0, 0}, {3, 4}, {3, 4}}},
        {"hairpin", {{0, 0}, {100, 0}, {0, 0.01f}}},
        {"dense column pairs", dense},
        // 16-bit indices: the list starts over at a vertex offset past 65,536 vertices.
        {"past the 16-bit vertex limit", dense, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImDrawList expected(&drawing.shared);
        ImDrawList actual(&drawing.shared);
        // The reset adds the first draw command, which the primitives need to be counted in.
        expected._ResetForNewFrame();
        actual._ResetForNewFrame();
        const int count = static_cast<int>(c.points.size());
        // Twelve rounds of 3000 points at two vertices each make 72,000 vertices, enough to force
        // a new vertex offset.
        for (int k = 0; k < c.times; ++k) {
            expected.AddPolyline(c.points.data(), count, IM_COL32(1, 2, 3, 255), 1.0f);
            addPlotPolyline(&actual, c.points.data(), count, IM_COL32(1, 2, 3, 255));
        }
        // Sizes are asserted first so that the loop cannot index past the shorter buffer.
        ASSERT_EQ(actual.VtxBuffer.Size, expected.VtxBuffer.Size);
        for (int i = 0; i < actual.VtxBuffer.Size; ++i) {
            const ImDrawVert& a = actual.VtxBuffer[i];
            const ImDrawVert& e = expected.VtxBuffer[i];
            ASSERT_NEAR(a.pos.x, e.pos.x, 1e-3) << i;
            ASSERT_NEAR(a.pos.y, e.pos.y, 1e-3) << i;
            ASSERT_EQ(a.uv.x, e.uv.x) << i;
            ASSERT_EQ(a.uv.y, e.uv.y) << i;
            ASSERT_EQ(a.col, e.col) << i;
        }
        ASSERT_EQ(actual.IdxBuffer.Size, expected.IdxBuffer.Size);
        for (int i = 0; i < actual.IdxBuffer.Size; ++i) {
            ASSERT_EQ(actual.IdxBuffer[i], expected.IdxBuffer[i]) << i;
        }
        EXPECT_EQ(actual._VtxCurrentIdx, expected._VtxCurrentIdx);
        ASSERT_EQ(actual.CmdBuffer.Size, expected.CmdBuffer.Size);
        for (int i = 0; i < actual.CmdBuffer.Size; ++i) {
            EXPECT_EQ(actual.CmdBuffer[i].VtxOffset, expected.CmdBuffer[i].VtxOffset) << i;
            EXPECT_EQ(actual.CmdBuffer[i].ElemCount, expected.CmdBuffer[i].ElemCount) << i;
        }
    }
}
