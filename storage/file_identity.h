// A short hash that tells files apart by path, last-write time and size,
// without reading their contents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text that is hashed: path, "|", last-write time as a Windows file time
// (0 when unknown), "|", size (-1 when unknown).
std::string fileIdentityKey(std::string_view path, std::uint64_t windowsFileTime, std::int64_t size);

// First 8 bytes of SHA-256 of the key as 16 lowercase hex digits.
std::string hashFileIdentityKey(std::string_view key);

// Never fails: a missing file still yields a hash.
std::string computeFileIdentityHash(std::string_view path);
