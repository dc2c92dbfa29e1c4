// The settings page: font, theme, reading mode, history limit, progress and
// log flags, the curve page's Y limits, the frame-rate limit and the saved
// formats; and its handlers.
#include "app/app.h"
#include "platform/frame_rate.h"
#include "platform/os_theme.h"
#include "ui/settings_view.h"
#include "ui/text_colours.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <string>

namespace {

// Gives null for an index outside the atlas, so callers choose their own fallback text. The
// pointer refers to the font's own name and is not a copy. GetIO needs a current ImGui context.
const char* fontName(int index) {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    if (index < 0 || index >= atlas->Fonts.Size) {
        return nullptr;
    }
    return atlas->Fonts[index]->GetDebugName();  // "<unknown>" when the font has no name
}

}  // namespace

// Runs once per frame while the page is shown. Each widget edits an App or uiSettings member in
// place, and its handler or saveSettings is called in the frame where the widget reports a change,
// so the member already holds the new value by then.
void App::renderSettingsTab() {
    // When BeginTable returns false, EndTable must not be called, hence the early return.
    if (!ImGui::BeginTable("##SettingsLayout", 2, ImGuiTableFlags_Resizable, ImGui::GetContentRegionAvail())) {
        return;
    }
    ImGui::TableSetupColumn("C1", ImGuiTableColumnFlags_WidthStretch, 0.5f);
    ImGui::TableSetupColumn("C2", ImGuiTableColumnFlags_WidthStretch, 0.5f);
    ImGui::TableNextRow();

    ImGui::TableSetColumnIndex(0);
    separatorWithText("【样式】选择字体");
    ImGui::SetNextItemWidth(-FLT_MIN);
    const char* preview = fontName(fontIndex);
    if (ImGui::BeginCombo("##FontCombo", preview != nullptr ? preview : "默认")) {
        const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
        for (int i = 0; i < atlas->Fonts.Size; ++i) {
            const bool selected = i == fontIndex;
            // Two fonts may share a debug name, such as "<unknown>"; the index on the ID stack
            // keeps their entries distinct.
            ImGui::PushID(i);
            if (ImGui::Selectable(fontName(i), selected)) {
                // Set before the handler runs, because onFontChanged reads fontIndex to find the
                // name it logs.
                fontIndex = i;
                onFontChanged();
            }
            ImGui::PopID();
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }

    separatorWithText("【样式】主题颜色");
    // The position in this array is the value stored in theme, and onThemeChanged depends on it: 0
    // follows the system, 1 is light, 2 is dark. Reordering the labels would change what a stored
    // value selects.
    const char* const themeLabels[] = {"系统默认", "浅色模式", "深色模式"};
    for (int i = 0; i < 3; ++i) {
        if (ImGui::RadioButton(themeLabels[i], theme == i)) {
            theme = i;
            onThemeChanged();
        }
    }

    separatorWithText("【处理】文件读取方式");
    const char* const modeLabels[] = {"自动", "单线程读取", "多线程读取"};
    for (int i = 0; i < 3; ++i) {
        // RadioButton reports every click, including one on the option already chosen, so that
        // click also runs onReadFileModeChanged and requests processing again.
        if (ImGui::RadioButton(modeLabels[i], readFileMode == i)) {
            readFileMode = i;
            onReadFileModeChanged();
        }
    }
    ImGui::TextDisabled("自动：根据文件大小自动选择；\n单线程：顺序读取，资源占用低；\n多线程：并行读取，适合大文件。");

    separatorWithText("【历史记录】存储上限");
    ImGui::SetNextItemWidth(160.0f);
    // Editing changes only the input value, held within bounds as it changes; the history keeps
    // its old limit until the button below calls onHistoryLimitApply.
    if (ImGui::InputInt("条##HistoryLimit", &historyLimitInput, 1, 10)) {
        historyLimitInput = clampHistoryLimitInput(historyLimitInput);
    }
    ImGui::SameLine();
    if (ImGui::Button("应用##HistoryLimitApply")) {
        onHistoryLimitApply();
    }
    drawVerdictSettings();

    ImGui::TableSetColumnIndex(1);
    separatorWithText("【处理】进度显示");
    if (ImGui::Checkbox("处理时在 FPS 旁显示进度", &uiSettings.showProgressInUI)) {
        saveSettings();
    }
    if (ImGui::Checkbox("详细日志仅记录每阶段 100%", &uiSettings.detailedLogOnlyFinalProgress)) {
        saveSettings();
    }

    separatorWithText("【日志】自动跳转");
    if (ImGui::Checkbox("出现警告/错误时自动跳转到“详细日志”", &uiSettings.jumpToLogOnWarning)) {
        saveSettings();
    }

    separatorWithText("【曲线】Y 轴范围限制");
    if (ImGui::Checkbox("限制 Y 轴范围（避免异常数据撑爆坐标轴）", &uiSettings.curveYAxisClamp)) {
        saveSettings();
    }
    // The limits stay visible but cannot be edited while clamping is off. EndDisabled must be
    // reached on every path from here.
    ImGui::BeginDisabled(!uiSettings.curveYAxisClamp);
    ImGui::SetNextItemWidth(120.0f);
    // The value is written while the user types, so the other limit is adjusted on each change,
    // and both fields always show a minimum below the maximum in ordinary ranges.
    if (ImGui::InputFloat("最小值##CurveYMin", &uiSettings.curveYAxisMin, 0.0f, 0.0f, "%.3f")) {
        coupleCurveYAfterMinEdit(uiSettings.curveYAxisMin, uiSettings.curveYAxisMax);
    }
    // Refers to the item submitted last, so it must directly follow the InputFloat. It is true
    // once, when an edit ends, which avoids a save for every keystroke.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        saveSettings();
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120.0f);
    if (ImGui::InputFloat("最大值##CurveYMax", &uiSettings.curveYAxisMax, 0.0f, 0.0f, "%.3f")) {
        coupleCurveYAfterMaxEdit(uiSettings.curveYAxisMin, uiSettings.curveYAxisMax);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        saveSettings();
    }
    ImGui::EndDisabled();

    separatorWithText("【渲染】帧率上限");
    // TextDisabled takes a printf format, so a percent sign has to be doubled here; checkbox
    // labels are plain text and need only one.
    ImGui::TextDisabled("限制每秒渲染帧数，避免窗口最小化时\nGPU 被持续 100%% 占用。0 表示不限制。");
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputInt("FPS##FpsLimit", &fpsLimitInput, 5, 30, ImGuiInputTextFlags_EnterReturnsTrue);
    // Read before the button is submitted, since the query would otherwise describe the button.
    const bool fpsEdited = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::SameLine();
    // The button comes first in the condition so that it is drawn even in a frame where fpsEdited
    // is true; the other order would skip it.
    if (ImGui::Button("应用##FpsLimitApply") || fpsEdited) {
        onFpsLimitApply();
    }
    drawFormatProfiles();
    ImGui::EndTable();
}

