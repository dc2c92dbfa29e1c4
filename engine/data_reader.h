// Turns a data file into titles and one value list per channel column.
#pragma once

#include "engine/column_scan.h"
#include "engine/data_model.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the file at path (UTF-8) into out, discarding out's previous content.
// formatConfigPath names a JSON layout file; empty means the built-in layouts.
// Returns true when titles and values were read. Every problem is appended to
// out.messages; nothing is thrown. Computes the content hash on a background
// task and returns only after it has finished.
bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress);

// Where the values go when nobody needs the lists: into the analysis scan,
// block by block as the file is parsed.
struct ScanWhileParsing {
    // -1 means the last column; an index out of range compares nothing.
    std::int32_t ambientTempColumn = -1;
    // Text per block.
    std::size_t blockBytes = std::size_t{4} << 20;
    // Started by the reader once the titles are known.
    ColumnStreamScan scan;
    // Values in the first column.
    std::size_t rows = 0;
};

// readDataFile, but the values are scanned into streamed instead of being
// kept: out.columns stays empty, and memory stays a few blocks of the file.
bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, ScanWhileParsing& streamed);

// The whole file named by meta.path decoded to UTF-8 by meta.encoding;
// empty when the file cannot be read.
std::string readTextContent(const FileMetadata& meta);
