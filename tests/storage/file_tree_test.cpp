/*
 * Checks how folders are listed, filtered, cached, navigated and offered as roots, using a small
 * real tree built under a temporary home before a test runs. The helpers flatten a listing to one
 * string, so a single comparison covers order, kind and count. Many cases work on a FileTreeState:
 * navigating, locating or refreshing the roots changes its current folder and marks its listing
 * dirty, and refreshDirectoryListing later turns that into entries. Several cases clear the dirty
 * flag by hand before a step, so that a flag found set afterwards must come from that step.
 */
#include "storage/file_tree.h"
#include "storage/paths.h"
#include "tests/storage/temp_home.h"

#ifndef _WIN32
#include <dirent.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The folder mark is chosen first, so a folder called logs.csv shows as "logs.csv/" and not as a
// data file. The semicolon closes an entry, which makes an empty listing the empty string and a
// missing or extra entry visible.
std::string names(const std::vector<DirectoryEntry>& entries) {
    std::string out;
    for (const DirectoryEntry& e : entries) {
        out += e.name + (e.isDirectory ? "/" : e.isDataFile ? "*" : "") + ";";
    }
    return out;
}

std::string labels(const std::vector<FileTreeNode>& nodes) {
    std::string out;
    for (const FileTreeNode& n : nodes) {
        out += n.label + ";";
    }
    return out;
}

// strncpy writes no terminator when the text fills the whole count. The copy therefore stops one
// byte short of the buffer, and the fill has already made that last byte zero; a longer text is
// cut to size() - 1 characters.
void setFilter(FileTreeState& state, const char* text) {
    state.fileTreeFilterText.fill('\0');
    std::strncpy(state.fileTreeFilterText.data(), text, state.fileTreeFilterText.size() - 1);
}

}  // namespace

class FileTreeTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // A skip inside SetUp keeps the test body from running at all, so the cases of this
        // fixture can rely on POSIX separators and symbolic links without checking the platform
        // themselves.
        if (kOnWindows) {
            GTEST_SKIP() << "cases spelled as POSIX paths with symbolic links";
        }
        tree = root + "/tree";
        // logs.csv is a folder with the ending of a data file, which shows that the kind comes
        // from the file system and not from the name. "Alpha" with its capital tells an order that
        // ignores case from plain byte order, where it would still be first but "Notes.TXT" would
        // precede "alpha.csv".
        for (const char* dir : {"csv_out", "logs.csv", "zeta", "Alpha"}) {
            fs::create_directories(tree + "/" + dir);
        }
        // Three of these are not data files: in "a.csv.bak" the ending is not last, "readme" has
        // none, and ".csv" is a name made of the ending alone. "Notes.TXT" is one, so the ending
        // is compared without regard to case.
        for (const char* file : {"data.csv", "Notes.TXT", "alpha.csv", "a.csv.bak", "readme", ".csv"}) {
            writeFile(tree + "/" + file, "x");
        }
        // zlink leads to an existing folder and is listed as a folder. broken.csv leads to a file
        // that is not there, and a link without a target is left out of the listing.
        fs::create_directory_symlink(tree + "/zeta", tree + "/zlink");
        fs::create_symlink(tree + "/missing.csv", tree + "/broken.csv");
    }

    std::string tree;
};

// Folders come before files, and both groups are sorted without regard to case. The filter ignores
// case too and is compared with the whole path: "TREE" occurs in no name, yet it keeps all entries
// because their paths contain "/tree/".
TEST_F(FileTreeTest, ListsEntriesWithFilters) {
    // filter; expected listing ("/" marks directories, "*" data files)
    struct Case {
        const char* filter;
        const char* expected;
    };
    const Case cases[] = {
        {"", "Alpha/;csv_out/;logs.csv/;zeta/;zlink/;.csv;a.csv.bak;alpha.csv*;data.csv*;Notes.TXT*;readme;"},
        {"CSV", "csv_out/;logs.csv/;.csv;a.csv.bak;alpha.csv*;data.csv*;"},
        {"alpha", "Alpha/;alpha.csv*;"},
        {"nothing-like-this", ""},
        {"TREE", "Alpha/;csv_out/;logs.csv/;zeta/;zlink/;.csv;a.csv.bak;alpha.csv*;data.csv*;Notes.TXT*;readme;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(names(listDirectoryEntries(tree, c.filter)), c.expected);
    }

    // A folder given with a trailing slash must not yield a doubled slash in the entry's path,
    // since paths are compared as text elsewhere, for example with the selected path.
    const auto entries = listDirectoryEntries(tree + "/", "data");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].path, tree + "/data.csv");
    EXPECT_TRUE(listDirectoryEntries(tree + "/ ", "").empty()) << "a blank is part of the name";
}

