/*
 * Writes small and large data files into a temporary folder, reads them with readDataFile and
 * compares the ParsedData it fills: titles, columns, messages, encoding, separator and hash.
 * Progress reports serve twice, as a sequence to compare and as the moment at which a test cuts or
 * rewrites the file under the reader. Most inputs run in more than one ThreadMode, since the
 * result must not depend on how the work is split. readTextContent and readFilePreamble are tested
 * on the same kind of files.
 */
#include "engine/data_reader.h"
#include "engine/file_scan.h"

#include "engine_test_files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// One sample file together with what a read of it must give. The text is the common base from
// which the tests derive other encodings, separators and line ends, while the expected values stay
// the same.
struct Layout {
    const char* name;
    std::string text;  // UTF-8 with LF line ends
    std::vector<std::string> headers;
    // One list per kept title, in the order of `headers`; the inner lists run down the rows.
    std::vector<std::vector<double>> columns;
    // The layout's configName and the non-empty lines above the titles.
    std::string configName;
    std::vector<std::string> preamble;
};

// The order matters, because other tests take the plain ASCII sample as layouts()[1]. In the first
// sample 经过 and 报警 101 are dropped along with the sweep and time, so the kept values come from
// positions 2, 3 and 5. In the third the titles stand on the #EndHeader line, the empty line
// between the rows gives no row, and nothing after #BeginMark is read.
std::vector<Layout> layouts() {
    return {
        {"34972A",
         "名称:温升试验\n"
         "仪器:34972A\n"
         "\n"
         "扫描控制:自动\n"
         "扫描,时间,101 <T1> (C),102 <T2> (C),经过,103 (VDC),报警 101\n"
         "1,2026/3/1 09:00:00:000,25.123,26.002,0,0.001234,0\n"
         "2,2026/3/1 09:00:10:000,27.5,28.25,10,0.0015,0\n",
         {"101 <T1> (C)", "102 <T2> (C)", "103 (VDC)"},
         {{25.123, 27.5}, {26.002, 28.25}, {0.001234, 0.0015}},
         "34972A",
         {"名称:温升试验", "仪器:34972A", "扫描控制:自动"}},
        {"DAQ970A",
         "Sweep #,Time,101 (C),102 (C),201 (VDC)\n"
         "1,2026/3/1 09:00:00:000,25.120,26.002,0.001234\n"
         "2,2026/3/1 09:00:10:000,27.480,28.115,0.001240\n"
         "3,2026/3/1 09:00:20:000,+3.0015E+01,31.877,-0.5\n",
         {"101 (C)", "102 (C)", "201 (VDC)"},
         {{25.12, 27.48, 30.015}, {26.002, 28.115, 31.877}, {0.001234, 0.00124, -0.5}},
         "DAQ970A",
         {}},
        {"collector",
         "#BeginHeader\n"
         "采样间隔:1s\n"
         "#EndHeader,时间,CH1,CH2\n"
         "1,2026-03-01 09:00:00,25.1,26.2\n"
         "\n"
         "2,2026-03-01 09:00:01,25.3,26.4\n"
         "#BeginMark\n"
         "mark,never,parsed\n",
         {"CH1", "CH2"},
         {{25.1, 25.3}, {26.2, 26.4}},
         "三代采集器",
         {"#BeginHeader", "采样间隔:1s"}},
    };
}

