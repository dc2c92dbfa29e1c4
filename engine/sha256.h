// SHA-256 through the system's crypto library, for the content hash of a
// data file and the identity hash of a file's path, time and size.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

using Sha256Digest = std::array<unsigned char, 32>;

// A digest fed in pieces: update() any number of times, then finish() once.
class Sha256 {
public:
    Sha256();

    void update(const void* data, std::size_t size);
    // The digest; nothing when any step failed.
    std::optional<Sha256Digest> finish();

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, ContextFree> context;
    bool ok = false;
};

// Digest of one piece of text; nothing when the library fails.
std::optional<Sha256Digest> sha256(std::string_view data);

// The first count bytes as hex digits, high nibble first.
std::string hexDigits(const Sha256Digest& digest, std::size_t count, bool upperCase);
