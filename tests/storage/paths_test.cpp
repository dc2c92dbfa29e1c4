/*
 * Checks the path helpers mostly with tables of input and expected result, run in loops under a
 * trace that names the failing row. Most checks are on text alone; one test builds real files and
 * links below the root folder that the fixture's SetUp has made. The two ordering tests reverse a
 * list already in the right order, sort it with the comparison under test and expect it back.
 */
#include "storage/paths.h"
#include "tests/storage/temp_home.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

using PathsTest = TempHomeTest;

// A final ".." leaves a separator behind: "/a/b/c/../.." loses c, then b, and ends as "/a/". A
// relative path that cancels out becomes "." even with a trailing separator. A ".." at the root is
// dropped, while one with no name left to cancel stays, so "a/../../b" gives "../b".
TEST_F(PathsTest, NormalizePathIsLexical) {
    if (kOnWindows) {
        GTEST_SKIP() << "cases spelled as POSIX paths";
    }
    // input; expected normal form
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"", ""},
        // Blanks belong to the names: only typed text is trimmed, by its caller.
        {" \t\r\n", " \t\r\n"},
        {"  /tmp/x \n", "  /tmp/x \n"},
        {"/tmp/x /./y ", "/tmp/x /y "},
        {"/", "/"},
        {"//", "/"},
        {"/a//b///c", "/a/b/c"},
        {"/a/./b/.", "/a/b/"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/c/../..", "/a/"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"a/..", "."},
        {"a/../", "."},
        {".", "."},
        {"./", "."},
        {"../a", "../a"},
        {"a/../../b", "../b"},
        {"a/b/", "a/b/"},
        {"a/b/..", "a/"},
        {"数据/./温升.csv", "数据/温升.csv"},
    };
    for (const Case& c : cases) {
        // Prints the text quoted and escaped, so tabs and line ends show in a failure.
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(normalizePath(c.input), c.expected);
    }
}

// The root is its own parent, so a walk upwards has to stop when the result no longer changes.
TEST_F(PathsTest, ParentPath) {
    if (kOnWindows) {
        GTEST_SKIP() << "cases spelled as POSIX paths";
    }
    // input; expected parent
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b.csv", "/a"}, {"/a", "/"}, {"/", "/"}, {"a", ""}, {"a/b", "a"},
        {"a/b/", "a/b"},  // the last element of a trailing separator is empty
        {" /a/b \t", " /a"}, {"", ""}, {"//a", "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
        EXPECT_EQ(parentPath(c.input), c.expected);
    }
}

