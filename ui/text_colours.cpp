/*
 * Picks text colours per theme from fixed values, and supplies the arithmetic for judging such
 * colours. A translucent colour is flattened with blendOver first, because contrastRatio ignores
 * alpha. The pickers do not call the arithmetic, so changing a shade here does not recheck its
 * contrast.
 */
#include "ui/text_colours.h"

#include <algorithm>
#include <cmath>

ValueColours valueColours(bool lightTheme)
{
    if (lightTheme)
        return {ImVec4(0.58f, 0.32f, 0.0f, 1.0f), ImVec4(0.38f, 0.38f, 0.38f, 1.0f),
                ImVec4(0.70f, 0.10f, 0.05f, 1.0f), ImVec4(1.0f, 0.72f, 0.72f, 1.0f)};
    return {ImVec4(1.0f, 0.85f, 0.25f, 1.0f), ImVec4(0.7f, 0.7f, 0.7f, 1.0f), ImVec4(1.0f, 0.45f, 0.40f, 1.0f),
            ImVec4(0.55f, 0.12f, 0.12f, 1.0f)};
}

void makeLightThemeReadable(ImGuiStyle& style)
{
    style.Colors[ImGuiCol_TextDisabled] = ImVec4(0.36f, 0.36f, 0.36f, 1.0f);
}

namespace {

double channelLuminance(float value)
{
    const double c = std::clamp(static_cast<double>(value), 0.0, 1.0);
    // Undoes the sRGB encoding: a straight line near black, a power curve above it.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const ImVec4& colour)
{
    return 0.2126 * channelLuminance(colour.x) + 0.7152 * channelLuminance(colour.y)
        + 0.0722 * channelLuminance(colour.z);
}

}  // namespace

double contrastRatio(const ImVec4& a, const ImVec4& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter. White and black give
    // 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ImVec4 blendOver(const ImVec4& colour, const ImVec4& background)
{
    // Each channel is a weighted mean: 1.0 at alpha 0.25 over 0.2 gives 0.25 + 0.15 = 0.4.
    const float a = colour.w;
    return ImVec4(colour.x * a + background.x * (1.0f - a), colour.y * a + background.y * (1.0f - a),
                  colour.z * a + background.z * (1.0f - a), 1.0f);
}

ImVec4 verdictColour(Verdict verdict, bool lightTheme) {
    switch (verdict) {
    case Verdict::Pass:
        return lightTheme ? ImVec4(0.0f, 0.45f, 0.12f, 1.0f) : ImVec4(0.30f, 0.75f, 0.35f, 1.0f);
    case Verdict::Fail:
    case Verdict::Unknown:  // like a fail: the run did not pass
        return lightTheme ? ImVec4(0.75f, 0.10f, 0.08f, 1.0f) : ImVec4(1.0f, 0.42f, 0.40f, 1.0f);
    case Verdict::Unstable:
        return lightTheme ? ImVec4(0.58f, 0.32f, 0.0f, 1.0f) : ImVec4(0.95f, 0.65f, 0.15f, 1.0f);
    case Verdict::None:
        break;
    }
    // Verdict::None breaks out of the switch to this grey, which is the same in both themes.
    return ImVec4(0.5f, 0.5f, 0.5f, 1.0f);
}