// The search resumes behind the inserted text, so replacing "\n" by "\r\n" does not find its own
// line feed again. `from` must not be empty: it would match at each position and, with a non-empty
// `to`, the loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The cast is needed where char is signed: a byte such as 0xC3 would be negative there and pass as
// less than 0x80.
bool isAscii(const std::string& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

// Three layouts, two separators, two line ends and five forms give 60 files, and the expected
// titles and values are the same for all forms of a layout.
TEST(ReadDataFile, LayoutsInEveryEncodingSeparatorAndLineEnd) {
    // The name is more than a label: it tells the two UTF-8 forms apart, which share one enum
    // value.
    struct Form { const char* name; TextEncoding encoding; };
    const Form forms[] = {
        {"utf8", TextEncoding::Utf8},
        {"utf8-bom", TextEncoding::Utf8},
        {"utf16le", TextEncoding::Utf16LE},
        {"utf16be", TextEncoding::Utf16BE},
        {"gbk", TextEncoding::Gbk},
    };
    TempDir dir;
    int index = 0;
    for (const auto& layout : layouts()) {
        for (const bool tabs : {false, true}) {
            for (const bool crlf : {false, true}) {
                // Safe to replace throughout, as commas occur in the samples only between fields;
                // the expected titles and preamble lines contain none.
                std::string text = tabs ? replaceAll(layout.text, ",", "\t") : layout.text;
                text = crlf ? replaceAll(text, "\n", "\r\n") : text;
                for (const auto& form : forms) {
                    SCOPED_TRACE(std::string(layout.name) + " " + form.name + (tabs ? " tab" : " comma") +
                                 (crlf ? " crlf" : " lf"));
                    std::string bytes = text;
                    TextEncoding expected = form.encoding;
                    switch (form.encoding) {
                    case TextEncoding::Utf8:
                        bytes = form.name == std::string("utf8-bom") ? "\xEF\xBB\xBF" + text : text;
                        break;
                    case TextEncoding::Utf16LE:
                    case TextEncoding::Utf16BE:
                        bytes = toUtf16(text, form.encoding == TextEncoding::Utf16BE);
                        break;
                    case TextEncoding::Gbk:
                        bytes = toGbk(text);
                        // GBK stores ASCII characters as the same single bytes, so the DAQ970A
                        // sample, which has no others, cannot be told from UTF-8 and is expected
                        // as Utf8.
                        expected = isAscii(bytes) ? TextEncoding::Utf8 : TextEncoding::Gbk;
                        break;
                    case TextEncoding::ShiftJis:
                    case TextEncoding::Windows1252:
                        break;  // only chosen by a layout or the sniffer
                    }
                    const auto path = dir.write("f" + std::to_string(index++) + ".csv", bytes);
                    ParsedData out;
                    ASSERT_TRUE(readDataFile(out, path, "", ThreadMode::Auto, {}));
                    EXPECT_EQ(out.encoding, expected);
                    EXPECT_EQ(out.delimiter, tabs ? '\t' : ',');
                    // Lines are counted as 0x0A bytes in the file as stored, not in the decoded
                    // text, which is why the expectation counts `bytes` and not `text`. The size
                    // below is likewise that of the stored bytes.
                    EXPECT_EQ(out.lineCount, std::count(bytes.begin(), bytes.end(), '\n'));
                    EXPECT_EQ(out.fileSize, bytes.size());
                    EXPECT_EQ(out.headers, layout.headers);
                    EXPECT_EQ(out.columns, layout.columns);
                    EXPECT_EQ(out.messages, std::vector<std::string>{});
                    EXPECT_EQ(out.contentHash.size(), 64u);
                    EXPECT_EQ(out.errorMessage, "");
                    // The preamble is read in a second step from the description the read left in
                    // `out`. Empty lines are left out of it, so the first sample gives three lines
                    // although four stand above its titles.
                    const auto preamble = readFilePreamble(out, "");
                    ASSERT_TRUE(preamble.has_value());
                    EXPECT_EQ(preamble->layoutName, layout.configName);
                    EXPECT_EQ(preamble->lines, layout.preamble);
                }
            }
        }
    }
}

TEST(ReadDataFile, FullProgressSequenceOfOneRead) {
    TempDir dir;
    const auto path = dir.write("run.csv", layouts()[1].text);
    ProgressLog progress;
    ParsedData out;
    ASSERT_TRUE(readDataFile(out, path, "", ThreadMode::Single, progress.callback()));
    // The report gives bytes, and this sample is written as it stands, so the length of the string
    // is the length of the file. Its five fields per line become "3 columns" because sweep and
    // time are dropped.
    const std::string size = std::to_string(layouts()[1].text.size());
    EXPECT_EQ(progress.reports, (std::vector<ProgressReport>{
                                    {ProcessingStage::FileReading, 0, "Reading file..."},
                                    {ProcessingStage::FileReading, 1, "File read complete (" + size + " bytes)"},
                                    {ProcessingStage::DataParsing, 0, "Parsing CSV data..."},
                                    {ProcessingStage::DataParsing, 0.8, "Merging parsed data..."},
                                    {ProcessingStage::DataParsing, 1, "Parsing complete (3 rows, 3 columns)"},
                                }));
}

// Each case pairs the message with the reports made before the failure, which shows how far the
// read got: none for a path that cannot be opened, one when the content is refused, two when the
// file was loaded but its titles were not found.
TEST(ReadDataFile, FailuresMessageByMessage) {
    TempDir dir;
    const std::string reading = "Reading file...";
    const auto readComplete = [](const std::string& bytes) {
        return "File read complete (" + std::to_string(bytes.size()) + " bytes)";
    };
    // The titles are good, but without a line feed the file counts as having no complete line.
    const std::string noLineFeed = "Sweep #,Time,101 (C)";
    // The line after 扫描控制 would be the row of titles, and the file ends there.
    const std::string lastIsScanControl = "名称:x\n扫描控制:自动\n";
    // The first non-empty line decides on the layout. Here it begins with a space, so 名称 does not
    // match at its start, and the Sweep line further down comes too late.
    const std::string unmatched = "\n\n 名称:x\nSweep,Time,101\n";
    // The first line selects the collector layout, but no #EndHeader line follows to supply the
    // titles.
    const std::string noTitle = "#BeginHeader\n采样间隔:1s\n1,2\n";
    // The last byte is 0x0A, which counts as a line feed, so this file gets past the check for too
    // few lines that stops empty.csv.
    const std::string emptyText = "\xFF\xFE\n";  // a BOM and one odd byte: nothing to decode
    // A folder passes the check for existence and fails only when it is opened as a file, hence
    // the different message.
    std::filesystem::create_directory(dir.path("folder.csv"));
    struct Case {
        std::string given;  // path handed to the reader
        std::string message;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"", "File path is empty", {}},
        {dir.path("missing.csv"), "File does not exist: " + dir.path("missing.csv"), {}},
        {dir.path("folder.csv"), "Cannot open file: " + dir.path("folder.csv"), {}},
        {dir.write("empty.csv", ""), "File has too few lines: " + dir.path("empty.csv"), {reading}},
        {dir.write("one.csv", noLineFeed), "File has too few lines: " + dir.path("one.csv"), {reading}},
        {dir.write("odd.csv", emptyText), "Cannot open file: " + dir.path("odd.csv"), {reading}},
        {dir.write("skip.csv", lastIsScanControl), "Unexpected end of file while skipping header lines",
         {reading, readComplete(lastIsScanControl)}},
        {dir.write("none.csv", unmatched), "No matching format configuration detected",
         {reading, readComplete(unmatched)}},
        {dir.write("notitle.csv", noTitle), "Header row not found", {reading, readComplete(noTitle)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ProgressLog progress;
        ParsedData out;
        // The read must discard what an earlier use left in the object; with the old text kept,
        // the size check below would find two messages.
        out.messages = {"stale"};
        EXPECT_FALSE(readDataFile(out, c.given, "", ThreadMode::Auto, progress.callback()));
        // The unmatched file's message goes on to name the layouts tried.
        ASSERT_EQ(out.messages.size(), 1u);
        // Compares only the beginning. A message shorter than the expected one makes substr return
        // all of it, so the test fails without an exception.
        EXPECT_EQ(out.messages.front().substr(0, c.message.size()), c.message);
        std::vector<std::string> reports;
        for (const auto& report : progress.reports) {
            reports.push_back(report.message);
        }
        EXPECT_EQ(reports, c.reports);
    }
}

TEST(ReadDataFile, FileCutShortWhileReadIsAFailureNotACrash) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to cut a mapped file";
#else
    TempDir dir;
    // 279 bytes past a page boundary, so that a cut by 250 leaves the last
    // page in the file: its missing bytes read from the mapping as zeros,
    // with no fault to tell.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::string text = "Sweep #,Time,101 (C)\n";
    for (int row = 1; text.size() < 300000; ++row) {
        text += std::to_string(row) + ",t," + std::to_string(row) + ".5\n";
    }
    // With pages of 4096 bytes and 300000 bytes of text, this is 73 * 4096 + 279 = 299287.
    const std::size_t size = text.size() / page * page + 279;
    // Trims to the last whole line that ends at least 6 bytes before the wanted size, then fills
    // up with one line of sevens and its line feed. The 6 bytes leave room for at least five
    // sevens. If the text was shorter than the wanted size, the zeros added by the first resize
    // are removed again by the second.
    text.resize(size - 6);
    text.resize(text.rfind('\n') + 1);
    text += std::string(size - text.size() - 1, '7') + "\n";
    ASSERT_EQ(text.size() % page, 279u);
    // Columns: what is left of the file.
    const struct {
        const char* name;
        // Cutting to 100 bytes takes whole pages away, and touching those through the mapping
        // raises a fault. Cutting by 250 leaves 279 - 250 = 29 bytes in the last page, so that
        // page stays readable and the loss has to be noticed in another way.
        std::size_t left;
    } cases[] = {
        {"started over", 100},
        {"cut within the last page", size - 250},
    };
    const auto path = dir.write("cut.csv", text);
    for (const auto& c : cases) {
        for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(mode)));
            // The run before has cut the file, so each run starts by writing it in full again.
            dir.write("cut.csv", text);
            ParsedData out;
            // The logger cuts the file once it has been loaded.
            const auto cut = [&](ProcessingStage, double, const std::string& message) {
                // rfind with position 0 tests for a prefix; the rest of the message holds the
                // size. Cutting at this report means that the file was whole when it was opened
                // and measured.
                if (message.rfind("File read complete", 0) == 0) {
                    std::filesystem::resize_file(path, c.left);
                }
            };
            EXPECT_FALSE(readDataFile(out, path, "", mode, cut));
            EXPECT_EQ(out.messages,
                      std::vector<std::string>{"Cannot read file: " + path + " (it was cut short while being read)"});
            // A failed read leaves no partial result: titles, columns and hash are empty, although
            // the file was long enough to begin with.
            EXPECT_TRUE(out.headers.empty());
            EXPECT_TRUE(out.columns.empty());
            EXPECT_TRUE(out.contentHash.empty());
        }
    }