TEST_F(PathsTest, ExistenceFollowsLinks) {
    if (kOnWindows) {
        GTEST_SKIP() << "symbolic links need a privilege on Windows";
    }
    const std::string dir = root + "/d";
    fs::create_directories(dir);
    writeFile(root + "/f.csv", "x");
    fs::create_directory_symlink(dir, root + "/dirlink");
    fs::create_symlink(root + "/missing", root + "/broken");

    // path; exists; is a directory
    struct Case {
        std::string path;
        bool exists;
        bool directory;
    };
    // The blank in front makes the second path relative, with a blank as its first name. The slash
    // after f.csv asks for a directory, which a regular file is not.
    const Case cases[] = {
        {dir, true, true},
        {" " + dir + "/\n", false, false},
        {root + "/f.csv", true, false},
        {root + "/f.csv/", false, false},
        {root + "/dirlink", true, true},
        {root + "/broken", false, false},
        {root + "/missing", false, false},
        {"", false, false},
        {"   ", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(pathExists(c.path), c.exists);
        EXPECT_EQ(isDirectoryPath(c.path), c.directory);
    }
}

TEST_F(PathsTest, CaseFoldingTouchesOnlyAscii) {
    // a; b; equalsIgnoreCase(a, b); containsIgnoreCase(a, b)
    struct Case {
        const char* a;
        const char* b;
        bool equal;
        bool contains;
    };
    // É and é are C3 89 and C3 A9 in UTF-8, "[" and "{" are 5B and 7B: both pairs differ by 0x20,
    // just as "A" and "a" do. A fold that set this bit in any byte would call them equal.
    const Case cases[] = {
        {"Data.CSV", "data.csv", true, true},
        {"/Tmp/X", "/tmp/x", true, true},
        {"abc", "ab", false, true},
        {"ab", "abc", false, false},
        {"anything", "", false, true},
        {"", "", true, true},
        {"É.csv", "é.csv", false, false},
        {"温升.CSV", "温升.csv", true, true},
        {"[x]", "{X}", false, false},  // brackets are not letters
        {"/logs/csv_out", "CSV", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal);
        EXPECT_EQ(containsIgnoreCase(c.a, c.b), c.contains);
    }
    EXPECT_TRUE(samePath("/d/a.csv", "/d/a.csv"));
    // Windows file names ignore case, POSIX ones do not.
    EXPECT_EQ(samePath("/d/a.csv", "/d/A.csv"), kOnWindows);
}

TEST_F(PathsTest, DataFileNames) {
    // path; is a data file name
    struct Case {
        const char* path;
        bool expected;
    };
    // The last suffix decides and needs a name before it: ".csv" fails, ".hidden.csv" passes. A
    // trailing line feed becomes part of the suffix and spoils it, while a leading blank is just
    // part of the name.
    const Case cases[] = {
        {"x.CSV", true}, {"/d/y.Txt", true}, {"z.tsv", true}, {"/d.csv/run.txt", true},
        {".csv", false}, {"a.csv.bak", false}, {"csv", false}, {"/d/..", false}, {".", false},
        {"a.", false}, {"/d/a.csv/", false}, {"run 12:30.csv", true}, {" a.csv\n", false}, {" a.csv", true},
        {"a..tsv", true}, {".hidden.csv", true}, {"数据.csv", true}, {"a.csvx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (kOnWindows && std::string_view(c.path).find(':') != std::string_view::npos) {
            continue;  // a colon names a drive or a stream there
        }
        EXPECT_EQ(isDataFileName(c.path), c.expected);
    }
}

// Folding goes to lower case: "_" is 5F, below "d" (64) but above "D" (44), so upper case would
// put Data before _notes. Digits compare as characters, which puts Data10 before data2.
TEST_F(PathsTest, TreeOrderFoldsAsciiAndComparesBytes) {
    // each list is sorted and must come out in the given order
    const std::vector<std::vector<std::string>> orders = {
        {"DATA1.csv", "Data10.csv", "data2.csv"},
        {"a.csv", "a.csv.bak"},
        {"[x", "\\x", "]x", "^x", "_notes", "`x", "Data"},
        {"Zeta", "数据", "温升"},  // U+6570 before U+6E29, as their UTF-8 bytes
    };
    for (const auto& expected : orders) {
        SCOPED_TRACE(expected.front());
        auto sorted = expected;
        std::reverse(sorted.begin(), sorted.end());
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) { return treeOrderLess(a, b); });
        EXPECT_EQ(sorted, expected);
    }
    // Names that differ only in case are equivalent, so std::sort may leave them in either order.
    EXPECT_FALSE(treeOrderLess("ABC", "abc"));
    EXPECT_FALSE(treeOrderLess("abc", "ABC"));
}

TEST_F(PathsTest, ListOrderPutsDirectoriesFirst) {
    struct Item {
        bool isDirectory;
        std::string name;
    };
    const std::vector<Item> expected = {
        {true, "Alpha"}, {true, "logs.csv"}, {true, "zeta"}, {false, "alpha.csv"}, {false, "B.txt"}, {false, "c.csv"},
    };
    auto sorted = expected;
    std::reverse(sorted.begin(), sorted.end());
    std::sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) {
        return listOrderLess(a.isDirectory, a.name, b.isDirectory, b.name);
    });
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sorted[i].name, expected[i].name) << i;
    }
}
