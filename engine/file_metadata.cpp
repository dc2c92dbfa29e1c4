// FileMetadata operations: describing a data file and hashing its bytes.
#include "engine/data_model.h"
#include "engine/byte_count.h"
#include "engine/file_scan.h"
#include "platform/file_bytes.h"
#include "platform/file_status.h"
#include "engine/sha256.h"
#include "engine/text_decoding.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>


namespace {

// Blocks of the first-block size, so that the first read decides the encoding.
constexpr std::size_t blockSize = firstBlockBytes;
constexpr std::uint64_t parallelCountThreshold = std::uint64_t{64} << 20;

// Counts the bytes from offset begin up to end (or the end of the file) in
// blocks; detects the encoding from the first block when asked. Reads into
// reuse when given (grown to a block), else into a buffer of its own. False
// on a read error.
bool countFrom(const FileHandle& file, std::uint64_t begin, std::uint64_t end, ByteCounts& counts,
               TextEncoding* encoding, std::uint64_t* countedBytes, LargeBuffer* reuse = nullptr) {
    LargeBuffer own;
    LargeBuffer& buffer = reuse != nullptr ? *reuse : own;
    // A buffer kept by the caller is replaced only when it is smaller than a block or its
    // allocation had failed, so one buffer serves many files.
    if (buffer.capacity() < blockSize || !buffer.ok()) {
        buffer = LargeBuffer(blockSize);
        if (!buffer.ok()) {
            return false;
        }
    }
    // end may be UINT64_MAX, meaning the end of the file; the loop then stops at the read that
    // gives no bytes. A short read moves the offset only by what came, so nothing is skipped.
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
        // Only the read at begin decides the encoding; later blocks cannot change it.
        if (encoding != nullptr && offset == begin) {
            *encoding = detectEncoding(std::string_view(buffer.data(), size));
        }
        offset += size;
        *countedBytes += size;
    }
    return true;
}

std::string systemErrorText(int error) {
    return std::generic_category().message(error);
}

// Needs meta.path already set, since the message is built from it. The counts and the hash are
// cleared so that a failed description does not keep those of a file described before.
void failDescription(FileMetadata& meta, const char* what) {
    meta.errorMessage = what + meta.path;
    meta.valid = false;
    meta.lineCount = 0;
    meta.delimiterCount = 0;
    meta.contentHash.clear();
}

}  // namespace

// valid turns true only as the last step, so each early return leaves the file marked as not
// described. meta.path is set once the file's status is known; failures before that name the path
// as it was given.
PartialByteCounts describeFileStart(FileMetadata& meta, const std::string& filePath, LargeBuffer* buffer) {
    PartialByteCounts partial;
    meta.errorMessage.clear();
    meta.valid = false;
    if (filePath.empty()) {
        meta.errorMessage = "File path is empty";
        return partial;
    }
    try {
        // System calls that take a C string would stop at the NUL and look for a shorter name.
        if (filePath.find('\0') != std::string::npos) {
            meta.errorMessage = "File does not exist: " + filePath;
            return partial;
        }
        int error = 0;
        if (!fileStatus(filePath, error)) {
            if (error == ENOENT || error == ENOTDIR) {
                meta.errorMessage = "File does not exist: " + filePath;
            } else {
                meta.errorMessage = "Cannot access file: " + filePath + " (" + systemErrorText(error) + ")";
            }
            return partial;
        }
        std::error_code ec;
        // Through char8_t, so the path stays UTF-8 whatever the system's narrow encoding.
        const auto absolute = std::filesystem::absolute(std::u8string(filePath.begin(), filePath.end()), ec);
        if (ec) {
            meta.errorMessage = "Cannot access file: " + filePath + " (" + ec.message() + ")";
            return partial;
        }
        // Removes "." and ".." by the text of the path alone, without following links.
        const std::u8string normal = absolute.lexically_normal().u8string();
        meta.path.assign(normal.begin(), normal.end());

        FileHandle file = FileHandle::openRegular(meta.path);
        if (!file.isOpen()) {
            failDescription(meta, "Cannot open file: ");
            return partial;
        }
        meta.fileSize = file.size();
        meta.lineCount = 0;
        if (!countFrom(file, 0, firstBlockBytes, partial.counts, &meta.encoding, &partial.countedBytes, buffer)) {
            failDescription(meta, "Cannot read file: ");
            return partial;
        }
        // Fewer bytes than a full block means the count met the end of the file. A file of exactly
        // 4 MiB stays incomplete here, and the count of the rest then finds nothing more and
        // completes it.
        partial.complete = partial.countedBytes < firstBlockBytes;
        applyByteCounts(meta, partial.counts);
        meta.errorMessage.clear();
        meta.valid = true;
    } catch (const std::bad_alloc&) {
        meta.errorMessage = "Not enough memory to describe file: " + filePath;
        meta.valid = false;
    }
    return partial;
}