// No name, a blank name, a missing folder and a plain file all give an empty list instead of an
// exception. The last check adds a folder that is really empty, so a caller cannot tell failure
// from emptiness by the result alone.
TEST_F(FileTreeTest, UnlistableDirectoriesGiveEmptyLists) {
    for (const std::string& dir : {std::string(), std::string("  "), tree + "/missing", tree + "/data.csv"}) {
        SCOPED_TRACE(dir);
        EXPECT_TRUE(listDirectoryEntries(dir, "").empty());
        EXPECT_TRUE(listSubdirectories(dir).empty());
    }
    EXPECT_TRUE(listDirectoryEntries(tree + "/zeta", "").empty());
}

TEST_F(FileTreeTest, UnreadableDirectoryListsAsEmpty) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions";
#else
    const std::string locked = tree + "/locked";
    fs::create_directories(locked + "/inner");
    fs::permissions(locked, fs::perms::none);
    // Permissions do not stop root, so the folder is probed by really opening it. The handle is
    // closed before the skip because GTEST_SKIP returns from the test at once.
    if (DIR* probe = opendir(locked.c_str())) {
        closedir(probe);
        GTEST_SKIP() << "this user can read a folder without permissions (root)";
    }
    EXPECT_TRUE(listDirectoryEntries(locked, "").empty());
    EXPECT_TRUE(listSubdirectories(locked).empty());
    // The parent still lists it.
    EXPECT_NE(names(listDirectoryEntries(tree, "locked")), "");
#endif
}

// A node is filled once and then left alone. The childrenLoaded flag decides this and not an empty
// child list: zeta has no subfolders at first, and the folder made afterwards stays unseen by a
// second load of the same node.
TEST_F(FileTreeTest, SubdirectoriesAreReadOnce) {
    EXPECT_EQ(labels(listSubdirectories(tree)), "Alpha;csv_out;logs.csv;zeta;zlink;");
    EXPECT_EQ(listSubdirectories(tree)[0].path, tree + "/Alpha");

    FileTreeNode node{tree + "/zeta", "zeta", false, {}};
    loadTreeChildren(node);
    EXPECT_TRUE(node.childrenLoaded);
    EXPECT_TRUE(node.children.empty());
    fs::create_directories(tree + "/zeta/later");
    loadTreeChildren(node);
    EXPECT_TRUE(node.children.empty());

    FileTreeNode top{tree, "tree", false, {}};
    loadTreeChildren(top);
    EXPECT_EQ(labels(top.children), "Alpha;csv_out;logs.csv;zeta;zlink;");
}

// The cached listing depends on the folder, the filter and the dirty flag. A file is written
// before most refreshes, so the result shows whether the disk was read: a stale list means the
// cache was used, a new name means it was not.
TEST_F(FileTreeTest, ListingIsReadAgainOnlyOnChange) {
    FileTreeState state;
    state.fileTreeCurrentDir = tree + "/zeta";
    refreshDirectoryListing(state);
    EXPECT_FALSE(state.fileTreeListingDirty);
    EXPECT_EQ(state.fileTreeListedDir, tree + "/zeta");
    EXPECT_EQ(names(state.fileTreeEntries), "");

    writeFile(tree + "/zeta/new.csv", "x");
    refreshDirectoryListing(state);
    EXPECT_EQ(names(state.fileTreeEntries), "") << "unchanged inputs keep the cached listing";

    setFilter(state, "  ");
    refreshDirectoryListing(state);
    EXPECT_EQ(names(state.fileTreeEntries), "") << "a blank filter is no filter";

    // "new.csv" has no letter a in its name. It is kept because the filter also looks at the path,
    // and the folder is called zeta.
    setFilter(state, "a");
    refreshDirectoryListing(state);
    EXPECT_EQ(names(state.fileTreeEntries), "new.csv*;");
    EXPECT_EQ(state.fileTreeListedFilter, "a");

    writeFile(tree + "/zeta/another.csv", "x");
    // "a" and "A" select the same files, but the change check compares the filter texts exactly,
    // so this counts as a change. another.csv appearing is the proof of the new read.
    setFilter(state, "A");
    refreshDirectoryListing(state);
    EXPECT_EQ(names(state.fileTreeEntries), "another.csv*;new.csv*;") << "the filter compares exactly";

    writeFile(tree + "/zeta/third.csv", "x");
    // Folder and filter are the same as in the last refresh, so the flag alone brings third.csv
    // in.
    state.fileTreeListingDirty = true;
    refreshDirectoryListing(state);
    EXPECT_EQ(names(state.fileTreeEntries), "another.csv*;new.csv*;third.csv*;");
}