#endif
}

// The values kept are written into lists sized by a count of the lines made
// just before the parse. A file rewritten between the two (a re-export under
// the same name, a logger writing over its last line) fails the read, or,
// when the lines are as counted, reads as the file now is: never a result
// mixed of the two, never a write past the lists. The rewrite comes with the
// report that the parse starts, which follows the count.
TEST(ReadDataFile, FileRewrittenBetweenCountAndParseFailsOrReadsAsItIsNow) {
    const std::string titles = "Sweep #,Time,101 (C),102 (C)\n";
    std::string rows;
    for (int row = 1; row <= 200; ++row) {
        rows += std::to_string(row) + ",t," + std::to_string(1000 + row) + ".25,26.5\n";
    }
    // One line of 8000 bytes. At 8 bytes per row, 1000 of the short rows fill exactly the same
    // space, so the rewrite turns one counted line into 1000 while the size of the file stays the
    // same.
    const std::string blanks = std::string(7999, ' ') + "\n";
    const std::string text = titles + rows + blanks;
    std::string shortRows;
    while (shortRows.size() < blanks.size()) {
        shortRows += "9,t,1,2\n";  // as long as the blanks in all
    }
    // At least twice the original size, so the file gets longer and has far more lines than were
    // counted.
    std::string manyRows = titles;
    while (manyRows.size() < 2 * text.size()) {
        manyRows += "9,t,1,2\n";
    }
    const std::string changed = fileChangedMessage;
    const std::string cut = "cut short";
    const struct {
        const char* name;
        std::size_t at;          // where the new bytes go; npos: the file starts over with them
        std::string bytes;
        std::string failure;     // empty: the read gives what a fresh read of the file gives
        bool orCut = false;      // or cut short: the hash, beside the parse, may read the file while it is empty
    } cases[] = {
        {"rows written over a line of blanks", titles.size() + rows.size(), shortRows, changed},
        {"a line of blanks written over rows", titles.size(), std::string(rows.size() - 1, ' ') + "\n", changed},
        {"other values, the same lines", titles.size(), replaceAll(rows, "26.5", "27.5"), ""},
        {"started over, shorter", std::string::npos, titles + rows.substr(0, rows.size() / 2), cut},
        {"started over, more rows", std::string::npos, manyRows, changed, true},
        {"started over, the same", std::string::npos, text, "", true},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        if (c.at == std::string::npos) {
            continue;  // Windows refuses to cut a mapped file
        }
#endif
        for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi}) {
            SCOPED_TRACE(static_cast<int>(mode));
            const auto path = dir.write("rewritten.csv", text);
            bool rewritten = false;
            const auto rewrite = [&](ProcessingStage stage, double fraction, const std::string& message) {
                // Acts on the first report of the parse only. `rewritten` keeps a later report
                // from writing again, and is checked after the read: without it, a change in the
                // wording of the report would leave the file as it was and the test would prove
                // nothing.
                if (stage != ProcessingStage::DataParsing || fraction != 0 || message != "Parsing CSV data..." ||
                    rewritten) {
                    return;
                }
                rewritten = true;
                if (c.at == std::string::npos) {
                    dir.write("rewritten.csv", c.bytes);
                    return;
                }
                // Opening for reading and writing keeps the existing content; opening for writing
                // alone would empty the file and turn this into a cut. The stream closes when the
                // callback returns, so the new bytes are in the file before the parse goes on.
                std::fstream file(nativePath(path), std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(c.at));
                file.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
            };
            ParsedData out;
            const bool ok = readDataFile(out, path, "", mode, rewrite);
            ASSERT_TRUE(rewritten);
            // Accepts the second possible outcome, but only for the cases that allow it and only
            // when the read did fail with the message about a cut. Any other failure still goes to
            // the checks for the expected one.
            const bool seenCut = c.orCut && !ok && !out.messages.empty() && out.messages[0].find(cut) != std::string::npos;
            if (!c.failure.empty() || seenCut) {
                const std::string failure = seenCut ? cut : c.failure;
                EXPECT_FALSE(ok);
                ASSERT_EQ(out.messages.size(), 1u);
                EXPECT_NE(out.messages[0].find(failure), std::string::npos) << out.messages[0];
                EXPECT_TRUE(out.headers.empty());
                EXPECT_TRUE(out.columns.empty());
                EXPECT_TRUE(out.timeAxis.empty());
                continue;
            }
            // The rewritten file is read once more, undisturbed, and this second read is the
            // expectation. A mix of old and new values would differ from it.
            ParsedData now;
            ASSERT_TRUE(readDataFile(now, path, "", mode, {}));
            EXPECT_TRUE(ok);
            EXPECT_EQ(out.headers, now.headers);
            // The line of blanks is a row of gaps.
            EXPECT_TRUE(sameValues(out.columns, now.columns));
            EXPECT_EQ(out.messages, now.messages);
        }
    }
}

