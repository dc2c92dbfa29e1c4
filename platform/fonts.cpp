/*
 * Fills Dear ImGui's atlas with the Chinese candidate fonts, each backed by general fonts merged
 * behind it. loadFonts clears the atlas, installs a font loader that refuses characters without a
 * drawable outline, and walks the candidates; each face found is read, checked and copied into
 * memory the atlas owns. The loader keeps parsed outlines in a map shared by its callbacks, filled
 * when a source is initialised and erased when it is destroyed. If no candidate loads, the
 * built-in font is added and a warning is stored for fontWarning.
 */
#include "platform/fonts.h"

#include <imgui.h>
#include <imgui_internal.h>
// A private copy of the rasteriser's outline reader; the atlas keeps its own.
// Its packing half needs the rectangle packer, private here too, or an
// unoptimised build is left with unresolved packer calls.
#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <imstb_rectpack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <imstb_truetype.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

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
            if (!face)
                continue;
            const bool own = family == candidate.families.front() || family == candidate.displayName;
            // For 黑体, finding SimHei lists the font as 黑体, while finding Noto Sans CJK SC lists it
            // under the face's own family, or under the name searched for when the face reports
            // none.
            const std::string& listed = own ? candidate.displayName : face->family.empty() ? family : face->family;
            // A face that is found but cannot be loaded does not end the search; the candidate's
            // next family is tried.
            if (load(*face, listed)) {
                ++added;
                break;
            }
        }
    }
    return added;
}

namespace {

// The atlas loads each glyph when a text first needs it. Some faces map a
// character to an outline the rasteriser cannot read (℃ in WenQuanYi Micro Hei),
// which would show as a blank: such a glyph is refused, so the next merged face
// supplies it.
std::map<const void*, stbtt_fontinfo> outlinesBySource;

// Null means the outlines of this source could not be parsed; the callbacks then rely on the base
// loader alone.
const stbtt_fontinfo* sourceOutlines(const ImFontConfig* src)
{
    // The data pointer serves as the key because addToAtlas allocates a separate copy for each
    // source, even when two sources come from one file.
    auto it = outlinesBySource.find(src->FontData);
    return it == outlinesBySource.end() ? nullptr : &it->second;
}

bool drawsCharacter(const stbtt_fontinfo& info, unsigned int c)
{
    // Glyph 0 is the font's missing-character glyph, so it counts as not having the character.
    int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(c));
    if (glyph == 0)
        return false;
    // Spaces, including the no-break and ideographic ones, have no outline by nature; the vertex
    // test below would refuse them.
    if (c == 0x20 || c == 0xA0 || c == 0x3000)
        return true;
    stbtt_vertex* vertices = nullptr;
    int count = stbtt_GetGlyphShape(&info, glyph, &vertices);
    stbtt_FreeShape(&info, vertices);
    return count > 0;
}

const ImFontLoader* outlineCheckingLoader()
{
    // The callbacks are plain function pointers and cannot capture, so base is static. It has to
    // be initialised before loader, which starts as a copy of it.
    static const ImFontLoader* base = ImFontAtlasGetFontLoaderForStbTruetype();
    static const ImFontLoader loader = [] {
        ImFontLoader l = *base;
        l.Name = "stb_truetype, drawable outlines only";
        l.FontSrcInit = [](ImFontAtlas* atlas, ImFontConfig* src) {
            if (!base->FontSrcInit(atlas, src))
                return false;
            const auto* data = static_cast<const unsigned char*>(src->FontData);
            stbtt_fontinfo info{};
            // A source that fails to parse here is still accepted; it just gets no entry and so no
            // outline check.
            if (stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, src->FontNo)))
                outlinesBySource[src->FontData] = info;
            return true;
        };
        l.FontSrcDestroy = [](ImFontAtlas* atlas, ImFontConfig* src) {
            // The entry refers to the font data, so it must go with the source. Left behind, it
            // could be found again by a later font allocated at the same address.
            outlinesBySource.erase(src->FontData);
            base->FontSrcDestroy(atlas, src);
        };
        l.FontSrcContainsGlyph = [](ImFontAtlas* atlas, ImFontConfig* src, ImWchar c) {
            const stbtt_fontinfo* info = sourceOutlines(src);
            return base->FontSrcContainsGlyph(atlas, src, c) && (!info || drawsCharacter(*info, c));
        };
        l.FontBakedLoadGlyph = [](ImFontAtlas* atlas, ImFontConfig* src, ImFontBaked* baked, void* data,
                                  ImWchar c, ImFontGlyph* glyph, float* advance) {
            const stbtt_fontinfo* info = sourceOutlines(src);
            // Refusing before the base loader runs keeps an empty glyph from being stored for this
            // character.
            if (info && !drawsCharacter(*info, c))
                return false;
            return base->FontBakedLoadGlyph(atlas, src, baked, data, c, glyph, advance);
        };
        return l;
    }();
    return &loader;
}

