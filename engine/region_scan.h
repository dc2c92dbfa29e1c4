// Analysis while parsing, for callers that need no value lists: the data
// region is parsed in blocks, and each block's values are fed to the
// analysis scan in file order and then forgotten. Memory stays a few blocks
// of text and values, whatever the file's size.
#pragma once

#include "engine/column_scan.h"
#include "engine/data_model.h"
#include "engine/row_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Text per block: large enough that the threads rarely wait for each other,
// small enough that a block's values are still in the cache when scanned.
inline constexpr std::size_t kScanBlockBytes = std::size_t{4} << 20;

// Parses [regionBegin, regionEnd) as parseDataRegion does, on the threads
// threadMode gives, but feeds the values to scan (started by the caller)
// instead of keeping them. Messages reach out.messages with the same text
// and order as parseDataRegion's. With releaseParsedText the text of every
// block scanned is given back to the system. A watch, when given, hears of
// the bytes parsed (reporting on the calling thread) and may stop the scan
// early, which leaves it incomplete. outputs, when given, are the threads'
// block lists, one per thread (grown as needed) and kept for the caller's
// next region; their content on entry does not matter. file: the mapping the
// region lies in, read through the file (see ParseChunk), or null. Returns
// the row count.
std::size_t scanDataRegion(ParsedData& out, const char* regionBegin, const char* regionEnd, std::int64_t titleLine,
                           const std::vector<std::size_t>& keptPositions, const std::string& dataEndKeyword,
                           ThreadMode threadMode, unsigned hardwareThreads, bool releaseParsedText,
                           std::size_t blockBytes, ColumnStreamScan& scan, ParseWatch* watch = nullptr,
                           std::vector<ChunkOutput>* outputs = nullptr, const MappedFile* file = nullptr);