TEST(ReadDataFile, RelativePathKeepsTheGivenTextInMessages) {
    TempDir dir;
    const auto path = dir.write("empty.csv", "");
    const auto previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back right after the read and
    // before the checks, so a failed expectation does not leave the other tests in the wrong
    // folder.
    std::filesystem::current_path(std::filesystem::path(path).parent_path());
    ParsedData out;
    EXPECT_FALSE(readDataFile(out, "empty.csv", "", ThreadMode::Auto, {}));
    std::filesystem::current_path(previous);
    EXPECT_EQ(out.messages, std::vector<std::string>{"File has too few lines: empty.csv"});
    // The description holds the full path, while the message above repeats the path as it was
    // given.
    EXPECT_EQ(out.path, path);
    // `valid` speaks for the description of the file, not for the read: it is true here although
    // readDataFile returned false.
    EXPECT_TRUE(out.valid);
    EXPECT_EQ(out.encoding, TextEncoding::Gbk);
    // A file without content still gets a digest, the SHA-256 of zero bytes.
    EXPECT_EQ(out.contentHash, "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
}

TEST(ReadDataFile, TitleRowAndKeptColumns) {
    TempDir dir;
    // `reports` is the number of progress reports: 5 for the full sequence, 2 when there is
    // nothing to parse and the sequence ends after loading. In `columns`, {{}} means one kept
    // title without values, and {} means that no title was kept.
    struct Case { const char* name; std::string text; std::vector<std::string> headers; std::vector<std::vector<double>> columns; int reports; };
    const Case cases[] = {
        // the title row alone: titles, empty lists, no parsing reports
        {"titles only", "Sweep #,Time,101 (C)\n", {"101 (C)"}, {{}}, 2},
        {"titles and an empty line", "Sweep #,Time,101 (C)\n\n", {"101 (C)"}, {{}}, 5},
        // empty titles drop when there is an exclusion list; positions 2 and 4
        {"empty title", "Sweep #,Time,A,,B\n1,t,1,2,3\n", {"A", "B"}, {{1}, {3}}, 5},
        {"all dropped", "Sweep #,Time\n1,t\n", {}, {}, 2},
        // first non-empty line decides even after empty lines; Sweep wins over a later 名称:
        {"leading blanks", "\r\n\n名称:x\n扫描控制:\n扫描,A\n1,5\n", {"A"}, {{5}}, 5},
        // (the 名称: line is a data line without a number: a gap)
        {"sweep first", "Sweep,A\n名称:x\n1,7\n", {"A"}, {{kGap, 7}}, 5},
        // the collector data ends at #BeginMark even straight after the titles
        {"mark first", "#BeginHeader\n#EndHeader,CH1\n#BeginMark\n1\n", {"CH1"}, {{}}, 5},
        // a line too short for a kept column gives it a gap
        {"short line", "Sweep #,Time,A,B\n1,t,1,2\n2,t,3\n", {"A", "B"}, {{1, 3}, {2, kGap}}, 5},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressLog progress;
        ParsedData out;
        ASSERT_TRUE(readDataFile(out, dir.write("t" + std::to_string(index++), c.text), "", ThreadMode::Auto,
                                 progress.callback()));
        EXPECT_EQ(out.headers, c.headers);
        EXPECT_TRUE(sameValues(out.columns, c.columns));
        EXPECT_EQ(progress.reports.size(), static_cast<std::size_t>(c.reports));
    }
}

TEST(ReadDataFile, ParseErrorsNameFileLinesInEveryMode) {
    TempDir dir;
    std::string text = "名称:x\n仪器\n扫描控制:\n扫描,101,102\n";  // titles on line 4
    for (int line = 5; line <= 40000; ++line) {
        text += line == 12 || line == 39999 ? "1,bad,2\n" : "1," + std::to_string(line) + ".5,2\n";
    }
    const auto path = dir.write("errors.csv", text);
    const std::vector<std::string> expected = {"Parse error at row 12, column 101",
                                               "Parse error at row 39999, column 101"};
    for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi, ThreadMode::Auto}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ParsedData out;
        ASSERT_TRUE(readDataFile(out, path, "", mode, {}));
        EXPECT_EQ(out.messages, expected);
        ASSERT_EQ(out.columns.size(), 2u);
        // The failed cells are gaps in their rows.
        EXPECT_EQ(out.columns[0].size(), 39996u);
        EXPECT_EQ(out.columns[1].size(), 39996u);
        EXPECT_EQ(out.columns[0][6], 11.5);
        EXPECT_TRUE(std::isnan(out.columns[0][7]));
        EXPECT_EQ(out.columns[0][8], 13.5);
    }
    // A value outside the enum is reported and the read still succeeds: one message about the mode
    // comes first, then the two parse errors.
    ParsedData unknown;
    ASSERT_TRUE(readDataFile(unknown, path, "", static_cast<ThreadMode>(7), {}));
    EXPECT_EQ(unknown.messages.front(), "Unknown ThreadMode value: 7");
    EXPECT_EQ(unknown.messages.size(), 3u);
}

