// Turns a data file into titles and one value list per channel column.
#pragma once

#include "engine/data_model.h"

#include <string>

// Reads the file at path (UTF-8) into out, discarding out's previous content.
// formatConfigPath names a JSON layout file; empty means the built-in layouts.
// Returns true when titles and values were read. Every problem is appended to
// out.messages; nothing is thrown. Computes the content hash on a background
// task and returns only after it has finished.
// cancel, when given and set by another thread, stops the parse early: the
// result is then false with the message cancelledMessage.
bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress,
                  const std::atomic<bool>* cancel = nullptr);

// The whole file named by meta.path decoded to UTF-8 by meta.encoding;
// empty when the file cannot be read.
std::string readTextContent(const FileMetadata& meta);
