/*
 * Lets the user pick one existing regular file without blocking the frame loop. openDialogAt
 * resets the dialog record, finds a start folder and raises a request, which drawOpenFileDialog
 * turns into an open popup at its next call. While the popup is open, each draw rereads the
 * listing if the folder changed, collects the input in local variables and acts on it after the
 * widgets are drawn. Folder changes go through enterDialogFolder, which ignores a path that is not
 * a directory. A choice leaves through selectPath.
 */
#include "ui/open_file_dialog.h"
#include "ui/page_views.h"

#include "app/app.h"
#include "engine/text.h"
#include "storage/paths.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cstdio>
#include <filesystem>

namespace {

// OpenPopup and BeginPopupModal must get the same ID, so they share this string; the ID is the
// part from "###" on.
const char* const dialogTitle = "选择数据文件###OpenFileDialog";
// The order is tied to filterIndex: passesDialogFilter treats 0 as the data-file filter and other
// values as no filter.
const char* const filterLabels[] = {"CSV/文本文件", "全部文件"};

void setPathText(OpenFileDialog& dialog, const std::string& text)
{
    // Text beyond 511 bytes is cut, and the buffer stays null-terminated.
    std::snprintf(dialog.pathText, sizeof(dialog.pathText), "%s", text.c_str());
}

// Only an existing regular file can be chosen: not a folder, a pipe or a device.
bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ec);
}

// A typed name is taken inside the listed folder.
std::string resolveInDialog(const OpenFileDialog& dialog, const std::string& text)
{
    std::filesystem::path path = pathFromUtf8(text);
    // With "/data" listed, "run.csv" becomes "/data/run.csv", while "/tmp/a.csv" is returned
    // unchanged.
    if (path.empty() || path.is_absolute())
        return text;
    return normalizePath((std::filesystem::path(dialog.currentDir) / path).string());
}

}  // namespace

std::string dialogStartFolder(std::string_view pathText)
{
    std::string t = trimWhitespace(pathText);
    size_t slash = t.find_last_of('/');
    if (slash == std::string::npos)
        return t;
    // Repeated slashes are dropped too: "/data//run.csv" gives "/data". A trailing slash names the
    // folder itself, so "/data/" also gives "/data".
    size_t end = slash;
    while (end > 0 && t[end - 1] == '/')
        --end;
    // Nothing but slashes stood before the name, as in "/run.csv", so the folder is the root.
    if (end == 0)
        return "/";
    return t.substr(0, end);
}

bool passesDialogFilter(const DirectoryEntry& entry, int filterIndex)
{
    return filterIndex != 0 || entry.isDirectory || entry.isDataFile;
}

void enterDialogFolder(OpenFileDialog& dialog, std::string_view dir)
{
    std::string p = normalizePath(dir);
    // A refusal leaves the dialog as it was; openDialogAt relies on this to detect a failed
    // folder.
    if (p.empty() || !isDirectoryPath(p))
        return;
    // An absolute folder makes the names joined to it in resolveInDialog absolute as well. If the
    // conversion fails, the relative form is kept.
    if (!std::filesystem::path(p).is_absolute()) {
        std::error_code ec;
        std::filesystem::path absolute = std::filesystem::absolute(p, ec);
        if (!ec)
            p = normalizePath(absolute.string());
    }
    dialog.currentDir = p;
    // Set even when the folder is the same, so entering it again rereads its entries.
    dialog.listingDirty = true;
}

void openDialogAt(OpenFileDialog& dialog, std::string_view pathText, std::string_view fallbackDir)
{
    // Cleared first, because an empty currentDir is the sign that the next fallback is needed: the
    // derived folder, then fallbackDir, then the root.
    dialog.currentDir.clear();
    dialog.showNotAFile = false;
    dialog.pathText[0] = '\0';
    // Every opening starts with the data-file filter, whatever was picked last time.
    dialog.filterIndex = 0;
    enterDialogFolder(dialog, dialogStartFolder(pathText));
    if (dialog.currentDir.empty())
        enterDialogFolder(dialog, fallbackDir);
    if (dialog.currentDir.empty())
        enterDialogFolder(dialog, "/");
    dialog.requested = true;
}

