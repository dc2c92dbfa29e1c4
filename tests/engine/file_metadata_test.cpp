/*
 * Pins down what the engine reports about a data file before any parsing: its encoding, line and
 * separator counts, absolute path, error text and digest. The encoding rules are first tried on
 * byte strings in memory, then again through real files written to a temporary folder. Describing
 * a file comes first and hashing second, because the hash relies on the path and size that a
 * successful description left in the same object. The failure tests fix the exact messages and
 * check that stale results do not survive.
 */
#include "engine/data_model.h"
#include "engine/text_decoding.h"

#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

TEST(DetectEncoding, FirstBlockRules) {
    struct Case { std::string bytes; TextEncoding expected; };
    const Case cases[] = {
        // first block, encoding
        {"", TextEncoding::Gbk},
        {"a", TextEncoding::Gbk},
        {"\xEF\xBB\xBF", TextEncoding::Utf8},
        {"\xEF\xBB", TextEncoding::Gbk},  // too short for a BOM, and a cut character
        {"\xFF\xFE", TextEncoding::Utf16LE},
        {"\xFF\xFE\xFF\xFF\xFF", TextEncoding::Utf16LE},
        {"\xFE\xFF" "a", TextEncoding::Utf16BE},
        {"Sweep,Time\n", TextEncoding::Utf8},
        {"名称:测试\n", TextEncoding::Utf8},
        {"\xC3\xA9", TextEncoding::Utf8},
        {"\xC0\x80", TextEncoding::Utf8},          // overlong forms pass
        {"\xED\xA0\x80", TextEncoding::Utf8},      // encoded surrogates pass
        {"\xF4\x8F\xBF\xBF", TextEncoding::Utf8},
        {"\xC3", TextEncoding::Gbk},               // one byte: too short anyway
        {"a\xC3", TextEncoding::Gbk},              // continuation beyond the block
        {"\xE5\x90", TextEncoding::Gbk},
        {"a\x80", TextEncoding::Gbk},              // continuation byte as a lead
        {"a\xF8\x80\x80\x80\x80", TextEncoding::Gbk},
        {"\xC3(", TextEncoding::Gbk},
        {"\xC3\xA9\xC3", TextEncoding::Gbk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(detectEncoding(c.bytes), c.expected);
    }
    // The GBK bytes of this text do not form valid UTF-8, so the same characters that gave Utf8 in
    // the table give Gbk here.
    EXPECT_EQ(detectEncoding(toGbk("名称:测试")), TextEncoding::Gbk);
    // ASCII is skipped in runs: a character at any offset of a run, with or
    // without ASCII after it (so also cut at the block's end), still counts.
    struct Tail { const char* bytes; TextEncoding expected; };
    // The first two tails are whole UTF-8 characters and the rest are broken. The last one fails
    // either way: cut by the block's end, or followed by a 'b' that is no continuation byte.
    const Tail tails[] = {
        {"\xC3\xA9", TextEncoding::Utf8},
        {"\xE6\xB5\x8B,", TextEncoding::Utf8},
        {"\x80", TextEncoding::Gbk},
        {"\xC3(", TextEncoding::Gbk},
        {"\xE6\xB5", TextEncoding::Gbk},
    };
    // Lengths 0 to 17 put the tail at every offset of an 8-byte or 16-byte stride and just past
    // it.
    for (std::size_t ascii = 0; ascii <= 17; ++ascii) {
        for (const auto& tail : tails) {
            // The count after the tail is (ascii % 3) * 4, so 0, 4 or 8 letters: ascii = 5 gives
            // 8, while ascii = 3 gives none and the tail ends the block.
            const std::string bytes = std::string(ascii, 'a') + tail.bytes + std::string(ascii % 3 * 4, 'b');
            SCOPED_TRACE(bytes);
            EXPECT_EQ(detectEncoding(bytes), tail.expected);
        }
    }
}

TEST(SetFileMetadata, DescribesFiles) {
    TempDir dir;
    // The separator count belongs to the winning separator alone: two tabs against one comma give
    // '\t' and 2.
    struct Case { std::string bytes; std::uint32_t lines; char delimiter; std::uint32_t delimiters; TextEncoding encoding; };
    const Case cases[] = {
        // content, LF count, separator, separator count, encoding
        {"", 0, ',', 0, TextEncoding::Gbk},
        {"x", 0, ',', 0, TextEncoding::Gbk},
        {"\xEF\xBB\xBF", 0, ',', 0, TextEncoding::Utf8},
        {"a,b\n1,2\n", 2, ',', 2, TextEncoding::Utf8},
        {"a\tb,c\td\n", 1, '\t', 2, TextEncoding::Utf8},   // tabs outnumber commas
        {"a\tb,c\n", 1, ',', 1, TextEncoding::Utf8},       // a tie gives the comma
        {"a,b\r\n\r\n", 2, ',', 1, TextEncoding::Utf8},
        {toGbk("名称:测试,1\n"), 1, ',', 1, TextEncoding::Gbk},
        {toUtf16("a,b\n", false), 1, ',', 1, TextEncoding::Utf16LE},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // The running number gives each case its own file, so no case reads what an earlier one
        // left.
        const auto path = dir.write("f" + std::to_string(index++) + ".csv", c.bytes);
        FileMetadata meta;
        meta.setFileMetadata(path);
        EXPECT_EQ(meta.errorMessage, "");
        EXPECT_TRUE(meta.valid);
        EXPECT_EQ(meta.path, path);
        // The size is in bytes on disk, byte order mark included: the file holding just the UTF-8
        // mark has size 3 and no lines.
        EXPECT_EQ(meta.fileSize, c.bytes.size());
        EXPECT_EQ(meta.lineCount, c.lines);
        EXPECT_EQ(meta.delimiter, c.delimiter);
        EXPECT_EQ(meta.delimiterCount, c.delimiters);
        EXPECT_EQ(meta.encoding, c.encoding);
    }
}

TEST(SetFileMetadata, EncodingRestsOnTheFirstFourMebibytes) {
    TempDir dir;
    // Exactly 4194304 ASCII bytes fill the first block, so the GBK text appended next starts one
    // byte beyond what decides the encoding. Its line end is still counted.
    std::string bytes(std::size_t{4} << 20, 'a');
    bytes += toGbk("名称\n");
    FileMetadata meta;
    meta.setFileMetadata(dir.write("late.csv", bytes));
    EXPECT_EQ(meta.encoding, TextEncoding::Utf8);
    EXPECT_EQ(meta.lineCount, 1u);

    // Offset 4194303 is the last byte of the block. 0xE5 opens a three-byte character whose
    // continuation would lie outside, so the block no longer passes as UTF-8.
    bytes[(std::size_t{4} << 20) - 1] = '\xE5';  // a character cut by the block's end
    meta.setFileMetadata(dir.write("cut.csv", bytes));
    EXPECT_EQ(meta.encoding, TextEncoding::Gbk);
}

TEST(SetFileMetadata, LargeFileCountsEveryByteOnce) {
    // Large files are counted in two halves; the totals must not change.
    TempDir dir;
    // Nine bytes holding one comma, one tab and one line end, so each total equals the number of
    // repeats.
    const std::string pattern = "12,3.5\t7\n";
    std::string bytes;
    bytes.reserve((std::size_t{70} << 20) + pattern.size());
    // The loop ends at the first multiple of 9 that reaches 73400320 bytes: 8155592 repeats, or
    // 73400328 bytes.
    while (bytes.size() < (std::size_t{70} << 20)) {
        bytes += pattern;
    }
    // The extra comma breaks the tie between commas and tabs, and the missing line end keeps the
    // line count at the number of repeats.
    bytes += "tail,";
    const std::size_t repeats = (bytes.size() - 5) / pattern.size();
    FileMetadata meta;
    meta.setFileMetadata(dir.write("large.csv", bytes));
    EXPECT_TRUE(meta.valid);
    EXPECT_EQ(meta.lineCount, repeats);
    EXPECT_EQ(meta.delimiter, ',');
    EXPECT_EQ(meta.delimiterCount, repeats + 1);
    EXPECT_EQ(meta.encoding, TextEncoding::Utf8);
}

TEST(SetFileMetadata, Failures) {
    TempDir dir;
    const auto file = dir.write("plain.csv", "a\n");
    struct Case { std::string path; std::string message; };
    // The explicit length 3 keeps the zero byte inside the path; built from the literal alone, the
    // string would end after "a".
    std::vector<Case> cases = {
        // path given, errorMessage
        {"", "File path is empty"},
        {dir.path("missing.csv"), "File does not exist: " + dir.path("missing.csv")},
        {file + "/below.csv", "File does not exist: " + file + "/below.csv"},
        {std::string("a\0b", 3), "File does not exist: " + std::string("a\0b", 3)},
        {dir.path(""), "Cannot open file: " + dir.path("")},
    };
#ifndef _WIN32
    // Named pipes and the name length limit as POSIX systems have them.
    const std::string longName(300, 'n');
    const auto fifo = dir.path("pipe.csv");
    // Stops the test if the pipe cannot be made, since the expected message would then be about a
    // missing file instead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "Cannot open file: " + fifo});  // would block, or never end
    // 300 characters exceed the 255 that common file systems allow for one name, so the system's
    // own error text ends up in the message.
    cases.push_back({dir.path(longName), "Cannot access file: " + dir.path(longName) + " (File name too long)"});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FileMetadata meta;
        // Stale values are planted first, so that a zero or empty field afterwards shows a reset
        // and not just a fresh object.
        meta.lineCount = 9;
        meta.delimiterCount = 9;
        meta.contentHash = "old";
        meta.setFileMetadata(c.path);
        EXPECT_EQ(meta.errorMessage, c.message);
        EXPECT_FALSE(meta.valid);
        // rfind with position 0 tests for a prefix. The reset is checked for files that exist but
        // cannot be opened; the other failures are held to their message and valid flag.
        if (c.message.rfind("Cannot open file: ", 0) == 0) {
            EXPECT_EQ(meta.lineCount, 0u);
            EXPECT_EQ(meta.delimiterCount, 0u);
            EXPECT_EQ(meta.contentHash, "");
        }
    }
}

