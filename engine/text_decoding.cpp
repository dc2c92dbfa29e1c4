/*
 * Guesses the encoding of a file from its first bytes and converts blocks of bytes to UTF-8.
 * Detection tries byte order marks, then the zero bytes of UTF-16, then the UTF-8 structure, and
 * falls back to GBK. decodeBlock sizes a string with maxDecodedLength, lets a converter write
 * straight into it and shrinks it to the count returned. The UTF-16 converter does not check the
 * room in out, so the buffer must be sized by that bound first. It keeps nothing between calls, so
 * a surrogate pair split over two blocks becomes two replacement characters.
 */
#include "engine/text_decoding.h"

#include "platform/code_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Whether the block follows the UTF-8 byte structure: lead bytes with the
// right number of continuation bytes inside the block. Overlong forms and
// encoded surrogates pass.
bool hasUtf8Structure(std::string_view block) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.data());
    const std::size_t size = block.size();
    std::size_t i = 0;
    while (i < size) {
        // Data lines are ASCII: skip them eight bytes at a time.
        if (size - i >= 8) {
            // memcpy reads the word at any alignment. The mask tests the top bit of each byte, so
            // the byte order of the machine does not matter.
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t continuations = 0;
        if (lead >= 0xC0 && lead <= 0xDF) {
            continuations = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            continuations = 2;
        } else if (lead >= 0xF0 && lead <= 0xF7) {
            continuations = 3;
        } else {
            return false;  // a continuation byte or F8..FF where a character should begin
        }
        // size - i counts the lead byte too. With E4 BD at the end of the block both sides are 2,
        // and the sequence is refused before the loop below could read past the end.
        if (continuations >= size - i) {
            return false;
        }
        for (std::size_t k = 1; k <= continuations; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += continuations + 1;
    }
    return true;
}

// Writes cp as one to four bytes and returns the position after them, which the caller passes to
// the next call. U+00E9 is below 0x800 and gives C3 A9. Surrogates are not checked here;
// decodeUtf16Into replaces them beforehand.
char* putCodePoint(char* out, std::uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

constexpr std::uint32_t replacementCharacter = 0xFFFD;

}  // namespace

TextEncoding detectEncoding(std::string_view firstBlock) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(firstBlock[i]); };
    // Keeps the two-byte mark tests below inside the block; an empty or one-byte block counts as
    // GBK.
    if (firstBlock.size() < 2) {
        return TextEncoding::Gbk;
    }
    if (firstBlock.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
        return TextEncoding::Utf8;
    }
    if (byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
        return TextEncoding::Utf16LE;
    }
    if (byteAt(0) == 0xFE && byteAt(1) == 0xFF) {
        return TextEncoding::Utf16BE;
    }
    // This must come before the UTF-8 scan: ASCII text in UTF-16 has only bytes below 0x80 and
    // would pass as UTF-8.
    if (bool bigEndian = false; looksLikeUtf16(firstBlock, bigEndian)) {
        return bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    }
    return hasUtf8Structure(firstBlock) ? TextEncoding::Utf8 : TextEncoding::Gbk;
}

bool looksLikeUtf16(std::string_view block, bool& bigEndian) {
    // At most the first 8192 bytes are sampled, and fewer than 8 pairs are too few to judge by.
    const std::size_t pairs = std::min<std::size_t>(block.size() / 2, 4096);
    if (pairs < 8) {
        return false;
    }
    std::size_t evenZeros = 0;
    std::size_t oddZeros = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
        evenZeros += block[2 * i] == 0 ? 1 : 0;
        oddZeros += block[2 * i + 1] == 0 ? 1 : 0;
    }
    // ASCII text in UTF-16 is one zero per pair; other text keeps few zeros.
    if (oddZeros * 10 >= pairs * 7 && evenZeros * 10 <= pairs) {
        // The zero high byte comes second in the pair, so the low byte is first. Of 100 pairs, at
        // least 70 zeros at odd and at most 10 at even positions lead here.
        bigEndian = false;
        return true;
    }
    if (evenZeros * 10 >= pairs * 7 && oddZeros * 10 <= pairs) {
        bigEndian = true;
        return true;
    }
    return false;
}

bool isCodePage(TextEncoding encoding) {
    return encoding == TextEncoding::Gbk || encoding == TextEncoding::ShiftJis ||
           encoding == TextEncoding::Windows1252;
}

std::size_t decodeCodePageTextInto(std::string_view bytes, TextEncoding encoding, char* out) {
    // Whatever is neither ShiftJis nor Windows1252 is read as 936, even a UTF encoding, so call
    // this only where isCodePage is true.
    const unsigned codePage = encoding == TextEncoding::ShiftJis      ? 932
                              : encoding == TextEncoding::Windows1252 ? 1252
                                                                      : 936;
    return decodeCodePageInto(bytes, codePage, out);
}

std::string decodeBlock(std::string_view raw, TextEncoding encoding) {
    std::string decoded;
    switch (encoding) {
    case TextEncoding::Utf8:
        if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") {
            raw.remove_prefix(3);
        }
        return std::string(raw);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        // Either mark is dropped, but neither changes the byte order, which comes from encoding
        // alone.
        if (raw.size() >= 2 && (raw.substr(0, 2) == "\xFF\xFE" || raw.substr(0, 2) == "\xFE\xFF")) {
            raw.remove_prefix(2);
        }
        decoded.resize(maxDecodedLength(raw.size(), encoding));
        decoded.resize(decodeUtf16Into(raw, encoding == TextEncoding::Utf16BE, decoded.data()));
        return decoded;
    case TextEncoding::Gbk:
    case TextEncoding::ShiftJis:
    case TextEncoding::Windows1252:
        break;
    }
    decoded.resize(maxDecodedLength(raw.size(), encoding));
    const std::size_t written = decodeCodePageTextInto(raw, encoding, decoded.data());
    // SIZE_MAX reports failure and must be caught before the resize, which would take it as a
    // length.
    if (written == SIZE_MAX) {
        return std::string(raw);
    }
    decoded.resize(written);
    return decoded;
}

std::size_t maxDecodedLength(std::size_t byteCount, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return byteCount;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        // A pair spends two units on its 4 bytes, so 3 per unit covers it as well. 10 bytes are 5
        // units and give a bound of 19.
        return byteCount / 2 * 3 + 4;  // a unit gives at most 3 bytes, a pair 4
    case TextEncoding::Gbk:
    case TextEncoding::ShiftJis:
    case TextEncoding::Windows1252:
        break;
    }
    // A byte replaced by U+FFFD grows to 3 bytes, within the 4 counted here.
    return byteCount * 4 + 4;
}

std::size_t decodeUtf16Into(std::string_view bytes, bool bigEndian, char* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    const auto unitAt = [&](std::size_t i) -> std::uint32_t {
        const std::uint32_t first = in[2 * i];
        const std::uint32_t second = in[2 * i + 1];
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    char* const start = out;
    for (std::size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = unitAt(i);
        // A high surrogate needs a low one right after it. D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600, and the extra ++i skips the low half already used.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out = putCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without its partner is replaced alone; the unit after it is still read
        // on its own in the next round.
        out = putCodePoint(out, unit >= 0xD800 && unit <= 0xDFFF ? replacementCharacter : unit);
    }
    return static_cast<std::size_t>(out - start);
}

std::size_t decodeGbkInto(std::string_view bytes, char* out) {
    return decodeCp936Into(bytes, out);
}
