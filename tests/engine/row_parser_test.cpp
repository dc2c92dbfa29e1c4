/*
 * Checks the path from the text of a data region to lists of numbers: parsing one field, choosing
 * the thread count, cutting the region at line starts, parsing the chunks and merging their
 * outputs in order. Chunks may collect values in lists of their own or write them straight into
 * places laid out beforehand, and the text may be read from memory or through its file. Whatever
 * the route, values, row counts and messages must be the same. A data line with a bad or missing
 * cell keeps its row, with a gap, so that the columns stay aligned.
 */
#include "engine/row_parser.h"

#include "engine/region_scan.h"
#include "engine_test_files.h"
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

TEST(ParseNumber, SyntaxTable) {
    const double inf = std::numeric_limits<double>::infinity();
    // One leading '+' is skipped, then the longest prefix that is a number counts and the rest is
    // ignored. So "+-3.5" is -3.5 and "12 V" is 12, but "++1", "-+1" and a leading blank are
    // refused. Half the smallest subnormal is about 2.47e-324: 2.4e-324 would round to zero and is
    // refused, while 2.5e-324 rounds up and is taken.
    struct Case { const char* field; bool ok; double value; };
    const Case cases[] = {
        // field, parses, value (NaN checked separately)
        {"3.5", true, 3.5},
        {"+3.5", true, 3.5},
        {"-3.5", true, -3.5},
        {"+-3.5", true, -3.5},
        {"1e3", true, 1000.0},
        {"1E+3", true, 1000.0},
        {"2.5e-3", true, 0.0025},
        {"1e", true, 1.0},
        {"1e+", true, 1.0},
        {"1ex", true, 1.0},
        {".5", true, 0.5},
        {"5.", true, 5.0},
        {"007", true, 7.0},
        {"-0", true, -0.0},
        {"12 V", true, 12.0},
        {"12abc", true, 12.0},
        {"1.5.2", true, 1.5},
        {"1-2", true, 1.0},
        {"0.1", true, 0.1},
        {"2.2250738585072014e-308", true, 2.2250738585072014e-308},
        {"4.9e-324", true, 4.9e-324},                      // smallest subnormal
        {"1.7976931348623157e308", true, 1.7976931348623157e308},
        {"0e-400", true, 0.0},                             // zero is never out of range
        {"inf", true, inf},
        {"-Infinity", true, -inf},
        {"INF", true, inf},
        {"+inf", true, inf},
        {"infinit", true, inf},                            // longest prefix is "inf"
        {"1e400", false, 0},
        {"-1e400", false, 0},
        {"1e-400", false, 0},
        {"2e-324", false, 0},                               // rounds to zero
        {"2.4e-324", false, 0},
        {"2.5e-324", true, 4.9e-324},                       // rounds up to the smallest subnormal
        {"-1e-400", false, 0},
        {"0.000e-999", true, 0.0},
        {"-0.0e-400", true, -0.0},
        {"0e400", true, 0.0},
        {"1e309", false, 0},
        {"1.7976931348623159e308", false, 0},               // rounds up to infinity
        {"-Inf", true, -inf},
        {"0.1000000000000000055511151231257827021181583404541015625", true, 0.1},
        {"123456789012345678901234567890", true, 123456789012345678901234567890.0},
        {"0.00000000000000000000000000000000000001e-300", false, 0},
        {"00000000000000000000000000000000000000.5", true, 0.5},
        {"", false, 0},
        {"+", false, 0},
        {"++1", false, 0},
        {"-+1", false, 0},
        {"-", false, 0},
        {"- 1", false, 0},
        {" 1", false, 0},
        {"\t1", false, 0},
        {".", false, 0},
        {"e5", false, 0},
        {"abc", false, 0},
        {"in", false, 0},
        {"0x1A", true, 0.0},                                // no hexadecimal: "0" then text
        {"1,5", true, 1.0},                                 // the decimal mark is always '.'
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // No case expects -123, so a parser that reports success without storing a value is
        // caught.
        double value = -123.0;
        ASSERT_EQ(parseNumber(c.field, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
            // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
            EXPECT_EQ(std::signbit(value), std::signbit(c.value));
        }
    }
    // Text in parentheses belongs to the NaN only if it is closed and made of letters, digits and
    // underscores. Otherwise, as in "nan(" and "nan(x y)", the prefix "nan" is enough.
    const char* nans[] = {"nan", "NaN", "-nan", "nan(123_abc)", "nan(", "nan(x y)", "+NAN"};
    for (const char* field : nans) {
        SCOPED_TRACE(field);
        double value = 0.0;
        ASSERT_TRUE(parseNumber(field, value));
        EXPECT_TRUE(std::isnan(value));
    }
}

// The number rules are those of std::from_chars after one leading '+'
// (every value correctly rounded, out-of-range values refused); the parser
// uses a faster library, so it is checked against from_chars on many fields.
TEST(ParseNumber, AgreesWithFromChars) {
    // Values at the edges of double: a 1 with 308 zeros fits and with 309 does not; 1e-321 is
    // still a subnormal and 1e-331 is too small. The two 2.47e-324 values lie on either side of
    // half the smallest subnormal, and the two near 1.7977e308 lie close to where rounding reaches
    // infinity. Zeros with huge exponents must stay zero.
    std::vector<std::string> fields = {
        std::string(400, '9'), "1" + std::string(308, '0'), "1" + std::string(309, '0'),
        "0." + std::string(330, '0') + "1", "0." + std::string(320, '0') + "1", std::string(500, '0') + "e-999",
        "0." + std::string(400, '0') + "e999", "4.9406564584124654e-324", "2.4703282292062327e-324",
        "2.4703282292062328e-324", "1.797693134862315708145274237317043567981e308",
        "1.797693134862315807937289714053034150799e308", "nan(abc)", "-nan(_1)", "infinityx",
    };
    // A fixed seed gives the same fields on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Digits fill 16 of the 22 places, so many fields are numbers, while the signs, points and
    // exponent letters still give plenty of broken ones. The many nines make rounding carry.
    const std::string alphabet = "0000011111999995..eE+-";
    for (int i = 0; i < 20000; ++i) {
        std::string field;
        const int length = 1 + static_cast<int>(random() % 30);
        for (int k = 0; k < length; ++k) {
            field += alphabet[random() % alphabet.size()];
        }
        if (random() % 4 == 0) {
            // Exponents run from -350 to 349, past the range of a double at both ends.
            field += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
        }
        fields.push_back(field);
    }
    // Plain decimals as loggers write them, on both sides of 15 digits.
    for (int i = 0; i < 20000; ++i) {
        std::string field = random() % 3 == 0 ? "-" : "";
        // Up to 8 digits before the point and 10 after it, so 18 at most. Both counts can be 0,
        // which leaves "", "-", "." or "-."; both parsers have to refuse these.
        const int whole = static_cast<int>(random() % 9);
        const int fraction = static_cast<int>(random() % 11);
        for (int k = 0; k < whole; ++k) {
            field += static_cast<char>('0' + random() % 10);
        }
        // Half of the numbers without a fraction still get the point, as in "12.".
        if (fraction > 0 || random() % 2 == 0) {
            field += '.';
        }
        for (int k = 0; k < fraction; ++k) {
            field += static_cast<char>('0' + random() % 10);
        }
        fields.push_back(field);
    }
    for (const auto& field : fields) {
        SCOPED_TRACE(field);
        const char* begin = field.data();
        const char* end = begin + field.size();
        // from_chars takes no leading '+', so the one that parseNumber allows is removed first. A
        // second one stays and makes from_chars fail as well.
        if (begin != end && *begin == '+') {
            ++begin;
        }
        double expected = 0.0;
        // Only the error code counts, not where the parsing stopped, because text after the number
        // is allowed.
        const bool expectedOk = std::from_chars(begin, end, expected).ec == std::errc{};
        double value = 0.0;
        ASSERT_EQ(parseNumber(field, value), expectedOk);
        // A NaN is not equal to itself, so for NaN the check ends with both parsers accepting the
        // field.
        if (expectedOk && !std::isnan(expected)) {
            EXPECT_EQ(value, expected);
            EXPECT_EQ(std::signbit(value), std::signbit(expected));
        }
    }
}

TEST(ParsingThreadCount, ByModeSizeAndHardware) {
    // Auto stays on one thread below 1 MiB (1048576 bytes) and takes the hardware count from there
    // on. A hardware count of 0 means unknown and gives Auto one thread. Multi uses at least two,
    // however small the region. A mode outside the enum falls back to one.
    struct Case { ThreadMode mode; std::size_t size; unsigned hardware; unsigned expected; };
    const Case cases[] = {
        // mode, region bytes, hardware threads, parsing threads
        {ThreadMode::Auto, 1048575, 8, 1},
        {ThreadMode::Auto, 1048576, 8, 8},
        {ThreadMode::Auto, 1048576, 0, 1},
        {ThreadMode::Auto, 0, 4, 1},
        {ThreadMode::Single, 1 << 30, 8, 1},
        {ThreadMode::Multi, 10, 8, 8},
        {ThreadMode::Multi, 10, 1, 2},
        {ThreadMode::Multi, 10, 0, 2},
        {static_cast<ThreadMode>(7), 1 << 30, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        SCOPED_TRACE(c.size);
        EXPECT_EQ(parsingThreadCount(c.mode, c.size, c.hardware), c.expected);
    }
}

TEST(SplitIntoChunks, CutsAtLineStarts) {
    // 15 bytes, with lines starting at 0, 2, 5, 9 and 14. For n = 4 a step of 15 / 4 = 3 bytes
    // from each chunk's start, carried on past the next line feed, ends the chunks at 5, 9, 14 and
    // 15. For n = 3 the step is 5: the first chunk ends at 9, and from there the second reaches
    // the end.
    const std::string region = "a\nbb\nccc\ndddd\ne";
    const char* begin = region.data();
    const char* end = begin + region.size();
    struct Case { unsigned n; std::vector<std::string> chunks; };
    const Case cases[] = {
        {1, {region}},
        {2, {"a\nbb\nccc\n", "dddd\ne"}},
        {3, {"a\nbb\nccc\n", "dddd\ne"}},  // the third range is empty
        {4, {"a\nbb\n", "ccc\n", "dddd\n", "e"}},
        {40, {"a\n", "bb\n", "ccc\n", "dddd\n", "e"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const auto chunks = splitIntoChunks(begin, end, 10, c.n);
        // There may be fewer chunks than asked for, as with 40, where each line is a chunk of its
        // own. Callers must go by the size of the list and not by n.
        ASSERT_EQ(chunks.size(), c.chunks.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(std::string(chunks[i].begin, chunks[i].end), c.chunks[i]);
            // Only the first chunk knows its first line; the others learn it from the chunks before.
            EXPECT_EQ(chunks[i].firstLine, i == 0 ? 10 : ParseChunk::unknownLine);
        }
    }
    // An empty region is one empty chunk on one thread and no chunk on several.
    EXPECT_EQ(splitIntoChunks(begin, begin, 3, 1).size(), 1u);
    EXPECT_TRUE(splitIntoChunks(begin, begin, 3, 4).empty());
}

// A chunk numbers its lines after the line feeds of every chunk before it,
// including lines a chunk did not read because the end keyword stopped it.
TEST(ParseChunks, LaterChunksNumberTheirLinesAfterEarlierOnes) {
    const std::string text = "1,x\n\nEND\n5,y\n2,z\n3,4\n4,w";
    const char* at = text.data();
    const std::vector<ParseChunk> chunks = {
        {at, at + 5, 10},                                 // lines 11 and 12 (empty)
        {at + 5, at + 13, ParseChunk::unknownLine},       // 13: END, 14 not read
        {at + 13, at + 21, ParseChunk::unknownLine},      // 15 and 16
        {at + 21, at + text.size(), ParseChunk::unknownLine},  // 17, no line feed
    };
    // The keyword ends only the chunk it stands in: rows 15 and 17 of the later chunks still give
    // messages, while the bad cell of row 14 gives none.
    const auto outputs = parseChunks(chunks, buildColumnMap({1}), {"B"}, ',', "END");
    std::vector<std::string> messages;
    std::vector<std::int64_t> lineFeeds;
    for (const auto& output : outputs) {
        messages.insert(messages.end(), output.messages.begin(), output.messages.end());
        lineFeeds.push_back(output.lineFeeds);
        EXPECT_TRUE(output.failures.empty());
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Parse error at row 11, column B", "Parse error at row 15, column B",
                                                  "Parse error at row 17, column B"}));
    // The second chunk reports both of its line feeds although it stopped at the first. Without
    // the unread one the third chunk would start its numbering at 14 instead of 15.
    EXPECT_EQ(lineFeeds, (std::vector<std::int64_t>{2, 2, 2, 0}));
}

TEST(ParseRows, FieldsLinesAndMessages) {
    // Titles kept at source positions 1 and 3; the others are bookkeeping.
    const std::vector<std::string> headers = {"A", "B"};
    const auto map = buildColumnMap({1, 3});
    // The map is indexed by source position and gives the index of the kept list, or -1 for a
    // field to skip. Positions 1 and 3 thus go to lists 0 and 1.
    ASSERT_EQ(map, (std::vector<std::int32_t>{-1, 0, -1, 1}));
    const std::string region =
        "1,2.5,x,3.5\n"       // line 5
        "\r\n"                // 6: empty
        "2,+4,x,bad\r\n"      // 7
        "3,,x,5,extra,junk\n" // 8: empty kept field
        "4,6\n"               // 9: too few fields, a gap without a message
        "5,7,x,8,\n"          // 10
        "END,9,x,9\n"         // 11: ends the data
        "6,10,x,10\n";
    // The 4 is the number of lines before the chunk, so its first line is reported as row 5.
    const ParseChunk chunk{region.data(), region.data() + region.size(), 4};
    const auto output = parseRows(chunk, map, headers, ',', "END");
    ASSERT_EQ(output.columns.size(), 2u);
    // Every data line keeps its place in every column: failures are gaps.
    EXPECT_TRUE(sameValues(output.columns[0], {2.5, 4, kGap, 6, 7}));
    EXPECT_TRUE(sameValues(output.columns[1], {3.5, kGap, 5, kGap, 8}));
    EXPECT_EQ(output.messages, (std::vector<std::string>{"Parse error at row 7, column B",
                                                         "Parse error at row 8, column A"}));

    // A line ending with a separator has an empty kept last field.
    const std::string trailing = "1,2,\n";
    const auto last = parseRows({trailing.data(), trailing.data() + trailing.size(), 0}, buildColumnMap({1, 2}),
                                headers, ',', "");
    EXPECT_EQ(last.columns[0], (std::vector<double>{2}));
    EXPECT_TRUE(sameValues(last.columns[1], {kGap}));
    EXPECT_EQ(last.messages, (std::vector<std::string>{"Parse error at row 1, column B"}));
}

TEST(ParseRows, SeparatorThatCanOccurInNumbersBoundsTheField) {
    // With '.' as the separator a number must not run into the next field.
    const std::string region = "1.2.3\n";
    // The fields are "1", "2" and "3". A parser that looked past the separator would read 1.2 for
    // the first one.
    const auto output =
        parseRows({region.data(), region.data() + region.size(), 0}, buildColumnMap({0, 1}), {"A", "B"}, '.', "");
    EXPECT_EQ(output.columns[0], (std::vector<double>{1}));
    EXPECT_EQ(output.columns[1], (std::vector<double>{2}));
}

namespace {

// A data region with bad cells, short lines, empty lines and CRLF ends.
std::string mixedRegion(std::size_t targetBytes) {
    // The seed is fixed so that repeated runs compare the same region.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> pick(0, 99);
    std::string region;
    // The row number goes up for empty lines too, so the first field is the line's place in the
    // region, which helps when a comparison fails.
    for (int row = 1; region.size() < targetBytes; ++row) {
        // Of the 100 values, 0 gives an empty line, 1 a short line and 2 a CRLF end.
        const int kind = pick(random);
        if (kind == 0) {
            region += "\n";
            continue;
        }
        region += std::to_string(row) + ",t";
        for (int column = 0; column < 6; ++column) {
            const int cell = pick(random);
            region += ',';
            // About one cell in a hundred is text and one is empty, the two ways to get a parse
            // message. The others run from -27.5 (cell 2) to 93.75 (cell 99).
            region += cell == 0 ? "x" : cell == 1 ? "" : std::to_string(cell * 1.25 - 30);
            // The line then ends at source position 5, so the kept column at position 6 is missing
            // and becomes a gap without a message.
            if (kind == 1 && column == 3) {
                break;  // a short line
            }
        }
        region += kind == 2 ? "\r\n" : "\n";
    }
    return region;
}

// What must not depend on the way of parsing: the values, the messages in order, and the row
// count.
struct Parsed {
    std::vector<std::vector<double>> columns;
    std::vector<std::string> messages;
    std::size_t rows = 0;
};

const std::vector<std::string> mixedHeaders = {"c1", "c2", "c4", "c5"};
// Runs parallel to mixedHeaders. Position 4 is skipped in the middle and 7 at the end, so bad
// cells there must give no message.
const std::vector<std::size_t> mixedPositions = {2, 3, 5, 6};

Parsed parseWithMode(const std::string& region, ThreadMode mode) {
    ParsedData out;
    out.headers = mixedHeaders;
    Parsed result;
    // Goes through the entry point that picks the thread count and merges by itself; the helpers
    // below take these steps one by one.
    result.rows = parseDataRegion(out, region.data(), region.data() + region.size(), 1, mixedPositions, "", mode, {});
    result.columns = out.columns;
    result.messages = out.messages;
    return result;
}

Parsed parseWithChunks(const std::string& region, unsigned n) {
    ParsedData out;
    out.headers = mixedHeaders;
    // Sets the number of chunks directly, so cuts can be tested that no thread mode would choose
    // on this machine.
    auto outputs = parseChunks(splitIntoChunks(region.data(), region.data() + region.size(), 1, n),
                               buildColumnMap(mixedPositions), out.headers, ',', "");
    Parsed result;
    result.rows = mergeChunkOutputs(out, std::move(outputs), {});
    result.columns = out.columns;
    result.messages = out.messages;
    return result;
}

// As parseWithChunks, but every chunk writes its values straight into the
// final lists, taken from spare when given.
Parsed parseWithPlacedChunks(const std::string& region, unsigned n, SpareValues* spare = nullptr) {
    ParsedData out;
    out.headers = mixedHeaders;
    const auto chunks = splitIntoChunks(region.data(), region.data() + region.size(), 1, n);
    // Must come before the parsing: it gives the lists in out their full size and hands each chunk
    // the part it may write to. The lists must not be resized until the chunks are done, since the
    // places point into them.
    const auto places = placeValues(out, chunks, false, spare);
    // Counts an open last line as well, which has no line feed of its own.
    const std::size_t lines = static_cast<std::size_t>(std::count(region.begin(), region.end(), '\n')) +
                              (region.empty() || region.back() == '\n' ? 0 : 1);
    for (const auto& values : out.columns) {
        EXPECT_EQ(values.size(), lines);  // one place per line, no more
    }
    auto outputs = parseChunks(chunks, buildColumnMap(mixedPositions), out.headers, ',', "", nullptr, &places);
    Parsed result;
    // The places were laid out for every line, empty ones included, so the merge also has to close
    // the gaps between the chunks and cut the lists to the real rows.
    result.rows = mergeChunkOutputs(out, std::move(outputs), {});
    result.columns = out.columns;
    result.messages = out.messages;
    return result;
}

void expectSame(const Parsed& a, const Parsed& b) {
    EXPECT_EQ(a.rows, b.rows);
    // The lists may hold gaps, so they go through sameValues and not through plain equality.
    EXPECT_TRUE(sameValues(a.columns, b.columns));
    EXPECT_EQ(a.messages, b.messages);
}

}  // namespace

TEST(ParseDataRegion, EveryModeAndChunkingGivesTheSameResult) {
    // No data at all, a few lines, and 3 MiB, which is above the 1 MiB from which Auto uses
    // several threads.
    for (const std::size_t size : {std::size_t{0}, std::size_t{40}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        const std::string region = mixedRegion(size);
        const Parsed single = parseWithMode(region, ThreadMode::Single);
        // Makes sure the large region has both rows and messages, as two empty results would also
        // be equal.
        if (size > 1000) {
            EXPECT_GT(single.rows, 0u);
            EXPECT_FALSE(single.messages.empty());
        }
        expectSame(parseWithMode(region, ThreadMode::Multi), single);
        expectSame(parseWithMode(region, ThreadMode::Auto), single);
        // 64 chunks are more than the 40-byte region has lines, so many of the cuts fall together.
        for (const unsigned n : {2u, 7u, 64u}) {
            SCOPED_TRACE(n);
            expectSame(parseWithChunks(region, n), single);
            expectSame(parseWithPlacedChunks(region, n), single);
        }
    }
}

// A region read through its file piece by piece gives what the same text
// parsed where it lies gives: across piece ends, with a line longer than a
// piece, an open last line, and a data end keyword past the first piece.
TEST(ParseDataRegion, ReadThroughItsFileAsWhereItLies) {
    const TempDir dir;
    const std::string title = "Sweep,t,c1,c2,c3,c4,c5\n";
    std::string mixed = mixedRegion(std::size_t{3} << 20);
    const std::size_t middle = mixed.find('\n', std::size_t{1} << 20) + 1;
    // One line of more than 600 KiB. Its long field and the "x" at position 4 are both skipped, so
    // the row gives 1, 2, 4 and 5 without a message.
    mixed.insert(middle, "7," + std::string(std::size_t{600} << 10, 't') + ",1,2,x,4,5\n");
    std::string ended = mixed;
    // Placed past 2 MiB, so the keyword turns up well inside the data and the rest of the region
    // must be dropped.
    ended.insert(ended.find('\n', std::size_t{2} << 20) + 1, "END of data\n");
    // Columns: name, region, data end keyword.
    const struct {
        const char* name;
        std::string region;
        const char* keyword;
    } cases[] = {
        {"mixed", mixed, ""},
        {"open last line", mixed.substr(0, mixed.size() - 1) + "9,t,1,2", ""},
        {"data end keyword", ended, "END"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("region.csv", title + c.region);
        MappedFile mapped;
        ASSERT_TRUE(mapped.open(path));
        const char* begin = mapped.data() + title.size();
        const char* end = mapped.data() + mapped.size();
        // A null file parses the mapped text in place; with the mapping given, the same range is
        // read through the file.
        const MappedFile* const files[] = {nullptr, &mapped};
        for (const unsigned n : {1u, 3u}) {
            SCOPED_TRACE(n);
            std::vector<Parsed> results;
            for (const MappedFile* file : files) {
                ParsedData out;
                out.headers = mixedHeaders;
                auto outputs = parseDataRegionChunks(out, begin, end, 1, mixedPositions, c.keyword, ThreadMode::Multi, n,
                                                     false, -1, nullptr, nullptr, file);
                Parsed result;
                result.rows = mergeChunkOutputs(out, std::move(outputs), {});
                result.columns = std::move(out.columns);
                result.messages = std::move(out.messages);
                results.push_back(std::move(result));
            }
            // Guards against an early stop in both runs, which would make them equal for the wrong
            // reason.
            EXPECT_GT(results[0].rows, 10000u);
            expectSame(results[1], results[0]);
        }
        // Scanned while parsing, in blocks of many pieces and of less than one.
        for (const std::size_t block : {std::size_t{1} << 20, std::size_t{100}}) {
            SCOPED_TRACE(block);
            std::vector<std::vector<std::string>> messages;
            std::vector<std::vector<double>> sums;
            std::vector<std::size_t> rows;
            for (const MappedFile* file : files) {
                ParsedData out;
                out.headers = mixedHeaders;
                out.delimiter = ',';
                ColumnStreamScan scan;
                scan.start(out.headers.size(), 0);
                ParseWatch watch;
                rows.push_back(scanDataRegion(out, begin, end, 1, mixedPositions, c.keyword, ThreadMode::Multi, 2, false,
                                              block, scan, &watch, nullptr, file));
                messages.push_back(out.messages);
                std::vector<double> scanned;
                for (const ColumnScan& column : scan.finish()) {
                    // The scan keeps no values, so its figures for each column stand in for them.
                    // They are compared exactly, which means the sums must be added up in the same
                    // order whichever way the text is read.
                    scanned.insert(scanned.end(), {column.maxMagnitude, static_cast<double>(column.maxMagnitudeRow),
                                                   column.magnitudeSum, column.riseSum, static_cast<double>(column.jumps)});
                }
                sums.push_back(scanned);
                // With a keyword the parsing stops before the end of the region, so only the other
                // cases must count all its bytes.
                if (*c.keyword == '\0') {
                    EXPECT_EQ(watch.bytesParsed.load(), static_cast<std::uint64_t>(end - begin));
                }
            }
            EXPECT_EQ(rows[1], rows[0]);
            EXPECT_EQ(messages[1], messages[0]);
            EXPECT_EQ(sums[1], sums[0]);
        }
    }
}

TEST(TakeSpareList, TakesTheSmallestListWithRoomAndNotMuchMore) {
    struct Case {
        const char* name;
        // A list is taken if it has room for count values and at most a quarter more. For 100 that
        // is 100 to 125: of 130, 120, 101 and 90 both 120 and 101 would do, and the smaller one is
        // taken.
        std::vector<std::size_t> capacities;
        std::size_t count;
        std::size_t takenCapacity;  // 0: none taken
    };
    const Case cases[] = {
        {"exact fit", {100}, 100, 100},
        {"too small", {99}, 100, 0},
        {"a quarter more is similar", {125}, 100, 125},
        {"more is another file's", {126}, 100, 0},
        {"smallest that fits", {130, 120, 101, 90}, 100, 101},
        {"nothing wanted", {0, 4}, 0, 0},
        {"none offered", {}, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpareValues spare;
        for (const std::size_t capacity : c.capacities) {
            std::vector<double> list;
            // Gives the list room without values, since the choice goes by capacity and not by
            // size.
            list.reserve(capacity);
            keepSpareList(spare, std::move(list));
        }
        // Read back from spare and not from the case, so the check below does not depend on
        // whether a list without room was stored at all.
        const std::size_t offered = spare.lists.size();
        const std::vector<double> list = takeSpareList(spare, c.count);
        EXPECT_EQ(list.capacity(), c.takenCapacity);
        EXPECT_EQ(spare.taken, c.takenCapacity > 0 ? 1u : 0u);
        // A list that is taken leaves the pool, so it cannot be handed out twice.
        EXPECT_EQ(spare.lists.size(), offered - spare.taken);
    }
}

TEST(PlaceValues, SpareListsFullOfOldValuesGiveTheSameResult) {
    for (const std::size_t size : {std::size_t{4000}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        const std::string region = mixedRegion(size);
        // The region ends with a line feed, so counting them counts every line.
        const std::size_t lines = static_cast<std::size_t>(std::count(region.begin(), region.end(), '\n'));
        const Parsed fresh = parseWithPlacedChunks(region, 1);
        for (const unsigned n : {1u, 2u, 7u}) {
            SCOPED_TRACE(n);
            // Lists an earlier, larger result left full of its values, one
            // with fewer values than lines, and two that do not fit.
            SpareValues spare;
            // One list for each of the four columns. All have room for a fifth more than the
            // lines, within the quarter allowed, but hold different numbers of old values.
            for (const std::size_t filled : {lines, lines, lines + lines / 5, lines / 2}) {
                // -7.25 cannot come from the region: it would need cell * 1.25 = 22.75, and cell
                // is a whole number. An old value left behind therefore shows up.
                std::vector<double> list(lines + lines / 5, -7.25);
                // Making a vector smaller keeps its capacity, so the half-filled list still fits.
                list.resize(filled);
                keepSpareList(spare, std::move(list));
            }
            // One place too few for the lines; the next list has twice the room, more than the
            // quarter allowed. Both must be left over, in the order they were added.
            keepSpareList(spare, std::vector<double>(lines - 1, -7.25));
            keepSpareList(spare, std::vector<double>(lines * 2, -7.25));
            expectSame(parseWithPlacedChunks(region, n, &spare), fresh);
            // Every column took its list from spare; without this check, new lists would also give
            // the right values.
            EXPECT_EQ(spare.taken, mixedHeaders.size());
            ASSERT_EQ(spare.lists.size(), 2u);
            EXPECT_EQ(spare.lists[0].size(), lines - 1);
            EXPECT_EQ(spare.lists[1].size(), lines * 2);
        }
    }
}

TEST(ParseDataRegion, UnknownModeIsReportedFirstAndParsedOnOneThread) {
    const std::string region = "1,t,x,2\n";
    ParsedData out;
    out.headers = {"A", "B"};
    out.messages = {"earlier"};
    ProgressLog progress;
    const std::size_t rows = parseDataRegion(out, region.data(), region.data() + region.size(), 1, {2, 3}, "",
                                             static_cast<ThreadMode>(7), progress.callback());
    EXPECT_EQ(rows, 1u);
    // The "x" cell is a gap and the row still counts, so both columns have one entry.
    EXPECT_TRUE(sameValues(out.columns, {{kGap}, {2}}));
    // Messages are added after those already there, and the one about the mode comes before those
    // of the parsing.
    EXPECT_EQ(out.messages, (std::vector<std::string>{"earlier", "Unknown ThreadMode value: 7",
                                                      "Parse error at row 2, column A"}));
    EXPECT_EQ(progress.reports,
              (std::vector<ProgressReport>{{ProcessingStage::DataParsing, 0.8, "Merging parsed data..."}}));
}

TEST(MergeChunkOutputs, ManyValuesMergeInChunkOrder) {
    // Enough values that the columns are merged on two threads.
    const std::size_t perChunk = 1200000;
    std::vector<ChunkOutput> outputs(3);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i].columns.resize(4);
        for (std::size_t k = 0; k < 4; ++k) {
            // Column k gets k values fewer per chunk, so a merge that used one column's offsets
            // for another would put values in the wrong place.
            for (std::size_t v = 0; v < perChunk - k; ++v) {
                // The value names its chunk, place and column: 0.25 * k tells the columns apart,
                // and doubles hold all these sums exactly.
                outputs[i].columns[k].push_back(static_cast<double>(i * perChunk + v) + 0.25 * k);
            }
        }
        outputs[i].messages = {"chunk " + std::to_string(i)};
    }
    outputs[0].columns[0].reserve(3 * perChunk);  // room for all: the list is kept, the others are new
    ParsedData out;
    out.headers = {"a", "b", "c", "d"};
    out.messages = {"first"};
    // The expected row count is the length of the first column, the longest one.
    EXPECT_EQ(mergeChunkOutputs(out, std::move(outputs), {}), 3 * perChunk);
    ASSERT_EQ(out.columns.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(out.columns[k].size(), 3 * (perChunk - k));
        for (std::size_t i = 0; i < 3; ++i) {
            // Checks the first and last value of each chunk, where a wrong offset would show. For
            // k = 1 and i = 1 the index is 1199999 and the value 1200000.25.
            EXPECT_EQ(out.columns[k][i * (perChunk - k)], static_cast<double>(i * perChunk) + 0.25 * k);
            EXPECT_EQ(out.columns[k][(i + 1) * (perChunk - k) - 1],
                      static_cast<double>(i * perChunk + perChunk - k - 1) + 0.25 * k);
        }
    }
    EXPECT_EQ(out.messages, (std::vector<std::string>{"first", "chunk 0", "chunk 1", "chunk 2"}));
}

namespace {

// Lines "i,i" of a region of at least `bytes` bytes.
std::string numberedLines(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text += std::to_string(i) + "," + std::to_string(i) + "\n";
    }
    return text;
}

}  // namespace

TEST(ParseChunks, WatchHearsTheBytesOnTheCallingThreadAndStopsWhenCancelled) {
    // Large enough for reports to arrive during the parsing and for a cancelled run to stop well
    // before the end.
    const std::string text = numberedLines(6u << 20);
    // Columns: chunk count, cancelled before the start.
    const struct {
        unsigned chunks;
        bool cancelled;
    } cases[] = {{1, false}, {3, false}, {1, true}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.chunks) + (c.cancelled ? " cancelled" : ""));
        WatchRecorder recorder(c.cancelled);
        ParseWatch& watch = recorder.watch;
        const auto& reports = recorder.reports;
        const auto chunks = splitIntoChunks(text.data(), text.data() + text.size(), 0, c.chunks);
        const auto outputs = parseChunks(chunks, buildColumnMap({0, 1}), {"A", "B"}, ',', "", &watch);
        std::size_t rows = 0;
        for (const auto& output : outputs) {
            // Both fields of each line are kept, so either column gives the number of rows.
            rows += output.columns[0].size();
        }
        // Worker threads may add to the byte count but must leave the reporting to the calling
        // thread.
        EXPECT_FALSE(recorder.reportedElsewhere);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        // The count may lag behind but must not pass the size of the text, or the progress would
        // go over 100 percent.
        EXPECT_LE(watch.bytesParsed.load(), text.size());
        if (c.cancelled) {
            // Each chunk stops at its first look at the watch, after at most one step.
            EXPECT_LT(rows, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        } else {
            EXPECT_FALSE(reports.empty());
            EXPECT_EQ(rows, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
        }
    }
}

// Without a cell syntax nothing is a marker, and an infinite value stays a value.
TEST(ParseRows, WithoutCellSyntaxEveryNumberIsAValue) {
    const std::string region = "1,inf,-9.9E+37\n2,BURNOUT,3\n";
    const ParseChunk chunk{region.data(), region.data() + region.size(), 0};
    const auto output = parseRows(chunk, buildColumnMap({1, 2}), {"A", "B"}, ',', "");
    // "inf" is a number to the parser, while "BURNOUT" is not and gives a gap with a message.
    EXPECT_TRUE(sameValues(output.columns[0], {std::numeric_limits<double>::infinity(), kGap}));
    EXPECT_TRUE(sameValues(output.columns[1], {-9.9e37, 3}));
    EXPECT_TRUE(output.missing.empty());
    EXPECT_EQ(output.messages, (std::vector<std::string>{"Parse error at row 2, column A"}));

    // With the standard markers, they are gaps and counted per column.
    CellSyntax cells;
    addStandardMissingValues(cells);
    ParseChunk read = chunk;
    // The chunk holds just a pointer, so the syntax must live until the parsing is done.
    read.cells = &cells;
    const auto marked = parseRows(read, buildColumnMap({1, 2}), {"A", "B"}, ',', "");
    EXPECT_TRUE(sameValues(marked.columns[0], {std::numeric_limits<double>::infinity(), kGap}));
    EXPECT_TRUE(sameValues(marked.columns[1], {kGap, 3}));
    ASSERT_EQ(marked.missing.size(), 2u);
    // BURNOUT is the one marker in column A. For column B the marker's text is kept as it stands
    // in the file.
    EXPECT_EQ(marked.missing[0].count, 1u);
    EXPECT_EQ(marked.missing[1].markers, (std::vector<std::string>{"-9.9E+37"}));
    // A marker is an expected way to say "no value", so the message BURNOUT gave before is gone.
    EXPECT_TRUE(marked.messages.empty());
}

// The places of a chunk have room for the lines counted in it. Lines that are
// not there any more, or more of them (the file was rewritten between the
// count and the parse), mark the chunk changed, and nothing is ever written
// past the room.
TEST(PlaceValues, AChunkNeverWritesPastTheLinesCountedForIt) {
    const struct {
        const char* name;
        std::string text;
        // Counts empty lines too. In the first case 4 lines are counted and 3 values placed, which
        // is no change; a chunk is marked changed when the number of lines differs, not when some
        // are empty.
        std::size_t room;
        bool changed;
        std::size_t placed;
    } cases[] = {
        // name, chunk text (time, A, B), lines counted, changed, values placed per list when not
        {"as counted", "1,1.5,2.5\n2,3.5,4.5\n\n3,5.5,6.5\n", 4, false, 3},
        {"open last line", "1,1.5,2.5\n2,3.5,4.5", 2, false, 2},
        {"more lines", "1,1.5,2.5\n2,3.5,4.5\n3,5.5,6.5\n4,7.5,8.5\n5,9.5,1.5\n", 2, true, 0},
        {"more lines, none counted", "1,1.5,2.5\n", 0, true, 0},
        {"fewer lines", "1,1.5,2.5\n", 3, true, 0},
    };
    // Occurs in none of the texts, so any write past the room can be seen.
    constexpr double untouched = -99.0;
    // The lists are really 8 places longer than the parser is told, so a write too far lands in
    // memory the test owns and can check.
    constexpr std::size_t past = 8;  // guard places past the room
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> a(c.room + past, untouched);
        std::vector<double> b(c.room + past, untouched);
        std::vector<double> times(c.room + past, untouched);
        ValuePlaces places;
        places.columns = {a.data(), b.data()};
        places.times = times.data();
        // The parser learns its limit from here alone, since plain pointers carry no length. Each
        // list must have at least this many places.
        places.rows = c.room;
        ParseChunk chunk{c.text.data(), c.text.data() + c.text.size(), 0};
        const ChunkOutput output =
            parseRows(chunk, buildColumnMap({1, 2}, 0), {"A", "B"}, ',', "", nullptr, &places);
        EXPECT_EQ(output.changed, c.changed);
        for (const auto* list : {&a, &b, &times}) {
            // Checked for changed chunks too, as those are the ones with more lines than room.
            EXPECT_TRUE(std::all_of(list->begin() + static_cast<std::ptrdiff_t>(c.room), list->end(),
                                    [](double v) { return v == untouched; }));
        }
        // The values of a changed chunk are not looked at, only that it was marked and stayed
        // within its room.
        if (!c.changed) {
            EXPECT_EQ(output.placedCounts, (std::vector<std::size_t>{c.placed, c.placed}));
            EXPECT_EQ(output.placedTimes, c.placed);
            // The second place holds the second line's values, so the lines were placed in order
            // from the start of the room.
            EXPECT_EQ(a[1], 3.5);
            EXPECT_EQ(b[1], 4.5);
        }
    }
}
