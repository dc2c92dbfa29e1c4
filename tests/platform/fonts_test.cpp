/*
 * Checks which fonts are put in the atlas and under which names. The first test runs
 * addCandidateFonts against a fake lookup and loader, so its result doesn't depend on the machine.
 * The others ask the real fontconfig and load real fonts into an ImGui context, and skip what the
 * installed fonts don't allow to be checked.
 */
#include "platform/fonts.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace {

struct FallbackCase {
    const char* name;
    // family -> "file" or "file|family as fontconfig names the face", as the fake fontconfig knows it
    std::map<std::string, std::string> installed;
    // files the loader refuses (unreadable or not a font)
    std::vector<std::string> broken;
    // expected "listed name=file" in atlas order
    std::vector<std::string> expected;
};

TEST(FontFallback, CandidatesInOrderFirstLoadableFamilyWins)
{
    const FallbackCase cases[] = {
        {"windows fonts",
         {{"Microsoft YaHei", "msyh.ttc"}, {"SimHei", "simhei.ttf"}, {"SimSun", "simsun.ttc"},
          {"KaiTi", "simkai.ttf"}, {"FangSong", "simfang.ttf"}, {"WenQuanYi Micro Hei", "wqy.ttc"}},
         {},
         {"微软雅黑=msyh.ttc", "黑体=simhei.ttf", "宋体=simsun.ttc", "楷体=simkai.ttf", "仿宋=simfang.ttf"}},
        // A stand-in is listed under its own family, never under the name it stands in for.
        {"debian free fonts",
         {{"WenQuanYi Micro Hei", "wqy-microhei.ttc|文泉驿微米黑"}, {"WenQuanYi Zen Hei", "wqy-zenhei.ttc|文泉驿正黑"},
          {"AR PL UMing CN", "uming.ttc"}, {"AR PL UKai CN", "ukai.ttc"}},
         {},
         {"文泉驿微米黑=wqy-microhei.ttc", "文泉驿正黑=wqy-zenhei.ttc", "AR PL UMing CN=uming.ttc",
          "AR PL UKai CN=ukai.ttc"}},
        {"windows family found by its chinese name", {{"微软雅黑", "msyh.ttc|微软雅黑"}}, {}, {"微软雅黑=msyh.ttc"}},
        {"broken windows file falls back to the free family",
         {{"Microsoft YaHei", "msyh.ttc|Microsoft YaHei"}, {"WenQuanYi Micro Hei", "wqy.ttc|文泉驿微米黑"}},
         {"msyh.ttc"},
         {"文泉驿微米黑=wqy.ttc"}},
        {"noto instead of zen hei", {{"Noto Sans CJK SC", "noto.ttc"}}, {}, {"Noto Sans CJK SC=noto.ttc"}},
        {"nothing installed", {}, {}, {}},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> added;
        // An entry without a bar gives an empty family, and the font is then listed under the
        // candidate's own name. With a bar, "wqy.ttc|文泉驿微米黑" splits into the file and the family
        // it is to be listed under.
        FontLookup lookup = [&](std::string_view family) -> std::optional<FontFace> {
            auto it = c.installed.find(std::string(family));
            if (it == c.installed.end())
                return std::nullopt;
            const auto bar = it->second.find('|');
            if (bar == std::string::npos)
                return FontFace{it->second, 0, ""};
            return FontFace{it->second.substr(0, bar), 0, it->second.substr(bar + 1)};
        };
        FontLoader load = [&](const FontFace& face, const std::string& listedName) {
            for (const std::string& bad : c.broken)
                if (bad == face.file)
                    return false;
            added.push_back(listedName + "=" + face.file);
            return true;
        };
        EXPECT_EQ(addCandidateFonts(fontCandidates(), lookup, load), static_cast<int>(c.expected.size()));
        EXPECT_EQ(added, c.expected);
    }
}

// fontconfig by itself answers an unknown family with its nearest match. The lookup has to refuse
// that, or the first candidate would always seem to be installed.
TEST(FontLookup, UnknownFamilyIsNotSubstituted)
{
    EXPECT_FALSE(findFontFace("No Such Family 4711").has_value());
}

// On Debian the first candidate is WenQuanYi Micro Hei: the font list names it
// by fontconfig's Simplified Chinese family name, not as the font it stands in for.
TEST(FontLookup, StandInIsListedUnderItsOwnChineseName)
{
    const std::optional<FontFace> face = findFontFace("WenQuanYi Micro Hei");
    if (!face)
        GTEST_SKIP() << "WenQuanYi Micro Hei is not installed (fonts-wqy-microhei)";
    EXPECT_EQ(face->family, "文泉驿微米黑");
    if (findFontFace("Microsoft YaHei") || findFontFace("微软雅黑"))
        GTEST_SKIP() << "the font it stands in for is installed";
    ImGui::CreateContext();
    // No renderer runs in this test. The flag tells ImGui that textures can be updated later,
    // which lets it load glyphs on demand.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    loadFonts(1.0f);
    ASSERT_FALSE(ImGui::GetIO().Fonts->Fonts.empty());
    EXPECT_STREQ(ImGui::GetIO().Fonts->Fonts[0]->GetDebugName(), "文泉驿微米黑");
    ImGui::DestroyContext();
}

// Joins the raw bytes of all regular files below dir, in no fixed order. A missing folder throws
// and so fails the test.
std::string sourceText(const std::filesystem::path& dir)
{
    std::string text;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), {});
    }
    return text;
}

// Glyphs are loaded when first drawn: every character of our own labels, and
// uncommon ones a file name or channel title may hold, get a visible glyph.
TEST(LoadFonts, EveryCharacterGetsAVisibleGlyph)
{
    ImGui::CreateContext();
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    loadFonts(1.5f);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_FALSE(atlas->Fonts.empty());
    ImFont* font = atlas->Fonts[0];
    // ImGui's built-in font has no Chinese glyphs, so only its scaled size is checked: 13 * 1.5 =
    // 19.5, against 16 * 1.5 = 24 for an installed font.
    if (std::string(font->Sources[0]->Name) == "Default") {
        EXPECT_FLOAT_EQ(font->LegacySize, 13.0f * 1.5f);
        GTEST_SKIP() << "no Chinese font installed (fonts-wqy-microhei)";
    }
    EXPECT_FLOAT_EQ(font->LegacySize, 16.0f * 1.5f);
    // The source root is taken to be two levels above the test data folder, so moving that folder
    // breaks the paths to ui and app.
    const std::filesystem::path root = std::filesystem::path(QUARNEL_TEST_DATA).parent_path().parent_path();
    const std::string texts[] = {"详细日志 ℃ 鎏 龘", sourceText(root / "ui"), sourceText(root / "app")};
    ImFontBaked* baked = font->GetFontBaked(font->LegacySize);
    for (const std::string& text : texts) {
        const char* p = text.c_str();
        while (*p) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, nullptr);
            // ASCII is left out, along with two characters that have nothing to show: the
            // ideographic space and the byte order mark.
            if (c < 0x80 || c == 0x3000 || c == 0xFEFF)
                continue;
            SCOPED_TRACE(c);
            // The plain lookup would return the fallback glyph for a missing character and hide
            // the gap; this one returns null.
            const ImFontGlyph* glyph = baked->FindGlyphNoFallback(static_cast<ImWchar>(c));
            ASSERT_NE(glyph, nullptr);
            EXPECT_TRUE(glyph->Visible);
        }
    }
    ImGui::DestroyContext();
}

}  // namespace
