// Drives App::renderFrame in an ImGui context without any backend, with
// simulated mouse and keyboard input, and finds widgets by the text they show
// on screen, the way a person does.
#pragma once

#include "app/app.h"

#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A run of text as drawn: its glyphs' bounding box in screen coordinates.
struct ShownText {
    ImVec2 min;
    ImVec2 max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

class UiHarness {
public:
    // A temporary HOME, an ImGui context with the program's fonts, and a fresh App.
    UiHarness();
    ~UiHarness();

    App& app() { return *app_; }
    const std::filesystem::path& home() const { return home_; }
    // Clipboard texts copied since the start, oldest first.
    const std::vector<std::string>& clipboard() const { return clipboard_; }

    // One UI frame: NewFrame, renderFrame, Render.
    void frame();
    void frames(int count);
    // Draws frames until done() holds or about 10 s passed; true when it held.
    template <class Pred>
    bool framesUntil(Pred done);

    // Every place where text is drawn in the last frame, topmost last. Spaces are ignored.
    std::vector<ShownText> find(const std::string& text) const;
    bool shows(const std::string& text) const { return !find(text).empty(); }
    // Whether text stands right of name in the table row that shows name.
    bool inRowOf(const std::string& name, const std::string& text) const;
    // Clicks the topmost place showing text; false when the text is not on screen.
    bool click(const std::string& text, bool doubleClick = false);
    void clickAt(ImVec2 pos, bool doubleClick = false);
    // Where text is shown furthest right (the options column rather than the table).
    ImVec2 rightmost(const std::string& text) const;
    // Types text into the active field (as characters, one frame).
    void type(const std::string& text);
    // Presses and releases a key over two frames, with Ctrl held when asked.
    void press(ImGuiKey key, bool ctrl = false);
    // Selects everything in the active field and types text over it.
    void replaceText(const std::string& text);

    // Opens a tab by clicking its label (a new tab bar is laid out in its second frame).
    bool openTab(const std::string& label)
    {
        frames(2);
        return click(label);
    }
    // Whether the log holds a line containing text.
    bool logHas(const std::string& text) const;

private:
    std::filesystem::path home_;
    std::string oldHome_;
    std::string oldConfig_;
    std::vector<std::string> clipboard_;
    std::unique_ptr<App> app_;
};

template <class Pred>
bool UiHarness::framesUntil(Pred done)
{
    for (int i = 0; i < 2000; ++i) {
        if (done())
            return true;
        frame();
    }
    return done();
}
