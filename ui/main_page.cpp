// The main page: the path field and result table on the left, the file
// buttons and the processing and display options on the right; and its handlers.
#include "app/app.h"
#include "app/logic/progress_log.h"
#include "engine/text.h"
#include "platform/system_file_dialog.h"
#include "storage/paths.h"
#include "ui/page_views.h"
#include "ui/text_colours.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>
#include <mutex>
#include <filesystem>

namespace {

// The highlight wins over the secondary colour when both are set. The text goes through "%s"
// because TextColored takes a format string, and a percent sign in a cell would otherwise be read
// as a conversion.
void cellText(const std::string& text, bool highlighted, bool secondary, const ValueColours& colours)
{
    if (highlighted)
        ImGui::TextColored(colours.highlighted, "%s", text.c_str());
    else if (secondary)
        ImGui::TextColored(colours.secondary, "%s", text.c_str());
    else
        ImGui::TextUnformatted(text.c_str());
}

// Draws a field; when its text cannot be used as typed, in a red frame with a
// tooltip saying what is used instead.
template <class Field>
void markedField(bool invalid, const ValueColours& colours, const char* tooltip, Field field)
{
    // The flag is a by-value copy, so the push here and the pop below agree even though field()
    // may edit the very text the caller judged. If they disagreed, the ImGui style stack would be
    // left unbalanced.
    if (invalid)
        ImGui::PushStyleColor(ImGuiCol_FrameBg, colours.invalidFrame);
    field();
    if (!invalid)
        return;
    // Popped before the tooltip, so the red frame colour covers the field alone. IsItemHovered
    // asks about the item drawn last, so the callable must draw the input as its final item.
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tooltip);
}

// A text field commits when it loses focus (or Enter) after its text changed.
bool committed()
{
    // ImGui answers this for the item submitted last, so the call has to come straight after the
    // input it asks about; a label drawn in between would be tested instead.
    return ImGui::IsItemDeactivatedAfterEdit();
}

// limits: a profile is in force; without one only the equilibrium was judged.
void verdictText(Verdict verdict, bool limits, bool lightTheme)
{
    const char* label = verdictCellLabel(verdict, limits);
    // Tested before None, so without limits an empty verdict is plain text rather than greyed.
    // With limits, None is greyed and the others are coloured; Unstable is coloured in both cases.
    if (!limits && verdict != Verdict::Unstable) {
        ImGui::TextUnformatted(label);
    } else if (verdict == Verdict::None) {
        ImGui::TextDisabled("%s", label);
    } else {
        ImGui::TextColored(verdictColour(verdict, lightTheme), "%s", label);
    }
}

std::string boolText(bool value)
{
    return value ? "1" : "0";
}

}  // namespace

