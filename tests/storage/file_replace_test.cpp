/*
 * Checks that saving a file replaces it completely or leaves the old content alone. The first
 * tests call replaceFileContents directly and look at content, permissions, links and leftover
 * temporary files. The others go through UiSettings and HistoryStore, once in a read-only folder
 * and once on a full disk, which call for opposite answers: rewriting in place in the first case,
 * giving up in the second. Folder listings are compared after each step because a forgotten
 * temporary file would otherwise go unnoticed.
 */
#include "storage/data_folder.h"
#include "storage/history_store.h"
#include "storage/text_file.h"
#include "storage/ui_settings.h"
#include "tests/storage/temp_home.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        out.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to allow comparison with a
    // list.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

using FileReplaceTest = TempHomeTest;

TEST_F(FileReplaceTest, ReplacesWholeFileAndLeavesNoTemporary) {
    const std::string path = root + "/f.txt";
    writeFile(path, "old content that is longer");
    EXPECT_TRUE(replaceFileContents(path, "new"));
    EXPECT_EQ(readFile(path), "new");
    EXPECT_TRUE(replaceFileContents(path, ""));
    EXPECT_EQ(readFile(path), "");
    // The "home" entry belongs to the fixture; anything beyond these two would be a leftover.
    EXPECT_EQ(folderNames(root), (std::vector<std::string>{"f.txt", "home"}));

    if (kOnWindows) {
        return;  // no POSIX permission bits to keep
    }
    // The content goes into a new file that takes the place of the old one, so the permissions
    // have to be carried over. Without that a private file could become readable for others.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(replaceFileContents(path, "private"));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    // A missing parent folder is not created at this level; the save just fails.
    EXPECT_FALSE(replaceFileContents(root + "/missing/f.txt", "x"));
    EXPECT_FALSE(replaceFileContents("", "x"));
}