// Goes on from partial.countedBytes with a handle of its own, so meta.path must still be the one
// describeFileStart set. On success meta's line and separator counts are replaced by those of the
// whole file.
bool countRestOfFile(FileMetadata& meta, PartialByteCounts& partial) {
    if (partial.complete) {
        return true;
    }
    try {
        FileHandle file = FileHandle::openRegular(meta.path);
        if (!file.isOpen()) {
            failDescription(meta, "Cannot open file: ");
            return false;
        }
        // A large rest is counted in two halves at once.
        const std::uint64_t from = partial.countedBytes;
        const std::uint64_t size = file.size();
        std::uint64_t split = UINT64_MAX;
        if (size > from && size - from >= parallelCountThreshold && std::thread::hardware_concurrency() >= 2) {
            // Rounded down to whole blocks. With 4 MiB counted of a 104 MiB file, half the rest is
            // 50 MiB, that is 12 whole blocks or 48 MiB, and the split lies at 52 MiB.
            split = from + (size - from) / 2 / blockSize * blockSize;
        }
        // The helper writes only these three variables while this thread adds to partial.counts,
        // so neither needs a lock. They are read after the join.
        ByteCounts secondHalf;
        std::uint64_t secondHalfBytes = 0;
        bool secondHalfOk = true;
        std::thread helper;
        if (split != UINT64_MAX) {
            try {
                helper = std::thread(
                    [&] { secondHalfOk = countFrom(file, split, UINT64_MAX, secondHalf, nullptr, &secondHalfBytes); });
            } catch (const std::system_error&) {
                // No thread could be started: with the split taken back, the count below runs to
                // the end of the file on this thread.
                split = UINT64_MAX;
            }
        }
        std::uint64_t firstHalfBytes = 0;
        const bool firstHalfOk = countFrom(file, from, split, partial.counts, nullptr, &firstHalfBytes);
        // Joined before any return, because the helper's lambda refers to the locals of this
        // function.
        if (helper.joinable()) {
            helper.join();
        }
        if (!firstHalfOk || !secondHalfOk) {
            failDescription(meta, "Cannot read file: ");
            return false;
        }
        // Without a helper secondHalf is still empty and adds nothing.
        partial.counts += secondHalf;
        partial.countedBytes += firstHalfBytes + secondHalfBytes;
        partial.complete = true;
        applyByteCounts(meta, partial.counts);
        return true;
    } catch (const std::bad_alloc&) {
        meta.errorMessage = "Not enough memory to describe file: " + meta.path;
        meta.valid = false;
        return false;
    }
}

void applyByteCounts(FileMetadata& meta, const ByteCounts& counts) {
    meta.lineCount = static_cast<std::uint32_t>(counts.lineFeeds);
    // Tabs must outnumber commas; a tie, also that of a file with neither, gives the comma.
    if (counts.tabs > counts.commas) {
        meta.delimiter = '\t';
        meta.delimiterCount = static_cast<std::uint32_t>(counts.tabs);
    } else {
        meta.delimiter = ',';
        meta.delimiterCount = static_cast<std::uint32_t>(counts.commas);
    }
}

void countBytesFrom(const char* data, std::uint64_t begin, std::uint64_t end, std::uint64_t from,
                    ByteCounts& counts) {
    // For a block at offsets 4 to 8 with from at 6, first is 6 and the two bytes from data + 2 are
    // counted. A block that ends at or before from adds nothing.
    if (end > from) {
        const std::uint64_t first = std::max(begin, from);
        countBytes(data + (first - begin), static_cast<std::size_t>(end - first), counts);
    }
}

// The result of the second step need not be looked at: on failure it has already cleared valid and
// set errorMessage.
void FileMetadata::setFileMetadata(const std::string& filePath) {
    PartialByteCounts partial = describeFileStart(*this, filePath);
    if (valid) {
        countRestOfFile(*this, partial);
    }
}

void FileMetadata::computeHash() {
    computeHashCounting(*this, nullptr);
}

// Only the cut-short case returns false. The other failures return true with errorMessage set, so
// a caller must look at contentHash or errorMessage as well to know whether there is a digest.
bool computeHashCounting(FileMetadata& meta, PartialByteCounts* partial) {
    if (!meta.valid) {
        meta.errorMessage = "computeHash() requires successful setFileMetadata() call";
        return true;
    }
    const std::string& path = meta.path;
    try {
        FileHandle file = FileHandle::openRegular(path);
        if (!file.isOpen()) {
            meta.errorMessage = "Cannot open file for hashing: " + path;
            meta.contentHash.clear();
            return true;
        }
        Sha256 hash;
        LargeBuffer buffer(blockSize);
        bool ok = buffer.ok();
        ByteCounts counts;
        std::uint64_t offset = 0;
        while (ok) {
            const std::int64_t got = file.readSome(buffer.data(), blockSize);
            if (got <= 0) {
                ok = got == 0;
                break;
            }
            const auto size = static_cast<std::size_t>(got);
            hash.update(buffer.data(), size);
            // Collected apart from partial, which therefore stays as it was when the read fails
            // later. The first block, counted by describeFileStart, is passed over by its offset.
            if (partial != nullptr && !partial->complete) {
                countBytesFrom(buffer.data(), offset, offset + size, partial->countedBytes, counts);
            }
            offset += size;
        }
        // Only a shorter file is refused. One that grew since it was described gets the digest of
        // all the bytes read.
        if (ok && offset < meta.fileSize) {
            // The digest of what is left would pass for the file's own.
            meta.errorMessage = "Cannot read file: " + path + " (it was cut short while being read)";
            meta.contentHash.clear();
            return false;
        }
        const auto digest = hash.finish();
        if (!ok || !digest) {
            meta.errorMessage = "Cannot read file for hashing: " + path;
            meta.contentHash.clear();
            return true;
        }
        meta.contentHash = hexDigits(*digest, digest->size(), true);
        // meta itself still has the counts of the first block; the caller passes partial's counts
        // to applyByteCounts to bring it up to date.
        if (partial != nullptr && !partial->complete) {
            partial->counts += counts;
            partial->countedBytes = std::max(partial->countedBytes, offset);
            partial->complete = true;
        }
    } catch (const std::bad_alloc&) {
        meta.errorMessage = "Cannot read file for hashing: " + path;
        meta.contentHash.clear();
    }
    return true;
}
