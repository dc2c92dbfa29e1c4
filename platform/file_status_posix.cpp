#include "platform/file_status.h"

#include <cerrno>

#include <sys/stat.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01: the same file gives the same time
// on both systems.
constexpr std::int64_t windowsEpochOffsetSeconds = 11644473600;

}  // namespace

std::optional<FileStatus> fileStatus(const std::string& path, int& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    FileStatus status;
    // Only regular files have a size, as with the standard size query.
    status.regular = S_ISREG(info.st_mode);
    if (status.regular) {
        status.size = static_cast<std::int64_t>(info.st_size);
    }
    const std::int64_t seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) + windowsEpochOffsetSeconds;
    if (seconds >= 0) {
        status.lastWriteTime = static_cast<std::uint64_t>(seconds) * 10000000u +
                               static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100u;
    }
    return status;
}
