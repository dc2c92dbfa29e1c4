// The history page: the processed files, newest first, to open again, remove
// or clear after a confirmation.
#include "app/app.h"
#include "ui/settings_view.h"

#include <imgui.h>

#include <string>

// Rows do not act while the table is drawn. They note an index in historySelection or removeIndex,
// and the work is done after EndTable, when no reference into the entries is in use.
void App::renderHistoryTab() {
    ImGui::Text("共 %d 条 / 上限 %d 条", static_cast<int>(history.entries.size()), history.limit);
    ImGui::SameLine();
    if (ImGui::SmallButton("清空全部")) {
        // Opens the popup by name on this click, and BeginPopupModal below draws it on the
        // following frames too. Both calls need the same name at the same ID level.
        ImGui::OpenPopup("##ConfirmClearHistory");
    }
    if (ImGui::BeginPopupModal("##ConfirmClearHistory", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("确认清空全部历史记录？此操作不可撤销。");
        ImGui::Separator();
        if (ImGui::Button("确定", ImVec2(120.0f, 0.0f))) {
            // Runs before the table is drawn, so the row count below is taken from the store after
            // clearing.
            reportSave(history.clearEntries(), "history.tsv");
            writeLog(LogLevel::Info, "已清空历史记录。");
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("取消", ImVec2(120.0f, 0.0f))) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    ImGui::TextDisabled("(双击行可直接处理该文件)");

    // Local to the frame, with -1 for no removal. Removing a row inside the loop would shift the
    // indices the clipper is walking.
    std::int64_t removeIndex = -1;
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_RowBg
        | ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##HistoryTable", 4, flags, ImGui::GetContentRegionAvail())) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("操作", ImGuiTableColumnFlags_WidthFixed, 60.0f);
        ImGui::TableSetupColumn("最后打开时间", ImGuiTableColumnFlags_WidthFixed, 160.0f);
        ImGui::TableSetupColumn("数据文件路径", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("文件Hash", ImGuiTableColumnFlags_WidthFixed, 140.0f);
        ImGui::TableHeadersRow();
        // Up to 10000 entries: only the rows in view are laid out.
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(history.entries.size()));
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const auto i = static_cast<std::size_t>(row);
                const HistoryEntry& entry = history.entries[i];
                const auto index = static_cast<std::int64_t>(i);
                const std::string timeText = formatHistoryTime(entry.lastOpenedMs);
                ImGui::TableNextRow();

                ImGui::TableSetColumnIndex(0);
                // The buttons all read the same, so the index goes into the hidden part of the
                // label: row 7 has "加载##HistLoad7".
                if (ImGui::SmallButton(("加载##HistLoad" + std::to_string(i)).c_str())) {
                    historySelection = index;
                }

                ImGui::TableSetColumnIndex(1);
                // Two entries may show the same time, and the context menu has one name for all
                // rows, so both need the row in their ID.
                ImGui::PushID(static_cast<int>(i));
                // Selectable also returns true for a single click. The second condition lets only
                // a double click open the file.
                if (ImGui::Selectable(timeText.c_str(), false,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)
                    && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                    historySelection = index;
                }
                // Belongs to the item just drawn, so it must directly follow the selectable.
                if (ImGui::BeginPopupContextItem("##HistRowCtx")) {
                    if (ImGui::MenuItem("加载")) {
                        historySelection = index;
                    }
                    ImGui::Separator();
                    if (ImGui::MenuItem("从历史中移除")) {
                        removeIndex = index;
                    }
                    ImGui::EndPopup();
                }
                ImGui::PopID();

                ImGui::TableSetColumnIndex(2);
                ImGui::TextUnformatted(entry.filePath.c_str());
                ImGui::TableSetColumnIndex(3);
                ImGui::TextUnformatted(entry.fileHash.empty() ? "-" : entry.fileHash.c_str());
            }
        }
        ImGui::EndTable();
        // The sign test comes first, so the cast to unsigned keeps the value.
        if (removeIndex >= 0) {
            reportSave(history.removeEntry(static_cast<std::uint64_t>(removeIndex)), "history.tsv");
        }
    }

    // Cleared before the call, so one request opens one file and is not repeated on the next
    // frame.
    if (historySelection != -1) {
        const std::int64_t index = historySelection;
        historySelection = -1;
        onOpenHistoryEntry(index);
    }
}

// An index outside the store is ignored: with 3 entries, 2 opens the last one, while 3 and -1 do
// nothing. This also covers an index left stale by a removal in the same frame.
void App::onOpenHistoryEntry(std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= history.entries.size()) {
        return;
    }
    // A copy: processing may reorder the store.
    const std::string path = history.entries[static_cast<std::size_t>(index)].filePath;
    writeLog(LogLevel::Info, "从历史记录打开：" + path);
    requestTabJump(MainTab);
    selectPath(path, "历史记录加载", true);
}
