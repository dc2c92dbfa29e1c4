// Helpers shared by the page tests: results put straight into the App, a
// right click, and picking one of several places that show the same text.
#pragma once

#include "ui_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A result with these columns; dataC gets one entry per column unless given.
inline void giveResult(App& app, std::vector<std::string> headers, std::vector<std::vector<double>> columns,
                       std::vector<ColumnResult> dataC = {}) {
    if (dataC.empty()) {
        for (const std::string& name : headers) {
            dataC.push_back(ColumnResult{name, 0.0, 0.0, 0, false, 0});
        }
    }
    app.result.headers = std::move(headers);
    app.result.columns = std::move(columns);
    app.result.dataC = std::move(dataC);
    app.resultAvailable = true;
}

// Brings tab index to the front the way other pages do it (a tab label such
// as "设置" is also part of labels elsewhere, so clicking it is ambiguous).
inline void openPage(UiHarness& h, std::int32_t index) {
    h.frame();
    h.app().requestTabJump(index);
    h.frames(3);
}

inline void rightClickAt(UiHarness& h, ImVec2 pos) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    h.frame();
    io.MouseDown[1] = true;
    h.frame();
    io.MouseDown[1] = false;
    h.frame();
    h.frame();  // a new popup measures itself in its first frame, unseen
}

// The place showing text that lies lowest on screen (a page rather than the tab bar).
inline ImVec2 lowest(const UiHarness& h, const std::string& text) {
    const std::vector<ShownText> places = h.find(text);
    EXPECT_FALSE(places.empty()) << "not on screen: " << text;
    ShownText best = places.empty() ? ShownText{} : places.front();
    for (const ShownText& place : places) {
        if (place.min.y > best.min.y) {
            best = place;
        }
    }
    return best.centre();
}

// Clicks into the text part of the input field whose visible label (drawn
// right of the field, lowest on screen) is label; step buttons sit at the field's right end.
inline void clickFieldBefore(UiHarness& h, const std::string& label, float fieldWidth) {
    const std::vector<ShownText> places = h.find(label);
    ASSERT_FALSE(places.empty()) << "not on screen: " << label;
    const ShownText place = *std::max_element(places.begin(), places.end(), [](const ShownText& a, const ShownText& b) {
        return a.min.y < b.min.y;
    });
    const float fieldLeft = place.min.x - ImGui::GetStyle().ItemInnerSpacing.x - fieldWidth;
    h.clickAt(ImVec2(fieldLeft + fieldWidth * 0.2f, place.centre().y));
}

// Clicks the first place drawn that shows text (a button before a hint quoting it).
inline bool clickFirst(UiHarness& h, const std::string& text) {
    const std::vector<ShownText> places = h.find(text);
    if (places.empty()) {
        ADD_FAILURE() << "not on screen: " << text;
        return false;
    }
    h.clickAt(places.front().centre());
    return true;
}

// Whether pos lies in a rectangle filled with the selected-item colour in the
// last frame (keep the mouse away: a hovered item takes another colour).
inline bool highlightedAt(ImVec2 pos) {
    const ImU32 selected = ImGui::GetColorU32(ImGuiCol_Header);
    const ImDrawData* data = ImGui::GetDrawData();
    for (int list = 0; data != nullptr && list < data->CmdLists.Size; ++list) {
        const ImVector<ImDrawVert>& vtx = data->CmdLists[list]->VtxBuffer;
        // A filled rectangle: four corners, the first and third opposite.
        for (int i = 0; i + 3 < vtx.Size; ++i) {
            if (vtx[i].col != selected || vtx[i + 2].col != selected) {
                continue;
            }
            const ImVec2 a = vtx[i].pos;
            const ImVec2 c = vtx[i + 2].pos;
            if (pos.x >= std::min(a.x, c.x) && pos.x <= std::max(a.x, c.x) && pos.y >= std::min(a.y, c.y)
                && pos.y <= std::max(a.y, c.y)) {
                return true;
            }
        }
    }
    return false;
}

// The place showing text that lies furthest left (a first column or the tree pane).
inline ImVec2 leftmostOf(const UiHarness& h, const std::string& text) {
    const std::vector<ShownText> places = h.find(text);
    EXPECT_FALSE(places.empty()) << "not on screen: " << text;
    ShownText best = places.empty() ? ShownText{} : places.front();
    for (const ShownText& place : places) {
        if (place.min.x < best.min.x) {
            best = place;
        }
    }
    return best.centre();
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}
