#include "platform/code_page.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// UTF-16 of one run that converts without an invalid byte; -1 when it has one.
int toUtf16(UINT codePage, const char* bytes, int count, std::vector<wchar_t>& wide) {
    wide.resize(static_cast<std::size_t>(count) + 1);
    return ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count, wide.data(), count + 1);
}

char* putUtf8(const std::vector<wchar_t>& wide, int units, char* out) {
    const int written = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), units, out, units * 3, nullptr, nullptr);
    return out + written;
}

// Bytes of the character that starts at bytes[0]: 1 or 2.
std::size_t characterLength(UINT codePage, std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    bool twoBytes = lead > 0x80 && lead < 0xFF;
    if (codePage == 932) {
        twoBytes = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    } else if (codePage == 1252) {
        twoBytes = false;
    }
    return twoBytes && at + 1 < bytes.size() ? 2 : 1;
}

}  // namespace

std::size_t decodeCp936Into(std::string_view bytes, char* out) {
    return decodeCodePageInto(bytes, 936, out);
}

std::size_t decodeCodePageInto(std::string_view bytes, unsigned codePageNumber, char* out) {
    const auto codePage = static_cast<UINT>(codePageNumber);
    CPINFO info{};
    if (!::GetCPInfo(codePage, &info)) {
        return SIZE_MAX;
    }
    // Converted in windows: a window with an invalid byte is redone character
    // by character, so each bad byte costs a window rather than the whole file.
    constexpr std::size_t window = 16384;
    std::vector<wchar_t> wide;
    char* next = out;
    std::size_t position = 0;
    while (position < bytes.size()) {
        std::size_t end = std::min(bytes.size(), position + window);
        // Never cut a two-byte character: end after a whole character.
        std::size_t at = position;
        while (at < end) {
            at += characterLength(codePage, bytes, at);
        }
        end = std::min(at, bytes.size());
        const int units = toUtf16(codePage, bytes.data() + position, static_cast<int>(end - position), wide);
        if (units > 0) {
            next = putUtf8(wide, units, next);
            position = end;
            continue;
        }
        while (position < end) {
            const std::size_t length = characterLength(codePage, bytes, position);
            const int one = toUtf16(codePage, bytes.data() + position, static_cast<int>(length), wide);
            if (one > 0) {
                next = putUtf8(wide, one, next);
                position += length;
            } else {
                next = std::copy_n(replacementCharacter, 3, next);
                ++position;
            }
        }
    }
    return static_cast<std::size_t>(next - out);
}
