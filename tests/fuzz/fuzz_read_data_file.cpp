// Feeds arbitrary bytes through the reader as a data file, alternating the
// parsing modes so that chunked parsing sees them too.
#include "engine/data_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// The process id in the name keeps fuzzers running side by side from overwriting each other's
// file.
std::string scratchPath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/quarnel-fuzz-" + std::to_string(::getpid()) + ".csv";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        // An input that can't be written to disk is passed over, not reported as a crash.
        return 0;
    }
    if (size > 0) {
        std::fwrite(data, 1, size, file);
    }
    std::fclose(file);
    // The length picks the mode: 6 bytes give Multi, 7 Single and 8 Auto.
    const ThreadMode mode = size % 3 == 0 ? ThreadMode::Multi : size % 3 == 1 ? ThreadMode::Single : ThreadMode::Auto;
    ParsedData out;
    const bool ok = readDataFile(out, path, "", mode, [](ProcessingStage, double, const std::string&) {});
    // A successful read must give one column per header, and a failed one at least one message.
    if (ok && out.columns.size() != out.headers.size()) {
        __builtin_trap();
    }
    if (!ok && out.messages.empty()) {
        __builtin_trap();
    }
    std::remove(path.c_str());
    return 0;
}
