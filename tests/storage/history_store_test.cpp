#include "storage/data_folder.h"
#include "storage/file_identity.h"
#include "storage/history_store.h"
#include "tests/storage/temp_home.h"

#include <filesystem>

namespace fs = std::filesystem;

using HistoryStoreTest = TempHomeTest;

namespace {

std::string paths(const HistoryStore& store) {
    std::string out;
    for (const HistoryEntry& e : store.entries) {
        out += e.filePath + ";";
    }
    return out;
}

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
    const Case cases[] = {
        {"empty", "", 100, ""},
        {"limit only", "LIMIT=20\n", 20, ""},
        {"limit with blank", "LIMIT= 7\n1\th\t/a\n", 7, "/a;"},
        {"limit zero", "LIMIT=0\n1\th\t/a\n", 100, "/a;"},
        {"limit too big", "LIMIT=20000\n", 100, ""},
        {"limit garbage", "LIMIT=x\n", 100, ""},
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
    store.loadFromText("LIMIT=5\n-42\tabc\t/x y/z.csv\n");
    ASSERT_EQ(store.entries.size(), 1u);
    EXPECT_EQ(store.entries[0].lastOpenedMs, -42);
    EXPECT_EQ(store.entries[0].fileHash, "abc");
    EXPECT_EQ(store.toText(), "LIMIT=5\n-42\tabc\t/x y/z.csv\n");
}

TEST_F(HistoryStoreTest, MissingFileStartsEmptyAndFirstChangeCreatesIt) {
    HistoryStore store;
    EXPECT_EQ(store.limit, 100);
    EXPECT_TRUE(store.entries.empty());
    EXPECT_FALSE(fs::exists(appDataFilePath("history.tsv")));
    store.addEntry(home + "/a.csv");
    EXPECT_TRUE(fs::exists(appDataFilePath("history.tsv")));
}

TEST_F(HistoryStoreTest, AddEntryPutsPathFirstOnceWithFreshHash) {
    const std::string file = home + "/run.csv";
    writeFile(file, "1");
    HistoryStore store;
    store.addEntry(file);
    store.addEntry(home + "/other.csv");
    const std::int64_t firstTime = store.entries[1].lastOpenedMs;
    const std::string firstHash = store.entries[1].fileHash;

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
    HistoryStore store;
    store.addEntry("/d/data.csv");
    store.addEntry("/d/Data.csv");
    store.addEntry("/d/DATA.csv");
    store.addEntry("/d/data.csv");
    EXPECT_EQ(paths(store), "/d/data.csv;/d/DATA.csv;/d/Data.csv;");
    store.addEntry("/d\\data.csv");
    EXPECT_EQ(store.entries.size(), 4u);
}

TEST_F(HistoryStoreTest, AddEntryRefusesPathsThatBreakTheLineFormat) {
    HistoryStore store;
    store.addEntry("/d/a.csv");
    for (const std::string bad : {"", "/d/a\tb.csv", "/d/a\nb.csv", "/d/a\rb.csv"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        store.addEntry(bad);
        EXPECT_EQ(paths(store), "/d/a.csv;");
    }
    HistoryStore reloaded;
    EXPECT_EQ(paths(reloaded), "/d/a.csv;");
}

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
    store.setLimit(2);
    EXPECT_EQ(paths(store), "/3;/2;");
    store.addEntry("/4");
    EXPECT_EQ(paths(store), "/4;/3;");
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
    store.removeEntry(3);
    EXPECT_EQ(paths(store), "/3;/2;/1;");
    store.removeEntry(1);
    EXPECT_EQ(paths(store), "/3;/1;");
    EXPECT_EQ(paths(HistoryStore()), "/3;/1;");
    store.clearEntries();
    EXPECT_EQ(readFile(appDataFilePath("history.tsv")), "LIMIT=100\n");
}

TEST_F(HistoryStoreTest, FailedLoadKeepsLimit) {
    HistoryStore store;
    store.loadFromText("LIMIT=7\n1\th\t/a\n");
    store.load();  // no file
    EXPECT_EQ(store.limit, 7);
    EXPECT_TRUE(store.entries.empty());
}
