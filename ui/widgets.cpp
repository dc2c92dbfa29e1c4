#include "ui/widgets.h"

#include <imgui.h>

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
