/*
 * Computes a SHA-256 digest with OpenSSL's EVP calls, where ok carries the first failure through
 * to finish.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
};

void Sha256::StateFree::operator()(State* s) const {
    EVP_MD_CTX_free(s->context);
    delete s;
}

Sha256::Sha256() : state(new State) {
    ok = state->context && EVP_DigestInit_ex(state->context, EVP_sha256(), nullptr) == 1;
}

void Sha256::update(const void* data, std::size_t size) {
    // After a failure the short circuit skips OpenSSL, so finish returns nothing rather than a
    // digest of partial data.
    ok = ok && EVP_DigestUpdate(state->context, data, size) == 1;
}

std::optional<Sha256Digest> Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(state->context, digest.data(), &length) == 1 && length == digest.size();
    if (!ok) {
        return std::nullopt;
    }
    return digest;
}
