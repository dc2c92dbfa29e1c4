#include "ui/widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

void separatorWithText(const char* text)
{
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 textSize = ImGui::CalcTextSize(text);
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const float lead = style.ItemSpacing.x * 2.0f;
    const float gap = style.ItemSpacing.x;
    const float lineY = start.y + textSize.y * 0.5f;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Separator);

    drawList->AddLine(ImVec2(start.x, lineY), ImVec2(start.x + lead, lineY), colour);
    ImGui::SetCursorScreenPos(ImVec2(start.x + lead + gap, start.y));
    ImGui::TextUnformatted(text);
    const float textEnd = start.x + lead + gap + textSize.x + gap;
    if (textEnd < start.x + width)
        drawList->AddLine(ImVec2(textEnd, lineY), ImVec2(start.x + width, lineY), colour);
}

bool selectableText(const char* id, std::string_view text, bool selected, ImGuiSelectableFlags flags)
{
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const bool pressed = ImGui::Selectable(id, selected, flags);
    // The text goes over the selectable's row, as its own label would.
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(start);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    return pressed;
}

void trailingLabel(const char* id, std::string_view text)
{
    // A tab the bar has not laid out yet has no place in the frame it first
    // appears in; its text waits for the next frame rather than land on
    // another label (or the window's corner).
    ImGuiTabBar* bar = ImGui::GetCurrentTabBar();
    const ImGuiTabItem* known = bar != nullptr ? ImGui::TabBarFindTabByID(bar, ImGui::GetID(id)) : nullptr;
    const bool laidOut = known != nullptr && known->LastFrameVisible >= ImGui::GetFrameCount() - 1;
    const ImGuiCol colours[] = {ImGuiCol_Tab, ImGuiCol_TabHovered, ImGuiCol_TabSelected, ImGuiCol_TabDimmed,
                                ImGuiCol_TabDimmedSelected};
    for (ImGuiCol colour : colours)
        ImGui::PushStyleColor(colour, ImVec4(0.0f, 0.0f, 0.0f, 0.0f));
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const char* const end = text.data() + text.size();
    ImGui::SetNextItemWidth(ImGui::CalcTextSize(text.data(), end, false).x + padding.x * 2.0f);
    ImGui::TabItemButton(id, ImGuiTabItemFlags_Trailing | ImGuiTabItemFlags_NoReorder | ImGuiTabItemFlags_NoTooltip);
    // Drawn here, not by the tab, which would hide whatever follows a "##" in the text.
    const ImVec2 at = ImGui::GetItemRectMin();
    if (laidOut)
        ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + padding.x, at.y + padding.y), ImGui::GetColorU32(ImGuiCol_Text),
                                        text.data(), end);
    ImGui::PopStyleColor(IM_ARRAYSIZE(colours));
}
