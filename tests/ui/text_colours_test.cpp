// Values and help texts stay readable: a contrast of at least 4.5:1 on every
// background they are drawn on, in both themes.
#include "results/verdict_view.h"
#include "ui/text_colours.h"

#include <gtest/gtest.h>

TEST(TextColours, ContrastRatioOfKnownPairs) {
    EXPECT_NEAR(contrastRatio(ImVec4(0, 0, 0, 1), ImVec4(1, 1, 1, 1)), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(ImVec4(1, 1, 1, 1), ImVec4(1, 1, 1, 1)), 1.0, 1e-9);
    // The old highlight yellow on the light theme's window: about 1.2:1.
    ImGuiStyle light;
    ImGui::StyleColorsLight(&light);
    EXPECT_LT(contrastRatio(ImVec4(1.0f, 0.85f, 0.25f, 1.0f), light.Colors[ImGuiCol_WindowBg]), 1.5);
}

TEST(TextColours, ValuesAndHelpTextsReachFourAndAHalfToOne) {
    for (const bool lightTheme : {true, false}) {
        SCOPED_TRACE(lightTheme ? "light" : "dark");
        ImGuiStyle style;
        if (lightTheme) {
            ImGui::StyleColorsLight(&style);
            makeLightThemeReadable(style);
        } else {
            ImGui::StyleColorsDark(&style);
        }
        const ImVec4 window = blendOver(style.Colors[ImGuiCol_WindowBg], ImVec4(0, 0, 0, 1));
        const ImVec4 child = blendOver(style.Colors[ImGuiCol_ChildBg], window);
        // The result table's rows: plain and alternate backgrounds.
        const ImVec4 rows[] = {blendOver(style.Colors[ImGuiCol_TableRowBg], child),
                               blendOver(style.Colors[ImGuiCol_TableRowBgAlt], child)};
        const ValueColours colours = valueColours(lightTheme);
        for (const ImVec4& row : rows) {
            EXPECT_GE(contrastRatio(colours.highlighted, row), 4.5);
            EXPECT_GE(contrastRatio(colours.secondary, row), 4.5);
            EXPECT_GE(contrastRatio(colours.warning, row), 4.5);
            for (const Verdict verdict : {Verdict::Pass, Verdict::Fail, Verdict::Unstable}) {
                SCOPED_TRACE(verdictLabel(verdict));
                EXPECT_GE(contrastRatio(verdictColour(verdict, lightTheme), row), 4.5);
            }
        }
        if (lightTheme) {
            // The settings page's help texts are drawn in the disabled text colour.
            EXPECT_GE(contrastRatio(style.Colors[ImGuiCol_TextDisabled], window), 4.5);
            EXPECT_GE(contrastRatio(style.Colors[ImGuiCol_TextDisabled], child), 4.5);
        }
        // A marked field still shows its text.
        EXPECT_GE(contrastRatio(style.Colors[ImGuiCol_Text], blendOver(colours.invalidFrame, window)), 4.5);
    }
}

// A limit that could not be checked is no pass: it reads and looks like a fail.
TEST(TextColours, UnknownVerdictIsShownLikeAFail) {
    EXPECT_STREQ(verdictLabel(Verdict::Unknown), "无法判定");
    for (const bool lightTheme : {true, false}) {
        const ImVec4 unknown = verdictColour(Verdict::Unknown, lightTheme);
        const ImVec4 fail = verdictColour(Verdict::Fail, lightTheme);
        EXPECT_TRUE(unknown.x == fail.x && unknown.y == fail.y && unknown.z == fail.z && unknown.w == fail.w);
    }
}