// Draws one frame of the page and runs handlers inline, right after the control that was used.
// State changed by a handler is therefore seen at once by the code further down, and by the parts
// already drawn above it on the next frame.
void App::drawMainPage()
{
    const ImGuiTableFlags layoutFlags = ImGuiTableFlags_Resizable;
    // EndTable may be called only after BeginTable returned true, so this return skips the whole
    // page for the frame, including the two popups drawn at the end.
    if (!ImGui::BeginTable("##MainLayout", 2, layoutFlags, ImGui::GetContentRegionAvail()))
        return;
    ImGui::TableSetupColumn("Left", ImGuiTableColumnFlags_WidthStretch, 0.55f);
    ImGui::TableSetupColumn("Right", ImGuiTableColumnFlags_WidthStretch, 0.45f);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);

    // "跟随文件" beside the path: what it watches is the file the path names.
    const float followWidth = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x
        + ImGui::CalcTextSize("跟随文件").x;
    // ImGui takes a negative width as the distance to keep free at the right edge. Here that is
    // the checkbox square, its inner gap and label, plus the spacing before it.
    ImGui::SetNextItemWidth(-(followWidth + ImGui::GetStyle().ItemSpacing.x));
    ImGui::InputTextWithHint("##FilePath", "输入文件路径", filePathText, sizeof(filePathText));
    if (committed())
        onFilePathChanged();
    ImGui::SameLine();
    // The checkbox has already written followToggle when it returns true, so the handler sees the
    // new state.
    if (ImGui::Checkbox("跟随文件", &followToggle))
        onFollowToggled();
    if (jobRunning)
        drawJobProgress();
    const ValueColours colours = valueColours(lightTheme);
    // The forecast text is nested here because it continues the verdict's line after a "；";
    // without a verdict summary it is not drawn.
    if (!verdictSummary.empty()) {
        verdictText(verdict.verdict, limitProfileLoaded, lightTheme);
        ImGui::SameLine();
        ImGui::TextUnformatted(verdictSummary.c_str());
        if (!forecastSummary.empty()) {
            ImGui::SameLine();
            ImGui::TextUnformatted(("；" + forecastSummary).c_str());
        }
    }
    if (dataEdited()) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(editedDataNote().c_str());
        ImGui::SameLine();
        if (ImGui::Button("重新读取文件"))
            onReloadFile();
    }
    // While a job runs the table still holds the last file's result: dimmed and named.
    const bool previousResult = jobRunning && resultAvailable;
    if (previousResult)
        ImGui::TextUnformatted(previousResultNote().c_str());
    // Pushed even when nothing is dimmed, with a factor of 1, so that the pop after the table
    // needs no condition. Multiplying by the current alpha keeps an outer fade: 0.8 becomes 0.4
    // while a previous result is shown.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (previousResult ? 0.5f : 1.0f));

    const ImGuiTableFlags dataFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders
        | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    // Both cells end one cell padding above the bottom, so the page never scrolls.
    const float cellBottom = -ImGui::GetStyle().CellPadding.y;
    // The verdict column only when a verdict was asked for.
    const bool verdictColumn = verdictColumnShown();
    // Forecast columns depend on the verdict column, which is what lets the row code use the fixed
    // indexes 3, 4 and 5.
    const bool forecastColumns = verdictColumn && forecastShown();
    // Gives 3 columns without a verdict, 4 with one and 6 with the forecast as well. The count
    // must match the TableSetupColumn calls below, which use the same two flags.
    const int columnCount = 3 + (verdictColumn ? 1 : 0) + (forecastColumns ? 2 : 0);
    if (ImGui::BeginTable("##DataTable", columnCount, dataFlags, ImVec2(0.0f, cellBottom))) {
        // Keeps the header in view while the rows scroll. It has to be set before the first row is
        // submitted and takes effect because the table scrolls vertically.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("通道", ImGuiTableColumnFlags_WidthStretch, 0.4f);
        // The temporary header string lives until the call ends, which is enough because ImGui
        // copies column names into the table's own buffer.
        ImGui::TableSetupColumn(headerWithUnit("平均值", displayUnit).c_str(), ImGuiTableColumnFlags_WidthStretch, 0.22f);
        ImGui::TableSetupColumn(headerWithUnit("最大值", displayUnit).c_str(), ImGuiTableColumnFlags_WidthStretch, 0.22f);
        if (verdictColumn)
            ImGui::TableSetupColumn("判定", ImGuiTableColumnFlags_WidthStretch, 0.16f);
        if (forecastColumns) {
            ImGui::TableSetupColumn("预计温升 (K)", ImGuiTableColumnFlags_WidthStretch, 0.2f);
            ImGui::TableSetupColumn("预计稳定", ImGuiTableColumnFlags_WidthStretch, 0.14f);
        }
        ImGui::TableHeadersRow();
        if (displayRows.empty()) {
            ImGui::TableNextRow();
            ImGui::TableSetColumnIndex(0);
            // A load failure is reported here only while no result is held. With a result but no
            // rows, the message depends on the selected unit alone.
            if (!resultAvailable && !loadFailure.empty()) {
                // TextWrapped takes no colour argument, so the warning colour is pushed around it.
                ImGui::PushStyleColor(ImGuiCol_Text, colours.warning);
                ImGui::TextWrapped("加载失败：%s", loadFailure.c_str());
                ImGui::PopStyleColor();
            }
            else if (!resultAvailable)
                ImGui::TextUnformatted("请选择文件并处理后查看结果。");
            else if (dataUnit == DataUnit::Kelvin)
                ImGui::TextUnformatted("当前单位下没有可显示的数据。");
            else
                ImGui::TextUnformatted("当前文件还没有生成可显示结果。");
        } else {
            // Submits just the rows in view, so a long table costs little per frame. The clipper
            // assumes rows of equal height, so cell text that wraps would upset its positions.
            ImGuiListClipper clipper;
            clipper.Begin(static_cast<int>(displayRows.size()));
            while (clipper.Step()) {
                for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                    const DisplayRow& row = displayRows[static_cast<size_t>(i)];
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    ImGui::TextUnformatted(row.name.c_str());
                    // The hover test belongs to the name drawn just above and must come before the
                    // next cell is filled.
                    if (!row.channelsText.empty() && ImGui::IsItemHovered())
                        ImGui::SetTooltip("%s", row.channelsText.c_str());
                    ImGui::TableSetColumnIndex(1);
                    // A channel of another unit shows its values with that unit.
                    const std::string unitSuffix = row.unit.empty() ? std::string() : " " + row.unit;
                    // The two secondary flags are opposites: a voltage row mutes its maximum and
                    // leaves the average plain, while other rows mute the average. A highlight
                    // overrides either.
                    cellText(row.aveText + unitSuffix, row.aveHighlighted, !row.isVoltage, colours);
                    ImGui::TableSetColumnIndex(2);
                    cellText(row.maxText + unitSuffix, row.maxHighlighted, row.isVoltage, colours);
                    const auto index = static_cast<size_t>(i);
                    // i is an index into the full row list, not into the clipped range, so it also
                    // addresses the parallel verdict list. The size test covers a shorter list,
                    // and an entry without a value leaves its cell blank.
                    if (verdictColumn && index < verdictRows.size() && verdictRows[index]) {
                        ImGui::TableSetColumnIndex(3);
                        verdictText(*verdictRows[index], limitProfileLoaded, lightTheme);
                    }
                    // The forecast list is matched by the same index and may also be shorter than
                    // the row list; the missing cells stay blank.
                    if (forecastColumns && index < forecastRows.size()) {
                        const ForecastCells& cells = forecastRows[index];
                        ImGui::TableSetColumnIndex(4);
                        ImGui::TextUnformatted(cells.rise.c_str());
                        if (!cells.reason.empty() && ImGui::IsItemHovered())
                            ImGui::SetTooltip("%s", cells.reason.c_str());
                        ImGui::TableSetColumnIndex(5);
                        ImGui::TextUnformatted(cells.stable.c_str());
                    }
                }
            }
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    // Goes on in the right cell of the outer layout table, which is the current table again now
    // that the data table has ended.
    ImGui::TableSetColumnIndex(1);
    if (ImGui::BeginTable("##BtnGrid", 2)) {
        // A width of -FLT_MIN stretches a button to the right edge of its cell, whereas 0 would
        // size it to its label. The zero height keeps the default.
        const ImVec2 cellWide(-FLT_MIN, 0.0f);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (ImGui::Button("选择文件", cellWide))
            onSelectFile();
        ImGui::TableSetColumnIndex(1);
        if (ImGui::Button("重新加载文件", cellWide))
            onReloadFile();
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        if (ImGui::Button("删除部分数据", cellWide))
            onDeletePartialData();
        ImGui::TableSetColumnIndex(1);
        // While a job runs the table is the previous file's: nothing to copy or export yet.
        ImGui::BeginDisabled(jobRunning);
        if (ImGui::Button("复制表格（含判定）", cellWide))
            copyVerdictTable();
        ImGui::EndDisabled();
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        // Another job greys the export button from here. While the report itself runs, this
        // condition is false and drawReportExportButton draws its own disabled button with the
        // progress.
        ImGui::BeginDisabled(jobRunning && !reportRunning);
        drawReportExportButton(cellWide);
        ImGui::EndDisabled();
        ImGui::TableSetColumnIndex(1);
        ImGui::Checkbox("报告含数据表", &reportIncludeData);
        ImGui::EndTable();
    }
    if (!reportWrittenPath.empty()) {
        ImGui::AlignTextToFramePadding();
        ImGui::TextWrapped("报告已保存：%s", reportWrittenPath.c_str());
        if (ImGui::Button("打开所在文件夹"))
            onOpenReportFolder();
    }
    drawImportWizardButton();

    if (ImGui::BeginChild("##Settings", ImVec2(0.0f, cellBottom))) {
        const ImGuiStyle& style = ImGui::GetStyle();

        separatorWithText("【通用】数据单位");
        // RadioButton returns true on a click even when the option is already chosen, so clicking
        // the current unit runs the handler again.
        if (ImGui::RadioButton("单位℃ / 接触电阻 / 最高温度", dataUnit == DataUnit::Celsius)) {
            // Assigned before the handler is called, because the handler logs and works from
            // dataUnit.
            dataUnit = DataUnit::Celsius;
            onDataUnitChanged();
        }
        if (ImGui::RadioButton("单位K / 温升", dataUnit == DataUnit::Kelvin)) {
            dataUnit = DataUnit::Kelvin;
            onDataUnitChanged();
        }
        ImGui::SameLine();
        if (ImGui::Button("选择环温列"))
            onSelectAmbientColumn();
        ImGui::TextUnformatted(ambientColumnText().c_str());

        separatorWithText("【仅温升】每个样品有几个热点偶");
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("个").x - style.ItemSpacing.x);
        ImGui::InputText("##hotspot", hotspotCountText, sizeof(hotspotCountText));
        if (committed())
            onHotspotCountChanged();
        ImGui::SameLine();
        ImGui::TextUnformatted("个");

        separatorWithText("【仅接触电阻】设置电流");
        // The custom entry has to stay last: the SameLine after the loop places the multiplier
        // field beside whichever radio button was drawn last.
        const struct {
            const char* label;
            CurrentSetting setting;
        } currents[] = {
            {"1A    (V→mΩ   x1000)", CurrentSetting::OneAmp},
            {"0.1A (V→mΩ   x10000)", CurrentSetting::TenthAmp},
            {"其他：   x", CurrentSetting::CustomMultiplier},
        };
        for (const auto& current : currents) {
            if (ImGui::RadioButton(current.label, currentSetting == current.setting)) {
                currentSetting = current.setting;
                onCurrentSettingChanged();
            }
        }
        ImGui::SameLine();
        // The field is usable just for the custom setting. The loop above has already stored a
        // click made in this frame, so choosing that option enables the field at once.
        ImGui::BeginDisabled(currentSetting != CurrentSetting::CustomMultiplier);
        ImGui::SetNextItemWidth(80.0f);
        // The text is judged before the input is drawn, so the red frame follows a keystroke one
        // frame later. An unusable text is only marked; it stays in the buffer.
        markedField(!isUsableMultiplierText(customMultiplierText), colours, "不是数字，按 x1 计算", [&] {
            ImGui::InputText("##customMul", customMultiplierText, sizeof(customMultiplierText));
        });
        if (committed())
            onCustomMultiplierChanged();
        ImGui::EndDisabled();

        separatorWithText("【通用】设置数据格式");
        // One label's width plus two gaps is the offset for the three rows below, so their fields
        // start at the same position whatever each label measures.
        const float labelWidth = ImGui::CalcTextSize("突显 值>").x + style.ItemSpacing.x * 2.0f;
        // SetNextItemWidth applies to the next item only, so the input must directly follow a call
        // of this lambda.
        auto labelledRow = [&](const char* label) {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(label);
            ImGui::SameLine(labelWidth);
            ImGui::SetNextItemWidth(-FLT_MIN);
        };
        labelledRow("小数位数");
        markedField(!isUsableDecimalsText(decimalPlacesText), colours, "应为 0 到 10 的整数", [&] {
            ImGui::InputText("##decimals", decimalPlacesText, sizeof(decimalPlacesText));
        });
        if (committed())
            onDecimalPlacesChanged();
        labelledRow("突显 值<");
        // The hint is drawn while the buffer is empty and is never written into it, so an unset
        // bound reaches the handler as empty text.
        ImGui::InputTextWithHint("##hlLow", "-inf", highlightLowText, sizeof(highlightLowText));
        if (committed())
            onHighlightRangeChanged();
        labelledRow("突显 值>");
        ImGui::InputTextWithHint("##hlHigh", "inf", highlightHighText, sizeof(highlightHighText));
        if (committed())
            onHighlightRangeChanged();

        separatorWithText("【通用】自动复制结果");
        // The table shows the previous file's result while a job runs: nothing to copy yet.
        ImGui::BeginDisabled(jobRunning);
        if (ImGui::Button("复制表头"))
            copyHeaders();
        // The disabled block is closed before each checkbox and opened again for the next copy
        // button, so the automatic copy options stay changeable during a job.
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Checkbox("平均值", &autoCopyAve))
            onCopyOptionChanged();
        ImGui::SameLine();
        ImGui::BeginDisabled(jobRunning);
        // The part after "##" is hidden but counts towards the ImGui ID. It keeps this button
        // apart from the one for the maximum, which shows the same caption.
        if (ImGui::Button("复制##CopyAve"))
            copyResultColumn(ResultColumn::Average);
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Checkbox("最大值", &autoCopyMax))
            onCopyOptionChanged();
        ImGui::SameLine();
        ImGui::BeginDisabled(jobRunning);
        if (ImGui::Button("复制##CopyMax"))
            copyResultColumn(ResultColumn::Maximum);
        ImGui::EndDisabled();
    }
    // EndChild is due whether or not BeginChild returned true, unlike EndTable, which is why it
    // stands outside the if.
    ImGui::EndChild();

    // Drawn after the buttons, so a popup request raised by a click in this frame is already set
    // here.
    drawAmbientColumnPopup();
    drawDeletePartialDataPopup();
    ImGui::EndTable();
}

