#include "platform/code_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <iconv.h>

namespace {

constexpr char replacementCharacter[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

}  // namespace

std::size_t decodeCp936Into(std::string_view bytes, char* out) {
    // CP936 is the Windows code page: byte 0x80 is the euro sign.
    return decodeCodePageInto(bytes, 936, out);
}

std::size_t decodeCodePageInto(std::string_view bytes, unsigned codePage, char* out) {
    const char* name = codePage == 932 ? "CP932" : codePage == 1252 ? "CP1252" : "CP936";
    iconv_t converter = ::iconv_open("UTF-8", name);
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return SIZE_MAX;
    }
    // Converted in windows, so that a file full of invalid bytes costs each
    // restart a window rather than the rest of the file.
    constexpr std::size_t window = 16384;
    char* const data = const_cast<char*>(bytes.data());
    const std::size_t size = bytes.size();
    char* next = out;
    std::size_t position = 0;
    bool failed = false;
    while (position < size) {
        const std::size_t windowEnd = std::min(size, position + window);
        char* in = data + position;
        std::size_t inLeft = windowEnd - position;
        std::size_t outLeft = inLeft * 4 + 4;
        const std::size_t result = ::iconv(converter, &in, &inLeft, &next, &outLeft);
        const int error = errno;
        position = static_cast<std::size_t>(in - data);
        if (result != static_cast<std::size_t>(-1)) {
            continue;
        }
        if (error == EINVAL && windowEnd < size) {
            continue;  // a character cut by the window: the next window starts with it
        }
        if (error != EILSEQ && error != EINVAL) {
            failed = true;  // E2BIG cannot happen: each window has room for its worst case
            break;
        }
        // iconv has no replacement mode: mark the byte and step on.
        next = std::copy_n(replacementCharacter, 3, next);
        ++position;
    }
    ::iconv_close(converter);
    return failed ? SIZE_MAX : static_cast<std::size_t>(next - out);
}
