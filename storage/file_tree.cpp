/*
 * Keeps the state behind a file browser: a tree of folders loaded on demand and a filtered listing
 * of one current directory. Navigation changes just the current directory, the selection and a
 * dirty flag; refreshDirectoryListing later does the reading, and skips it when nothing changed.
 * File system errors don't reach the caller: unreadable entries are left out and invalid targets
 * leave the state as it was.
 */
#include "storage/file_tree.h"

#include "engine/text.h"
#include "platform/os_folders.h"
#include "storage/paths.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

FileTreeNode makeNode(std::string path, std::string label) {
    FileTreeNode node;
    node.path = std::move(path);
    node.label = std::move(label);
    return node;
}

// Visits every entry of dir whose type (following symbolic links) can be
// read. Stops quietly when the directory cannot be opened or a step fails
// (a drive pulled out), keeping what was visited.
template <typename Fn>
void forEachReadableEntry(std::string_view dir, Fn&& fn) {
    const fs::path root = pathFromUtf8(dir);
    if (root.empty()) {
        return;
    }
    std::error_code ec;
    // The error-code forms of the constructor and of increment keep exceptions out. A failing step
    // sets ec, which ends the loop.
    fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        const fs::file_status status = it->status(statusError);
        // A link whose target is gone has the type not_found and is left out like an unreadable
        // entry.
        if (statusError || status.type() == fs::file_type::none || status.type() == fs::file_type::not_found) {
            continue;
        }
        const std::string path = normalizePath(utf8FromPath(it->path()));
        std::string name = utf8FromPath(it->path().filename());
        // A path without a file name part still needs a label, so the whole path serves.
        if (name.empty()) {
            name = path;
        }
        fn(path, name, status.type() == fs::file_type::directory);
    }
}

// A new current directory marks the listing for a fresh read.
void moveToDirectory(FileTreeState& state, const std::string& dir) {
    // Compares with samePath, so going to the directory already shown doesn't cause another read.
    if (!samePath(dir, state.fileTreeCurrentDir)) {
        state.fileTreeCurrentDir = dir;
        state.fileTreeListingDirty = true;
    }
}

}  // namespace

// The order matters: refreshFileTreeRoots takes the first root as its last resort. Desktop and
// home are left out when they are not existing directories.
std::vector<FileTreeNode> buildFileTreeRoots() {
    std::vector<FileTreeNode> roots;
    const std::string desktop = desktopDirectory();
    if (!desktop.empty() && isDirectoryPath(desktop)) {
        roots.push_back(makeNode(normalizePath(desktop), "桌面"));
    }
    const std::string home = homeDirectory();
    if (!home.empty() && isDirectoryPath(home)) {
        roots.push_back(makeNode(normalizePath(home), "主目录"));
    }
    for (const std::string& root : fileSystemRoots()) {
        const std::string path = normalizePath(root);
        roots.push_back(makeNode(path, path));
    }
    return roots;
}

std::vector<FileTreeNode> listSubdirectories(std::string_view dir) {
    std::vector<FileTreeNode> nodes;
    // Children are not read here, so opening one folder costs one directory read and not a walk of
    // the whole subtree.
    forEachReadableEntry(dir, [&](const std::string& path, const std::string& name, bool isDirectory) {
        if (isDirectory) {
            nodes.push_back(makeNode(path, name));
        }
    });
    std::sort(nodes.begin(), nodes.end(),
              [](const FileTreeNode& a, const FileTreeNode& b) { return treeOrderLess(a.label, b.label); });
    return nodes;
}

std::vector<DirectoryEntry> listDirectoryEntries(std::string_view dir, std::string_view filter) {
    std::vector<DirectoryEntry> entries;
    forEachReadableEntry(dir, [&](const std::string& path, const std::string& name, bool isDirectory) {
        // The filter is also tried on the full path, so one that matches the folder's own path,
        // such as "data" inside "/home/data", keeps every entry.
        if (!containsIgnoreCase(name, filter) && !containsIgnoreCase(path, filter)) {
            return;
        }
        // A directory is never flagged as a data file, even if its name looks like one.
        entries.push_back(DirectoryEntry{path, name, isDirectory, !isDirectory && isDataFileName(path)});
    });
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        return listOrderLess(a.isDirectory, a.name, b.isDirectory, b.name);
    });
    return entries;
}

