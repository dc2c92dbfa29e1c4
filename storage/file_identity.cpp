#include "storage/file_identity.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <array>
#include <memory>

namespace {

// Seconds from 1601-01-01 to 1970-01-01: the same file gives the same hash
// on both systems.
constexpr std::int64_t windowsEpochOffsetSeconds = 11644473600;

std::array<unsigned char, 32> sha256(std::string_view data) {
    std::array<unsigned char, 32> digest{};
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int length = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        digest.fill(0);
    }
    return digest;
}

}  // namespace

std::string fileIdentityKey(std::string_view path, std::uint64_t windowsFileTime, std::int64_t size) {
    std::string key(path);
    key += '|';
    key += std::to_string(windowsFileTime);
    key += '|';
    key += std::to_string(size);
    return key;
}

std::string hashFileIdentityKey(std::string_view key) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    const auto digest = sha256(key);
    std::string hex;
    for (std::size_t i = 0; i < 8; ++i) {
        hex += hexDigits[digest[i] >> 4];
        hex += hexDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string computeFileIdentityHash(std::string_view path) {
    std::int64_t size = -1;
    std::uint64_t fileTime = 0;
    struct stat info{};
    if (stat(std::string(path).c_str(), &info) == 0) {
        // Only regular files have a size, as with the standard size query.
        if (S_ISREG(info.st_mode)) {
            size = static_cast<std::int64_t>(info.st_size);
        }
        const std::int64_t seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) + windowsEpochOffsetSeconds;
        if (seconds >= 0) {
            fileTime = static_cast<std::uint64_t>(seconds) * 10000000u +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 100u;
        }
    }
    return hashFileIdentityKey(fileIdentityKey(path, fileTime, size));
}