// Draws the list of format files, then the two dialogs that act on one of them. A row button only
// stores its row index and raises a flag; the dialog reads that index over the following frames
// until it is confirmed or cancelled.
void App::drawFormatProfiles() {
    separatorWithText("【格式】已保存的格式（数据文件夹 formats/）");
    const ImVec4 warning = valueColours(lightTheme).warning;
    // Popup IDs depend on the ID stack. OpenPopup is therefore delayed until the table and the
    // row's PushID are closed, so that it yields the same ID as BeginPopupModal below.
    bool openRename = false;
    bool openDelete = false;
    if (formatProfiles.files.empty()) {
        ImGui::TextDisabled("尚无已保存的格式。");
    } else if (ImGui::BeginTable("##FormatProfiles", 3,
                                 ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp)) {
        ImGui::TableSetupColumn("名称");
        ImGui::TableSetupColumn("文件");
        ImGui::TableSetupColumn("##Actions", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableHeadersRow();
        for (std::size_t i = 0; i < formatProfiles.files.size(); ++i) {
            const FormatProfileFile& file = formatProfiles.files[i];
            ImGui::PushID(static_cast<int>(i));
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            if (file.problem.empty()) {
                std::string names;
                for (const auto& name : file.names) {
                    // The separator goes in front of every name but the first: A and B become
                    // "A、B".
                    names += (names.empty() ? "" : "、") + name;
                }
                ImGui::TextUnformatted(names.c_str());
            } else {
                ImGui::TextColored(warning, "（无效，未使用）");
            }
            ImGui::TableSetColumnIndex(1);
            ImGui::TextUnformatted(file.fileName.c_str());
            ImGui::TableSetColumnIndex(2);
            if (ImGui::SmallButton("重命名")) {
                formatRenameIndex = i;
                // The edit box starts with the file name minus its last five characters, so a
                // 12-character name leaves 7. snprintf cuts longer text to the buffer and
                // terminates it.
                std::snprintf(formatRenameText, sizeof formatRenameText, "%s",
                              file.fileName.substr(0, file.fileName.size() - 5).c_str());
                formatRenameError.clear();
                openRename = true;
            }
            ImGui::SameLine();
            if (ImGui::SmallButton("删除")) {
                formatDeleteIndex = i;
                openDelete = true;
            }
            // The problem text gets a table row of its own beneath the file, wrapped at the
            // column's edge. Passing it through "%s" keeps percent signs in it literal.
            if (!file.problem.empty()) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::PushTextWrapPos(0.0f);
                ImGui::TextColored(warning, "%s", file.problem.c_str());
                ImGui::PopTextWrapPos();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("打开文件夹##FormatsFolder")) {
        onOpenFormatsFolder();
    }
    ImGui::SameLine();
    if (ImGui::Button("重新读取##FormatsReload")) {
        reloadFormatProfiles();
    }

    if (openRename) {
        ImGui::OpenPopup("重命名格式##FormatRename");
    }
    if (ImGui::BeginPopupModal("重命名格式##FormatRename", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The index outlives the frame that set it, so it is checked against the present list. The
        // reset value, the largest size_t, fails this check and shows "-".
        const bool listed = formatRenameIndex < formatProfiles.files.size();
        ImGui::Text("文件：%s", listed ? formatProfiles.files[formatRenameIndex].fileName.c_str() : "-");
        ImGui::SetNextItemWidth(320.0f);
        // True only in the dialog's first frame; the focus request applies to the next widget, so
        // it must precede the InputText.
        if (ImGui::IsWindowAppearing()) {
            ImGui::SetKeyboardFocusHere();
        }
        const bool entered = ImGui::InputText("新名称##FormatRenameText", formatRenameText, sizeof formatRenameText,
                                              ImGuiInputTextFlags_EnterReturnsTrue);
        if (!formatRenameError.empty()) {
            ImGui::TextColored(warning, "%s", formatRenameError.c_str());
        }
        ImGui::Separator();
        if (ImGui::Button("确定##FormatRenameOk", ImVec2(120.0f, 0.0f)) || entered) {
            // An empty result means success and closes the dialog. Any other text is kept and
            // shown under the input, with the dialog left open for another try.
            formatRenameError = onRenameFormatProfile(formatRenameIndex, formatRenameText);
            if (formatRenameError.empty()) {
                formatRenameIndex = static_cast<std::size_t>(-1);
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::SameLine();
        if (ImGui::Button("取消##FormatRenameCancel", ImVec2(120.0f, 0.0f))) {
            formatRenameIndex = static_cast<std::size_t>(-1);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    if (openDelete) {
        ImGui::OpenPopup("删除格式##FormatDelete");
    }
    if (ImGui::BeginPopupModal("删除格式##FormatDelete", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        const bool listed = formatDeleteIndex < formatProfiles.files.size();
        ImGui::Text("删除格式文件 %s？此操作不可撤销。",
                    listed ? formatProfiles.files[formatDeleteIndex].fileName.c_str() : "-");
        ImGui::Separator();
        if (ImGui::Button("删除##FormatDeleteOk", ImVec2(120.0f, 0.0f))) {
            // The index is reset only after the call that uses it.
            onDeleteFormatProfile(formatDeleteIndex);
            formatDeleteIndex = static_cast<std::size_t>(-1);
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("取消##FormatDeleteCancel", ImVec2(120.0f, 0.0f))) {
            formatDeleteIndex = static_cast<std::size_t>(-1);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

// Resolves theme to light or dark, recolours the UI, then logs and remembers the choice. The
// system preference is asked for only when theme is 0, at the time of the call; values other than
// 0 and 1 give dark.
void App::onThemeChanged() {
    bool light = false;
    if (theme == 1) {
        light = true;
    } else if (theme == 0) {
        light = systemPrefersLightTheme();
    }
    // Only the colours change; sizes and scaling stay. Without a UI context
    // (the command-line tools) there is nothing to colour.
    lightTheme = light;
    if (ImGui::GetCurrentContext() != nullptr) {
        if (light) {
            ImGui::StyleColorsLight();
            // Must follow StyleColorsLight, which overwrites the whole colour table and would undo
            // these adjustments.
            makeLightThemeReadable(ImGui::GetStyle());
        } else {
            ImGui::StyleColorsDark();
        }
    }
    writeLog(LogLevel::Info,
             "onThemeChanged: 主题 -> " + std::to_string(theme) + " (实际=" + (light ? "浅色" : "深色") + ")");
    rememberOptions();
}

// Logs and remembers the font already stored in fontIndex; an index outside the atlas is logged as
// "<unknown>".
void App::onFontChanged() {
    const char* name = fontName(fontIndex);
    writeLog(LogLevel::Info, std::string("onFontChanged: 字体 -> ") + (name != nullptr ? name : "<unknown>"));
    rememberOptions();
}

void App::onReadFileModeChanged() {
    writeLog(LogLevel::Info, "onReadFileModeChanged: 读取方式 -> " + std::to_string(readFileMode));
    requestProcessing("切换文件读取方式");
}

void App::onHistoryLimitApply() {
    reportSave(history.setLimit(historyLimitInput), "history.tsv");
    // Reads the limit back from history, so the input shows the value actually held there.
    historyLimitInput = history.limit;
    writeLog(LogLevel::Info, "历史记录上限已更新为 " + std::to_string(history.limit) + " 条。");
}

void App::onFpsLimitApply() {
    // The FPS input is not clamped while it is edited, so it happens here: -5 becomes 0, meaning
    // no limit, and 5000 becomes 1000. The settings, the limiter and the input then all hold the
    // same number before the save.
    fpsLimitInput = clampFpsLimitInput(fpsLimitInput);
    uiSettings.fpsLimit = fpsLimitInput;
    setFrameRateLimit(fpsLimitInput);
    saveSettings();
}
