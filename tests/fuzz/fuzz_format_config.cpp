// Feeds arbitrary bytes to the JSON layout loader, which must always return a
// non-empty list, and to the strict profile file reader, which returns
// profiles or one message; neither may throw. Every profile the bytes hold is
// written back as JSON, which must read back as the same profile: a profile
// the import wizard saves is never one the loader reads otherwise.
#include "engine/format_config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto configs = parseFormatConfigs(text);
    if (configs.empty()) {
        __builtin_trap();
    }
    const auto file = parseFormatProfileFile(text, "f.json", true);
    if (file.error.empty() == file.profiles.empty()) {
        __builtin_trap();
    }
    for (const auto& profile : parseFormatProfiles(text)) {
        const std::string json = formatProfileJson(profile);
        const auto back = parseFormatProfiles(json);
        if (back.size() != 1 || formatProfileJson(back.front()) != json) {
            __builtin_trap();
        }
    }
    return 0;
}