// childrenLoaded is set even when nothing was found, so an empty or unreadable folder is not read
// again each time it is opened.
void loadTreeChildren(FileTreeNode& node) {
    if (!node.childrenLoaded) {
        node.children = listSubdirectories(node.path);
        node.childrenLoaded = true;
    }
}

// Replaces the root nodes, so children loaded under the old ones are dropped. The current
// directory is chosen in order: the present one, the typed path, the desktop, the first root.
void refreshFileTreeRoots(FileTreeState& state, std::string_view filePathText) {
    state.fileTreeRoots = buildFileTreeRoots();
    if (!state.fileTreeSelectedPath.empty() && !pathExists(state.fileTreeSelectedPath)) {
        state.fileTreeSelectedPath.clear();
    }
    // The current directory came from the file system: only the typed path is trimmed.
    std::string current = state.fileTreeCurrentDir;
    // The typed path counts only when there is no current directory yet; one that has since
    // vanished falls through to the desktop instead. A typed file leads to its folder.
    if (current.empty()) {
        const std::string typed = trimWhitespace(filePathText);
        if (!typed.empty() && pathExists(typed)) {
            current = isDirectoryPath(typed) ? normalizePath(typed) : normalizePath(parentPath(typed));
        }
    }
    if (current.empty() || !isDirectoryPath(current)) {
        const std::string desktop = desktopDirectory();
        if (!desktop.empty() && isDirectoryPath(desktop)) {
            current = normalizePath(desktop);
        } else {
            current = state.fileTreeRoots.empty() ? std::string() : state.fileTreeRoots.front().path;
        }
    }
    state.fileTreeCurrentDir = current;
    // Forgetting what was listed and setting the flag makes the next refreshDirectoryListing read
    // the disk, even if the directory is the same as before.
    state.fileTreeListedDir.clear();
    state.fileTreeListedFilter.clear();
    state.fileTreeEntries.clear();
    state.fileTreeListingDirty = true;
}

void refreshDirectoryListing(FileTreeState& state) {
    const std::string& dir = state.fileTreeCurrentDir;
    // The buffer may be full with no terminator if a caller wrote it badly.
    const auto& buffer = state.fileTreeFilterText;
    // Without a terminator std::find returns the end, so the view covers the whole buffer and no
    // more.
    const std::string filter =
        trimWhitespace(std::string_view(buffer.data(), std::find(buffer.begin(), buffer.end(), '\0') - buffer.begin()));
    // The filter is compared here, so editing its text triggers a new read without the dirty flag
    // being set.
    if (!state.fileTreeListingDirty && samePath(dir, state.fileTreeListedDir) && filter == state.fileTreeListedFilter) {
        return;
    }
    state.fileTreeEntries = listDirectoryEntries(dir, filter);
    // Records what the entries belong to; the next call compares against these two values.
    state.fileTreeListedDir = dir;
    state.fileTreeListedFilter = filter;
    state.fileTreeListingDirty = false;
}

void navigateToDirectory(FileTreeState& state, std::string_view path) {
    // normal is a separate copy, so path may refer to a string inside state that is overwritten
    // below.
    const std::string normal = normalizePath(path);
    if (normal.empty() || !isDirectoryPath(normal)) {
        return;
    }
    moveToDirectory(state, normal);
    // Set even when the directory didn't change, so the selection moves back from a file to its
    // folder.
    state.fileTreeSelectedPath = normal;
}

// Unlike navigateToDirectory this also accepts a file: the file is selected and its folder becomes
// the current directory. A path that doesn't exist changes nothing.
void locatePathInFileTree(FileTreeState& state, std::string_view path) {
    const std::string normal = normalizePath(path);
    if (normal.empty() || !pathExists(normal)) {
        return;
    }
    state.fileTreeSelectedPath = normal;
    if (isDirectoryPath(normal)) {
        moveToDirectory(state, normal);
        return;
    }
    const std::string parent = parentPath(normal);
    // The file stays selected when it has no parent to show; the current directory is then left
    // alone.
    if (parent.empty()) {
        return;
    }
    const std::string folder = normalizePath(parent);
    if (!folder.empty()) {
        moveToDirectory(state, folder);
    }
}
