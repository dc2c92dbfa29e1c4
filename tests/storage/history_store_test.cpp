/*
 * Tests the list of recently opened files and its text file, history.tsv: parsing, adding,
 * trimming, removing, merging and saving. Constructing a HistoryStore loads the file from the data
 * folder, and its changing calls save at once, so a second store built in a test shows what
 * reached the disk. A save merges with the file's present content, which lets several running
 * copies share it. Where the order of steps matters, a test writes the file first and constructs
 * the store after it. The cases that need fork or file permissions skip on Windows.
 */
#include "storage/data_folder.h"
#include "storage/file_identity.h"
#include "storage/history_store.h"
#include "storage/ui_settings.h"
#include "tests/storage/temp_home.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <algorithm>
#include <functional>

namespace fs = std::filesystem;

using HistoryStoreTest = TempHomeTest;

namespace {

// Joins the paths in stored order, so one comparison covers order, count and duplicates.
std::string paths(const HistoryStore& store) {
    std::string out;
    for (const HistoryEntry& e : store.entries) {
        out += e.filePath + ";";
    }
    return out;
}

// A line is time, hash and path, separated by tabs: entryLines(2) gives times 1000 and 1001 for
// /p/0 and /p/1. The times rise down the file, so a loader that sorted by newest first would not
// return them in this order.
std::string entryLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::to_string(1000 + i) + "\th\t/p/" + std::to_string(i) + "\n";
    }
    return text;
}

// The paths of the first count lines of entryLines, as paths() lists them.
std::string entryPaths(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += "/p/" + std::to_string(i) + ";";
    }
    return out;
}

}  // namespace

