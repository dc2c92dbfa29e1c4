// The open-file dialog of the main page, drawn with ImGui as a modal popup that
// leaves the frame loop running: its state record and the rules it follows.
#pragma once

#include "storage/file_tree.h"

#include <string>
#include <string_view>
#include <vector>

struct OpenFileDialog {
    // Open the popup at its next draw.
    bool requested = false;
    // Folder whose entries are listed.
    std::string currentDir;
    // The path field: the chosen entry or what the user typed.
    char pathText[512] = {};
    // 0: data files, 1: all files.
    int filterIndex = 0;
    // Entries of currentDir in list order, before the type filter; read on a change only.
    std::vector<DirectoryEntry> entries;
    std::string listedDir;
    bool listingDirty = true;
    // Shown under the list after an "打开" that named no existing file.
    bool showNotAFile = false;
};

// Folder the dialog starts in, derived from the path field's text: the parent of a
// file, the root for a file directly under it, the text itself for a bare name.
// Empty when the text is blank.
std::string dialogStartFolder(std::string_view pathText);

// The entry is listed under the type filter (directories always are).
bool passesDialogFilter(const DirectoryEntry& entry, int filterIndex);

// Prepares the dialog to open in the folder derived from pathText, or in fallbackDir
// when that folder does not exist.
void openDialogAt(OpenFileDialog& dialog, std::string_view pathText, std::string_view fallbackDir);

// Moves the dialog into another folder; the listing is read at the next draw.
void enterDialogFolder(OpenFileDialog& dialog, std::string_view dir);