// Bar and label use one snapshot, so they agree within a frame. A pending cancel replaces the
// label, while the bar keeps showing the job's fraction.
void App::drawJobProgress()
{
    const ProgressSnapshot progress = progressSnapshot();
    const std::string label = cancelRequested ? std::string("正在取消…")
                                              : progressText(progress.stage, progress.fraction, std::string());
    const char* const cancelLabel = "取消处理";
    const ImGuiStyle& style = ImGui::GetStyle();
    const float buttonWidth = ImGui::CalcTextSize(cancelLabel).x + style.FramePadding.x * 2.0f;
    // The negative width reserves room for the cancel button, measured above as its label plus the
    // frame padding on both sides.
    ImGui::ProgressBar(static_cast<float>(progress.fraction), ImVec2(-(buttonWidth + style.ItemSpacing.x), 0.0f),
                       label.c_str());
    ImGui::SameLine();
    // While a cancel is pending the button is greyed and cannot send a second request.
    ImGui::BeginDisabled(cancelRequested);
    if (ImGui::Button(cancelLabel))
        onCancelProcessing();
    ImGui::EndDisabled();
}

void App::onFilePathChanged()
{
    writeLog(LogLevel::Info, "onFilePathChanged: 文件路径变更");
    const std::string path = currentFilePath();
    // Selects the overload that does not throw. If the file status cannot be read, the test gives
    // false and the path is refused as not being a file.
    std::error_code ec;
    if (path.empty()) {
        refuseRequest("手动输入文件路径为空。");
    } else if (!pathExists(path)) {
        refuseRequest("手动输入的文件不存在：" + path);
    } else if (std::filesystem::is_regular_file(pathFromUtf8(path), ec)) {
        locatePathInFileTree(path);
        writeLog(LogLevel::Info, "手动输入文件存在，开始处理。");
        requestProcessing("手动修改文件路径");
    } else {
        refuseRequest("手动输入的路径不是文件：" + path);
        // A folder is refused for processing but is still looked up in the file tree; an empty or
        // missing path is not.
        locatePathInFileTree(path);
    }
}

