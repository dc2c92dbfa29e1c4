/*
 * Records where labelled ImGui items were drawn and writes the list to a file after the frame.
 * ImGui's hooks report an item's rectangle and its label in separate calls, in either order; they
 * are paired by id and added as lines to the text of the current frame. writeItemRects must run
 * after the items are submitted and before the next frame begins, since it compares frame numbers.
 * All state is global to this piece, so it serves one context at a time.
 */
#include "platform/item_rects.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

std::string rectFile;
// The text of the last write that succeeded, kept so that an unchanged frame touches no file.
std::string lastWritten;
// The labelled items of the frame being built.
int recordedFrame = -1;
std::string frameText;
// The last item added, for labels given after it.
ImGuiID lastAddedId = 0;
ImRect lastAddedRect;
// A label given before its item was added.
ImGuiID pendingId = 0;
std::string pendingLabel;

void recordItem(ImGuiContext* ctx, ImRect rect, const char* label)
{
    // The first item of a new frame drops the lines of the frame before.
    if (recordedFrame != ctx->FrameCount) {
        recordedFrame = ctx->FrameCount;
        frameText.clear();
    }
    if (ctx->CurrentWindow != nullptr)
        rect.ClipWith(ctx->CurrentWindow->ClipRect);
    // Clipping an item that lies wholly outside its window can leave a negative size; such items
    // are left out.
    if (rect.GetWidth() <= 0.0f || rect.GetHeight() <= 0.0f)
        return;
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "%.0f %.0f %.0f %.0f\t", rect.Min.x, rect.Min.y, rect.GetWidth(),
                  rect.GetHeight());
    frameText += numbers;
    // Tabs and line breaks separate the fields and items of the file, so inside a label they
    // become spaces.
    for (const char* c = label; *c != '\0'; ++c)
        frameText += (*c == '\n' || *c == '\t') ? ' ' : *c;
    frameText += '\n';
}

}  // namespace

void setItemRectFile(std::string path)
{
    rectFile = std::move(path);
    // Forgetting the last text makes the new file get written even if the items have not moved.
    lastWritten.clear();
    recordedFrame = -1;
    frameText.clear();
    pendingId = 0;
    GImGui->TestEngineHookItems = !rectFile.empty();
}

void writeItemRects()
{
    if (rectFile.empty())
        return;
    // No item was recorded in this frame, so the lines belong to an older one; the file then
    // becomes empty.
    if (recordedFrame != ImGui::GetFrameCount())
        frameText.clear();
    if (frameText == lastWritten)
        return;
    const std::filesystem::path target(rectFile);
    std::filesystem::path partial = target;
    partial += ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << frameText;
        // lastWritten stays as it was, so the next call tries again.
        if (!out)
            return;
    }
    std::error_code ec;
    std::filesystem::rename(partial, target, ec);
    if (!ec)
        lastWritten = frameText;
}

// Dear ImGui's item hooks (declared in imgui_internal.h). Most widgets add their
// item and then name it; a tab names itself before it is added.
void ImGuiTestEngineHook_ItemAdd(ImGuiContext* ctx, ImGuiID id, const ImRect& bb, const ImGuiLastItemData*)
{
    lastAddedId = id;
    lastAddedRect = bb;
    if (id == pendingId) {
        recordItem(ctx, bb, pendingLabel.c_str());
        pendingId = 0;
    }
}

void ImGuiTestEngineHook_ItemInfo(ImGuiContext* ctx, ImGuiID id, const char* label, ImGuiItemStatusFlags)
{
    if (label == nullptr || *label == '\0')
        return;
    // Usually the item named is the last one ImGui added. Failing that, the id may match the last
    // one seen by the add hook; otherwise the label waits until an item with that id is added.
    // Only one label waits at a time, and a newer one replaces it.
    if (ctx->LastItemData.ID == id) {
        recordItem(ctx, ctx->LastItemData.Rect, label);
    } else if (lastAddedId == id) {
        recordItem(ctx, lastAddedRect, label);
    } else {
        pendingId = id;
        pendingLabel = label;
    }
}

void ImGuiTestEngineHook_Log(ImGuiContext*, const char*, ...) {}

const char* ImGuiTestEngine_FindItemDebugLabel(ImGuiContext*, ImGuiID)
{
    return nullptr;
}
