// Feeds arbitrary bytes to the sniffer and, as a data file, to the reader
// with each layout in turn: the first byte picks a built-in layout to force,
// or none (recognised from the file, the sniffer last).
#include "engine/data_reader.h"
#include "engine/format_config.h"
#include "engine/layout_sniffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string scratchPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/quarnel-fuzz-layouts-" + std::to_string(::getpid()) + ".csv";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchPath();
    static const std::vector<FormatConfig> layouts = layoutsToTry(std::string(), {});
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto sniffed = sniffLayout(bytes)) {
        if (sniffed->summary.empty() || sniffed->layout.titleRow <= 0) {
            __builtin_trap();
        }
    }
    sniffCodePage(bytes.substr(0, 4096));

    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    if (size > 1) {
        std::fwrite(data + 1, 1, size - 1, file);
    }
    std::fclose(file);
    LayoutChoice choice;
    const std::size_t pick = size > 0 ? data[0] : 0;
    if (pick < layouts.size()) {
        choice.forced = {layouts[pick]};
    }
    ParsedData out;
    const bool ok = readDataFile(out, path, "", pick % 2 == 0 ? ThreadMode::Single : ThreadMode::Multi,
                                 [](ProcessingStage, double, const std::string&) {}, nullptr, nullptr, &choice);
    if (ok && out.columns.size() != out.headers.size()) {
        __builtin_trap();
    }
    if (ok && !out.layoutName.empty() && out.units.size() != out.headers.size()) {
        __builtin_trap();
    }
    if (!ok && out.messages.empty()) {
        __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
