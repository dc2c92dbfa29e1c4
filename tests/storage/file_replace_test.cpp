#include "storage/data_folder.h"
#include "storage/history_store.h"
#include "storage/text_file.h"
#include "storage/ui_settings.h"
#include "tests/storage/temp_home.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> folderNames(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) {
        out.push_back(entry.path().filename().string());
    }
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
    EXPECT_EQ(folderNames(root), (std::vector<std::string>{"f.txt", "home"}));

    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(replaceFileContents(path, "private"));
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);

    EXPECT_FALSE(replaceFileContents(root + "/missing/f.txt", "x"));
    EXPECT_FALSE(replaceFileContents("", "x"));
}

TEST_F(FileReplaceTest, ReadOnlyFolderKeepsOldFile) {
    UiSettings settings;
    settings.fpsLimit = 30;
    settings.saveUiSettings();
    fs::permissions(dataFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    if (access(dataFolder().c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user can write into a read-only folder (root)";
    }
    settings.fpsLimit = 90;
    settings.saveUiSettings();
    EXPECT_EQ(loadUiSettings().fpsLimit, 30);
}

// The data folder on a tiny file system that a test fills up.
class FullDiskTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fs::create_directories(dataFolder());
        if (mount("tmpfs", dataFolder().c_str(), "tmpfs", 0, "size=16k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        }
        mounted = true;
    }

    void TearDown() override {
        if (mounted) {
            umount(dataFolder().c_str());
        }
        TempHomeTest::TearDown();
    }

    // Takes every free block with one file.
    void fillDisk() {
        const int fd = open((dataFolder() + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        // Fill any partial block left too.
        while (write(fd, "f", 1) > 0) {
        }
        close(fd);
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
    ASSERT_TRUE(oldHistory && oldSettings);

    fillDisk();
    const std::string longName(200, 'x');
    for (int i = 0; i < 100; ++i) {
        history.addEntry("/data/" + longName + std::to_string(i) + ".csv");
    }
    settings.fpsLimit = 90;
    settings.saveUiSettings();

    EXPECT_EQ(history.entries.size(), 100u) << "the change stays in memory";
    EXPECT_EQ(readFile(appDataFilePath("history.tsv")), oldHistory);
    EXPECT_EQ(readFile(appDataFilePath("ui_settings.cfg")), oldSettings);
    EXPECT_EQ(folderNames(dataFolder()), (std::vector<std::string>{"filler", "history.tsv", "ui_settings.cfg"}));

    // Room again: the next save goes through.
    fs::remove(dataFolder() + "/filler");
    settings.saveUiSettings();
    EXPECT_EQ(loadUiSettings().fpsLimit, 90);
}
