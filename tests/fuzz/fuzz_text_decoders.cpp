// Feeds arbitrary bytes to the text decoders: each must stay within the
// buffer size it promises, and UTF-8 <-> UTF-16 must give valid text both ways.
#include "engine/text_decoding.h"
#include "storage/data_folder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    detectEncoding(bytes);

    for (const bool bigEndian : {false, true}) {
        const std::size_t room = maxDecodedLength(size, bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE);
        std::vector<char> out(room);  // exact size: ASan sees any write past it
        if (decodeUtf16Into(bytes, bigEndian, out.data()) > room) {
            __builtin_trap();
        }
    }
    const std::size_t gbkRoom = maxDecodedLength(size, TextEncoding::Gbk);
    std::vector<char> gbk(gbkRoom);
    const std::size_t written = decodeGbkInto(bytes, gbk.data());
    if (written != SIZE_MAX && written > gbkRoom) {
        __builtin_trap();
    }

    // Whatever comes in, one round makes it valid UTF-8 that survives a second round unchanged.
    const std::string once = utf16ToUtf8(utf8ToUtf16(bytes));
    if (utf16ToUtf8(utf8ToUtf16(once)) != once) {
        __builtin_trap();
    }
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    const std::string fromUnits = utf16ToUtf8(units);
    if (utf16ToUtf8(utf8ToUtf16(fromUnits)) != fromUnits) {
        __builtin_trap();
    }
    return 0;
}
