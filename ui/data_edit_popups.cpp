// The main page's two modal popups: choosing the ambient column and deleting
// part of the loaded data. The edits themselves are the controller's.
#include "app/app.h"
#include "ui/widgets.h"

#include "app/logic/data_editing.h"

#include <imgui.h>

namespace {

// The title bar shows the text before "###"; the id is the part after it.
const char* const ambientPopupId = "选择环温列###AmbientColumnPopup";
const char* const deletePopupId = "删除部分数据###DeletePartialDataPopup";

}  // namespace

void App::drawAmbientColumnPopup()
{
    if (ambientPopupRequested) {
        ImGui::OpenPopup(ambientPopupId);
        ambientPopupRequested = false;
    }
    if (!ImGui::BeginPopupModal(ambientPopupId, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::TextUnformatted("选择环温列");
    ImGui::Separator();

    const bool lastColumnChosen = ambientTempColumn == -1;
    std::int32_t choice = -2;
    // The popup closes itself once the choice was taken, not on the click.
    const ImGuiSelectableFlags keepPopupOpen =
#if IMGUI_VERSION_NUM >= 19100
        ImGuiSelectableFlags_NoAutoClosePopups;
#else
        ImGuiSelectableFlags_DontClosePopups;
#endif
    if (ImGui::Selectable("最后一列（默认）", lastColumnChosen, keepPopupOpen))
        choice = -1;
    if (lastColumnChosen)
        ImGui::SetItemDefaultFocus();
    for (size_t i = 0; i < result.headers.size(); ++i) {
        ImGui::PushID(static_cast<int>(i));
        if (selectableText("##ambient", columnChoiceLabel(result.headers, static_cast<std::int32_t>(i)),
                           ambientTempColumn == static_cast<std::int32_t>(i), keepPopupOpen))
            choice = static_cast<std::int32_t>(i);
        ImGui::PopID();
    }
    if (ImGui::Button("关闭", ImVec2(120.0f, 0.0f)))
        ImGui::CloseCurrentPopup();
    // A refused choice (a job running) keeps the popup open, like a refused deletion.
    if (choice != -2 && chooseAmbientColumn(choice))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void App::drawDeletePartialDataPopup()
{
    if (deletePopupRequested) {
        ImGui::OpenPopup(deletePopupId);
        deletePopupRequested = false;
    }
    if (!ImGui::BeginPopupModal(deletePopupId, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    ImGui::TextUnformatted("删除部分数据");
    ImGui::Separator();
    ImGui::TextUnformatted(partialDataSummary().c_str());

    ImGui::RadioButton("删除指定行之前的数据 (行 1 .. X-1)", &deleteMode, 0);
    ImGui::RadioButton("删除指定行范围的数据 (行 X .. Y)", &deleteMode, 1);
    ImGui::RadioButton("删除指定行之后的数据 (行 X+1 .. 末尾)", &deleteMode, 2);
    ImGui::RadioButton("删除指定列的数据 (列 X)", &deleteMode, 3);
    ImGui::Separator();

    // Rows are shown and typed from 1; deleteX and deleteY count from 0.
    const auto rowField = [](const char* label, std::int32_t& index) {
        int shown = index + 1;
        if (ImGui::InputInt(label, &shown, 1, 100))
            index = shown - 1;
    };
    if (deleteMode == 1) {
        rowField("起始 X", deleteX);
        rowField("结束 Y", deleteY);
    } else if (deleteMode == 3) {
        const std::string preview = columnChoiceLabel(result.headers, deleteX);
        if (ImGui::BeginCombo("列 X", preview.c_str())) {
            for (size_t i = 0; i < result.columns.size(); ++i) {
                const auto column = static_cast<std::int32_t>(i);
                if (ImGui::Selectable(columnChoiceLabel(result.headers, column).c_str(), deleteX == column))
                    deleteX = column;
            }
            ImGui::EndCombo();
        }
    } else {
        rowField("行 X", deleteX);
    }
    if (deleteX < 0)
        deleteX = 0;
    if (deleteY < 0)
        deleteY = 0;

    ImGui::Separator();
    if (ImGui::Button("应用", ImVec2(120.0f, 0.0f)) && applyPartialDeletion())
        ImGui::CloseCurrentPopup();
    ImGui::SameLine();
    if (ImGui::Button("取消", ImVec2(120.0f, 0.0f)))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
