// Turns a data file into titles and one value list per channel column.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <string>

// A row of titles with more fields than this fails the read ("Too many
// columns: "): memory per column would outgrow the file many times over.
inline constexpr std::size_t maxColumnCount = 100000;

// Reads the file at path (UTF-8) into out, discarding out's previous content.
// formatConfigPath names a JSON layout file; empty means the built-in layouts.
// Returns true when titles and values were read. Every problem is appended to
// out.messages; nothing is thrown. Computes the content hash on a background
// task and returns only after it has finished.
bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress);

// The whole file named by meta.path decoded to UTF-8 by meta.encoding;
// empty when the file cannot be read.
std::string readTextContent(const FileMetadata& meta);
