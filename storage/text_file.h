// Whole-file reading and crash-safe whole-file replacement for the small
// per-user files.
#pragma once

#include "platform/file_replace.h"

#include <optional>
#include <string>
#include <string_view>

// How a save of a per-user file ended; the App turns the failures into log lines.
enum class SaveOutcome {
    Saved,
    // No data folder: nothing is read or written, by design.
    NoDataFolder,
    // Neither through a temporary file nor in place.
    Failed,
    // The file is there but could not be read, so it was left alone rather
    // than replaced by what this run knows.
    KeptUnreadable,
};

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> readTextFile(const std::string& path);

// fileIsAbsent and replaceFileContents (crash-safe whole-file replacement)
// come from platform/file_replace.h.

// Removes the temporary files "<path>.tmp<pid>" that a save of a process no
// longer running left behind (a crash between writing and renaming).
void removeStaleTemporaryFiles(const std::string& path);

// Calls fn(line) for every line split at LF, with one trailing CR removed;
// empty lines are skipped.
template <typename Fn>
void forEachNonEmptyLine(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            fn(line);
        }
    }
}
