// Feeds arbitrary bytes to the JSON layout loader, which must always return a
// non-empty list, and to the strict profile file reader, which returns
// profiles or one message; neither may throw.
#include "engine/format_config.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto configs = parseFormatConfigs(std::string_view(reinterpret_cast<const char*>(data), size));
    if (configs.empty()) {
        __builtin_trap();
    }
    const auto file = parseFormatProfileFile(std::string_view(reinterpret_cast<const char*>(data), size), "f.json",
                                             true);
    if (file.error.empty() == file.profiles.empty()) {
        __builtin_trap();
    }
    return 0;
}
