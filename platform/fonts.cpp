#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <stb_truetype.h>

#include <cstdio>
#include <cstring>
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

std::optional<FontFace> findFontFace(std::string_view family)
{
    if (!FcInit())
        return std::nullopt;
    std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_STYLE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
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

namespace {

const ImWchar* glyphRanges()
{
    static ImVector<ImWchar> ranges;
    if (ranges.empty()) {
        ImFontGlyphRangesBuilder builder;
        builder.AddRanges(ImGui::GetIO().Fonts->GetGlyphRangesChineseSimplifiedCommon());
        // The common set lacks some characters of our own labels (帧, for one).
        builder.AddText(uiGlyphText());
        builder.BuildRanges(&ranges);
    }
    return ranges.Data;
}

// Reads the file and checks the face, because the atlas asserts on a bad font
// instead of reporting it.
bool addFontFace(const FontFace& face, const std::string& displayName, float pixels)
{
    std::ifstream in(face.file, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return false;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    int offset = stbtt_GetFontOffsetForIndex(data, face.index);
    stbtt_fontinfo info;
    if (offset < 0 || !stbtt_InitFont(&info, data, offset))
        return false;

    void* owned = IM_ALLOC(bytes.size());
    std::memcpy(owned, bytes.data(), bytes.size());
    ImFontConfig config;
    config.FontNo = face.index;
    std::snprintf(config.Name, sizeof(config.Name), "%s", displayName.c_str());
    ImFont* font = ImGui::GetIO().Fonts->AddFontFromMemoryTTF(owned, static_cast<int>(bytes.size()), pixels,
                                                             &config, glyphRanges());
    return font != nullptr;
}

}  // namespace

void loadFonts(float scale)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    const float pixels = 16.0f * scale;
    addCandidateFonts(fontCandidates(), findFontFace, [&](const FontFace& face, const std::string& name) {
        return addFontFace(face, name, pixels);
    });
    if (atlas->Fonts.empty()) {
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        std::snprintf(config.Name, sizeof(config.Name), "%s", "Default");
        atlas->AddFontDefault(&config);
    }
}
