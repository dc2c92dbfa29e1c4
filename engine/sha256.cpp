/*
 * Hashes a whole text in one pass through the platform's Sha256 object and turns the leading bytes
 * of a digest into hex text.
 */
#include "engine/sha256.h"

#include <algorithm>

std::optional<Sha256Digest> sha256(std::string_view data) {
    Sha256 hash;
    hash.update(data.data(), data.size());
    return hash.finish();
}

std::string hexDigits(const Sha256Digest& digest, std::size_t count, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    // A count past the digest length gives the whole digest.
    count = std::min(count, digest.size());
    hex.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}