void App::drawOpenFileDialog()
{
    PageViews& views = pageViews(*this);
    OpenFileDialog& dialog = views.openFileDialog;
    if (dialog.requested) {
        ImGui::OpenPopup(dialogTitle);
        dialog.requested = false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Applied when the popup appears, so a size or position the user sets afterwards is kept.
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x * 0.6f, viewport->WorkSize.y * 0.7f), ImGuiCond_Appearing);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(dialogTitle, nullptr, ImGuiWindowFlags_NoCollapse))
        return;

    // Reads the directory after a change rather than on every frame.
    if (dialog.listingDirty || dialog.listedDir != dialog.currentDir) {
        dialog.entries = listDirectoryEntries(dialog.currentDir, "");
        dialog.listedDir = dialog.currentDir;
        dialog.listingDirty = false;
    }

    // Actions are noted here and applied below, so the folder does not change while its entries
    // are being drawn.
    std::string chosen;
    bool cancelled = false;
    std::string enterDir;

    if (ImGui::Button("上一级"))
        enterDir = parentPath(dialog.currentDir);
    ImGui::SameLine();
    ImGui::TextUnformatted(dialog.currentDir.c_str());

    // Keeps room below the list for the path field, the row with the filter and buttons, and one
    // line of message.
    const float footer = ImGui::GetFrameHeightWithSpacing() * 2.0f + ImGui::GetTextLineHeightWithSpacing();
    if (ImGui::BeginChild("##DialogEntries", ImVec2(0.0f, -footer), true)) {
        for (size_t i = 0; i < dialog.entries.size(); ++i) {
            const DirectoryEntry& entry = dialog.entries[i];
            if (!passesDialogFilter(entry, dialog.filterIndex))
                continue;
            const std::string text = entry.isDirectory ? "[" + entry.name + "]" : entry.name;
            bool selected = entry.path == dialog.pathText;
            // The entries share the label "##entry", so the index is what gives each its own ID.
            ImGui::PushID(static_cast<int>(i));
            const bool pressed = selectableText("##entry", text, selected, ImGuiSelectableFlags_AllowDoubleClick);
            ImGui::PopID();
            if (pressed) {
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                    if (entry.isDirectory)
                        enterDir = entry.path;
                    else if (isRegularFile(entry.path))
                        chosen = entry.path;
                    else
                        dialog.showNotAFile = true;
                } else {
                    setPathText(dialog, entry.path);
                    dialog.showNotAFile = false;
                }
            }
        }
    }
    ImGui::EndChild();

    ImGui::SetNextItemWidth(-1.0f);
    bool submitted = ImGui::InputTextWithHint("##DialogPath", "文件路径", dialog.pathText, sizeof(dialog.pathText),
                                              ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 12.0f);
    ImGui::Combo("##DialogFilter", &dialog.filterIndex, filterLabels, IM_ARRAYSIZE(filterLabels));
    ImGui::SameLine();
    submitted |= ImGui::Button("打开", ImVec2(120.0f, 0.0f));
    ImGui::SameLine();
    cancelled |= ImGui::Button("取消", ImVec2(120.0f, 0.0f));
    cancelled |= ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    if (dialog.showNotAFile)
        ImGui::TextUnformatted("请选择一个存在的文件。");

    // Typed text counts only if no list entry has already decided the action in this frame.
    if (submitted && chosen.empty() && enterDir.empty()) {
        std::string typed = resolveInDialog(dialog, trimWhitespace(dialog.pathText));
        // Only an existing regular file can be chosen; a folder is entered instead.
        if (isDirectoryPath(typed))
            enterDir = typed;
        else if (isRegularFile(typed))
            chosen = typed;
        else
            dialog.showNotAFile = true;
    }
    if (!enterDir.empty()) {
        enterDialogFolder(dialog, enterDir);
        // Emptied so that a typed folder name is not resolved again inside the folder just
        // entered.
        dialog.pathText[0] = '\0';
        dialog.showNotAFile = false;
    }

    if (!chosen.empty() || cancelled)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();

    // Runs after EndPopup, so the popup is complete before the choice is acted on. A choice wins
    // over a cancel made in the same frame.
    if (!chosen.empty())
        selectPath(chosen, "onSelectFile", true);
    else if (cancelled)
        writeLog(LogLevel::Info, "onSelectFile: 已取消选择文件");
}
