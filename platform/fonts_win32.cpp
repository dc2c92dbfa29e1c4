/*
 * Finds fonts on Windows from a fixed table instead of asking the system which families exist. A
 * family name selects table entries, and the first of their files present in the Windows fonts
 * folder becomes the face. findFontFace builds a fresh lookup for each call, and the description
 * is drawn from the same table and folder.
 */
#include "platform/fonts.h"

#include "platform/win32_text.h"

#include <array>

namespace {

// The candidates' families and the files Windows installs them as; the
// first existing file of a family supplies it.
struct FontFiles {
    const char* family;
    // In order of preference, with null filling an unused place.
    std::array<const wchar_t*, 2> files;
};

constexpr FontFiles kFontFiles[] = {
    {"Microsoft YaHei", {L"msyh.ttc", L"msyh.ttf"}}, {"微软雅黑", {L"msyh.ttc", L"msyh.ttf"}},
    {"SimHei", {L"simhei.ttf", nullptr}},            {"黑体", {L"simhei.ttf", nullptr}},
    {"SimSun", {L"simsun.ttc", nullptr}},            {"宋体", {L"simsun.ttc", nullptr}},
    {"KaiTi", {L"simkai.ttf", nullptr}},             {"楷体", {L"simkai.ttf", nullptr}},
    {"FangSong", {L"simfang.ttf", nullptr}},         {"仿宋", {L"simfang.ttf", nullptr}},
    {"Segoe UI", {L"segoeui.ttf", nullptr}},
};

std::wstring fontsFolder()
{
    wchar_t windows[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    // The call returns 0 on failure and the needed size when the buffer is too small, so in both
    // cases the buffer holds no usable path.
    if (length == 0 || length >= MAX_PATH)
        return L"C:\\Windows\\Fonts\\";
    return std::wstring(windows, length) + L"\\Fonts\\";
}

}  // namespace

FontLookup systemFontLookup()
{
    // The folder is worked out once, when the lookup is made, and kept by value in the lambda.
    return [folder = fontsFolder()](std::string_view family) -> std::optional<FontFace> {
        for (const FontFiles& entry : kFontFiles) {
            // The match is exact, including case: "simhei" finds nothing.
            if (family != entry.family)
                continue;
            for (const wchar_t* file : entry.files) {
                if (file == nullptr)
                    continue;
                const std::wstring path = folder + file;
                // Only the file's existence is tested. The face index is 0 throughout, which in a
                // .ttc collection means its first face.
                if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
                    return FontFace{toUtf8(path), 0, std::string(family)};
            }
        }
        return std::nullopt;
    };
}

std::optional<FontFace> findFontFace(std::string_view family)
{
    return systemFontLookup()(family);
}

std::string fontSearchDescription()
{
    std::string files;
    for (const FontFiles& entry : kFontFiles) {
        if (std::string_view(entry.family) == "Segoe UI")
            continue;  // merged behind a Chinese face, never one itself
        for (const wchar_t* file : entry.files) {
            if (file == nullptr)
                continue;
            const std::string name = toUtf8(file);
            // The English and Chinese names of a family share their files, so msyh.ttc comes up
            // twice but is listed once.
            if (files.find(name) == std::string::npos)
                files += (files.empty() ? "" : "、") + name;
        }
    }
    return toUtf8(fontsFolder()) + " 中的 " + files;
}
