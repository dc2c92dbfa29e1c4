/*
 * Builds paths inside the per-user data folder and converts text between UTF-8 and UTF-16. Both
 * converters walk the input once and put U+FFFD in place of what they can't decode, so they don't
 * fail on malformed text.
 */
#include "storage/data_folder.h"

#include "platform/os_folders.h"

#include <filesystem>

namespace {

constexpr char16_t replacementChar = 0xFFFD;

// Continuation bytes have the form 10xxxxxx, so the top two bits decide.
bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Writes one code point in one to four bytes: U+20AC takes the three-byte branch and becomes E2 82
// AC. Surrogates are not checked here, so the caller must have combined or replaced them.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string appDataFilePath(std::string_view name) {
    const std::string folder = appDataFolder();
    if (folder.empty()) {
        return {};
    }
    // The system's own separator: on Windows the data folder is named with backslashes.
    return folder + static_cast<char>(std::filesystem::path::preferred_separator) + std::string(name);
}

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for the whole result, as no input byte yields more than one UTF-16 unit.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char16_t>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t cp = 0;
        // Allowed range of the second byte, which rules out overlong forms,
        // surrogates and values above U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0 and C1 are left out because they could only start overlong forms, and F5 upwards
        // because it would pass U+10FFFF. Those bytes and stray continuation bytes fall to the
        // last branch, one U+FFFD each.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            cp = lead & 0x0F;
            // After E0 a second byte below A0 would encode something under U+0800, and after ED
            // one above 9F would give a surrogate. The four-byte case likewise keeps F0 at U+10000
            // or more and F4 at U+10FFFF or less.
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            out += replacementChar;
            ++i;
            continue;
        }
        std::size_t used = 1;
        // Stops at the end of the text too, so a sequence cut off there counts as incomplete.
        for (; used < length && i + used < text.size(); ++used) {
            const auto byte = static_cast<unsigned char>(text[i + used]);
            const bool ok = used == 1 ? (byte >= low && byte <= high) : isContinuation(byte);
            if (!ok) {
                break;
            }
            cp = (cp << 6) | (byte & 0x3F);
        }
        if (used < length) {
            // The bad byte starts the next sequence; the valid prefix is one U+FFFD.
            out += replacementChar;
            // used is at least 1, so the loop moves on. E2 82 41 gives one U+FFFD for the first
            // two bytes, then "A".
            i += used;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the value into two halves of ten bits: U+1F600 becomes F600, then D83D and
            // DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += length;
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate counts as a pair only with a low one right after it. D83D DE00 gives
        // 10000 + F400 + 200 = 1F600 in hex, and the extra step of i skips the second half.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, replacementChar);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}
