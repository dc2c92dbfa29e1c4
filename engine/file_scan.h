// Describing a data file in two steps. The reader describes the file from
// its first block only and counts the remaining bytes in the same pass as
// the content hash, instead of reading the whole file once more just to
// count its line feeds and separators.
#pragma once

#include "engine/byte_count.h"
#include "engine/data_model.h"
#include "platform/file_bytes.h"

#include <cstdint>
#include <string>

// Size of the first block: it decides the encoding and, until the whole
// file is counted, the separator.
constexpr std::uint64_t firstBlockBytes = std::uint64_t{4} << 20;

struct PartialByteCounts {
    ByteCounts counts;
    // Bytes counted from the start of the file.
    std::uint64_t countedBytes = 0;
    // The count reached the end of the file.
    bool complete = false;
};

// Does what setFileMetadata does, except that it counts only the first block;
// lineCount, delimiter and delimiterCount then describe that block alone
// until the rest is counted and applyByteCounts() is called. The block is
// read into buffer when given, which a caller reading many files keeps.
PartialByteCounts describeFileStart(FileMetadata& meta, const std::string& path, LargeBuffer* buffer = nullptr);

// Counts the bytes past counts.countedBytes through read(). False on a read
// error, after setting errorMessage as setFileMetadata would.
bool countRestOfFile(FileMetadata& meta, PartialByteCounts& counts);

// Sets lineCount, delimiter and delimiterCount from the counts of the whole file.
void applyByteCounts(FileMetadata& meta, const ByteCounts& counts);

// Adds the counts of [begin, end), where begin is the file offset of data
// and only bytes at or past from are counted.
void countBytesFrom(const char* data, std::uint64_t begin, std::uint64_t end, std::uint64_t from,
                    ByteCounts& counts);

// computeHash(), which also counts on the way the bytes that partial has
// not covered yet, when partial is given. False when the file ended before
// meta.fileSize bytes: it was cut short, and neither hash nor count is set.
bool computeHashCounting(FileMetadata& meta, PartialByteCounts* partial);
