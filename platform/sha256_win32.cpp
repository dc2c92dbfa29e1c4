/*
 * Computes a SHA-256 digest with CNG, each object holding its own hash handle from one shared
 * provider; a failed step clears ok, which makes later steps do nothing and finish return nothing.
 */
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

struct Sha256::State {
    BCRYPT_HASH_HANDLE hash = nullptr;
};

void Sha256::StateFree::operator()(State* s) const {
    if (s->hash != nullptr) {
        ::BCryptDestroyHash(s->hash);
    }
    delete s;
}

namespace {

// Opened once and kept for the run; hash objects of it may be used from any thread.
BCRYPT_ALG_HANDLE sha256Provider() {
    // The static is initialised once even when threads race here; a failed open is kept as null
    // too, so it is not tried again.
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            opened = nullptr;
        }
        return opened;
    }();
    return provider;
}

}  // namespace

Sha256::Sha256() : state(new State) {
    BCRYPT_ALG_HANDLE provider = sha256Provider();
    ok = provider != nullptr
        && BCRYPT_SUCCESS(::BCryptCreateHash(provider, &state->hash, nullptr, 0, nullptr, 0, 0));
}

void Sha256::update(const void* data, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    while (ok && size > 0) {
        // CNG takes the length as a 32-bit ULONG, so larger input goes in pieces of 1 GiB: 2.5 GiB
        // takes three calls.
        const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(size, 1u << 30));
        ok = BCRYPT_SUCCESS(::BCryptHashData(state->hash, bytes, chunk, 0));
        bytes += chunk;
        size -= chunk;
    }
}

std::optional<Sha256Digest> Sha256::finish() {
    Sha256Digest digest{};
    ok = ok && BCRYPT_SUCCESS(::BCryptFinishHash(state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    if (!ok) {
        return std::nullopt;
    }
    return digest;
}
