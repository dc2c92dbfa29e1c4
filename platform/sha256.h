// SHA-256 through the system's crypto library: OpenSSL on Linux, CNG on Windows.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

using Sha256Digest = std::array<unsigned char, 32>;

// A digest fed in pieces: update() any number of times, then finish() once.
class Sha256 {
public:
    Sha256();

    void update(const void* data, std::size_t size);
    // The digest; nothing when any step failed.
    std::optional<Sha256Digest> finish();

private:
    // The system library's hash state.
    struct State;
    struct StateFree {
        void operator()(State* state) const;
    };
    std::unique_ptr<State, StateFree> state;
    bool ok = false;
};