// Reads the file and checks the face, because the atlas asserts on a bad font
// instead of reporting it.
std::optional<std::string> readFace(const FontFace& face)
{
    // Going through u8string marks the name as UTF-8; on Windows a plain char string would be read
    // in the local code page and break Chinese file names.
    std::ifstream in(std::filesystem::path(std::u8string(face.file.begin(), face.file.end())), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    stbtt_fontinfo info{};
    // Empty files skip the offset lookup, which would read the header; a face index the file does
    // not have also gives a negative offset.
    int offset = bytes.empty() ? -1 : stbtt_GetFontOffsetForIndex(data, face.index);
    if (offset < 0 || !stbtt_InitFont(&info, data, offset))
        return std::nullopt;
    return bytes;
}

ImFont* addToAtlas(const std::string& bytes, int faceIndex, const char* name, float pixels, bool merge)
{
    // The atlas frees this block itself with ImGui's allocator, so it must come from IM_ALLOC, and
    // the caller's string may go away after the call.
    void* owned = IM_ALLOC(bytes.size());
    std::memcpy(owned, bytes.data(), bytes.size());
    ImFontConfig config;
    config.FontNo = faceIndex;
    config.MergeMode = merge;
    // A name longer than the field is cut before the character that does not fit.
    std::size_t size = std::strlen(name);
    if (size >= sizeof(config.Name)) {
        size = sizeof(config.Name) - 1;
        // Continuation bytes have the form 10xxxxxx. If the cut falls on the third byte of a
        // character, two steps back reach its lead byte, where the terminator then goes.
        while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80)
            --size;
    }
    std::memcpy(config.Name, name, size);
    config.Name[size] = '\0';
    return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(owned, static_cast<int>(bytes.size()), pixels, &config);
}

bool addFontFace(const FontFace& face, const std::string& displayName, float pixels, const FontLookup& lookup)
{
    std::optional<std::string> bytes = readFace(face);
    // The main face is added unmerged and first, because merged sources attach to the font added
    // last. Only its failure fails the call; missing fallbacks are skipped.
    if (!bytes || !addToAtlas(*bytes, face.index, displayName.c_str(), pixels, false))
        return false;
    // Characters this face cannot draw come from general fonts merged behind it.
    for (const char* family : {"DejaVu Sans", "Noto Sans", "Noto Sans Symbols", "FreeSans", "Segoe UI"}) {
        std::optional<FontFace> fallbackFace = lookup(family);
        std::optional<std::string> fallback = fallbackFace ? readFace(*fallbackFace) : std::nullopt;
        if (fallback)
            addToAtlas(*fallback, fallbackFace->index, family, pixels, true);
    }
    return true;
}

}  // namespace

namespace {

std::string lastFontWarning;

}  // namespace

const std::string& fontWarning()
{
    return lastFontWarning;
}

void loadFonts(float scale)
{
    loadFonts(scale, systemFontLookup());
}

void loadFonts(float scale, const FontLookup& lookup)
{
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    atlas->Clear();
    atlas->SetFontLoader(outlineCheckingLoader());
    // A scale of 1.5 gives 24 pixels here and 19.5 for the built-in font below.
    const float pixels = 16.0f * scale;
    // Cleared up front, so a rebuild that finds a font does not keep the warning of an earlier
    // one.
    lastFontWarning.clear();
    addCandidateFonts(fontCandidates(), lookup, [&](const FontFace& face, const std::string& name) {
        return addFontFace(face, name, pixels, lookup);
    });
    // Testing the atlas rather than the returned count ensures that it holds at least one font
    // when this function ends.
    if (atlas->Fonts.empty()) {
        lastFontWarning = "未找到中文字体，界面中的中文会显示为“??”。查找过：" + fontSearchDescription();
        ImFontConfig config;
        config.SizePixels = 13.0f * scale;
        std::snprintf(config.Name, sizeof(config.Name), "%s", "Default");
        atlas->AddFontDefault(&config);
    }
}