TEST(ReadDataFile, LastLineStillBeingWrittenIsLeftOut) {
    // The logger appends line by line: a last line without a line feed and
    // with fewer fields than the titles is cut, not a row.
    // last line; values per kept column; messages
    struct Case {
        const char* name;
        std::string tail;
        std::vector<std::size_t> sizes;
        std::vector<std::string> messages;
    };
    std::string text = "Sweep #,Time,101 (C),102 (C),201 (VDC)\n";  // titles on line 1
    const std::size_t full = 30000;  // over 1 MiB, so Auto and Multi cut chunks
    for (std::size_t line = 2; line <= full + 1; ++line) {
        text += std::to_string(line) + ",2026/3/1 09:00:00:000," + std::to_string(line) + ".25,26.5,0.001\n";
    }
    const std::string last = std::to_string(full + 2);
    const std::string skipped = "Skipped incomplete last row " + last;
    // The titles have five fields. A tail without a line feed is dropped when it has fewer:
    // "30002,time,33.2," has four, the last one empty. With "33.2,34.9," it has five, so the row
    // is kept and the empty last field is a parse error. A carriage return alone does not end a
    // line. With a line feed even a short line is a row, and its missing cells become gaps without
    // a message.
    const Case cases[] = {
        {"cut in a value", last + ",2026/3/1 09:00:00:000,3", {full, full, full}, {skipped}},
        {"cut after a separator", last + ",2026/3/1 09:00:00:000,33.2,", {full, full, full}, {skipped}},
        {"cut before a carriage return", last + ",t,33.2\r", {full, full, full}, {skipped}},
        {"complete without line feed", last + ",t,33.2,34.9,0.002", {full + 1, full + 1, full + 1}, {}},
        {"trailing separator makes a field", last + ",t,33.2,34.9,", {full + 1, full + 1, full + 1},
         {"Parse error at row " + last + ", column 201 (VDC)"}},
        {"more fields than titles", last + ",t,33.2,34.9,0.002,9", {full + 1, full + 1, full + 1}, {}},
        {"short line with a line feed is data", last + ",t,33.2\n", {full + 1, full + 1, full + 1}, {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write("growing.csv", text + c.tail);
        for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi, ThreadMode::Auto}) {
            SCOPED_TRACE(static_cast<int>(mode));
            ParsedData out;
            ASSERT_TRUE(readDataFile(out, path, "", mode, {}));
            EXPECT_EQ(out.messages, c.messages);
            // The sizes are compared for all three columns, as a row that was dropped or kept in
            // only some of them would put the values out of step.
            std::vector<std::size_t> sizes;
            for (const auto& values : out.columns) {
                sizes.push_back(values.size());
            }
            EXPECT_EQ(sizes, c.sizes);
        }
    }

    // The only data line, cut: no rows, the titles stay.
    const auto single = dir.write("one.csv", "Sweep #,Time,101 (C),102 (C)\n1,t,25");
    ParsedData out;
    ASSERT_TRUE(readDataFile(out, single, "", ThreadMode::Auto, {}));
    EXPECT_EQ(out.messages, std::vector<std::string>{"Skipped incomplete last row 2"});
    EXPECT_EQ(out.columns, (std::vector<std::vector<double>>{{}, {}}));
}

