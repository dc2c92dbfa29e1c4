// The import wizard, a large modal over the main page: the file's first
// lines with their marks, the choices, the columns, the preview and the
// statistics; and the main page's line that opens it.
#include "app/app.h"
#include "engine/text.h"
#include "storage/paths.h"
#include "ui/text_colours.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// ImGui takes the ID from "###" onwards, so the visible title can change without losing the popup.
// OpenPopup and BeginPopupModal both use this constant.
const char* const wizardTitle = "导入向导###ImportWizard";
// Columns the tables draw; the rest are named by count.
constexpr int drawnChannels = 48;
constexpr int drawnColumns = 200;

// Lines outside the marked ones give an empty text, not null, so the result can go straight to
// printf. With no default case, a compiler can warn about a mark that is not listed.
const char* markLabel(LineMark mark) {
    switch (mark) {
    case LineMark::Title: return "标题";
    case LineMark::Unit: return "单位";
    case LineMark::Name: return "名称";
    case LineMark::Data: return "数据";
    case LineMark::End: return "结束";
    case LineMark::AfterEnd:
    case LineMark::Preamble: break;
    }
    return "";
}

const char* columnMarkLabel(WizardMarks::Column mark) {
    switch (mark) {
    case WizardMarks::Column::Time: return "时间";
    case WizardMarks::Column::Fraction: return "秒小数";
    case WizardMarks::Column::Dropped: return "舍弃";
    case WizardMarks::Column::Channel: break;
    }
    return "通道";
}

// Names a kind only when the unit decided it. Otherwise the label says that the kind goes by the
// values.
const char* kindLabel(const WizardPreview::Channel& channel) {
    if (!channel.kindFromUnit) {
        return "按数值";
    }
    return channel.kind == ChannelKind::Temperature ? "温度" : channel.kind == ChannelKind::Voltage ? "电压" : "其他";
}

// Six significant digits for display, so 1234567 becomes "1.23457e+06". Text that has to be read
// back exactly must be formatted differently, as the marker buttons do.
std::string numberText(double value) {
    if (std::isnan(value)) {
        return "—";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.6g", value);
    return buffer;
}

// A combo over labels; true when the choice changed.
bool comboOf(const char* label, std::int32_t& index, const char* const* labels, int count) {
    // A stored index beyond the labels is shown as the nearest one but not written back. With 7
    // labels, 9 shows the last entry and stays 9 until the user picks another.
    int current = std::clamp(static_cast<int>(index), 0, count - 1);
    if (!ImGui::Combo(label, &current, labels, count)) {
        return false;
    }
    index = current;
    return true;
}

// The enum's values must run from 0 in the order of the labels, since the position in the list is
// cast straight to the enum. Reordering one side needs the same change on the other.
template <class Enum>
bool enumCombo(const char* label, Enum& value, const char* const* labels, int count) {
    auto index = static_cast<std::int32_t>(value);
    if (!comboOf(label, index, labels, count)) {
        return false;
    }
    value = static_cast<Enum>(index);
    return true;
}

// Line and column numbers count from 1, and 0 stands for none or not set. A negative entry becomes
// 0, so typing -3 stores 0. There is no upper limit here.
bool lineField(const char* label, std::int32_t& line) {
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 6.0f);
    int value = line;
    if (!ImGui::InputInt(label, &value)) {
        return false;
    }
    line = std::max(0, value);
    return true;
}

}  // namespace

// Shows the reason and the button after a refused file or a detected layout, and only a quieter
// button after an ordinary result. With neither a result nor a failure to show, it draws nothing.
void App::drawImportWizardButton()
{
    // Drawn while a job runs too (disabled), so the options below do not move.
    ImGui::BeginDisabled(jobRunning);
    // The two flags exclude each other, since one needs a result and the other needs none. The
    // choice of text below relies on that.
    const bool refused = !resultAvailable && !loadFailure.empty() && !currentFilePath().empty();
    const bool sniffed = resultAvailable && result.layoutDetected;
    if (refused || sniffed) {
        ImGui::PushStyleColor(ImGuiCol_Text, valueColours(lightTheme).warning);
        // The temporary strings live until the end of the call, so their c_str() can be passed.
        // The "%s" keeps a percent sign in the message from being read as a format.
        ImGui::TextWrapped("%s", refused ? ("未能读取：" + loadFailure).c_str()
                                         : ("格式由自动识别得出（" + result.layoutName + "），请核对通道与数值。").c_str());
        ImGui::PopStyleColor();
        if (ImGui::Button("导入向导…"))
            onOpenImportWizard();
    } else if (resultAvailable) {
        if (ImGui::Button("格式不对？导入向导…"))
            onOpenImportWizard();
    }
    ImGui::EndDisabled();
}

