// The directory browser's model: a lazily read tree of directories, the
// listing of the current directory with its filter, and the moves that the
// file tree page, file selection and processing make.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

struct FileTreeNode {
    // Normalised path; also the node's identity in the tree widget.
    std::string path;
    // "桌面", "主目录", the path itself for a drive, else the file name.
    std::string label;
    bool childrenLoaded = false;
    // Subdirectories in tree order; empty until loaded.
    std::vector<FileTreeNode> children;
};

struct DirectoryEntry {
    std::string path;
    // The file name; the path itself when the file name is empty.
    std::string name;
    // Following symbolic links.
    bool isDirectory = false;
    bool isDataFile = false;
};

// The browser's state; App holds one.
struct FileTreeState {
    std::vector<FileTreeNode> fileTreeRoots;
    // The listed directory; empty when there is none.
    std::string fileTreeCurrentDir;
    // The directory or file last selected or located.
    std::string fileTreeSelectedPath;
    // The filter as typed on the page, NUL-terminated.
    std::array<char, 128> fileTreeFilterText{};
    // Directory and filter from which fileTreeEntries was read.
    std::string fileTreeListedDir;
    std::string fileTreeListedFilter;
    std::vector<DirectoryEntry> fileTreeEntries;
    // Read the listing again at the next refreshDirectoryListing.
    bool fileTreeListingDirty = true;
};

// Desktop folder ("桌面"), home ("主目录"), "/", then the mounted removable
// drives labelled with their paths. Not sorted.
std::vector<FileTreeNode> buildFileTreeRoots();

// Subdirectories of dir in tree order; empty when dir cannot be read. An
// enumeration that fails part-way keeps what it read.
std::vector<FileTreeNode> listSubdirectories(std::string_view dir);

// Entries of dir whose name or path contains filter (ASCII case folded), in
// list order; entries whose type cannot be read are left out.
std::vector<DirectoryEntry> listDirectoryEntries(std::string_view dir, std::string_view filter);

// Reads the node's subdirectories once; a loaded node is never read again.
void loadTreeChildren(FileTreeNode& node);

// Rebuilds the roots, drops a selection that no longer exists and picks a
// current directory: the present one, else that of filePathText, else the
// desktop, else the first root.
void refreshFileTreeRoots(FileTreeState& state, std::string_view filePathText);

// Reads the listing again when the directory, the filter or the dirty flag
// asks for it; otherwise leaves it as it is.
void refreshDirectoryListing(FileTreeState& state);

// Moves to an existing directory and selects it; anything else changes nothing.
void navigateToDirectory(FileTreeState& state, std::string_view path);

// Selects an existing file or directory and moves to it (a file: to its folder).
void locatePathInFileTree(FileTreeState& state, std::string_view path);
