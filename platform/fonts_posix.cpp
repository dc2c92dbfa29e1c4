#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>

namespace {

// A configuration of our own, destroyed after use, rather than fontconfig's
// process-wide one, which is never freed.
std::optional<FontFace> findInConfig(FcConfig* config, std::string_view family)
{
    if (!config)
        return std::nullopt;
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_STYLE, nullptr);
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
        int rank = (regular ? 0 : 2) + (index == 0 ? 0 : 1);
        if (rank < bestRank) {
            bestRank = rank;
            found = FontFace{reinterpret_cast<const char*>(file), index};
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
    std::shared_ptr<FcConfig> config(FcInitLoadConfigAndFonts(), [](FcConfig* c) {
        if (c)
            FcConfigDestroy(c);
    });
    return [config](std::string_view family) { return findInConfig(config.get(), family); };
}
