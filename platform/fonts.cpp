#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>

const std::vector<FontCandidate>& fontCandidates()
{
    static const std::vector<FontCandidate> candidates = {
        {"微软雅黑", {"Microsoft YaHei", "微软雅黑", "WenQuanYi Micro Hei"}},
        {"黑体", {"SimHei", "黑体", "WenQuanYi Zen Hei", "Noto Sans CJK SC", "Source Han Sans SC"}},
        {"宋体", {"SimSun", "宋体", "AR PL UMing CN", "Noto Serif CJK SC", "Source Han Serif SC"}},
        {"楷体", {"KaiTi", "楷体", "AR PL UKai CN"}},
        {"仿宋", {"FangSong", "仿宋"}},
    };
    return candidates;
}

int addCandidateFonts(const std::vector<FontCandidate>& candidates, const FontLookup& lookup, const FontLoader& load)
{
    int added = 0;
    for (const FontCandidate& candidate : candidates) {
        for (const std::string& family : candidate.families) {
            std::optional<FontFace> face = lookup(family);
            if (face && load(*face, candidate.displayName)) {
                ++added;
                break;
            }
        }
    }
    return added;
}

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

namespace {

// Per-face glyph ranges; the atlas keeps pointers to them until its next Clear.
std::deque<ImVector<ImWchar>> rangeStore;

// Every character a label may need: the common simplified Chinese set plus the
// characters of our own texts, which the common set partly lacks (帧, for one).
const ImFontGlyphRangesBuilder& wantedCharacters()
{
    static ImFontGlyphRangesBuilder builder = [] {
        ImFontGlyphRangesBuilder b;
        b.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesChineseSimplifiedCommon());
        b.AddText(uiGlyphText());
        return b;
    }();
    return builder;
}

struct FontBytes {
    std::string bytes;
    stbtt_fontinfo info{};
};

// Reads the file and checks the face, because the atlas asserts on a bad font
// instead of reporting it.
std::optional<FontBytes> readFace(const FontFace& face)
{
    std::ifstream in(face.file, std::ios::binary);
    if (!in)
        return std::nullopt;
    FontBytes font;
    font.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (font.bytes.empty())
        return std::nullopt;
    const auto* data = reinterpret_cast<const unsigned char*>(font.bytes.data());
    int offset = stbtt_GetFontOffsetForIndex(data, face.index);
    if (offset < 0 || !stbtt_InitFont(&font.info, data, offset))
        return std::nullopt;
    return font;
}

// The atlas rasteriser draws the character; some faces map a character to an
// outline it cannot read (℃ in WenQuanYi Micro Hei), which would show as a blank.
bool drawsCharacter(const stbtt_fontinfo& info, unsigned int c)
{
    int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
    if (glyph == 0)
        return false;
    if (c == 0x20 || c == 0xA0 || c == 0x3000)
        return true;
    stbtt_vertex* vertices = nullptr;
    int count = stbtt_GetGlyphShape(&info, glyph, &vertices);
    stbtt_FreeShape(&info, vertices);
    return count > 0;
}

// Splits chars into the ranges this face draws (returned) and those it does not (left in chars).
const ImWchar* rangesDrawnBy(const stbtt_fontinfo& info, std::vector<unsigned int>& chars)
{
    ImFontGlyphRangesBuilder builder;
    std::vector<unsigned int> missing;
    for (unsigned int c : chars) {
        if (drawsCharacter(info, c))
            builder.AddChar(static_cast<ImWchar>(c));
        else
            missing.push_back(c);
    }
    if (missing.size() == chars.size())
        return nullptr;
    chars.swap(missing);
    rangeStore.emplace_back();
    builder.BuildRanges(&rangeStore.back());
    return rangeStore.back().Data;
}

ImFont* addToAtlas(FontBytes& font, int faceIndex, const char* name, float pixels, bool merge, const ImWchar* ranges)
{
    void* owned = IM_ALLOC(font.bytes.size());
    std::memcpy(owned, font.bytes.data(), font.bytes.size());
    ImFontConfig config;
    config.FontNo = faceIndex;
    config.MergeMode = merge;
    std::snprintf(config.Name, sizeof(config.Name), "%s", name);
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(owned, static_cast<int>(font.bytes.size()), pixels, &config,
                                                      ranges);
}

bool addFontFace(const FontFace& face, const std::string& displayName, float pixels, const FontLookup& lookup)
{
    std::optional<FontBytes> font = readFace(face);
    if (!font)
        return false;
    std::vector<unsigned int> chars;
    const ImFontGlyphRangesBuilder& wanted = wantedCharacters();
    for (unsigned int c = 1; c <= 0xFFFF; ++c)
        if (wanted.GetBit(c))
            chars.push_back(c);
    const ImWchar* ranges = rangesDrawnBy(font->info, chars);
    if (!ranges || !addToAtlas(*font, face.index, displayName.c_str(), pixels, false, ranges))
        return false;
    // Characters this face cannot draw come from a general font merged into it.
    for (const char* family : {"DejaVu Sans", "Noto Sans", "Noto Sans Symbols", "FreeSans"}) {
        if (chars.empty())
            break;
        std::optional<FontFace> fallbackFace = lookup(family);
        std::optional<FontBytes> fallback = fallbackFace ? readFace(*fallbackFace) : std::nullopt;
        const ImWchar* fallbackRanges = fallback ? rangesDrawnBy(fallback->info, chars) : nullptr;
        if (fallbackRanges)
            addToAtlas(*fallback, fallbackFace->index, family, pixels, true, fallbackRanges);
    }
    return true;
}

}  // namespace

void loadFonts(float scale)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    rangeStore.clear();
    const float pixels = 16.0f * scale;
    FcConfig* fontconfig = FcInitLoadConfigAndFonts();
    FontLookup lookup = [fontconfig](std::string_view family) { return findInConfig(fontconfig, family); };
    addCandidateFonts(fontCandidates(), lookup, [&](const FontFace& face, const std::string& name) {
        return addFontFace(face, name, pixels, lookup);
    });
    if (fontconfig)
        FcConfigDestroy(fontconfig);
    if (atlas->Fonts.empty()) {
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        std::snprintf(config.Name, sizeof(config.Name), "%s", "Default");
        atlas->AddFontDefault(&config);
    }
}
