// The settings page's verdict section: the scan interval for files without
// a time column, the equilibrium criterion with its parameters and presets,
// and the limit profile.
#include "app/app.h"
#include "ui/widgets.h"

#include <imgui.h>

#include <cfloat>

// Draws the controls anew on each call and edits the stability criterion in place through a
// reference into uiSettings, leaving the consequences to the on... handlers. A number field takes
// effect once, when it is left after an edit, so half-typed values do not reach its handler.
// Parameter edits and presets share one flag and one handler call, while a click on a criterion
// kind calls the handler at once. The limit profile is not written here: the choice goes to a
// handler, and the name and load flags are read back for display.
void App::drawVerdictSettings() {
    separatorWithText("【判定】扫描间隔（无时间列时使用）");
    ImGui::SetNextItemWidth(160.0f);
    ImGui::InputDouble("秒##ScanInterval", &scanIntervalInput, 0.0, 0.0, "%g");
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        onScanIntervalChanged();
    }

    separatorWithText("【判定】热平衡判据");
    StabilityCriterion& c = uiSettings.stability;
    // The index of a label is cast to and from StabilityKind, so the order here must match the
    // enum's values.
    const char* const kindLabels[] = {"不判定", "温升速率", "多次读数"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            ImGui::SameLine();
        }
        if (ImGui::RadioButton(kindLabels[i], static_cast<int>(c.kind) == i)) {
            c.kind = static_cast<StabilityKind>(i);
            onStabilityChanged();
        }
    }
    bool edited = false;
    const auto number = [&](const char* label, double& value) {
        ImGui::SetNextItemWidth(120.0f);
        ImGui::InputDouble(label, &value, 0.0, 0.0, "%g");
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            // Clamped only when the edit ends, so typing is not disturbed: -2 becomes 0, and 0
            // itself is accepted.
            value = value < 0 ? 0 : value;
            edited = true;
        }
    };
    // The kind may have changed in the loop above, so the fields of the new kind appear in the
    // same frame.
    if (c.kind == StabilityKind::Rate) {
        number("K/h（R）##RateR", c.rateKPerHour);
        ImGui::SameLine();
        number("分钟窗口（W）##RateW", c.windowMin);
    } else if (c.kind == StabilityKind::Readings) {
        ImGui::SetNextItemWidth(120.0f);
        ImGui::InputInt("次读数（N）##ReadN", &c.readings);
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            // Keeps 1..1000: 0 becomes 1 and 5000 becomes 1000.
            c.readings = c.readings < 1 ? 1 : c.readings > 1000 ? 1000 : c.readings;
            edited = true;
        }
        ImGui::SameLine();
        number("% 已用时间（P）##ReadP", c.spacingPercent);
        number("分钟最小间隔（M）##ReadM", c.spacingMin);
        ImGui::SameLine();
        number("K 允许差（D）##ReadD", c.bandK);
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    if (ImGui::BeginCombo("##StabilityPreset", "预设…")) {
        for (const auto& preset : stabilityPresets()) {
            if (ImGui::Selectable(preset.label)) {
                // Replaces the whole criterion, its kind included; the radio buttons and fields
                // above are already drawn and follow in the next frame.
                c = preset.criterion;
                edited = true;
            }
        }
        ImGui::EndCombo();
    }
    // Placed after the fields and the combo, so the handler sees the finished criterion.
    if (edited) {
        onStabilityChanged();
    }

    separatorWithText("【判定】限值文件（数据文件夹 limits/）");
    const std::string& chosen = uiSettings.limitProfile;
    // Leaves room on the same line for the reload button: its text, the padding on both sides and
    // one gap between items.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize("重新加载").x -
                            ImGui::GetStyle().FramePadding.x * 2 - ImGui::GetStyle().ItemSpacing.x);
    if (ImGui::BeginCombo("##LimitProfile", chosen.empty() ? "（无）" : chosen.c_str())) {
        if (ImGui::Selectable("（无）", chosen.empty())) {
            // An empty name stands for no profile, which is also how the combo's preview reads it.
            onLimitProfileChosen({});
        }
        for (const auto& name : limitProfileFiles) {
            if (ImGui::Selectable(name.c_str(), name == chosen)) {
                onLimitProfileChosen(name);
            }
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    if (ImGui::Button("重新加载##LimitReload")) {
        onReloadLimitProfiles();
    }
    // A chosen profile that is not loaded takes precedence; the stale message, about a last valid
    // version still in use, shows only when this case does not apply.
    if (!chosen.empty() && !limitProfileLoaded) {
        ImGui::TextColored(ImVec4(0.9f, 0.3f, 0.3f, 1.0f), "限值文件无法使用，详见日志。");
    } else if (limitProfileStale) {
        ImGui::TextColored(ImVec4(0.9f, 0.3f, 0.3f, 1.0f), "限值文件无法使用，使用上次有效版本（详见日志）。");
    }
}
