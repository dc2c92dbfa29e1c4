// What the file system says about a path, following links.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct FileStatus {
    bool regular = false;
    // Bytes; regular files only.
    std::int64_t size = 0;
    // Last write as a Windows FILETIME: 100 ns ticks since 1601-01-01 UTC; 0 when earlier.
    std::uint64_t lastWriteTime = 0;
};

// The status of path; nothing when it cannot be queried, with the reason in
// error as an errno value (ENOENT or ENOTDIR when nothing is there).
std::optional<FileStatus> fileStatus(const std::string& path, int& error);
