/*
 * Runs the app's user interface without a window or GPU and reads back what it drew. The
 * constructor redirects the home folder, creates an ImGui context on a font atlas shared by every
 * harness of the process, and then builds App. Each frame renders once and answers the atlas's
 * texture requests, as a renderer would. Text is found by matching quads in the last frame's draw
 * data to baked glyphs, and clicks aim at the boxes found that way. A search therefore sees only
 * the last frame drawn, so a change needs another frame before it can be found.
 */
#include "ui_harness.h"

#include "platform/clipboard.h"
#include "platform/fonts.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <unistd.h>

namespace {

std::string envOr(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// An unset variable was saved as "", so an empty value unsets it again; one that was set but empty
// also ends up unset.
void restoreEnv(const char* name, const std::string& value)
{
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
}

// Glyph quads are recognised by their texture coordinates, over every size the
// atlas has baked so far.
std::map<std::pair<float, float>, const ImFontGlyph*> glyphsByUv()
{
    // Built anew for each search, because the pointers lead into glyph arrays that can move when
    // more glyphs are baked.
    std::map<std::pair<float, float>, const ImFontGlyph*> glyphs;
    ImFontAtlasBuilder* builder = ImGui::GetIO().Fonts->Builder;
    for (int i = 0; builder && i < builder->BakedPool.Size; ++i)
        for (const ImFontGlyph& glyph : builder->BakedPool[i].Glyphs)
            if (glyph.Visible)
                glyphs.emplace(std::make_pair(glyph.U0, glyph.V0), &glyph);
    return glyphs;
}

// Stands in for a renderer: the atlas grows and changes its texture as glyphs
// are first needed, and waits for each change to be accepted.
void acceptTextureRequests()
{
    for (ImTextureData* texture : ImGui::GetPlatformIO().Textures) {
        if (texture->Status == ImTextureStatus_WantCreate) {
            // No pixels are uploaded; the + 1 only keeps the ID away from 0, which is
            // ImTextureID_Invalid.
            texture->SetTexID(static_cast<ImTextureID>(texture->UniqueID + 1));
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantUpdates) {
            texture->SetStatus(ImTextureStatus_OK);
        } else if (texture->Status == ImTextureStatus_WantDestroy && texture->UnusedFrames > 0) {
            // Destroyed only after a frame without use, since the draw data just rendered may
            // still refer to it.
            texture->SetTexID(ImTextureID_Invalid);
            texture->SetStatus(ImTextureStatus_Destroyed);
        }
    }
}

std::u32string codepoints(const std::string& text)
{
    std::u32string out;
    const char* p = text.c_str();
    while (*p) {
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, nullptr);
        // A space draws no quad, so it has to go from the wanted text too: "10##1 (C)" is searched
        // as "10##1(C)".
        if (c != ' ')
            out.push_back(c);
    }
    return out;
}

}  // namespace

UiHarness::UiHarness()
{
    char pattern[] = "/tmp/quarnel_ui_XXXXXX";
    home_ = mkdtemp(pattern);
    oldHome_ = envOr("HOME");
    oldConfig_ = envOr("XDG_CONFIG_HOME");
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);

    // The program's own fonts, built once: labels are found by their glyphs.
    static ImFontAtlas fonts;
    // An atlas passed in is not owned by the context, so DestroyContext leaves it for the next
    // harness.
    ImGui::CreateContext(&fonts);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DeltaTime = 1.0f / 60.0f;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    if (fonts.Fonts.empty()) {
        // Large enough never to grow during a test, which would move glyphs between
        // the drawing of a frame and the search of its text.
        fonts.TexMinWidth = 2048;
        fonts.TexMinHeight = 2048;
        fonts.TexDesiredFormat = ImTextureFormat_Alpha8;
        loadFonts(1.0f);
    }
    ImGui::StyleColorsDark();

    setClipboardTestSink([this](const std::string& text) {
        clipboard_.push_back(text);
        return true;
    });
    // Built last, so that App starts with the temporary HOME, the context and the clipboard sink
    // in place.
    app_ = std::make_unique<App>();
}

UiHarness::~UiHarness()
{
    // App goes first, while its context still exists; the sink is cleared next because it captures
    // this.
    app_.reset();
    setClipboardTestSink({});
    ImGui::DestroyContext();
    restoreEnv("HOME", oldHome_);
    restoreEnv("XDG_CONFIG_HOME", oldConfig_);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
}

void UiHarness::frame()
{
    // The atlas outlives the contexts, so no context updates it on its own.
    static int atlasFrame = 0;
    // The counter is static like the atlas: it must go on rising when a new harness starts, where
    // a context's own count would begin again.
    ImFontAtlasUpdateNewFrame(ImGui::GetIO().Fonts, ++atlasFrame, true);
    ImGui::NewFrame();
    app_->renderFrame();
    ImGui::Render();
    acceptTextureRequests();
    // Give a background job time to move on between polling frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(app_->jobRunning ? 5 : 0));
}