TEST_F(HistoryStoreTest, LoadsLinesAndSkipsMalformedOnes) {
    // file text; expected limit; expected paths in order
    struct Case {
        const char* name;
        std::string text;
        std::int32_t limit;
        std::string paths;
    };
    // A limit from 1 to 10000 is taken, anything else gives the default of 100. 4294967306 is 2^32
    // + 10, so cutting it to 32 bits would wrongly yield 10. The limit counts only before the
    // first entry, and a byte order mark hides it. One carriage return at a line's end is removed;
    // a path that still contains one is dropped, as in the case that keeps only /d.
    const Case cases[] = {
        {"empty", "", 100, ""},
        {"limit only", "LIMIT=20\n", 20, ""},
        {"limit with blank", "LIMIT= 7\n1\th\t/a\n", 7, "/a;"},
        {"limit zero", "LIMIT=0\n1\th\t/a\n", 100, "/a;"},
        {"limit too big", "LIMIT=20000\n", 100, ""},
        {"limit garbage", "LIMIT=x\n", 100, ""},
        {"limit prefix", "LIMIT=30 entries\n", 30, ""},
        {"limit beyond 32 bits", "LIMIT=4294967306\n", 100, ""},
        {"limit negative", "LIMIT=-5\n", 100, ""},
        {"limit bounds", "LIMIT=10000\n", 10000, ""},
        {"bare LIMIT= consumed", "LIMIT=\n1\th\t/a\n", 100, "/a;"},
        {"lower-case limit is an entry", "limit=5\n", 100, ""},
        {"limit not first", "1\th\t/a\nLIMIT=5\n", 100, "/a;"},
        {"blank lines before limit", "\n\r\nLIMIT=3\n", 3, ""},
        {"150 entries", entryLines(150), 100, entryPaths(100)},
        {"empty hash", "LIMIT=5\n12\t\t/a b.csv\n", 5, "/a b.csv;"},
        {"no tab", "LIMIT=5\n12 /a\n", 5, ""},
        {"one tab", "LIMIT=5\n12\t/a\n", 5, ""},
        {"nothing after first tab", "LIMIT=5\n12\t\n", 5, ""},
        {"empty path", "LIMIT=5\n12\th\t\n", 5, ""},
        {"bad time", "LIMIT=5\nabc\th\t/a\n12\th\t/b\n", 5, "/b;"},
        {"time prefix", "LIMIT=5\n 12ms\th\t/a\n", 5, "/a;"},
        {"tab inside path", "1\th\t/a\tb\n", 100, "/a\tb;"},
        {"CR LF", "LIMIT=5\r\n1\th\t/a\r\n2\th\t/b\r\n", 5, "/a;/b;"},
        {"carriage return in a path", "1\th\t/a\r\r\n2\th\t/b\rc\n3\th\t/d\n", 100, "/d;"},
        {"BOM", "\xEF\xBB\xBFLIMIT=5\n1\th\t/a\n", 100, "/a;"},
        {"duplicates kept", "1\th\t/a\n2\th\t/a\n3\th\t/A\n", 100, "/a;/a;/A;"},
        {"trimmed to limit", "LIMIT=2\n1\th\t/a\n2\th\t/b\n3\th\t/c\n", 2, "/a;/b;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryStore store;
        store.loadFromText(c.text);
        EXPECT_EQ(store.limit, c.limit);
        EXPECT_EQ(paths(store), c.paths);
    }

    HistoryStore store;
    // A negative time is a valid number and must come back unchanged when the store is written as
    // text.
    store.loadFromText("LIMIT=5\n-42\tabc\t/x y/z.csv\n");
    ASSERT_EQ(store.entries.size(), 1u);
    EXPECT_EQ(store.entries[0].lastOpenedMs, -42);
    EXPECT_EQ(store.entries[0].fileHash, "abc");
    EXPECT_EQ(store.toText(), "LIMIT=5\n-42\tabc\t/x y/z.csv\n");
}

// Loading does not create the file, so starting the program leaves no trace until there is
// something to save. The added path does not have to exist on disk.
TEST_F(HistoryStoreTest, MissingFileStartsEmptyAndFirstChangeCreatesIt) {
    HistoryStore store;
    EXPECT_EQ(store.limit, 100);
    EXPECT_TRUE(store.entries.empty());
    EXPECT_FALSE(fs::exists(appDataFilePath("history.tsv")));
    store.addEntry(home + "/a.csv");
    EXPECT_TRUE(fs::exists(appDataFilePath("history.tsv")));
}

// The lock is taken in the data folder only, never in the working folder
// (where the user's data often is) nor above the data folder: on Windows the
// data folder is named with backslashes.
TEST_F(HistoryStoreTest, SavingLocksOnlyInTheDataFolder) {
    const fs::path work = nativePath(root + "/work");
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // The working folder is moved to an empty one, so that a lock or data file opened by a bare
    // name would show up there. It is restored before the checks.
    fs::current_path(work);
    {
        HistoryStore store;
        store.addEntry(home + "/a.csv");
    }
    fs::current_path(before);
    const fs::path dataFolder = nativePath(appDataFilePath("history.tsv")).parent_path();
    EXPECT_TRUE(fs::exists(dataFolder / "history.tsv"));
    EXPECT_TRUE(fs::is_empty(work));
    // Walks the whole temporary root, so a lock file left above the data folder is found as well.
    // It does not ask for one to be left at all.
    for (const auto& entry : fs::recursive_directory_iterator(nativePath(root))) {
        if (entry.path().filename() == ".lock") {
            EXPECT_TRUE(fs::equivalent(entry.path().parent_path(), dataFolder)) << entry.path().string();
        }
    }
}

TEST_F(HistoryStoreTest, AddEntryPutsPathFirstOnceWithFreshHash) {
    const std::string file = home + "/run.csv";
    writeFile(file, "1");
    HistoryStore store;
    store.addEntry(file);
    store.addEntry(home + "/other.csv");
    // run.csv is now at index 1, since other.csv was added after it. Its time and hash are copied
    // because the next add moves the entry.
    const std::int64_t firstTime = store.entries[1].lastOpenedMs;
    const std::string firstHash = store.entries[1].fileHash;

    // The new content has another length, so the identity hash has to change. The time is compared
    // with "greater or equal" because both adds can fall into the same millisecond.
    writeFile(file, "12");
    store.addEntry(file);
    EXPECT_EQ(paths(store), file + ";" + home + "/other.csv;");
    EXPECT_GE(store.entries[0].lastOpenedMs, firstTime);
    EXPECT_NE(store.entries[0].fileHash, firstHash);
    EXPECT_EQ(store.entries[0].fileHash, computeFileIdentityHash(file));

    HistoryStore reloaded;
    EXPECT_EQ(reloaded.toText(), store.toText());
}

TEST_F(HistoryStoreTest, PathsDifferingInCaseAreDistinctFiles) {
    // On a case-sensitive file system /d/Data.csv and /d/data.csv are two files.
    if (kOnWindows) {
        GTEST_SKIP() << "Windows file names ignore case";
    }
    HistoryStore store;
    store.addEntry("/d/data.csv");
    store.addEntry("/d/Data.csv");
    store.addEntry("/d/DATA.csv");
    // Adding a known path moves it to the front instead of adding a fourth entry, and the two
    // spellings with capitals stay as separate files.
    store.addEntry("/d/data.csv");
    EXPECT_EQ(paths(store), "/d/data.csv;/d/DATA.csv;/d/Data.csv;");
    // A backslash is an ordinary character in a POSIX file name, so this is another file and must
    // not be matched with /d/data.csv.
    store.addEntry("/d\\data.csv");
    EXPECT_EQ(store.entries.size(), 4u);
}

TEST_F(HistoryStoreTest, AddEntryRefusesPathsThatBreakTheLineFormat) {
    HistoryStore store;
    store.addEntry("/d/a.csv");
    // Tabs and line breaks separate fields and lines in the file, so a path containing one could
    // not be read back. Such a path and the empty one are refused without touching the list, and
    // the reload below confirms that the file is still intact.
    for (const std::string bad : {"", "/d/a\tb.csv", "/d/a\nb.csv", "/d/a\rb.csv"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        store.addEntry(bad);
        EXPECT_EQ(paths(store), "/d/a.csv;");
    }
    HistoryStore reloaded;
    EXPECT_EQ(paths(reloaded), "/d/a.csv;");
}

// Loading keeps repeated paths as they stand; an add removes all copies of its path before it puts
// the new entry in front. Dropping just the first one would leave "/a;/b;/a;".
TEST_F(HistoryStoreTest, DuplicatesFromFileAllGoOnNextAdd) {
    writeFile(appDataFilePath("history.tsv"), "LIMIT=10\n1\th\t/a\n2\th\t/b\n3\th\t/a\n");
    HistoryStore store;
    EXPECT_EQ(paths(store), "/a;/b;/a;");
    store.addEntry("/a");
    EXPECT_EQ(paths(store), "/a;/b;");
}

TEST_F(HistoryStoreTest, LimitTrimsAndIsStored) {
    HistoryStore store;
    for (const char* p : {"/1", "/2", "/3"}) {
        store.addEntry(p);
    }
    // Entries are newest first, so trimming cuts from the end: /1 is the oldest of the three and
    // goes.
    store.setLimit(2);
    EXPECT_EQ(paths(store), "/3;/2;");
    store.addEntry("/4");
    EXPECT_EQ(paths(store), "/4;/3;");
    // setLimit moves a value into the range 1 to 10000, so 0 becomes 1 and 20000 becomes 10000.
    // This differs from loading, where a value outside the range gives 100.
    store.setLimit(0);
    EXPECT_EQ(store.limit, 1);
    EXPECT_EQ(paths(store), "/4;");
    store.setLimit(20000);
    EXPECT_EQ(store.limit, 10000);
    EXPECT_EQ(HistoryStore().limit, 10000);

    // The same limit again does not rewrite the file.
    fs::remove(appDataFilePath("history.tsv"));
    store.setLimit(10000);
    EXPECT_FALSE(fs::exists(appDataFilePath("history.tsv")));
}

TEST_F(HistoryStoreTest, RemoveAndClear) {
    HistoryStore store;
    for (const char* p : {"/1", "/2", "/3"}) {
        store.addEntry(p);
    }
    // With three entries the valid indexes are 0 to 2, so 3 is ignored instead of removing the
    // last one.
    store.removeEntry(3);
    EXPECT_EQ(paths(store), "/3;/2;/1;");
    store.removeEntry(1);
    EXPECT_EQ(paths(store), "/3;/1;");
    EXPECT_EQ(paths(HistoryStore()), "/3;/1;");
    // Clearing removes the entries but still writes the limit line, so the user's setting outlives
    // it.
    store.clearEntries();
    EXPECT_EQ(readFile(appDataFilePath("history.tsv")), "LIMIT=100\n");
}

// A load that finds no file empties the list but keeps the limit in force, here 7 and not the
// default of 100.
TEST_F(HistoryStoreTest, FailedLoadKeepsLimit) {
    HistoryStore store;
    store.loadFromText("LIMIT=7\n1\th\t/a\n");
    store.load();  // no file
    EXPECT_EQ(store.limit, 7);
    EXPECT_TRUE(store.entries.empty());
}

// The merge compares three states: the text last read, the list held here, and the file as it is
// now. An entry that was in the first and is missing from either of the others was removed on
// purpose and stays out. An entry new on either side is kept, and the result is ordered by time,
// newest first.
TEST_F(HistoryStoreTest, MergesWhatAnotherCopySavedSince) {
    // the file as this store last read it; a change made here since; the
    // file as another copy left it; entries and limit after the merge
    struct Case {
        const char* name;
        std::string seen;
        std::function<void(HistoryStore&)> change;
        std::string theirs;
        std::string merged;
    };
    const auto none = [](HistoryStore&) {};
    // The braces take time, path and hash, while a line of the file has the hash before the path:
    // {6, "/m", "h"} is written as 6, h, /m.
    const auto addM = [](HistoryStore& s) { s.entries.insert(s.entries.begin(), HistoryEntry{6, "/m", "h"}); };
    // The limit follows the same rule: a value changed here wins, otherwise theirs holds. In
    // "their limit", /a was removed by them, which leaves /b at 7 and /m at 6, and their limit of
    // 1 then keeps /b. In "my limit", the 2 set here cuts /a, the oldest of their three.
    const Case cases[] = {
        {"they added", "LIMIT=10\n5\th\t/a\n", none, "LIMIT=10\n7\th\t/b\n5\th\t/a\n",
         "LIMIT=10\n7\th\t/b\n5\th\t/a\n"},
        {"both added", "LIMIT=10\n5\th\t/a\n", addM, "LIMIT=10\n7\th\t/b\n5\th\t/a\n",
         "LIMIT=10\n7\th\t/b\n6\th\t/m\n5\th\t/a\n"},
        {"they removed", "LIMIT=10\n5\th\t/a\n3\th\t/c\n", addM, "LIMIT=10\n5\th\t/a\n",
         "LIMIT=10\n6\th\t/m\n5\th\t/a\n"},
        {"removed here", "LIMIT=10\n5\th\t/a\n3\th\t/c\n", [](HistoryStore& s) { s.entries.pop_back(); },
         "LIMIT=10\n5\th\t/a\n3\th\t/c\n", "LIMIT=10\n5\th\t/a\n"},
        {"cleared here", "LIMIT=10\n5\th\t/a\n", [](HistoryStore& s) { s.entries.clear(); },
         "LIMIT=10\n7\th\t/b\n5\th\t/a\n", "LIMIT=10\n7\th\t/b\n"},
        {"one path in both, newer wins", "LIMIT=10\n5\th\t/a\n",
         [](HistoryStore& s) { s.entries.insert(s.entries.begin(), HistoryEntry{8, "/p", "mine"}); },
         "LIMIT=10\n9\ttheirs\t/p\n5\th\t/a\n", "LIMIT=10\n9\ttheirs\t/p\n5\th\t/a\n"},
        {"one path in both, mine newer", "LIMIT=10\n5\th\t/a\n",
         [](HistoryStore& s) { s.entries.insert(s.entries.begin(), HistoryEntry{9, "/p", "mine"}); },
         "LIMIT=10\n8\ttheirs\t/p\n5\th\t/a\n", "LIMIT=10\n9\tmine\t/p\n5\th\t/a\n"},
        {"they processed a known path again", "LIMIT=10\n5\th\t/a\n3\th\t/c\n", none,
         "LIMIT=10\n9\th\t/c\n5\th\t/a\n", "LIMIT=10\n9\th\t/c\n5\th\t/a\n"},
        {"their limit", "LIMIT=10\n5\th\t/a\n", addM, "LIMIT=1\n7\th\t/b\n", "LIMIT=1\n7\th\t/b\n"},
        {"my limit", "LIMIT=10\n5\th\t/a\n", [](HistoryStore& s) { s.limit = 2; },
         "LIMIT=10\n8\th\t/c\n7\th\t/b\n5\th\t/a\n", "LIMIT=2\n8\th\t/c\n7\th\t/b\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryStore store;
        store.loadFromText(c.seen);
        c.change(store);
        // Merging goes straight from text, with no file involved, so the outcome depends only on
        // the texts and times of the case.
        store.mergeFromText(c.theirs);
        EXPECT_EQ(store.toText(), c.merged);
    }
}

TEST_F(HistoryStoreTest, TwoRunningCopiesKeepEachOthersEntries) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the second copy with fork()";
#else
    // The limit has to exceed both copies' entries together, 400, or trimming would hide whether
    // any were lost.
    writeFile(appDataFilePath("history.tsv"), "LIMIT=1000\n");
    constexpr int perCopy = 200;
    std::vector<pid_t> copies;
    // Both children are started before either is waited for, so their saves can overlap.
    for (const char* name : {"a", "b"}) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HistoryStore store;
            for (int i = 0; i < perCopy; ++i) {
                store.addEntry("/" + std::string(name) + "/" + std::to_string(i) + ".csv");
            }
            // _exit ends the child without running destructors or exit handlers, so it does not
            // carry on as a second test run or tidy up the home folder that the parent still uses.
            // The status is the child's way to report, since its test results would not reach the
            // parent.
            _exit(store.entries.size() >= perCopy ? 0 : 1);
        }
        copies.push_back(pid);
    }
    for (const pid_t pid : copies) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Read after both children have ended, so the file is final. 400 entries means that neither
    // copy overwrote what the other had saved.
    const HistoryStore store;
    EXPECT_EQ(store.entries.size(), 2u * perCopy);
    EXPECT_EQ(store.limit, 1000);
#endif
}