TEST(ReadDataFile, TooManyColumnsFailWithAClearMessage) {
    // fields in the row of titles; read result; messages
    struct Case {
        std::size_t fields;
        bool ok;
        std::vector<std::string> messages;
    };
    // The limit applies to the fields in the row of titles, before any are dropped: 100001 fields
    // would leave 99999 columns and are refused all the same.
    const Case cases[] = {
        {maxColumnCount, true, {}},
        {maxColumnCount + 1, false, {"Too many columns: 100001 (at most 100000)"}},
        {2000000, false, {"Too many columns: 2000000 (at most 100000)"}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        std::string titles = "Sweep #,Time";
        std::string row = "1,t";
        // Starts at 2 because the two dropped titles are already there, so c.fields is the full
        // count and c.fields - 2 the number of kept columns.
        for (std::size_t i = 2; i < c.fields; ++i) {
            titles += ",C";
            row += ",1";
        }
        ParsedData out;
        EXPECT_EQ(readDataFile(out, dir.write("wide.csv", titles + "\n" + row + "\n"), "", ThreadMode::Auto, {}), c.ok);
        EXPECT_EQ(out.messages, c.messages);
        EXPECT_EQ(out.columns.size(), c.ok ? c.fields - 2 : 0);
    }
}

TEST(ReadDataFile, ShortOfMemoryIsSaidSo) {
#ifdef _WIN32
    GTEST_SKIP() << "needs fork() and an address-space limit";
#else
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
#endif
    // A UTF-16 file is decoded into a buffer half as large again as the file.
    TempDir dir;
    std::string text = "Sweep #,Time,101 (C)\n";
    // 12 MiB of ASCII become about 24 MiB as UTF-16, large enough that the decoding buffer stands
    // out from the small allocations around it.
    while (text.size() < (std::size_t{12} << 20)) {
        text += "1,2026/3/1 09:00:00:000,25.125\n";
    }
    const std::string path = dir.write("big.csv", toUtf16(text, false));
    // The read runs in a child process, so the memory limit does not touch the test program, and
    // the pipe brings the message back. Expectations made in the child would be lost to the
    // parent.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for the mapped file and a little more, not for the decoded text.
        std::ifstream statm("/proc/self/statm");
        std::size_t pages = 0;
        statm >> pages;
        const auto size = static_cast<rlim_t>(std::filesystem::file_size(path));
        // For a file of 24 MiB this adds 36 MiB to what is in use. Mapping the file takes 24 and
        // leaves 12, while the decoded text needs 36, so the mapping succeeds and the buffer does
        // not.
        const rlimit limit{pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + size + (size / 2),
                           RLIM_INFINITY};
        ::setrlimit(RLIMIT_AS, &limit);
        ParsedData out;
        readDataFile(out, path, "", ThreadMode::Single, {});
        // The message is sent as plain bytes, and the child then leaves through _exit, which skips
        // the exit handlers it inherited from the test program.
        const std::string message = out.messages.empty() ? "" : out.messages.front();
        (void)!::write(pipeEnds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end first: read() returns 0, which ends the loop, only
    // when no process holds that end open any more.
    std::string message;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(message, "Not enough memory to read file: " + path);
#endif
}

TEST(ReadDataFile, LargeRegionGivesTheSameResultInEveryMode) {
    TempDir dir;
    std::string text = "Sweep #,Time,101 (C),102 (C),201 (VDC)\r\n";
    // The fixed seed makes the values repeat from run to run, so a difference between the modes
    // can be reproduced.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(0, 99999);
    for (int row = 1; text.size() < (std::size_t{3} << 20); ++row) {
        // Every 997th row has a text in the second kept column, which spreads parse errors over
        // the whole file. Merging the parts in the wrong order would show in the messages as well
        // as in the values.
        text += std::to_string(row) + ",2026/3/1 09:00:00:000," + std::to_string(value(random) / 1000.0) + "," +
                (row % 997 == 0 ? "OVLD" : std::to_string(value(random) / 100.0)) + "," +
                std::to_string(value(random) / 1e6) + "\r\n";
    }
    const auto path = dir.write("large.csv", text);
    // The single-threaded result is the reference for the other modes. It has to contain messages,
    // or comparing them below would say nothing about their order.
    ParsedData single;
    ASSERT_TRUE(readDataFile(single, path, "", ThreadMode::Single, {}));
    EXPECT_FALSE(single.messages.empty());
    for (const ThreadMode mode : {ThreadMode::Multi, ThreadMode::Auto}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ProgressLog progress;
        ParsedData out;
        ASSERT_TRUE(readDataFile(out, path, "", mode, progress.callback()));
        EXPECT_TRUE(sameValues(out.columns, single.columns));
        EXPECT_EQ(out.messages, single.messages);
        EXPECT_EQ(out.contentHash, single.contentHash);
        // Only the last report is compared; its row count comes from the reference, so it also
        // shows that no row was lost where the parts meet.
        EXPECT_EQ(progress.reports.back().message,
                  "Parsing complete (" + std::to_string(single.columns[0].size()) + " rows, 3 columns)");
    }
}

TEST(ReadDataFile, FormatConfigurationFile) {
    TempDir dir;
    const auto data = dir.write("data.csv", "LOG v1\nfoo\nA;B\nch1,ch2\n1,2\n");
    // The first line begins with LOG, which selects this entry. The search then finds the line
    // "A;B" and goes one line further, so "ch1,ch2" is the row of titles and "1,2" the only row.
    // The entry excludes no titles, so both columns are kept.
    const auto config = dir.write("layout.json", R"([{"configName": "mine", "firstLineIdentifier": "LOG",
        "headerStartKeyword": "A;B", "linesToSkipForHeader": 1}])");
    ParsedData out;
    ASSERT_TRUE(readDataFile(out, data, config, ThreadMode::Auto, {}));
    EXPECT_EQ(out.headers, (std::vector<std::string>{"ch1", "ch2"}));
    EXPECT_EQ(out.columns, (std::vector<std::vector<double>>{{1}, {2}}));

    // A broken configuration file leaves the built-in layouts in force.
    const auto daq = dir.write("daq.csv", layouts()[1].text);
    // Four ways to be unusable: JSON that breaks off, an object in place of a list, entries of the
    // wrong type, and no file at all. Only the third still yields an entry, which is why it is
    // checked separately.
    const std::string broken[] = {dir.write("bad.json", "[{\"configName\": "), dir.write("obj.json", "{}"),
                                  dir.write("types.json", "[[1], {\"firstLineIdentifier\": 5}]"),
                                  dir.path("missing.json")};
    for (const auto& path : broken) {
        SCOPED_TRACE(path);
        ParsedData read;
        const bool ok = readDataFile(read, daq, path, ThreadMode::Auto, {});
        if (path.find("types") != std::string::npos) {
            // An all-default entry matches any file: the first line is the title row, nothing dropped.
            ASSERT_TRUE(ok);
            // All five titles stay, Sweep # and Time included; the built-in layout would keep
            // three.
            EXPECT_EQ(read.headers.size(), 5u);
        } else {
            ASSERT_TRUE(ok);
            EXPECT_EQ(read.headers, layouts()[1].headers);
        }
    }
}