TEST(SetFileMetadata, PermissionDeniedOnTheFolderIsNotAbsence) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX folder permissions";
#else
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root passes every permission check";
    }
    TempDir dir;
    std::filesystem::create_directory(dir.path("locked"));
    const auto path = dir.write("locked/data.csv", "a\n");
    // Without search permission on the folder the file's status cannot be asked for at all, which
    // must not be reported as a missing file. The file has to be written before this.
    std::filesystem::permissions(dir.path("locked"), std::filesystem::perms::none);
    FileMetadata meta;
    meta.setFileMetadata(path);
    // Restored before the checks, so the folder can be entered and removed again whatever they
    // find.
    std::filesystem::permissions(dir.path("locked"), std::filesystem::perms::owner_all);
    EXPECT_EQ(meta.errorMessage, "Cannot access file: " + path + " (Permission denied)");
    EXPECT_FALSE(meta.valid);
#endif
}

TEST(SetFileMetadata, RelativePathBecomesAbsolute) {
    TempDir dir;
    const auto path = dir.write("rel.csv", "a\n");
    // The working directory belongs to the whole process, so it is put back before any check runs.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(path).parent_path());
    FileMetadata meta;
    meta.setFileMetadata("./rel.csv");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(meta.valid);
    EXPECT_EQ(meta.path, path);
}