// The two folders differ in one letter's case and hold different files. If the current folder were
// compared without case, the second navigation would count as staying put and the listing would
// still show upper.csv.
TEST_F(FileTreeTest, DirectoriesDifferingInCaseAreListedApart) {
    fs::create_directories(tree + "/Data");
    fs::create_directories(tree + "/data");
    writeFile(tree + "/Data/upper.csv", "x");
    writeFile(tree + "/data/lower.csv", "x");
    FileTreeState state;
    navigateToDirectory(state, tree + "/Data");
    refreshDirectoryListing(state);
    EXPECT_EQ(names(state.fileTreeEntries), "upper.csv*;");
    navigateToDirectory(state, tree + "/data");
    EXPECT_EQ(state.fileTreeCurrentDir, tree + "/data");
    refreshDirectoryListing(state);
    EXPECT_EQ(names(state.fileTreeEntries), "lower.csv*;");
}

TEST_F(FileTreeTest, NavigateMovesOnlyToDirectories) {
    FileTreeState state;
    state.fileTreeCurrentDir = tree;
    state.fileTreeListingDirty = false;
    // A file, a missing path and a blank text must leave the folder, the selection and the flag as
    // they were, so a wrong path typed by the user costs nothing.
    for (const std::string& ignored : {tree + "/data.csv", tree + "/missing", std::string("  ")}) {
        SCOPED_TRACE(ignored);
        navigateToDirectory(state, ignored);
        EXPECT_EQ(state.fileTreeCurrentDir, tree);
        EXPECT_EQ(state.fileTreeSelectedPath, "");
        EXPECT_FALSE(state.fileTreeListingDirty);
    }

    // The path is normalised as text before it is stored: "/./" goes, while the trailing slash
    // stays. The next call therefore repeats the slash to name the same folder.
    navigateToDirectory(state, tree + "/./zeta/");
    EXPECT_EQ(state.fileTreeCurrentDir, tree + "/zeta/");
    EXPECT_EQ(state.fileTreeSelectedPath, tree + "/zeta/");
    EXPECT_TRUE(state.fileTreeListingDirty);

    state.fileTreeListingDirty = false;
    navigateToDirectory(state, tree + "/zeta/");
    EXPECT_FALSE(state.fileTreeListingDirty) << "the same directory is not read again";
}

TEST_F(FileTreeTest, LocateMovesToFileFolderOrDirectory) {
    FileTreeState state;
    state.fileTreeCurrentDir = tree + "/zeta";
    state.fileTreeListingDirty = false;

    // For a file the view moves to its parent, taken after normalising: "csv_out/../data.csv"
    // selects tree/data.csv and opens tree, not csv_out.
    locatePathInFileTree(state, tree + "/csv_out/../data.csv");
    EXPECT_EQ(state.fileTreeSelectedPath, tree + "/data.csv");
    EXPECT_EQ(state.fileTreeCurrentDir, tree);
    EXPECT_TRUE(state.fileTreeListingDirty);

    state.fileTreeListingDirty = false;
    // alpha.csv lies in the folder already shown, so the selection moves and nothing has to be
    // read again.
    locatePathInFileTree(state, tree + "/alpha.csv");
    EXPECT_EQ(state.fileTreeSelectedPath, tree + "/alpha.csv");
    EXPECT_FALSE(state.fileTreeListingDirty);

    // A folder is opened itself and is also the selection; its parent is not shown, although the
    // name looks like a file.
    locatePathInFileTree(state, tree + "/logs.csv");
    EXPECT_EQ(state.fileTreeSelectedPath, tree + "/logs.csv");
    EXPECT_EQ(state.fileTreeCurrentDir, tree + "/logs.csv");
    EXPECT_TRUE(state.fileTreeListingDirty);

    state.fileTreeListingDirty = false;
    for (const std::string& ignored : {tree + "/missing.csv", tree + "/broken.csv", std::string()}) {
        SCOPED_TRACE(ignored);
        locatePathInFileTree(state, ignored);
        EXPECT_EQ(state.fileTreeSelectedPath, tree + "/logs.csv");
        EXPECT_FALSE(state.fileTreeListingDirty);
    }
}

