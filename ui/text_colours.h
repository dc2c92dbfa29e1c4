// Text colours of values and hints that must stay readable in both themes,
// and the contrast ratio they are chosen by.
#pragma once

#include "engine/verdict.h"

#include <imgui.h>

struct ValueColours {
    // A value outside the highlight bounds.
    ImVec4 highlighted;
    // The secondary value of a row (a temperature's average, a resistance's maximum).
    ImVec4 secondary;
    // A problem shown in place of a result.
    ImVec4 warning;
    // An option text that cannot be used as typed.
    ImVec4 invalidFrame;
};

// The dark theme keeps the classic yellow and grey; the light theme uses
// darker shades that reach 4.5:1 on its backgrounds.
ValueColours valueColours(bool lightTheme);

// Green pass, red fail, amber unstable (none: grey); darker shades in the
// light theme, so each reaches 4.5:1 on its table rows.
ImVec4 verdictColour(Verdict verdict, bool lightTheme);

// After ImGui's light colours: hint and help texts dark enough to read.
void makeLightThemeReadable(ImGuiStyle& style);

// Contrast ratio (1..21) of two opaque colours, by relative luminance in sRGB.
double contrastRatio(const ImVec4& a, const ImVec4& b);

// colour painted over an opaque background with its alpha.
ImVec4 blendOver(const ImVec4& colour, const ImVec4& background);