// The system dialog returns its choice within this call. The ImGui dialog is merely prepared here,
// and its choice arrives in a later frame from drawOpenFileDialog. Both end in selectPath with the
// same arguments.
void App::onSelectFile()
{
    PageViews& views = pageViews(*this);
    if (systemOpenFileDialogAvailable()) {
        if (const auto chosen = showSystemOpenFileDialog(dialogStartFolder(filePathText)))
            selectPath(*chosen, "onSelectFile", true);
        else
            writeLog(LogLevel::Info, "onSelectFile: 已取消选择文件");
        return;
    }
    // The dialog is drawn by the page frame; its choice or cancel ends this action.
    openDialogAt(views.openFileDialog, filePathText, fileTree.fileTreeCurrentDir);
}

// Serves the button in the grid and the one beside the edited-data note. Unlike onFilePathChanged,
// it does not check the path before handing over.
void App::onReloadFile()
{
    writeLog(LogLevel::Info, "onReloadFile: 重新加载文件");
    requestProcessing("重新加载文件");
}

void App::onDeletePartialData()
{
    writeLog(LogLevel::Info, "onDeletePartialData: 删除部分数据");
    // Needs a result that has columns. The handler just raises a flag, and
    // drawDeletePartialDataPopup is called later in the frame.
    if (resultAvailable && !result.columns.empty())
        deletePopupRequested = true;
    else
        writeLog(LogLevel::Warn, "onDeletePartialData: 当前没有可删除的数据。");
}