// Has to run on each frame, also while the wizard is closed, because it turns openRequested into
// an open popup. The widgets write into wizardState directly and mostly just set changed. The work
// that follows from a change is done once, at the end.
void App::drawImportWizard()
{
    // Stands before the early return below, so it is reached whether or not the modal is showing.
    wizardStats.reap();
    WizardState& w = wizardState;
    // The request is only noted elsewhere and carried out here, because OpenPopup must run at the
    // same ID level as BeginPopupModal. Clearing the flag makes it happen once.
    if (w.openRequested) {
        ImGui::OpenPopup(wizardTitle);
        w.openRequested = false;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The pivot of 0.5 puts the window's own centre on the centre of the work area. Position and
    // size apply to the next window begun, so both are set before the modal, and on each frame
    // they follow a resized main window.
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(viewport->WorkSize.x * 0.96f, viewport->WorkSize.y * 0.96f), ImGuiCond_Always);
    // Passing this flag gives the title bar its close button.
    bool keepOpen = true;
    // False also when the title bar's button was pressed or ImGui closed the popup itself. The
    // wizard's own state is then closed to match. EndPopup must not be called on this path.
    if (!ImGui::BeginPopupModal(wizardTitle, &keepOpen, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoResize)) {
        if (w.open) {
            closeImportWizard();
        }
        return;
    }
    const ValueColours colours = valueColours(lightTheme);
    bool changed = false;

    // The two ends: load with the choices, or save them.
    ImGui::BeginDisabled(!w.problem.empty() || jobRunning);
    if (ImGui::Button("应用"))
        onWizardApply();
    ImGui::SameLine();
    if (ImGui::Button("保存为格式…")) {
        // Drops the question and the message left from an earlier attempt before the popup shows
        // again.
        w.saveExists = false;
        w.saveMessage.clear();
        // Called at the modal's own ID level, not inside a table or child, because the matching
        // BeginPopupModal near the end stands at that level too.
        ImGui::OpenPopup("保存为格式###WizardSave");
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    // Drawing goes on to the end of the function. The popup itself is ended there, once w.open is
    // false.
    if (ImGui::Button("关闭"))
        closeImportWizard();

    ImGui::SameLine();
    ImGui::TextUnformatted(w.head.path.c_str());
    if (!w.problem.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, colours.warning);
        ImGui::TextWrapped("%s", w.problem.c_str());
        ImGui::PopStyleColor();
    }

    const float bottomBar = ImGui::GetStyle().WindowPadding.y;
    const ImVec2 area = ImGui::GetContentRegionAvail();
    if (ImGui::BeginTable("##WizardLayout", 2, ImGuiTableFlags_Resizable | ImGuiTableFlags_BordersInnerV,
                          ImVec2(0.0f, area.y - bottomBar))) {
        ImGui::TableSetupColumn("Lines", ImGuiTableColumnFlags_WidthStretch, 0.52f);
        ImGui::TableSetupColumn("Choices", ImGuiTableColumnFlags_WidthStretch, 0.48f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        // The height inside the cell, without its padding. The lines take half of it, and the
        // preview takes the other half less three text lines.
        const float rowHeight = area.y - bottomBar - 2.0f * ImGui::GetStyle().CellPadding.y;

        // The first lines, with numbers and marks; a click picks the row of titles.
        ImGui::TextUnformatted("文件前 60 行（点击一行设为标题行）");
        if (ImGui::BeginChild("##WizardLines", ImVec2(0.0f, rowHeight * 0.5f), ImGuiChildFlags_Borders,
                              ImGuiWindowFlags_HorizontalScrollbar)) {
            for (std::size_t i = 0; i < w.head.lines.size(); ++i) {
                const auto number = static_cast<std::int32_t>(i + 1);
                // The marks may cover fewer lines than were read, and a line beyond them counts as
                // preamble.
                const LineMark mark = i < w.marks.lines.size() ? w.marks.lines[i] : LineMark::Preamble;
                char label[48];
                std::snprintf(label, sizeof(label), "##WizardLine%d", number);
                // The selectable under the text: found by its label, drawn over by the text.
                const ImVec2 start = ImGui::GetCursorScreenPos();
                if (ImGui::Selectable(label, mark == LineMark::Title, ImGuiSelectableFlags_AllowOverlap))
                    onWizardLineClicked(number);
                // Goes back to the row's start so that the text lands on the selectable and not
                // below it.
                ImGui::SetCursorScreenPos(start);
                // Very long lines are cut for display only. The ellipsis is added when the shown
                // part is shorter than the line.
                const std::string shown(utf8Prefix(w.head.lines[i], 400));
                char prefix[32];
                std::snprintf(prefix, sizeof(prefix), "%3d %-4s ", number, markLabel(mark));
                const std::string text = prefix + shown + (shown.size() < w.head.lines[i].size() ? " …" : "");
                // The colours separate the roles: the title row stands out, the other header rows
                // and the end line share one colour, data is plain, and the rest is dimmed.
                if (mark == LineMark::Title)
                    ImGui::TextColored(colours.highlighted, "%s", text.c_str());
                else if (mark == LineMark::Unit || mark == LineMark::Name || mark == LineMark::End)
                    ImGui::TextColored(colours.warning, "%s", text.c_str());
                else if (mark == LineMark::Data)
                    ImGui::TextUnformatted(text.c_str());
                else
                    ImGui::TextDisabled("%s", text.c_str());
            }
        }
        ImGui::EndChild();

        // The preview: the first rows as the profile reads them.
        ImGui::TextUnformatted("预览（前 20 行）");
        const int channels = static_cast<int>(w.preview.channels.size());
        // With 60 channels, 48 get a column and the line under the table names the other 12.
        const int shownChannels = std::min(channels, drawnChannels);
        // A preview that could not be built gives its reason in place of the table.
        if (!w.preview.problem.empty()) {
            ImGui::TextDisabled("%s", w.preview.problem.c_str());
        } else if (ImGui::BeginTable("##WizardPreview", 2 + shownChannels,
                                     ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                         ImGuiTableFlags_RowBg,
                                     ImVec2(0.0f, std::max(rowHeight * 0.5f - 3.0f * ImGui::GetTextLineHeightWithSpacing(),
                                                           ImGui::GetTextLineHeight() * 4)))) {
            // Keeps the row number, the time and the header in view while the channels scroll
            // sideways.
            ImGui::TableSetupScrollFreeze(2, 1);
            ImGui::TableSetupColumn("行");
            ImGui::TableSetupColumn("时间");
            for (int k = 0; k < shownChannels; ++k) {
                const auto& channel = w.preview.channels[static_cast<std::size_t>(k)];
                // Titles may repeat in a file, so the channel's index goes into the hidden part of
                // the header to keep the IDs apart.
                const std::string header = channel.title + "\n" + (channel.unit.empty() ? "—" : channel.unit) + " · " +
                                           kindLabel(channel) + "##PreviewChannel" + std::to_string(k);
                ImGui::TableSetupColumn(header.c_str());
            }
            ImGui::TableHeadersRow();
            // times, values and cells are parallel and share the row index. The times and values
            // need a row for each row of cells, and each row needs an item for each channel shown.
            for (std::size_t r = 0; r < w.preview.cells.size(); ++r) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                ImGui::Text("%d", static_cast<int>(r + 1));
                ImGui::TableSetColumnIndex(1);
                ImGui::TextUnformatted(w.preview.times[r].c_str());
                for (int k = 0; k < shownChannels; ++k) {
                    ImGui::TableSetColumnIndex(2 + k);
                    // NaN marks a cell without a usable number. The cell's own text is shown
                    // instead, so the user can see what was not read and perhaps name it as a
                    // missing value.
                    const double value = w.preview.values[r][static_cast<std::size_t>(k)];
                    if (std::isnan(value))
                        ImGui::TextColored(colours.warning, "%s", w.preview.cells[r][static_cast<std::size_t>(k)].empty()
                                                                      ? "（空）"
                                                                      : w.preview.cells[r][static_cast<std::size_t>(k)].c_str());
                    else
                        ImGui::TextUnformatted(numberText(value).c_str());
                }
            }
            ImGui::EndTable();
        }
        if (channels > shownChannels)
            ImGui::TextDisabled("另有 %d 个通道未显示", channels - shownChannels);

        // The choices, the columns and the statistics.
        ImGui::TableSetColumnIndex(1);
        if (ImGui::BeginChild("##WizardChoices", ImVec2(0.0f, rowHeight - ImGui::GetStyle().ItemSpacing.y))) {
            // A reference, so the widgets below edit the stored choices themselves and there is no
            // separate step to take them over.
            WizardChoices& c = w.choices;
            const float narrow = ImGui::GetFontSize() * 8.0f;
            static const char* const encodings[] = {"自动", "UTF-8", "UTF-16LE", "UTF-16BE", "GBK", "Shift-JIS",
                                                    "Windows-1252"};
            ImGui::SetNextItemWidth(narrow * 1.4f);
            // Has its own handler and does not set changed, unlike most of the other choices.
            if (enumCombo("编码", c.encoding, encodings, IM_ARRAYSIZE(encodings)))
                onWizardEncodingChanged();
            ImGui::SameLine();
            static const char* const separators[] = {",", ";", "TAB", "其他"};
            // Maps the stored character to its place in the list, and any character not named
            // there counts as the fourth choice.
            std::int32_t separator = c.separator == ',' ? 0 : c.separator == ';' ? 1 : c.separator == '\t' ? 2 : 3;
            ImGui::SetNextItemWidth(narrow);
            if (comboOf("分隔符", separator, separators, IM_ARRAYSIZE(separators))) {
                // Picking the fourth choice takes the character typed earlier, or '|' when the box
                // is empty. A character outside the first three is needed here, or the list would
                // jump back to a named choice on the next frame.
                c.separator = separator == 0 ? ',' : separator == 1 ? ';' : separator == 2 ? '\t'
                              : w.otherSeparator[0] != '\0' ? w.otherSeparator[0] : '|';
                // Done at once and not left to the end, because the column table further down is
                // drawn from c.columns in this same frame. The quotes and the title, unit and name
                // rows do the same.
                refreshColumns(c, w.head);
                changed = true;
            }
            if (separator == 3) {
                ImGui::SameLine();
                ImGui::SetNextItemWidth(ImGui::GetFontSize() * 2.5f);
                // A size of 2 leaves room for one byte and the terminator, so the separator is a
                // single-byte character. Emptying the box keeps the last separator in force.
                if (ImGui::InputText("##WizardOtherSeparator", w.otherSeparator, 2) && w.otherSeparator[0] != '\0') {
                    c.separator = w.otherSeparator[0];
                    refreshColumns(c, w.head);
                    changed = true;
                }
            }
            static const char* const marks[] = {".", ","};
            std::int32_t decimal = c.decimalMark == ',' ? 1 : 0;
            ImGui::SetNextItemWidth(narrow * 0.6f);
            if (comboOf("小数点", decimal, marks, 2)) {
                c.decimalMark = decimal == 1 ? ',' : '.';
                changed = true;
            }
            ImGui::SameLine();
            if (ImGui::Checkbox("引号", &c.quoted)) {
                refreshColumns(c, w.head);
                changed = true;
            }

            if (lineField("标题行", c.titleRow)) {
                refreshColumns(c, w.head);
                changed = true;
            }
            ImGui::SameLine();
            if (lineField("单位行（0 无）", c.unitRow)) {
                refreshColumns(c, w.head);
                changed = true;
            }
            if (lineField("名称行（0 无）", c.nameRow)) {
                refreshColumns(c, w.head);
                changed = true;
            }
            ImGui::SameLine();
            // The field stands on the right of |=, which has no short circuit, so it is drawn even
            // when changed is already true. With || it would vanish for that frame.
            changed |= lineField("数据起始行", c.firstDataRow);
            ImGui::SetNextItemWidth(narrow * 1.5f);
            changed |= ImGui::InputTextWithHint("数据结束##WizardDataEnd", "文件末尾，或一行开头的文字", w.dataEnd,
                                                sizeof(w.dataEnd));

            static const char* const times[] = {"无", "一列", "日期 + 秒的小数列"};
            ImGui::SetNextItemWidth(narrow * 1.4f);
            if (enumCombo("时间列", c.time, times, IM_ARRAYSIZE(times))) {
                // Column 0 means not set, so turning the time on starts at column 1. A number
                // chosen before is kept.
                if (c.time != WizardTime::None && c.timeColumn == 0)
                    c.timeColumn = 1;
                changed = true;
            }
            if (c.time != WizardTime::None) {
                ImGui::SameLine();
                changed |= lineField("列号##WizardTimeColumn", c.timeColumn);
                static const char* const formats[] = {"自动", "D/M/Y", "M/D/Y", "Y-M-D", "经过时间", "秒"};
                ImGui::SetNextItemWidth(narrow);
                changed |= enumCombo("时间格式", c.timeFormat, formats, IM_ARRAYSIZE(formats));
            }
            if (c.time == WizardTime::DateAndFraction) {
                changed |= lineField("小数列号##WizardFraction", c.fractionColumn);
                ImGui::SameLine();
                static const char* const scales[] = {"s", "ms", "μs"};
                // Comparing doubles exactly works for the values set below, since the literals are
                // the same. Any other scale is shown as "ms".
                std::int32_t scale = c.fractionScale == 1.0 ? 0 : c.fractionScale == 1e-6 ? 2 : 1;
                ImGui::SetNextItemWidth(narrow * 0.7f);
                if (comboOf("小数单位", scale, scales, 3)) {
                    c.fractionScale = scale == 0 ? 1.0 : scale == 2 ? 1e-6 : 1e-3;
                    changed = true;
                }
            }

            ImGui::SetNextItemWidth(-ImGui::GetFontSize() * 6.0f);
            if (ImGui::InputTextWithHint("缺失值标记", "文字或数字，以空格分隔", w.markers, sizeof(w.markers))) {
                // The typed text is what the user edits, and the markers in the choices are set
                // from it after each edit, here and in the buttons below.
                setMissingMarkers(c, w.markers);
                changed = true;
            }
            // Texts come first and numbers after them, and the buttons rely on this order. With 2
            // texts and 3 numbers, button 3 belongs to numbers[1].
            std::vector<std::string> suggested = w.candidates.texts;
            for (const double number : w.candidates.numbers)
                suggested.push_back(numberText(number));
            if (!suggested.empty()) {
                ImGui::TextDisabled("文件中可能的缺失值：");
                // At most eight suggestions, so the single line of buttons stays short.
                for (std::size_t i = 0; i < suggested.size() && i < 8; ++i) {
                    ImGui::SameLine();
                    const std::string label = "+ " + suggested[i] + "##WizardMarker" + std::to_string(i);
                    if (ImGui::SmallButton(label.c_str())) {
                        std::string text = w.markers;
                        text += (text.empty() ? "" : " ") +
                                (i < w.candidates.texts.size() ? w.candidates.texts[i]
                                                               : [&] {
                                                                     // The button shows six digits, but 17 are inserted,
                                                                     // enough to read back the same double. 1234567.5 is
                                                                     // shown as "1.23457e+06" and inserted as
                                                                     // "1234567.5".
                                                                     char buffer[32];
                                                                     std::snprintf(buffer, sizeof(buffer), "%.17g",
                                                                                   w.candidates.numbers[i - w.candidates.texts.size()]);
                                                                     return std::string(buffer);
                                                                 }());
                        // Written back into the buffer the input field edits, so the field shows
                        // the new marker. The size given keeps the write inside the buffer.
                        std::snprintf(w.markers, sizeof(w.markers), "%s", text.c_str());
                        setMissingMarkers(c, w.markers);
                        changed = true;
                    }
                }
            }
            ImGui::SetNextItemWidth(-ImGui::GetFontSize() * 6.0f);
            changed |= ImGui::InputText("首行标识", w.identifier, sizeof(w.identifier));
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("文件第一行的开头；以它开头的文件按这个格式读取");

            // The columns of the row of titles.
            ImGui::SeparatorText("列");
            static const char* const kinds[] = {"按文件", "温度 °C", "温度 °F", "温度 K", "电压 V", "电压 mV", "其他"};
            // The table lists at most 200 columns. With 250, the line below it names the other 50,
            // as long as 250 is within wizardMaxColumns. Above that limit neither is drawn.
            const int columnCount = static_cast<int>(std::min(c.columns.size(), std::size_t{drawnColumns}));
            if (c.columns.size() <= wizardMaxColumns &&
                ImGui::BeginTable("##WizardColumns", 5,
                                  ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg,
                                  ImVec2(0.0f, ImGui::GetTextLineHeightWithSpacing() * 9.0f))) {
                ImGui::TableSetupScrollFreeze(0, 1);
                ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed);
                ImGui::TableSetupColumn("标题");
                ImGui::TableSetupColumn("保留", ImGuiTableColumnFlags_WidthFixed);
                ImGui::TableSetupColumn("类型");
                ImGui::TableSetupColumn("名称");
                ImGui::TableHeadersRow();
                ImGuiListClipper clipper;
                clipper.Begin(columnCount);
                while (clipper.Step()) {
                    for (int p = clipper.DisplayStart; p < clipper.DisplayEnd; ++p) {
                        WizardColumn& column = c.columns[static_cast<std::size_t>(p)];
                        // A column the marks do not reach is treated as a channel.
                        const auto mark = static_cast<std::size_t>(p) < w.marks.columns.size()
                                              ? w.marks.columns[static_cast<std::size_t>(p)]
                                              : WizardMarks::Column::Channel;
                        // The fields have the same labels in each row, so the column's index sets
                        // them apart. The push must be matched by PopID before the next row.
                        ImGui::PushID(p);
                        ImGui::TableNextRow();
                        ImGui::TableSetColumnIndex(0);
                        ImGui::Text("%d", p + 1);
                        ImGui::TableSetColumnIndex(1);
                        ImGui::Text("%s [%s]", column.title.c_str(), columnMarkLabel(mark));
                        // The time and its fraction are not channels, so their settings are greyed
                        // out but remain visible.
                        const bool timeColumn = mark == WizardMarks::Column::Time || mark == WizardMarks::Column::Fraction;
                        ImGui::BeginDisabled(timeColumn);
                        ImGui::TableSetColumnIndex(2);
                        changed |= ImGui::Checkbox("##Keep", &column.keep);
                        ImGui::TableSetColumnIndex(3);
                        // The kind "other" needs a unit, so its combo leaves four font heights
                        // free on the right for that field.
                        ImGui::SetNextItemWidth(column.kind == WizardKind::Other ? -ImGui::GetFontSize() * 4.0f : -FLT_MIN);
                        changed |= enumCombo("##Kind", column.kind, kinds, IM_ARRAYSIZE(kinds));
                        if (column.kind == WizardKind::Other) {
                            ImGui::SameLine();
                            char unit[32];
                            // ImGui edits a fixed buffer, so the string is copied in on each frame
                            // and stored back only after an edit. The unit has room for 31 bytes
                            // and the name below for 127.
                            std::snprintf(unit, sizeof(unit), "%s", column.unitText.c_str());
                            ImGui::SetNextItemWidth(-FLT_MIN);
                            if (ImGui::InputTextWithHint("##Unit", "单位", unit, sizeof(unit))) {
                                column.unitText = unit;
                                changed = true;
                            }
                        }
                        ImGui::TableSetColumnIndex(4);
                        char name[128];
                        std::snprintf(name, sizeof(name), "%s", column.name.c_str());
                        ImGui::SetNextItemWidth(-FLT_MIN);
                        if (ImGui::InputText("##Name", name, sizeof(name))) {
                            column.name = name;
                            changed = true;
                        }
                        ImGui::EndDisabled();
                        ImGui::PopID();
                    }
                }
                ImGui::EndTable();
            }
            if (static_cast<int>(c.columns.size()) > columnCount && c.columns.size() <= wizardMaxColumns)
                ImGui::TextDisabled("另有 %d 列未列出", static_cast<int>(c.columns.size()) - columnCount);

            // The whole file read with the choices, in the background.
            ImGui::SeparatorText("整个文件");
            // One copy of the result serves the whole frame, so the branches below all look at the
            // same one.
            const std::optional<WizardStats> stats = wizardStats.result();
            // The order matters: a running count hides an older result, and a problem in the
            // choices hides a result that no longer belongs to them. With no result yet, nothing
            // is drawn.
            if (wizardStats.running()) {
                ImGui::ProgressBar(static_cast<float>(wizardStats.progress()), ImVec2(-FLT_MIN, 0.0f), "统计中…");
            } else if (!w.problem.empty()) {
                ImGui::TextDisabled("选择有误，未统计。");
            } else if (stats && !stats->ok) {
                ImGui::PushStyleColor(ImGuiCol_Text, colours.warning);
                // Only the last message is shown, or nothing after the colon when there is none.
                ImGui::TextWrapped("读取失败：%s", stats->messages.empty() ? "" : stats->messages.back().c_str());
                ImGui::PopStyleColor();
            } else if (stats) {
                ImGui::Text("%zu 行，%zu 个通道", stats->rows, stats->channels.size());
                if (ImGui::BeginTable("##WizardStats", 5, ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg,
                                      ImVec2(0.0f, std::max(ImGui::GetContentRegionAvail().y, ImGui::GetTextLineHeight() * 4)))) {
                    ImGui::TableSetupScrollFreeze(0, 1);
                    ImGui::TableSetupColumn("通道");
                    ImGui::TableSetupColumn("数量");
                    ImGui::TableSetupColumn("缺失");
                    ImGui::TableSetupColumn("最大值");
                    ImGui::TableSetupColumn("平均值");
                    ImGui::TableHeadersRow();
                    ImGuiListClipper clipper;
                    clipper.Begin(static_cast<int>(stats->channels.size()));
                    while (clipper.Step()) {
                        for (int k = clipper.DisplayStart; k < clipper.DisplayEnd; ++k) {
                            const WizardChannelStats& channel = stats->channels[static_cast<std::size_t>(k)];
                            ImGui::TableNextRow();
                            ImGui::TableSetColumnIndex(0);
                            ImGui::TextUnformatted(channel.title.c_str());
                            ImGui::TableSetColumnIndex(1);
                            ImGui::Text("%zu", channel.count);
                            ImGui::TableSetColumnIndex(2);
                            ImGui::Text("%zu", channel.gaps);
                            ImGui::TableSetColumnIndex(3);
                            // A channel whose maximum or mean is NaN shows a dash here.
                            ImGui::TextUnformatted(numberText(channel.max).c_str());
                            ImGui::TableSetColumnIndex(4);
                            ImGui::TextUnformatted(numberText(channel.mean).c_str());
                        }
                    }
                    ImGui::EndTable();
                }
            }
        }
        ImGui::EndChild();
        ImGui::EndTable();
    }

    // Begun before the wizard's own EndPopup, so it is stacked on the wizard and does not replace
    // it.
    if (ImGui::BeginPopupModal("保存为格式###WizardSave", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("格式保存在数据文件夹的 formats/ 中，以后首行相同的文件按它读取。");
        ImGui::SetNextItemWidth(ImGui::GetFontSize() * 20.0f);
        // Only on the first frame. Taking the focus on each frame would keep the user from
        // reaching the buttons by keyboard.
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        // The question about replacing was asked for the former name, so an edit withdraws it and
        // the plain save button returns.
        if (ImGui::InputText("格式名称", w.saveName, sizeof(w.saveName)))
            w.saveExists = false;
        if (!w.saveMessage.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, colours.warning);
            ImGui::TextWrapped("%s", w.saveMessage.c_str());
            ImGui::PopStyleColor();
        }
        // Saving takes two steps when the name is taken. The first button calls onWizardSave with
        // false, and once saveExists is set the button that passes true appears in its place.
        if (w.saveExists) {
            ImGui::TextWrapped("已有同名格式“%s”，替换它吗？", w.saveName);
            if (ImGui::Button("替换"))
                onWizardSave(true);
        } else if (ImGui::Button("保存")) {
            onWizardSave(false);
        }
        ImGui::SameLine();
        if (ImGui::Button("取消##WizardSaveCancel"))
            ImGui::CloseCurrentPopup();
        // Saving may have closed the wizard, and this popup must not outlive it.
        if (!w.open)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // Runs once per frame, after the widgets are done, so several edits cost one update. The marks
    // and the preview are also not replaced while the tables above are reading them.
    if (changed)
        onWizardChoicesChanged();
    if (!keepOpen && w.open)
        closeImportWizard();
    // Brings the popup in line with the state, whichever path cleared w.open. CloseCurrentPopup
    // acts on the popup being drawn, so it must come before EndPopup.
    if (!w.open)
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
