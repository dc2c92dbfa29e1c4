// The file tree page: a lazily read directory tree on the left, the current
// directory's entries with a filter and moves on the right.
#include "app/app.h"
#include "engine/text.h"
#include "storage/paths.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cfloat>
#include <cstdint>
#include <functional>

namespace {

// Text width plus the frame padding and the inner spacing on both sides, plus 8 pixels.
bool listButton(const char* label) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The final argument of CalcTextSize ends the measured text at "##", so an ID suffix does not
    // widen the button. With a text of 56 pixels, a frame padding of 4 and an inner spacing of 4,
    // the width is 56 + 8 + 8 + 8 = 80.
    const float width = ImGui::CalcTextSize(label, nullptr, true).x + style.FramePadding.x * 2.0f
        + style.ItemInnerSpacing.x * 2.0f + 8.0f;
    return ImGui::Button(label, ImVec2(width, 0.0f));
}

}  // namespace

// The two sides are cells of one resizable table, and they meet only in the fileTree state: a
// click in the tree changes the directory there, and the list drawn after it reads the new value
// in the same frame.
void App::renderFileTreeTab() {
    const ImVec2 region = ImGui::GetContentRegionAvail();
    // An empty list of roots is read again on each frame until some root turns up.
    if (fileTree.fileTreeRoots.empty()) {
        refreshFileTreeRoots();
    }
    const ImGuiTableFlags layoutFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_SizingStretchProp;
    // EndTable may be called only after a BeginTable that returned true, hence the plain return.
    if (!ImGui::BeginTable("##FileTreeLayout", 2, layoutFlags, region)) {
        return;
    }
    ImGui::TableSetupColumn("Tree", ImGuiTableColumnFlags_WidthStretch, 0.35f);
    ImGui::TableSetupColumn("List", ImGuiTableColumnFlags_WidthStretch, 0.65f);
    ImGui::TableNextRow();

    ImGui::TableSetColumnIndex(0);
    // EndChild is due whatever BeginChild returned, unlike EndTable, so it stands outside the if.
    if (ImGui::BeginChild("##DirectoryTree", ImVec2(0.0f, 0.0f), true)) {
        if (ImGui::Button("刷新根目录", ImVec2(-FLT_MIN, 0.0f))) {
            refreshFileTreeRoots();
        }
        ImGui::Separator();
        // By reference, because drawing an open node loads children into the node itself.
        for (FileTreeNode& root : fileTree.fileTreeRoots) {
            drawFileTreeNode(root);
        }
    }
    ImGui::EndChild();

    ImGui::TableSetColumnIndex(1);
    if (ImGui::BeginChild("##DirectoryEntries", ImVec2(0.0f, 0.0f), true)) {
        drawDirectoryEntries();
    }
    ImGui::EndChild();
    ImGui::EndTable();
}

// Draws one node and, while it is open, its children by recursion. Folders stay unread until
// someone opens them.
void App::drawFileTreeNode(FileTreeNode& node) {
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick
        | ImGuiTreeNodeFlags_SpanAvailWidth;
    // Two nodes can be highlighted at once: the directory being listed and the one picked in the
    // list.
    if (samePath(node.path, fileTree.fileTreeCurrentDir) || samePath(node.path, fileTree.fileTreeSelectedPath)) {
        flags |= ImGuiTreeNodeFlags_Selected;
    }
    // Before the first load it is unknown whether there are subfolders, so the arrow stays. It
    // goes once a load has found none.
    if (node.childrenLoaded && node.children.empty()) {
        flags |= ImGuiTreeNodeFlags_Leaf;
    }
    // The path is the identity, so a node's open state is kept per path.
    // The ID is a hash of the path, so "###" in a folder name cannot merge two nodes.
    const auto id = static_cast<std::uintptr_t>(std::hash<std::string>{}(node.path));
    const bool open = ImGui::TreeNodeEx(reinterpret_cast<const void*>(id), flags, "%s", node.label.c_str());
    // Asks about the item drawn last, so this must stand before the children are drawn. A press on
    // the arrow counts too, so opening a node also moves the list there.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
        navigateToDirectory(fileTree, node.path);
    }
    // A closed node has pushed nothing on ImGui's tree stack, so it must not reach TreePop.
    if (!open) {
        return;
    }
    loadTreeChildren(node);
    for (FileTreeNode& child : node.children) {
        drawFileTreeNode(child);
    }
    ImGui::TreePop();
}