// Goes through reanalyseOrProcess, whereas the current, decimals and highlight handlers just
// refresh the displayed results.
void App::onDataUnitChanged()
{
    writeLog(LogLevel::Info, "onDataUnitChanged: 数据单位 -> " + std::to_string(static_cast<int>(dataUnit)));
    reanalyseOrProcess("切换数据单位");
}

void App::onSelectAmbientColumn()
{
    // Headers alone are enough to offer a choice of column; resultAvailable is not consulted.
    if (result.headers.empty()) {
        writeLog(LogLevel::Warn, "onSelectAmbientColumn: 当前没有可选的环温列。");
        return;
    }
    writeLog(LogLevel::Info, "onSelectAmbientColumn: 打开环温列选择器");
    ambientPopupRequested = true;
}

// The count is passed on as the typed text in hotspotCountText; nothing is parsed or checked here.
void App::onHotspotCountChanged()
{
    writeLog(LogLevel::Info, std::string("onHotspotCountChanged: 热点偶数量 -> ") + hotspotCountText);
    refreshDisplayResults("热电偶数量变更");
    rememberOptions();
}

void App::onCurrentSettingChanged()
{
    writeLog(LogLevel::Info,
             "onCurrentSettingChanged: 电流档位 -> " + std::to_string(static_cast<int>(currentSetting)));
    refreshDisplayResults("电流档位变更");
    rememberOptions();
}

