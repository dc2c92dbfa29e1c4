// FileMetadata operations: describing a data file and hashing its bytes.
#include "engine/data_model.h"
#include "engine/byte_count.h"
#include "engine/file_bytes.h"
#include "engine/text_decoding.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

#include <sys/stat.h>

namespace {

constexpr std::size_t blockSize = std::size_t{4} << 20;
constexpr std::uint64_t parallelCountThreshold = std::uint64_t{64} << 20;

// Counts the bytes from offset begin up to end (or the end of the file) in
// blocks; detects the encoding from the first block when asked. False on a
// read error.
bool countFrom(const FileHandle& file, std::uint64_t begin, std::uint64_t end, ByteCounts& counts,
               TextEncoding* encoding) {
    LargeBuffer buffer(blockSize);
    if (!buffer.ok()) {
        return false;
    }
    for (std::uint64_t offset = begin; offset < end;) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, end - offset));
        const std::int64_t got = file.readAt(buffer.data(), wanted, offset);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        const auto size = static_cast<std::size_t>(got);
        countBytes(buffer.data(), size, counts);
        if (encoding != nullptr && offset == begin) {
            *encoding = detectEncoding(std::string_view(buffer.data(), size));
        }
        offset += size;
    }
    return true;
}

std::string systemErrorText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

void FileMetadata::setFileMetadata(const std::string& filePath) {
    errorMessage.clear();
    valid = false;
    if (filePath.empty()) {
        errorMessage = "File path is empty";
        return;
    }
    try {
        struct stat info {};
        if (filePath.find('\0') != std::string::npos) {
            errorMessage = "File does not exist: " + filePath;
            return;
        }
        if (::stat(filePath.c_str(), &info) != 0) {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR) {
                errorMessage = "File does not exist: " + filePath;
            } else {
                errorMessage = "Cannot access file: " + filePath + " (" + systemErrorText(error) + ")";
            }
            return;
        }
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(filePath, ec);
        if (ec) {
            errorMessage = "Cannot access file: " + filePath + " (" + ec.message() + ")";
            return;
        }
        path = absolute.lexically_normal().string();

        const auto cannotOpen = [&](const char* what) {
            errorMessage = what + path;
            lineCount = 0;
            delimiterCount = 0;
            contentHash.clear();
        };
        FileHandle file = FileHandle::openRegular(path);
        if (!file.isOpen()) {
            cannotOpen("Cannot open file: ");
            return;
        }
        fileSize = file.size();
        lineCount = 0;
        // A large file is counted in two halves at once; the first block,
        // which decides the encoding, is always the first half's.
        std::uint64_t split = UINT64_MAX;
        if (fileSize >= parallelCountThreshold && std::thread::hardware_concurrency() >= 2) {
            split = fileSize / 2 / blockSize * blockSize;
        }
        ByteCounts counts;
        ByteCounts secondHalf;
        bool secondHalfOk = true;
        std::thread helper;
        if (split != UINT64_MAX) {
            try {
                helper = std::thread([&] { secondHalfOk = countFrom(file, split, UINT64_MAX, secondHalf, nullptr); });
            } catch (const std::system_error&) {
                split = UINT64_MAX;
            }
        }
        const bool firstHalfOk = countFrom(file, 0, split, counts, &encoding);
        if (helper.joinable()) {
            helper.join();
        }
        if (!firstHalfOk || !secondHalfOk) {
            cannotOpen("Cannot read file: ");
            return;
        }
        counts.lineFeeds += secondHalf.lineFeeds;
        counts.commas += secondHalf.commas;
        counts.tabs += secondHalf.tabs;
        lineCount = static_cast<std::uint32_t>(counts.lineFeeds);
        if (counts.tabs > counts.commas) {
            delimiter = '\t';
            delimiterCount = static_cast<std::uint32_t>(counts.tabs);
        } else {
            delimiter = ',';
            delimiterCount = static_cast<std::uint32_t>(counts.commas);
        }
        errorMessage.clear();
        valid = true;
    } catch (const std::bad_alloc&) {
        errorMessage = "Not enough memory to describe file: " + filePath;
        valid = false;
    }
}

void FileMetadata::computeHash() {
    if (!valid) {
        errorMessage = "computeHash() requires successful setFileMetadata() call";
        return;
    }
    try {
        FileHandle file = FileHandle::openRegular(path);
        if (!file.isOpen()) {
            errorMessage = "Cannot open file for hashing: " + path;
            contentHash.clear();
            return;
        }
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        LargeBuffer buffer(blockSize);
        bool ok = context && buffer.ok() && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
        while (ok) {
            const std::int64_t got = file.readSome(buffer.data(), blockSize);
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            ok = EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) == 1;
        }
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (!ok || EVP_DigestFinal_ex(context.get(), digest, &digestLength) != 1) {
            errorMessage = "Cannot read file for hashing: " + path;
            contentHash.clear();
            return;
        }
        static constexpr char hexDigits[] = "0123456789ABCDEF";
        std::string hex;
        hex.reserve(digestLength * 2);
        for (unsigned int i = 0; i < digestLength; ++i) {
            hex += hexDigits[digest[i] >> 4];
            hex += hexDigits[digest[i] & 0x0F];
        }
        contentHash = std::move(hex);
    } catch (const std::bad_alloc&) {
        errorMessage = "Cannot read file for hashing: " + path;
        contentHash.clear();
    }
}