TEST(ReadTextContent, DecodesByEncoding) {
    TempDir dir;
    // Texts with zero bytes are built with their length, as a plain literal would end at the first
    // zero. Literals are split before "a" and "b" because these are hex digits and would be taken
    // into the escape in front of them.
    struct Case { const char* name; std::string bytes; TextEncoding encoding; std::string text; };
    // The pair D83D DE00 is one character, U+1F600, or F0 9F 98 80 in UTF-8. Half a pair becomes
    // U+FFFD, or EF BF BD. In GBK, 0x81 opens a two-byte character but 0x0A cannot close it, so
    // only 0x81 is replaced and the line feed survives. In the window case the first byte of 温 is
    // at offset 16383 and the second at 16384, on either side of the 16 KiB mark.
    const Case cases[] = {
        {"utf8 bom", "\xEF\xBB\xBFSweep\n", TextEncoding::Utf8, "Sweep\n"},
        {"utf8 no bom", "名称\n", TextEncoding::Utf8, "名称\n"},
        {"utf16le pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE\x0A\x00", 8), TextEncoding::Utf16LE,
         "\xF0\x9F\x98\x80\n"},
        {"utf16le lone low", std::string("\xFF\xFE" "a\x00\x00\xDC" "b\x00", 8), TextEncoding::Utf16LE,
         "a\xEF\xBF\xBD" "b"},
        {"utf16be lone high at end", std::string("\xFE\xFF\x00" "a\xD8\x00", 6), TextEncoding::Utf16BE,
         "a\xEF\xBF\xBD"},
        {"utf16be high then no low", std::string("\xFE\xFF\xD8\x00\x00" "b\x00", 7), TextEncoding::Utf16BE,
         "\xEF\xBF\xBD" "b"},  // the final odd byte is ignored
        {"gbk euro and text", "\x80" + toGbk("名称:温度") + "\n", TextEncoding::Gbk, "€名称:温度\n"},
        {"gbk invalid steps on", std::string("a\x81\x0A" "b\xFF", 5), TextEncoding::Gbk,
         "a\xEF\xBF\xBD\nb\xEF\xBF\xBD"},
        {"gbk cut at the end", toGbk("温") + "\x81", TextEncoding::Gbk, "温\xEF\xBF\xBD"},
        {"gbk character across a conversion window", std::string(16383, 'a') + toGbk("温"), TextEncoding::Gbk,
         std::string(16383, 'a') + "温"},
        {"gbk ascii as is", "Sweep\n", TextEncoding::Gbk, "Sweep\n"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileMetadata meta;
        meta.path = dir.write("t" + std::to_string(index++), c.bytes);
        // The encoding is set by hand, so the test covers the decoding alone and not its
        // detection.
        meta.encoding = c.encoding;
        EXPECT_EQ(readTextContent(meta), c.text);
    }
    FileMetadata missing;
    missing.path = dir.path("missing");
    missing.encoding = TextEncoding::Utf8;
    // A file that cannot be read gives an empty text, not an exception.
    EXPECT_EQ(readTextContent(missing), "");
}