// The working folder belongs to the whole process, so it is put back at the end. The checks in
// between are EXPECT and not ASSERT, because an ASSERT that fails would return before that last
// line.
TEST_F(FileTreeTest, RelativeFileLocatesIntoItsFolder) {
    const fs::path saved = fs::current_path();
    fs::current_path(tree);
    FileTreeState state;
    locatePathInFileTree(state, "data.csv");  // no parent: the folder stays
    EXPECT_EQ(state.fileTreeSelectedPath, "data.csv");
    EXPECT_EQ(state.fileTreeCurrentDir, "");
    locatePathInFileTree(state, "zeta/../alpha.csv");
    EXPECT_EQ(state.fileTreeSelectedPath, "alpha.csv");
    fs::current_path(saved);
}

TEST_F(FileTreeTest, RootsStartWithDesktopThenHomeThenFileSystemRoot) {
    // Nothing names a desktop yet, so home leads the list. Sizes are checked as a minimum since
    // more roots may follow, and those use their path as label.
    const auto withoutDesktop = buildFileTreeRoots();
    ASSERT_GE(withoutDesktop.size(), 2u);
    EXPECT_EQ(withoutDesktop[0].label, "主目录");
    EXPECT_EQ(withoutDesktop[1].label, "/");
    fs::create_directories(home + "/桌面");
    writeFile(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/桌面\"\n");
    const auto roots = buildFileTreeRoots();
    ASSERT_GE(roots.size(), 3u);
    EXPECT_EQ(roots[0].label, "桌面");
    EXPECT_EQ(roots[0].path, home + "/桌面");
    EXPECT_EQ(roots[1].label, "主目录");
    EXPECT_EQ(roots[1].path, home);
    EXPECT_EQ(roots[2].label, "/");
    EXPECT_EQ(roots[2].path, "/");
    for (std::size_t i = 3; i < roots.size(); ++i) {
        EXPECT_EQ(roots[i].label, roots[i].path);
    }
    for (const FileTreeNode& node : roots) {
        EXPECT_FALSE(node.childrenLoaded);
    }

    // Here the desktop setting points at the home folder itself. The entry is then dropped as a
    // desktop and home keeps its own label.
    writeFile(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME\"\n");
    const auto homeAsDesktop = buildFileTreeRoots();
    ASSERT_GE(homeAsDesktop.size(), 2u);
    EXPECT_EQ(homeAsDesktop[0].label, "主目录") << "the home folder is not listed twice";
    EXPECT_EQ(homeAsDesktop[1].label, "/");
}