// Replacing a file by renaming needs write access to the folder, not to the file, and would turn a
// link into a plain file. So the link must be followed to its target, and a read-only target must
// be refused.
TEST_F(FileReplaceTest, LinksAndWriteProtectionActAsAnInPlaceWrite) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions and symbolic links";
#else
    // how the old file is set up; whether the new content lands; whether
    // the path must stay a symbolic link
    struct Case {
        const char* name;
        bool linked;
        bool readOnly;
        bool replaced;
    };
    const Case cases[] = {
        {"plain file", false, false, true},
        {"linked file", true, false, true},
        {"read-only file", false, true, false},
        {"linked read-only file", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = root + "/" + c.name;
        const std::string path = dir + "/settings.cfg";
        const std::string stored = c.linked ? dir + "/dotfiles/settings.cfg" : path;
        writeFile(stored, "old");
        if (c.linked) {
            fs::create_symlink(stored, path);
        }
        if (c.readOnly) {
            fs::permissions(stored, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            // The permission bits do not stop root, so the expected failure would not happen; the
            // case is left out when the file is still writable.
            if (access(stored.c_str(), W_OK) == 0) {
                continue;  // root writes anything
            }
        }
        EXPECT_EQ(replaceFileContents(path, "new"), c.replaced);
        EXPECT_EQ(readFile(path), c.replaced ? "new" : "old");
        EXPECT_EQ(fs::is_symlink(path), c.linked);
        // A linked case has two entries in the folder, the link and "dotfiles", a plain one just
        // the file.
        EXPECT_EQ(folderNames(dir).size(), c.linked ? 2u : 1u) << "no temporary file left";
        if (c.linked) {
            EXPECT_EQ(folderNames(dir + "/dotfiles"), std::vector<std::string>{"settings.cfg"});
        }
    }
#endif
}

TEST_F(FileReplaceTest, ReadOnlyFolderRewritesWritableFilesInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX folder permissions";
#else
    UiSettings settings;
    settings.fpsLimit = 30;
    // Both files must exist before the folder is locked, since no new one can be made in it
    // afterwards.
    ASSERT_EQ(settings.saveUiSettings(), SaveOutcome::Saved);
    HistoryStore history;
    ASSERT_EQ(history.addEntry("/data/first.csv"), SaveOutcome::Saved);
    // Read and execute permission still allow listing the folder and opening files in it, but not
    // creating, renaming or removing them.
    fs::permissions(dataFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    if (access(dataFolder().c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user can write into a read-only folder (root)";
    }
    // No temporary file can be made: the files are rewritten where they lie.
    settings.fpsLimit = 90;
    EXPECT_EQ(settings.saveUiSettings(), SaveOutcome::Saved);
    EXPECT_EQ(loadUiSettings().fpsLimit, 90);
    EXPECT_EQ(history.addEntry("/data/second.csv"), SaveOutcome::Saved);
    // The temporary store loads from disk, so both entries were really written and not just kept
    // in memory.
    EXPECT_EQ(HistoryStore().entries.size(), 2u);
    EXPECT_EQ(folderNames(dataFolder()), (std::vector<std::string>{"history.tsv", "ui_settings.cfg"}));

    // A file the user may not write either: the save fails, the file stays.
    fs::permissions(appDataFilePath("ui_settings.cfg"), fs::perms::owner_read);
    settings.fpsLimit = 10;
    EXPECT_EQ(settings.saveUiSettings(), SaveOutcome::Failed);
    EXPECT_EQ(loadUiSettings().fpsLimit, 90);
#endif
}

// The data folder on a tiny file system that a test fills up.
class FullDiskTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fs::create_directories(dataFolder());
#ifdef _WIN32
        GTEST_SKIP() << "needs a small tmpfs mount";
#else
        // Mounting needs special rights, so the test is skipped where they are missing. TearDown
        // runs after a skip too, which is why the success of the mount is remembered.
        if (mount("tmpfs", dataFolder().c_str(), "tmpfs", 0, "size=16k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        }
        mounted = true;
#endif
    }

    void TearDown() override {
#ifndef _WIN32
        // The mount has to go before the base fixture cleans up, as a mount point cannot be
        // removed like a plain folder.
        if (mounted) {
            umount(dataFolder().c_str());
        }
#endif
        TempHomeTest::TearDown();
    }

    // Takes every free block with one file.
    void fillDisk() {
#ifndef _WIN32
        const int fd = open((dataFolder() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        // Ends when a write fails, which on a full file system is the normal way out and not an
        // error of the test.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        // Fill any partial block left too.
        while (write(fd, "f", 1) > 0) {
        }
        close(fd);
#endif
    }

    bool mounted = false;
};

TEST_F(FullDiskTest, FailedSavesKeepThePreviousFiles) {
    HistoryStore history;
    history.addEntry("/data/first.csv");
    UiSettings settings;
    settings.fpsLimit = 30;
    settings.saveUiSettings();
    const auto oldHistory = readFile(appDataFilePath("history.tsv"));
    const auto oldSettings = readFile(appDataFilePath("ui_settings.cfg"));
    // Both reads must have succeeded; otherwise the comparisons below could pass by finding no
    // file before and none after.
    ASSERT_TRUE(oldHistory && oldSettings);

    fillDisk();
    const std::string longName(200, 'x');
    // A hundred names of more than 200 characters make over 20000 bytes, more than the whole 16k
    // file system holds, so the history cannot be saved.
    for (int i = 0; i < 100; ++i) {
        history.addEntry("/data/" + longName + std::to_string(i) + ".csv");
    }
    settings.fpsLimit = 90;
    settings.saveUiSettings();

    // With the first entry 101 were added; the list keeps 100.
    EXPECT_EQ(history.entries.size(), 100u) << "the change stays in memory";
    // Falling back to an in-place write would empty the old file before finding that there is no
    // room. On a full disk the save has to stop at the temporary file.
    EXPECT_EQ(readFile(appDataFilePath("history.tsv")), oldHistory);
    EXPECT_EQ(readFile(appDataFilePath("ui_settings.cfg")), oldSettings);
    EXPECT_EQ(folderNames(dataFolder()), (std::vector<std::string>{"filler", "history.tsv", "ui_settings.cfg"}));

    // Room again: the next save goes through.
    fs::remove(dataFolder() + "/filler");
    // The failed save left 90 in the settings object, so saving it again is enough and no change
    // has to be repeated.
    settings.saveUiSettings();
    EXPECT_EQ(loadUiSettings().fpsLimit, 90);
}