TEST_F(HistoryStoreTest, UnreadableFileIsNeverSavedOver) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX permissions";
#else
    const std::string file = appDataFilePath("history.tsv");
    const std::string text = "LIMIT=50\n1\th\t/kept.csv\n";
    writeFile(file, text);
    ::chmod(file.c_str(), 0);
    // Root can read the file despite its mode, and the case would then prove nothing.
    if (access(file.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads a file without permissions (root)";
    }
    HistoryStore store;
    EXPECT_TRUE(store.fileUnreadable);
    EXPECT_TRUE(store.entries.empty());
    // A file that exists but cannot be read may hold entries unknown to this store, so adding and
    // clearing both report KeptUnreadable and leave it as it is. Its text is compared once the
    // permissions are back.
    EXPECT_EQ(store.addEntry("/new.csv"), SaveOutcome::KeptUnreadable);
    EXPECT_EQ(store.clearEntries(), SaveOutcome::KeptUnreadable);
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(readFile(file), text);

    // Readable again: the next save merges instead of replacing.
    EXPECT_EQ(store.addEntry("/new.csv"), SaveOutcome::Saved);
    // /kept.csv was never seen by this store and still survives the save. It comes second because
    // its time is 1, while the new entry has the present time.
    EXPECT_EQ(paths(HistoryStore()), "/new.csv;/kept.csv;");
#endif
}

