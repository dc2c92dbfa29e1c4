// Whole-file reading and crash-safe whole-file replacement for the small
// per-user files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The file's bytes; nothing when it cannot be opened or read.
std::optional<std::string> readTextFile(const std::string& path);

// Writes content to a temporary file in the same folder and renames it over
// path, so a failure at any point leaves the previous file as it was.
// Returns false on failure; the temporary file is then removed.
bool replaceFileContents(const std::string& path, std::string_view content);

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
