// Whole-file reading and crash-safe whole-file replacement for the small
// per-user files.
#pragma once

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

// Nothing is there (as opposed to a file that cannot be read).
bool fileIsAbsent(const std::string& path);

// Writes content to a temporary file in the same folder and renames it over
// path, so a failure at any point leaves the previous file as it was.
// A symbolic link keeps pointing at the replaced file, and an existing file
// the user may not write is left alone, as an in-place write would.
// When the folder refuses the temporary file but the file itself may be
// written, the file is rewritten in place and synced instead.
// Returns false on failure; the temporary file is then removed.
bool replaceFileContents(const std::string& path, std::string_view content);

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
