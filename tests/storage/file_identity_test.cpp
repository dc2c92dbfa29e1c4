/*
 * Checks the short hash that identifies a data file by its path, modification time and size.
 * hashFileIdentityKey hashes a finished "path|time|size" key, and computeFileIdentityHash builds
 * that key from the disk first. Most tests set a known time and compare the two, so the key format
 * itself is pinned down: changing it changes every hash.
 */
#include "storage/file_identity.h"
#include "tests/storage/temp_home.h"

#include <filesystem>

namespace fs = std::filesystem;

using FileIdentityTest = TempHomeTest;

namespace {

void setModifiedTime(const std::string& path, std::int64_t seconds, long nanos) {
    ASSERT_TRUE(setLastWriteTime(path, seconds, nanos));
}

bool isShortHex(const std::string& hash) {
    return hash.size() == 16 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST_F(FileIdentityTest, KnownDigestPrefixes) {
    // key; first 8 bytes of its SHA-256
    struct Case {
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"/nonexistent/a.csv|0|-1", "645579fe4273f6b6"},
        {"C:\\data\\run1.csv|132539328001234567|5", "a8b695059ddb1ddc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(hashFileIdentityKey(c.key), c.expected);
    }
    // A file that does not exist still gets a hash, from time 0 and size -1, the same key as in
    // the first row.
    EXPECT_EQ(computeFileIdentityHash("/nonexistent/a.csv"), "645579fe4273f6b6");
}

TEST_F(FileIdentityTest, TimeUsesTheWindowsFileTimeScale) {
    const std::string file = home + "/run1.csv";
    writeFile(file, "12345");
    // 2021-01-01 00:00:00.1234567 UTC
    setModifiedTime(file, 1609459200, 123456700);
    // The time counts steps of 100 ns from 1601. 1609459200 s plus the 11644473600 s between 1601
    // and 1970 is 13253932800 s; times ten million, plus 1234567, gives the number in the key.
    EXPECT_EQ(computeFileIdentityHash(file), hashFileIdentityKey(file + "|132539328001234567|5"));

    // A symbolic link is followed for size and time, but its own path is hashed.
    if (kOnWindows) {
        return;  // symbolic links need a privilege on Windows
    }
    const std::string link = home + "/link.csv";
    fs::create_symlink(file, link);
    EXPECT_EQ(computeFileIdentityHash(link), hashFileIdentityKey(link + "|132539328001234567|5"));
}

TEST_F(FileIdentityTest, ChangesWithTimeSizeAndPathSpelling) {
    const std::string file = home + "/data.csv";
    writeFile(file, "abc");
    setModifiedTime(file, 1700000000, 0);
    const std::string first = computeFileIdentityHash(file);
    EXPECT_TRUE(isShortHex(first));
    EXPECT_EQ(computeFileIdentityHash(file), first);

    // One step of the time scale, the smallest change the key can show.
    setModifiedTime(file, 1700000000, 100);  // touched: 100 ns later
    const std::string touched = computeFileIdentityHash(file);
    EXPECT_NE(touched, first);

    writeFile(file, "abcd");
    // Writing moves the modification time, so it is put back to leave the size as the only
    // difference.
    setModifiedTime(file, 1700000000, 100);  // same time, other size
    EXPECT_NE(computeFileIdentityHash(file), touched);

    // The path is hashed as spelled, without being normalised, so two spellings of one file count
    // as two files.
    EXPECT_NE(computeFileIdentityHash(home + "/./data.csv"), computeFileIdentityHash(file));
    EXPECT_TRUE(isShortHex(computeFileIdentityHash("")));
}

TEST_F(FileIdentityTest, DirectoryHasNoSize) {
    fs::create_directories(home + "/d");
    setModifiedTime(home + "/d", 1609459200, 0);
    EXPECT_EQ(computeFileIdentityHash(home + "/d"), hashFileIdentityKey(home + "/d|132539328000000000|-1"));
}