void App::onCustomMultiplierChanged()
{
    writeLog(LogLevel::Info, std::string("onCustomMultiplierChanged: 自定义倍率 -> ") + customMultiplierText);
    // With a fixed current in force the typed multiplier is not the active setting, so the refresh
    // is skipped, but the text is remembered for later.
    if (currentSetting == CurrentSetting::CustomMultiplier)
        refreshDisplayResults("自定义倍率变更");
    rememberOptions();
}

// Text marked in red still gets here: typing 12 is outside 0 to 10, yet it is logged, triggers a
// refresh and is remembered as typed.
void App::onDecimalPlacesChanged()
{
    writeLog(LogLevel::Info, std::string("onDecimalPlacesChanged: 小数位数 -> ") + decimalPlacesText);
    refreshDisplayResults("小数位数变更");
    rememberOptions();
}

// Serves both bounds, so the log names the pair. An empty lower bound with 80 as the upper one is
// logged as "[, 80]".
void App::onHighlightRangeChanged()
{
    writeLog(LogLevel::Info, std::string("onHighlightRangeChanged: 突显范围 -> [") + highlightLowText + ", "
                                 + highlightHighText + "]");
    refreshDisplayResults("突显范围变更");
    rememberOptions();
}

void App::onCopyOptionChanged()
{
    writeLog(LogLevel::Info, "onCopyOptionChanged: avg=" + boolText(autoCopyAve) + " max=" + boolText(autoCopyMax));
    refreshDisplayResults("自动复制选项变更");
}

void App::drawReportExportButton(const ImVec2& size)
{
    if (!reportRunning) {
        if (ImGui::Button("导出报告", size))
            onExportReport();
        return;
    }
    double fraction;
    {
        // The lock is held just long enough to copy the fraction, so drawing the button does not
        // keep jobMutex from other threads.
        std::lock_guard<std::mutex> lock(jobMutex);
        fraction = reportFraction;
    }
    char label[64];
    // A fraction of 0.42 reads "导出中 42%". ImGui takes the ID from "###" onwards, so the button
    // keeps its identity as the number changes. At 100% the label takes 29 bytes and the
    // terminator, well within the buffer.
    std::snprintf(label, sizeof label, "导出中 %.0f%%###ExportReport", fraction * 100.0);
    ImGui::BeginDisabled();
    ImGui::Button(label, size);
    ImGui::EndDisabled();
}
