/*
 * Hashes a file's path, last-write time and size into a short identity, so a change in one of them
 * gives a different key.
 */
#include "storage/file_identity.h"

#include "engine/sha256.h"

#include "platform/file_status.h"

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

// The starting values stand when the status can't be read: a missing "a.csv" is hashed as
// "a.csv|0|-1". A directory keeps size -1 but contributes its time.
std::string computeFileIdentityHash(std::string_view path) {
    std::int64_t size = -1;
    std::uint64_t fileTime = 0;
    int error = 0;
    if (const std::optional<FileStatus> status = fileStatus(std::string(path), error)) {
        if (status->regular) {
            size = status->size;
        }
        fileTime = status->lastWriteTime;
    }
    return hashFileIdentityKey(fileIdentityKey(path, fileTime, size));
}
