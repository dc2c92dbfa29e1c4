/*
 * Trims, shortens and splits text by bytes. The trimmed text is a copy; the other results are
 * views into the caller's buffer and last only as long as it does.
 */
#include "engine/text.h"

std::string trimWhitespace(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    // text[length] is the first byte left out, so the cut is good once that is no continuation
    // byte. For the bytes 61 C3 A9 and maxBytes 2, A9 and then C3 are looked at, and only 61 is
    // kept.
    std::size_t length = maxBytes;
    // Step back over continuation bytes to the lead byte of the cut character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    return text.substr(0, length);
}

std::vector<std::string_view> textLines(std::string_view text, std::size_t most) {
    std::vector<std::string_view> lines;
    std::size_t position = 0;
    while (position < text.size() && lines.size() < most) {
        std::size_t lineFeed = text.find('\n', position);
        if (lineFeed == std::string_view::npos) {
            lineFeed = text.size();
        }
        std::string_view line = text.substr(position, lineFeed - position);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // After a last line without a line feed this is size + 1, which ends the loop.
        position = lineFeed + 1;
    }
    return lines;
}