TEST_F(FileTreeTest, RefreshRootsPicksTheCurrentDirectory) {
    fs::create_directories(home + "/Desktop");

    // present current dir; typed path; expected current dir
    struct Case {
        std::string current;
        std::string typed;
        std::string expected;
    };
    // The typed path counts only while no current folder is set; it is trimmed, and a file stands
    // for its parent. A current folder that is set but not usable falls back to the desktop even
    // when the typed path is good: "zeta " with typed data.csv gives Desktop, not tree.
    const Case cases[] = {
        {"", "", home + "/Desktop"},
        {"", " " + tree + "/data.csv ", tree},
        {"", tree + "/zeta", tree + "/zeta"},
        {"", tree + "/missing.csv", home + "/Desktop"},
        {tree + "/zeta", tree + "/data.csv", tree + "/zeta"},
        {tree + "/zeta ", tree + "/data.csv", home + "/Desktop"},  // a blank is part of the name
        {tree + "/gone", "", home + "/Desktop"},
        {tree + "/data.csv", "", home + "/Desktop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current + " | " + c.typed);
        FileTreeState state;
        state.fileTreeCurrentDir = c.current;
        // These values stand for an older listing. Refreshing the roots must clear them all and
        // set the flag, otherwise entries of the old folder could be shown under the new one.
        state.fileTreeListedDir = "x";
        state.fileTreeListedFilter = "y";
        state.fileTreeEntries.push_back({});
        state.fileTreeListingDirty = false;
        refreshFileTreeRoots(state, c.typed);
        EXPECT_EQ(state.fileTreeCurrentDir, c.expected);
        EXPECT_TRUE(state.fileTreeListingDirty);
        EXPECT_EQ(state.fileTreeListedDir, "");
        EXPECT_EQ(state.fileTreeListedFilter, "");
        EXPECT_TRUE(state.fileTreeEntries.empty());
        EXPECT_FALSE(state.fileTreeRoots.empty());
    }

    fs::remove(home + "/Desktop");
    FileTreeState state;
    refreshFileTreeRoots(state, "");
    EXPECT_EQ(state.fileTreeCurrentDir, home) << "no desktop: the first root";
}

// The roots are built anew, so subtrees loaded earlier are forgotten and read again on demand. The
// selection survives as long as its path exists and is emptied once the file is gone.
TEST_F(FileTreeTest, RefreshRootsDropsLoadedSubtreesAndVanishedSelection) {
    FileTreeState state;
    refreshFileTreeRoots(state, "");
    loadTreeChildren(state.fileTreeRoots[0]);
    state.fileTreeSelectedPath = tree + "/data.csv";
    refreshFileTreeRoots(state, "");
    EXPECT_FALSE(state.fileTreeRoots[0].childrenLoaded);
    EXPECT_EQ(state.fileTreeSelectedPath, tree + "/data.csv");

    fs::remove(tree + "/data.csv");
    refreshFileTreeRoots(state, "");
    EXPECT_EQ(state.fileTreeSelectedPath, "");
}

TEST_F(FileTreeTest, NamesEndingInBlanksAreTakenAsTheyStand) {
    // Linux allows blanks at either end of a name; only typed text is trimmed.
    const std::string dir = tree + "/run ";
    fs::create_directories(dir);
    writeFile(dir + "/a.csv ", "x");
    writeFile(dir + "/ b.csv", "x");
    writeFile(dir + "/c.csv\t", "x");

    FileTreeState state;
    navigateToDirectory(state, dir);
    EXPECT_EQ(state.fileTreeCurrentDir, dir);
    refreshDirectoryListing(state);
    ASSERT_EQ(state.fileTreeEntries.size(), 3u);
    // The listed path must lead back to the same entry: it exists on disk, can be located, and
    // leaves the current folder unchanged. Trimming at one of these steps would turn "a.csv " into
    // a file that does not exist.
    for (const DirectoryEntry& entry : state.fileTreeEntries) {
        SCOPED_TRACE(entry.path);
        EXPECT_EQ(entry.path, dir + "/" + entry.name);
        EXPECT_TRUE(pathExists(entry.path));
        locatePathInFileTree(state, entry.path);
        EXPECT_EQ(state.fileTreeSelectedPath, entry.path);
        EXPECT_EQ(state.fileTreeCurrentDir, dir);
    }
    const auto folders = listSubdirectories(tree);
    const auto run = std::find_if(folders.begin(), folders.end(), [](const FileTreeNode& n) { return n.label == "run "; });
    ASSERT_NE(run, folders.end());
    EXPECT_EQ(run->path, dir);
}

using FileTreeRootsTest = TempHomeTest;

// Uses the plain temporary home fixture, because FileTreeTest skips on Windows in its SetUp.
TEST_F(FileTreeRootsTest, WindowsRootsAreTheDesktopThenTheDrives) {
    if (!kOnWindows) {
        GTEST_SKIP() << "drive letters are Windows's own";
    }
    const auto roots = buildFileTreeRoots();
    ASSERT_FALSE(roots.empty());
    // The desktop entry is optional, so the drives start at index 1 with it and at 0 without it. A
    // drive path has three characters: a letter, a colon and a backslash.
    const std::size_t firstDrive = roots[0].label == "桌面" ? 1 : 0;
    ASSERT_GT(roots.size(), firstDrive) << "no drive listed";
    for (std::size_t i = firstDrive; i < roots.size(); ++i) {
        SCOPED_TRACE(roots[i].path);
        EXPECT_EQ(roots[i].label, roots[i].path);
        EXPECT_EQ(roots[i].path.size(), 3u);
        EXPECT_EQ(roots[i].path.substr(1), ":\\");
        EXPECT_FALSE(roots[i].childrenLoaded);
    }
}