TEST_F(HistoryStoreTest, StartUpRemovesTemporaryFilesOfDeadCopies) {
#ifdef _WIN32
    GTEST_SKIP() << "takes a dead process id from fork()";
#else
    const pid_t dead = fork();
    if (dead == 0) {
        _exit(0);
    }
    // Waiting for the child releases its process id. Without this it would remain as a zombie that
    // still occupies the id and could pass for a running copy.
    waitpid(dead, nullptr, 0);
    const std::string history = appDataFilePath("history.tsv");
    const std::string settings = appDataFilePath("ui_settings.cfg");
    const std::string live = std::to_string(getpid());
    // The first two files carry the dead id and must go. The others stay: one belongs to this
    // running process, "12ab" is not a plain number and so names no process, and the last is not a
    // temporary file of this form.
    for (const std::string& name : {history + ".tmp" + std::to_string(dead), settings + ".tmp" + std::to_string(dead),
                                    history + ".tmp" + live, history + ".tmp12ab", history + ".bak"}) {
        writeFile(name, "x");
    }
    // Between them, these two calls do the cleaning for both files. Neither creates a file of its
    // own here, so the folder holds just what was left over.
    HistoryStore store;
    loadUiSettings();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dataFolder())) {
        left.push_back(entry.path().filename().string());
    }
    // A directory is read in no set order, so the names are sorted. The expected list is sorted as
    // well, because the place of the live id depends on its digits: tmp1299 comes before tmp12ab,
    // tmp4000 after it.
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected{"history.tsv.bak", "history.tsv.tmp" + live, "history.tsv.tmp12ab"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
#endif
}