TEST(ReadDataFile, BadInputEndsCleanly) {
    TempDir dir;
    std::mt19937 random(1234);
    std::string binary(256 << 10, '\0');
    for (auto& byte : binary) {
        // Keeps the low eight bits of each random number, so all byte values can occur, zeros and
        // line feeds among them.
        byte = static_cast<char>(random());
    }
    std::string wideTitles = "Sweep #,Time";
    std::string wideRow = "1,t";
    for (int i = 0; i < 5000; ++i) {
        wideTitles += ",C" + std::to_string(i);
        wideRow += "," + std::to_string(i);
    }
    // 20 MiB of digits, used below as a line, a title, a fraction and an integer.
    const std::string longLine(20 << 20, '7');

    struct Case { const char* name; std::string bytes; bool ok; std::size_t headers; std::size_t messages; };
    const Case cases[] = {
        // name, file bytes, read result, kept titles, messages
        {"random bytes", binary, false, 0, 1},
        {"20 MB line without LF", "Sweep," + longLine, false, 0, 1},
        {"20 MB title row", "Sweep," + longLine + "\n1,2\n", true, 1, 0},
        {"20 MB number", "Sweep,A\n1,0." + longLine + "\n", true, 1, 0},
        {"20 MB integer is out of range", "Sweep,A\n1," + longLine + "\n", true, 1, 1},
        {"5,000 titles", wideTitles + "\n" + wideRow + "\n" + wideRow + "\n", true, 5000, 0},
        {"text in every cell", "Sweep,Time,A,B\nx,y,n/a,--\nx,y,OPEN,\n", true, 2, 4},
        {"only line feeds", std::string(1000, '\n'), false, 0, 1},
        // The final NUL is a short last line without a line feed: skipped.
        {"NUL bytes", std::string("Sweep,A\n\0,\0\n", 13), true, 1, 2},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi}) {
            ParsedData out;
            EXPECT_EQ(readDataFile(out, dir.write("b" + std::to_string(index++), c.bytes), "", mode, {}), c.ok);
            EXPECT_EQ(out.headers.size(), c.headers);
            EXPECT_EQ(out.messages.size(), c.messages);
            // Checked for the failed reads too: the hash does not depend on finding a layout.
            EXPECT_EQ(out.contentHash.size(), 64u);
        }
    }
}

// The reader hashes a UTF-8 file from its mapping and other files through
// read(); either way the digest is that of the raw bytes, BOM included, and
// a file that does not parse is hashed all the same.
TEST(ReadDataFile, ContentHashIsTheDigestOfTheRawBytes) {
    TempDir dir;
    const std::string daq = "Sweep #,Time,101 (C)\n1,2026/3/1 09:00:00:000,25.5\n";
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"utf8.csv", daq},
        {"bom.csv", "\xEF\xBB\xBF" + daq},
        {"utf16.csv", "\xFF\xFE" + toUtf16(daq, false)},
        {"gbk.csv", toGbk("名称:x\n扫描控制:y\n扫描,101 (C)\n1,2\n")},
        {"nolayout.csv", "no layout here\n1,2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write(c.name, c.bytes);
        FileMetadata expected;
        // The expected digest is computed separately from the same path. setFileMetadata comes
        // first, since it gives computeHash the file to work on.
        expected.setFileMetadata(path);
        expected.computeHash();
        // Without this, two empty strings would compare equal and the test would pass with no hash
        // at all.
        ASSERT_EQ(expected.contentHash.size(), 64u);
        ParsedData out;
        // The result is deliberately not checked, as the last case has no layout and its read
        // fails.
        readDataFile(out, path, "", ThreadMode::Auto, {});
        EXPECT_EQ(out.contentHash, expected.contentHash);
    }
}

// The reader counts the bytes past the first block while it hashes them, so
// until then it knows only the first block's separator. A file whose first
// block has more commas but whose whole has more tabs is read with tabs, as
// its description says, through the mapping and through read() alike.
TEST(ReadDataFile, SeparatorIsThatOfTheWholeFileNotOfItsStart) {
    TempDir dir;
    std::string text = "Sweep #\tTime\t101 (C)\t102 (C)\n";
    std::vector<double> first;
    std::vector<double> second;
    // These lines go on for 1 MiB past the first block, so the block holds nothing else after the
    // titles. Each has three tabs and a longer run of commas, which makes the comma the more
    // frequent separator there.
    while (text.size() < firstBlockBytes + (std::size_t{1} << 20)) {
        text += "1\tT\t25.5,,,,,,,,\t26.5\n";  // the commas are ignored after the number
        first.push_back(25.5);
        second.push_back(26.5);
    }
    // The following 3 MiB turn the balance: each line has 3 + 30 = 33 tabs and no comma. The
    // fields behind the fourth are empty and have no title, so they are ignored.
    while (text.size() < firstBlockBytes + (std::size_t{4} << 20)) {
        text += "2\tT\t27.5\t28.5" + std::string(30, '\t') + "\n";
        first.push_back(27.5);
        second.push_back(28.5);
    }
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"utf8.csv", text},
        {"utf16.csv", toUtf16(text, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir.write(c.name, c.bytes);
        FileMetadata expected;
        expected.setFileMetadata(path);
        // Confirms that the prepared file does what the test needs, namely that the tab wins over
        // the whole file. Otherwise the checks below would not concern a change of separator.
        ASSERT_EQ(expected.delimiter, '\t');
        ParsedData out;
        ASSERT_TRUE(readDataFile(out, path, "", ThreadMode::Auto, {}));
        EXPECT_EQ(out.delimiter, '\t');
        EXPECT_EQ(out.delimiterCount, expected.delimiterCount);
        EXPECT_EQ(out.lineCount, expected.lineCount);
        EXPECT_EQ(out.headers, (std::vector<std::string>{"101 (C)", "102 (C)"}));
        // Splitting at commas would have broken both the titles and the rows, so these values show
        // that the final separator was used from the first line on, and not just written into the
        // description.
        EXPECT_EQ(out.columns, (std::vector<std::vector<double>>{first, second}));
        EXPECT_TRUE(out.messages.empty());
    }
}
