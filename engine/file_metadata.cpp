// FileMetadata operations: describing a data file and hashing its bytes.
#include "engine/data_model.h"
#include "engine/byte_count.h"
#include "engine/file_bytes.h"
#include "engine/sha256.h"
#include "engine/text_decoding.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>

#include <sys/stat.h>

namespace {

constexpr std::size_t blockSize = std::size_t{4} << 20;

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
        LargeBuffer buffer(blockSize);
        if (!buffer.ok()) {
            cannotOpen("Cannot read file: ");
            return;
        }
        fileSize = file.size();
        lineCount = 0;
        ByteCounts counts;
        bool firstBlock = true;
        for (;;) {
            const std::int64_t got = file.readSome(buffer.data(), blockSize);
            if (got < 0) {
                cannotOpen("Cannot read file: ");
                return;
            }
            if (got == 0) {
                break;
            }
            const auto size = static_cast<std::size_t>(got);
            countBytes(buffer.data(), size, counts);
            if (firstBlock) {
                encoding = detectEncoding(std::string_view(buffer.data(), size));
                firstBlock = false;
            }
        }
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
        Sha256 hash;
        LargeBuffer buffer(blockSize);
        bool ok = buffer.ok();
        while (ok) {
            const std::int64_t got = file.readSome(buffer.data(), blockSize);
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            hash.update(buffer.data(), static_cast<std::size_t>(got));
        }
        const auto digest = hash.finish();
        if (!ok || !digest) {
            errorMessage = "Cannot read file for hashing: " + path;
            contentHash.clear();
            return;
        }
        contentHash = hexDigits(*digest, digest->size(), true);
    } catch (const std::bad_alloc&) {
        errorMessage = "Cannot read file for hashing: " + path;
        contentHash.clear();
    }
}