// The buttons and the filter only change the state in fileTree. The listing is refreshed below
// them, so the rows drawn in this frame already follow the change.
void App::drawDirectoryEntries() {
    if (listButton("上级目录")) {
        const std::string parent = parentPath(fileTree.fileTreeCurrentDir);
        // With no parent to move to, the current directory stays as it is.
        if (!parent.empty()) {
            navigateToDirectory(fileTree, parent);
        }
    }
    ImGui::SameLine();
    // The selection may also be a file or nothing at all, so the button works only while it is a
    // directory.
    ImGui::BeginDisabled(!isDirectoryPath(fileTree.fileTreeSelectedPath));
    if (listButton("进入所选目录")) {
        navigateToDirectory(fileTree, fileTree.fileTreeSelectedPath);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (listButton("刷新列表")) {
        fileTree.fileTreeListingDirty = true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(currentFilePath().empty());
    if (listButton("加载当前路径")) {
        requestTabJump(MainTab);
        requestProcessing("文件树加载当前路径");
    }
    ImGui::EndDisabled();

    ImGui::SetNextItemWidth(-FLT_MIN);
    // ImGui edits the buffer in place, within its size. An edit marks the listing dirty, so the
    // rows are filtered while the user types.
    if (ImGui::InputTextWithHint("##FileTreeFilter", "筛选当前目录", fileTree.fileTreeFilterText.data(),
                                 fileTree.fileTreeFilterText.size())) {
        fileTree.fileTreeListingDirty = true;
    }
    if (listButton("定位到当前文件")) {
        onLocateCurrentFile();
    }

    ImGui::Separator();
    const std::string currentPath = currentFilePath();
    ImGui::TextWrapped("当前目录：%s",
                       fileTree.fileTreeCurrentDir.empty() ? "(未选择)" : fileTree.fileTreeCurrentDir.c_str());
    ImGui::TextWrapped("当前路径：%s", currentPath.empty() ? "(未选择)" : filePathText);
    ImGui::TextUnformatted("单击文件会写入当前路径；双击文件或点击“加载当前路径”会开始处理。");
    ImGui::Separator();

    // Stands after the widgets that mark the listing dirty and before the first use of the
    // entries. The rows below hold references into this vector.
    refreshDirectoryListing(fileTree);
    if (fileTree.fileTreeCurrentDir.empty()) {
        ImGui::TextUnformatted("没有可浏览的目录。");
        return;
    }
    if (fileTree.fileTreeEntries.empty()) {
        ImGui::TextUnformatted("当前目录没有匹配项。");
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders
        | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##DirectoryEntryTable", 3, flags, ImVec2(0.0f, 0.0f))) {
        return;
    }
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("名称", ImGuiTableColumnFlags_WidthStretch, 0.45f);
    ImGui::TableSetupColumn("类型", ImGuiTableColumnFlags_WidthStretch, 0.15f);
    ImGui::TableSetupColumn("路径", ImGuiTableColumnFlags_WidthStretch, 0.4f);
    ImGui::TableHeadersRow();

    // A click may change the listing; act on it once the table is drawn.
    const DirectoryEntry* clicked = nullptr;
    bool doubleClicked = false;
    // Large directories: only the rows in view are laid out.
    ImGuiListClipper clipper;
    // The clipper steps through row numbers, which works because the entries are reached by index
    // and the rows have one height.
    clipper.Begin(static_cast<int>(fileTree.fileTreeEntries.size()));
    while (clipper.Step()) {
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const DirectoryEntry& entry = fileTree.fileTreeEntries[static_cast<std::size_t>(row)];
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // A file is also marked when it is the current path, even if the selection has since
            // moved to a directory.
            const bool selected = samePath(entry.path, fileTree.fileTreeSelectedPath)
                || (!entry.isDirectory && samePath(entry.path, currentPath));
            std::string text;
            if (entry.isDirectory) {
                text = "[目录] " + entry.name;
            } else if (entry.isDataFile) {
                text = entry.name + "  *";
            } else {
                text = entry.name;
            }
            // Other files are dimmed but can still be clicked. The flag is kept so that the push
            // and the pop of the colour stay paired.
            const bool greyed = !entry.isDirectory && !entry.isDataFile;
            if (greyed) {
                ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            }
            // The rows share the label "##entry", and the row number keeps their IDs apart.
            ImGui::PushID(row);
            if (selectableText("##entry", text, selected,
                               ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
                clicked = &entry;
                // A press is on the hovered row, so a double click there is on this entry.
                doubleClicked = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
            }
            ImGui::PopID();
            if (greyed) {
                ImGui::PopStyleColor();
            }
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(entry.isDirectory ? "目录" : entry.isDataFile ? "数据文件" : "文件");
            ImGui::TableSetColumnIndex(2);
            ImGui::TextUnformatted(entry.path.c_str());
        }
    }
    ImGui::EndTable();
    if (clicked != nullptr) {
        // A copy: the moves below may replace the listing the entry lives in.
        const DirectoryEntry entry = *clicked;
        onDirectoryEntryClicked(entry, doubleClicked);
    }
}

// A single click on a directory only selects it and a double click enters it. For a file both
// write the path, and the double click also starts processing on the main tab. The first press of
// a double click may already have run the single-click branch.
void App::onDirectoryEntryClicked(const DirectoryEntry& entry, bool doubleClick) {
    if (entry.isDirectory) {
        if (doubleClick) {
            navigateToDirectory(fileTree, entry.path);
        } else {
            fileTree.fileTreeSelectedPath = entry.path;
        }
    } else if (doubleClick) {
        requestTabJump(MainTab);
        selectPath(entry.path, "文件树双击加载", true);
    } else {
        selectPath(entry.path, "文件树选择", false);
    }
}

// Tests the path before the tree is moved, so an empty or vanished file leaves the tree alone and
// logs a warning.
void App::onLocateCurrentFile() {
    const std::string path = currentFilePath();
    if (!path.empty() && pathExists(path)) {
        locatePathInFileTree(path);
    } else {
        writeLog(LogLevel::Warn, "当前文件路径为空或不存在，无法定位。");
    }
}