TEST(ComputeHash, MatchesStandardDigests) {
    TempDir dir;
    struct Case { std::string bytes; const char* digest; };
    // The well-known SHA-256 test messages: empty, "abc" and a million letters 'a'. Digests are
    // compared as 64 upper-case hex digits, so the letter case matters.
    const Case cases[] = {
        {"", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
        {"abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
        {std::string(1000000, 'a'), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    };
    int index = 0;
    for (const auto& c : cases) {
        // Traces the case number, as the index is incremented further down; tracing the content
        // would print a million letters.
        SCOPED_TRACE(index);
        FileMetadata meta;
        meta.setFileMetadata(dir.write("h" + std::to_string(index++), c.bytes));
        meta.computeHash();
        EXPECT_EQ(meta.contentHash, c.digest);
        EXPECT_EQ(meta.errorMessage, "");
    }
}

TEST(ComputeHash, Failures) {
    FileMetadata unset;
    unset.computeHash();
    EXPECT_EQ(unset.errorMessage, "computeHash() requires successful setFileMetadata() call");
    EXPECT_EQ(unset.contentHash, "");

    TempDir dir;
    const auto path = dir.write("gone.csv", "a\n");
    FileMetadata meta;
    meta.setFileMetadata(path);
    ASSERT_TRUE(meta.valid);
    std::filesystem::remove(path);  // vanished between the description and the hash
    // A digest left from earlier must be cleared when hashing fails, or it would pass for the
    // current one.
    meta.contentHash = "old";
    meta.computeHash();
    EXPECT_EQ(meta.errorMessage, "Cannot open file for hashing: " + path);
    EXPECT_EQ(meta.contentHash, "");

    // Cut between the description and the hash: the digest of what is left
    // is not the file's.
    const auto cut = dir.write("cut.csv", std::string(100000, '7'));
    FileMetadata shorter;
    shorter.setFileMetadata(cut);
    ASSERT_TRUE(shorter.valid);
    // The first pass empties the file, the second grows it to 99999 bytes, one short of the
    // described 100000. The same object serves both, so a failed hash must leave the description
    // usable for another attempt.
    for (const std::uintmax_t left : {std::uintmax_t{0}, std::uintmax_t{99999}}) {
        SCOPED_TRACE(left);
        std::filesystem::resize_file(cut, left);
        shorter.computeHash();
        EXPECT_EQ(shorter.errorMessage, "Cannot read file: " + cut + " (it was cut short while being read)");
        EXPECT_EQ(shorter.contentHash, "");
    }
}
