#include "storage/file_identity.h"

#include "engine/sha256.h"

#include <sys/stat.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01: the same file gives the same hash
// on both systems.
constexpr std::int64_t windowsEpochOffsetSeconds = 11644473600;

}  // namespace

std::string fileIdentityKey(std::string_view path, std::uint64_t windowsFileTime, std::int64_t size) {
    std::string key(path);
    key += '|';
    key += std::to_string(windowsFileTime);
    key += '|';
    key += std::to_string(size);
    return key;
}

std::string hashFileIdentityKey(std::string_view key) {
    // A failing crypto library still gives 16 digits, as the callers expect.
    return hexDigits(sha256(key).value_or(Sha256Digest{}), 8, false);
}

std::string computeFileIdentityHash(std::string_view path) {
    std::int64_t size = -1;
    std::uint64_t fileTime = 0;
    struct stat info{};
    if (stat(std::string(path).c_str(), &info) == 0) {
        // Only regular files have a size, as with the standard size query.
        if (S_ISREG(info.st_mode)) {
            size = static_cast<std::int64_t>(info.st_size);
        }
        const std::int64_t seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) + windowsEpochOffsetSeconds;
        if (seconds >= 0) {
            fileTime = static_cast<std::uint64_t>(seconds) * 10000000u +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100u;
        }
    }
    return hashFileIdentityKey(fileIdentityKey(path, fileTime, size));
}