void UiHarness::frames(int count)
{
    for (int i = 0; i < count; ++i)
        frame();
}

bool UiHarness::inRowOf(const std::string& name, const std::string& text) const
{
    const auto names = find(name);
    if (names.empty())
        return false;
    for (const auto& shown : find(text)) {
        // Same row means centres less than 2 pixels apart in height: with the name at y = 100,
        // text at 101.5 counts and text at 102 does not. Only the first place showing the name is
        // used.
        if (std::abs(shown.centre().y - names.front().centre().y) < 2.0f && shown.min.x > names.front().max.x)
            return true;
    }
    return false;
}

std::vector<ShownText> UiHarness::find(const std::string& text) const
{
    const std::u32string wanted = codepoints(text);
    std::vector<ShownText> found;
    ImDrawData* data = ImGui::GetDrawData();
    if (!data || wanted.empty())
        return found;
    const auto glyphs = glyphsByUv();
    for (int list = 0; list < data->CmdLists.Size; ++list) {
        const ImVector<ImDrawVert>& vtx = data->CmdLists[list]->VtxBuffer;
        // Glyphs drawn by this list, in order: a quad whose corners carry a glyph's UVs.
        std::u32string shown;
        std::vector<ShownText> boxes;
        // Lists mix glyphs with other shapes, so the scan moves one vertex at a time until a quad
        // fits, then skips its other three.
        for (int i = 0; i + 3 < vtx.Size; ++i) {
            auto it = glyphs.find({vtx[i].uv.x, vtx[i].uv.y});
            if (it == glyphs.end())
                continue;
            const ImFontGlyph* glyph = it->second;
            // The first corner alone could match by chance; vertex i + 2 is the opposite corner
            // and must carry the same glyph's U1 and V1.
            if (vtx[i + 2].uv.x != glyph->U1 || vtx[i + 2].uv.y != glyph->V1)
                continue;
            shown.push_back(glyph->Codepoint);
            boxes.push_back({vtx[i].pos, vtx[i + 2].pos});
            i += 3;
        }
        // Index k in shown and in boxes is the same glyph. Matches can lie inside longer text
        // ("合格" in "不合格") or run across two labels drawn one after the other, as nothing separates
        // them.
        for (size_t at = shown.find(wanted); at != std::u32string::npos; at = shown.find(wanted, at + 1)) {
            ShownText box = boxes[at];
            for (size_t k = at; k < at + wanted.size(); ++k) {
                box.min = ImVec2(std::min(box.min.x, boxes[k].min.x), std::min(box.min.y, boxes[k].min.y));
                box.max = ImVec2(std::max(box.max.x, boxes[k].max.x), std::max(box.max.y, boxes[k].max.y));
            }
            found.push_back(box);
        }
    }
    return found;
}

bool UiHarness::click(const std::string& text, bool doubleClick)
{
    std::vector<ShownText> places = find(text);
    if (places.empty()) {
        ADD_FAILURE() << "not on screen: " << text;
        return false;
    }
    clickAt(places.back().centre(), doubleClick);
    return true;
}

void UiHarness::clickAt(ImVec2 pos, bool doubleClick)
{
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = pos;
    frame();  // hover first, as a real pointer would
    // Presses of a double click are two frames apart, about 33 ms at the fixed DeltaTime, well
    // within ImGui's default limit of 0.3 s.
    for (int n = 0; n < (doubleClick ? 2 : 1); ++n) {
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
    }
}

ImVec2 UiHarness::rightmost(const std::string& text) const
{
    std::vector<ShownText> places = find(text);
    EXPECT_FALSE(places.empty()) << "not on screen: " << text;
    // When nothing is found the test is marked failed but goes on, with a zero box whose centre is
    // (0, 0).
    ShownText best = places.empty() ? ShownText{} : places.front();
    for (const ShownText& place : places)
        if (place.min.x > best.min.x)
            best = place;
    return best.centre();
}

void UiHarness::type(const std::string& text)
{
    ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
    frame();
}

void UiHarness::press(ImGuiKey key, bool ctrl)
{
    ImGuiIO& io = ImGui::GetIO();
    if (ctrl)
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(key, true);
    frame();
    io.AddKeyEvent(key, false);
    if (ctrl)
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
    frame();
}

void UiHarness::replaceText(const std::string& text)
{
    // An empty text types nothing, so the old text stays, merely selected.
    press(ImGuiKey_A, true);
    type(text);
}

bool UiHarness::logHas(const std::string& text) const
{
    // Searches the whole log, so a line from an earlier step matches as well.
    return app_->logText.find(text) != std::string::npos;
}
