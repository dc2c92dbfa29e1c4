// SHA-256 for the content hash of a data file and the identity hash of a
// file's path, time and size; the digest itself comes from the system.
#pragma once

#include "platform/sha256.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Digest of one piece of text; nothing when the library fails.
std::optional<Sha256Digest> sha256(std::string_view data);

// The first count bytes as hex digits, high nibble first.
std::string hexDigits(const Sha256Digest& digest, std::size_t count, bool upperCase);
