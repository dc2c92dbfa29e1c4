/*
 * Converts between UTF-8 text and filesystem paths, and gives the comparisons, orderings and file
 * name tests built on that text. Callers pass paths as UTF-8 strings, and the platform differences
 * stay in here. Case folding goes through foldAscii throughout, so equality, search and sorting
 * agree with each other.
 */
#include "storage/paths.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

unsigned char foldAscii(char c) {
    // Unsigned, so bytes of multi-byte UTF-8 characters pass unchanged and sort after ASCII.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool foldedLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return foldAscii(x) < foldAscii(y); });
}

}  // namespace

std::string utf8FromPath(const fs::path& path) {
    // Native paths are UTF-8 bytes here; on Windows this goes through u8string.
#ifdef _WIN32
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return path.string();
#endif
}

fs::path pathFromUtf8(std::string_view text) {
#ifdef _WIN32
    // The char8_t string marks the bytes as UTF-8; a plain char string would be read in the
    // system's code page.
    return fs::path(std::u8string(text.begin(), text.end()));
#else
    return fs::path(text);
#endif
}

std::string normalizePath(std::string_view text) {
    fs::path path = pathFromUtf8(text);
    if (path.empty()) {
        return {};
    }
#ifndef _WIN32
    // The library keeps a lone "//" as it is; runs of separators become one.
    std::string collapsed = path.string();
    // unique drops each slash that follows another: "a//b///c" becomes "a/b/c".
    collapsed.erase(std::unique(collapsed.begin(), collapsed.end(), [](char a, char b) { return a == '/' && b == '/'; }),
                    collapsed.end());
    path = collapsed;
#endif
    // Works on the text alone, without looking at the disk: "a/./b/../c" becomes "a/c" even if b
    // is a symbolic link.
    return utf8FromPath(path.lexically_normal());
}

std::string parentPath(std::string_view text) {
    return utf8FromPath(pathFromUtf8(text).parent_path());
}

bool pathExists(std::string_view text) {
    const fs::path path = pathFromUtf8(text);
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined counts as not
    // existing.
    return !path.empty() && fs::exists(path, ec);
}

bool isDirectoryPath(std::string_view text) {
    const fs::path path = pathFromUtf8(text);
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

bool containsIgnoreCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) {
        return true;
    }
    const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                [](char x, char y) { return foldAscii(x) == foldAscii(y); });
    return it != text.end();
}

bool samePath(std::string_view a, std::string_view b) {
#ifdef _WIN32
    return equalsIgnoreCase(a, b);
#else
    return a == b;
#endif
}

// Two paths have the same key exactly when samePath holds for them, so hash lookups and direct
// comparisons agree. A change to one needs the same change in the other.
std::string pathIdentity(std::string_view path) {
    std::string key(path);
#ifdef _WIN32
    for (char& c : key) {
        c = static_cast<char>(foldAscii(c));
    }
#endif
    return key;
}

bool isDataFileName(std::string_view path) {
    std::string_view name = path;
#ifdef _WIN32
    const auto slash = name.find_last_of("/\\");
#else
    const auto slash = name.rfind('/');
#endif
    if (slash != std::string_view::npos) {
        name.remove_prefix(slash + 1);
    }
#ifdef _WIN32
    if (slash == std::string_view::npos && name.size() >= 2 && name[1] == ':') {
        name.remove_prefix(2);  // drive-relative "C:a.csv"
    }
    // An alternate data stream ("a.csv:info") is not part of the name.
    const auto colon = name.find(':');
    if (colon != std::string_view::npos) {
        name = name.substr(0, colon);
    }
#endif
    const auto dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension, so ".csv" is no data file. The last dot
    // of ".." is at 1, hence its own test.
    if (dot == std::string_view::npos || dot == 0 || name == "..") {
        return false;
    }
    const std::string_view extension = name.substr(dot);
    return equalsIgnoreCase(extension, ".csv") || equalsIgnoreCase(extension, ".txt") ||
           equalsIgnoreCase(extension, ".tsv");
}

bool treeOrderLess(std::string_view a, std::string_view b) {
    return foldedLess(a, b);
}

bool listOrderLess(bool aIsDirectory, std::string_view aName, bool bIsDirectory, std::string_view bName) {
    // Directories come before files whatever their names. Names that differ only in ASCII case are
    // equivalent, so a sort may leave them in either order.
    if (aIsDirectory != bIsDirectory) {
        return aIsDirectory;
    }
    return foldedLess(aName, bName);
}
