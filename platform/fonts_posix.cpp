/*
 * Resolves a font family name to a font file through fontconfig. Each lookup lists the installed
 * fonts matching the family and keeps the best-ranked face, named by its Simplified Chinese name
 * where it has one. findFontFace loads and destroys a configuration on every call, while the
 * function returned by systemFontLookup keeps one loaded for all its calls. The description only
 * joins the candidate families and searches nothing.
 */
#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

namespace {

// The family in Simplified Chinese when the face has such a name, else its first.
std::string familyName(FcPattern* font)
{
    std::string chosen;
    FcChar8* family = nullptr;
    // FC_FAMILY and FC_FAMILYLANG are parallel lists, so the same i gives a name and its language;
    // the loop ends at the first index without a name.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        FcChar8* lang = nullptr;
        const bool chinese = FcPatternGetString(font, FC_FAMILYLANG, i, &lang) == FcResultMatch
            && std::strcmp(reinterpret_cast<const char*>(lang), "zh-cn") == 0;
        // The first name is a fallback that a zh-cn name replaces: "SimSun" (en) followed by "宋体"
        // (zh-cn) gives "宋体".
        if (i == 0 || chinese)
            chosen = reinterpret_cast<const char*>(family);
        if (chinese)
            break;
    }
    return chosen;
}

// A configuration of our own, destroyed after use, rather than fontconfig's
// process-wide one, which is never freed.
std::optional<FontFace> findInConfig(FcConfig* config, std::string_view family)
{
    if (!config)
        return std::nullopt;
    // A string_view need not end in a null byte, which fontconfig's C strings require.
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Listed patterns carry just these properties, so whatever the loop or familyName reads must
    // be named here.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_STYLE, FC_FAMILY, FC_FAMILYLANG, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    std::optional<FontFace> found;
    int bestRank = 1 << 30;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        // Prefer the regular face of a family that ships several weights.
        FcChar8* style = nullptr;
        bool regular = FcPatternGetString(set->fonts[i], FC_STYLE, 0, &style) == FcResultMatch
            && (std::strcmp(reinterpret_cast<const char*>(style), "Regular") == 0
                || std::strcmp(reinterpret_cast<const char*>(style), "Book") == 0);
        // Style outweighs index: a regular face ranks 0 at index 0 and 1 elsewhere, other styles 2
        // and 3. On equal ranks the face listed first stays.
        int rank = (regular ? 0 : 2) + (index == 0 ? 0 : 1);
        if (rank < bestRank) {
            bestRank = rank;
            found = FontFace{reinterpret_cast<const char*>(file), index, familyName(set->fonts[i])};
        }
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::optional<FontFace> findFontFace(std::string_view family)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    std::optional<FontFace> found = findInConfig(config, family);
    if (config)
        FcConfigDestroy(config);
    return found;
}

FontLookup systemFontLookup()
{
    // Copies of the returned function share this configuration, and the last one destroys it. A
    // shared_ptr runs its deleter even for a null pointer, hence the check.
    std::shared_ptr<FcConfig> config(FcInitLoadConfigAndFonts(), [](FcConfig* c) {
        if (c)
            FcConfigDestroy(c);
    });
    return [config](std::string_view family) { return findInConfig(config.get(), family); };
}

std::string fontSearchDescription()
{
    std::string text;
    for (const FontCandidate& candidate : fontCandidates()) {
        for (const std::string& family : candidate.families)
            text += (text.empty() ? "" : "、") + family;
    }
    return text + "（fontconfig）";
}
