// The table builder page: the current result laid out per sample for a
// report, its copy to the clipboard, and the file's identity hash.
#include "app/app.h"
#include "storage/file_identity.h"
#include "ui/page_views.h"
#include "ui/table_builder_view.h"

#include <imgui.h>

#include <algorithm>

namespace {

// The UI library draws at most 64 table columns; wider samples are shown cut
// there, while the copied text keeps every channel.
constexpr std::size_t MaxShownColumns = 64;

}  // namespace

void App::renderTableBuilderTab() {
    PageViews& views = pageViews(*this);
    ImGui::TextUnformatted(
        "使用处理后的数据快速构建表格；其他配置（数据单位、热电偶数、电流档、数据格式）从“主界面”读取。");
    if (ImGui::RadioButton("使用 data.ave", !views.tableUseMax)) {
        views.tableUseMax = false;
    }
    ImGui::SameLine();
    if (ImGui::RadioButton("使用 data.max", views.tableUseMax)) {
        views.tableUseMax = true;
    }
    if (!hasResultForCurrentUnit()) {
        ImGui::Spacing();
        ImGui::TextUnformatted("（暂无可用数据）");
        return;
    }

    const std::vector<TableBuilderRow> rows =
        buildTableBuilderRows(buildChannelStats(), currentMultiplier(), views.tableUseMax, hotspotCount(),
                              [this](double value) { return formatValue(value); });
    const std::size_t n = tableBuilderColumnCount(rows);

    ImGui::SameLine();
    if (ImGui::Button("复制表格")) {
        onCopyTableBuilder(buildTableBuilderCopyText(rows, views.tableUseMax));
    }

    refreshTableHash();
    ImGui::SameLine();
    ImGui::Text("Hash: %s", tableHash.empty() ? "-" : tableHash.c_str());
    ImGui::Text("文件: %s", filePathText);

    ImGui::Spacing();
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders
        | ImGuiTableFlags_ScrollY;
    const std::size_t shown = std::min(n + 1, MaxShownColumns);
    if (!ImGui::BeginTable("##TableBuilderTbl", static_cast<int>(shown), flags, ImVec2(0.0f, 0.0f))) {
        return;
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("样品序号", ImGuiTableColumnFlags_WidthStretch);
    const std::vector<std::string> names = tableBuilderColumnNames(rows, views.tableUseMax);
    for (std::size_t j = 1; j < shown; ++j) {
        ImGui::TableSetupColumn(names[j - 1].c_str(), ImGuiTableColumnFlags_WidthStretch);
    }
    ImGui::TableHeadersRow();
    for (const TableBuilderRow& row : rows) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted(row.label.c_str());
        for (std::size_t j = 0; j < row.cells.size() && j + 1 < shown; ++j) {
            ImGui::TableSetColumnIndex(static_cast<int>(j + 1));
            ImGui::TextUnformatted(row.cells[j].c_str());
            if (j < row.channels.size() && ImGui::IsItemHovered()) {
                ImGui::SetTooltip("%s", row.channels[j].c_str());
            }
        }
    }
    ImGui::EndTable();
}

void App::onCopyTableBuilder(const std::string& text) {
    if (copyTextToClipboard(text)) {
        writeLog(LogLevel::Info, "生成表格：已复制到剪贴板。");
    } else {
        writeLog(LogLevel::Warn, "生成表格：复制到剪贴板失败。");
    }
}

void App::refreshTableHash() {
    // The text as typed, or the whole path behind a field that shows it cut.
    const std::string path = pathFieldShowsFullPath() ? fullFilePath : std::string(filePathText);
    if (path.empty()) {
        tableHashPath.clear();
        tableHash.clear();
    } else if (path != tableHashPath) {
        // Cached by path: the file system is queried only when the text changes.
        tableHashPath = path;
        tableHash = computeFileIdentityHash(path);
    }
}
