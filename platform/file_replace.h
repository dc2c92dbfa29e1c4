// Crash-safe replacement of a whole small file, and whether a path names
// nothing. One file per OS: file_replace_posix.cpp, file_replace_win32.cpp.
#pragma once

#include <string>
#include <string_view>

// Nothing is there (as opposed to a file that cannot be read).
bool fileIsAbsent(const std::string& path);

// Writes content to "<target>.tmp<pid>" in the same folder, flushes it to the
// disk and renames it over the target, so a failure at any point leaves the
// previous file as it was. The target is the file a symbolic link points to,
// so the link stays; an existing file the user may not write is left alone,
// as an in-place write would. When the folder refuses the temporary file but
// the file itself may be written, the file is rewritten in place and flushed
// instead. Returns false on failure; the temporary file is then removed.
bool replaceFileContents(const std::string& path, std::string_view content);
