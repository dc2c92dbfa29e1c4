// Showing a folder in the desktop's file manager. open_folder_posix.cpp
// (xdg-open), open_folder_win32.cpp (ShellExecuteW).
#pragma once

#include <functional>
#include <string>

// Opens folder (UTF-8) in the file manager; false when the system refused or
// the opener could not be started. The path is handed over as one argument,
// never through a shell.
bool openFolder(const std::string& folder);

// The system's part of openFolder.
bool openSystemFolder(const std::string& folder);

// Tests route the request here instead; an empty function restores the system's.
void setOpenFolderTestSink(std::function<bool(const std::string&)> sink);
