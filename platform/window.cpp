// The parts of the window that are the same on every system.
#include "platform/window.h"

#include <imgui.h>

#include <deque>

namespace {

std::deque<std::string> droppedFiles;

}  // namespace

void MainWindow::setFrameCallback(void (*callback)(void* data), void* data)
{
    frameCallback = callback;
    // Without a callback the data pointer is dropped too, so no stale pointer is kept.
    frameCallbackData = callback ? data : nullptr;
}

void applyWindowStyle(float scale)
{
    ImGuiStyle& style = ImGui::GetStyle();
    // ScaleAllSizes multiplies the current values, so scaling starts from a fresh style; otherwise
    // 1.5 and then 2 would give 3.
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    style.ScaleAllSizes(scale);
}

const std::string& versionText()
{
    static const std::string text = "v" + std::to_string(42);
    return text;
}

void queueDroppedFile(std::string path)
{
    if (!path.empty())
        droppedFiles.push_back(std::move(path));
}

bool popDroppedFile(std::string& path)
{
    if (droppedFiles.empty())
        return false;
    // Moved out first, because pop_front destroys the element.
    path = std::move(droppedFiles.front());
    droppedFiles.pop_front();
    return true;
}
