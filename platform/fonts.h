// The UI font set: the Chinese font candidates by display name, found through
// fontconfig (fonts_posix.cpp) or in the Windows fonts folder (fonts_win32.cpp), loaded into Dear ImGui's atlas in a fixed order, with the
// built-in font as the last resort.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One face inside a font file; .ttc collections hold several.
struct FontFace {
    std::string file;
    int index = 0;
    // The face's family as fontconfig names it, in Simplified Chinese when it has
    // such a name; empty when unknown.
    std::string family;
};

struct FontCandidate {
    // Name shown on the settings page when the candidate's own family is found.
    std::string displayName;
    // Family names to try, the Windows name first, then free equivalents.
    std::vector<std::string> families;
};

// The candidates in the order the atlas holds them.
const std::vector<FontCandidate>& fontCandidates();

using FontLookup = std::function<std::optional<FontFace>(std::string_view family)>;
// Adds the face under the name the font list shows; false when it cannot be loaded.
using FontLoader = std::function<bool(const FontFace& face, const std::string& listedName)>;

// Walks the candidates in order; for each, the first family that the lookup finds and
// the loader accepts supplies the font. It is listed under the candidate's display
// name when that family is the candidate's own (its first family or its display
// name), else under the family of the face that stands in for it. Returns how many
// fonts were added; their order, which the settings' font index counts, is the
// candidates' order.
int addCandidateFonts(const std::vector<FontCandidate>& candidates, const FontLookup& lookup, const FontLoader& load);

// The system's fonts for one rebuild of the atlas: an exact family match
// through fontconfig on Linux, the candidates' files in the Windows fonts
// folder on Windows.
FontLookup systemFontLookup();

// Exact family match through fontconfig (never fontconfig's nearest substitute).
std::optional<FontFace> findFontFace(std::string_view family);

// Rebuilds Dear ImGui's font set for a DPI scale: the candidates at 16 x scale pixels,
// or the built-in font "Default" at 13 x scale when none loads. Needs an ImGui context.
void loadFonts(float scale);
// The same with the faces found by lookup.
void loadFonts(float scale, const FontLookup& lookup);

// After the last loadFonts: when no Chinese font loaded (Chinese text then
// shows as "??"), one line naming the fonts looked for; empty otherwise.
const std::string& fontWarning();

// Where the candidates are looked for, for fontWarning: the families through
// fontconfig, or the files in the Windows fonts folder.
std::string fontSearchDescription();
