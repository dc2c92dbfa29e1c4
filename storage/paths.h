// Path helpers shared by the browser, file selection and the history. Paths
// are taken as they stand: a name may begin or end with a blank, so only
// the callers trim, and only what a person typed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The platform path of UTF-8 text.
std::filesystem::path pathFromUtf8(std::string_view text);

// The UTF-8 text of a platform path.
std::string utf8FromPath(const std::filesystem::path& path);

// Lexically normal form (no file system access); "." for a path that
// normalises to nothing, empty for empty text.
std::string normalizePath(std::string_view text);

// The path without its last element; a root is its own parent and a single
// relative name has an empty parent.
std::string parentPath(std::string_view text);

// An object of any kind is there (symbolic links followed).
bool pathExists(std::string_view text);

// A directory is there (symbolic links followed).
bool isDirectoryPath(std::string_view text);

// Equal after folding ASCII A-Z; every other byte must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// needle occurs in text after ASCII folding; an empty needle always does.
bool containsIgnoreCase(std::string_view text, std::string_view needle);

// Whether two paths name the same file for identity tests (history,
// current directory, selection). Exact on case-sensitive file systems.
bool samePath(std::string_view a, std::string_view b);

// A text that is equal for two paths exactly when samePath holds, to key
// paths in hash tables.
std::string pathIdentity(std::string_view path);

// The file name's extension, ASCII-folded, is .csv, .txt or .tsv.
bool isDataFileName(std::string_view path);

// Tree order: folded byte order of the labels.
bool treeOrderLess(std::string_view a, std::string_view b);

// List order: directories first, then folded byte order of the names.
bool listOrderLess(bool aIsDirectory, std::string_view aName, bool bIsDirectory, std::string_view bName);
