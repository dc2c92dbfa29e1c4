/*
 * Follows a time column from the text of one cell to the finished axis in seconds. parseTimeCell
 * turns a cell into raw seconds, and buildTimeAxis rewrites a list of them in place so that it
 * starts at 0, or replaces it with scan number times interval when the column is of no use. The
 * later tests send the same cells through parseRows, through the parsing modes and chunk counts,
 * and through DataProcessor, where the axis has to be asked for.
 */
#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "engine/row_parser.h"
#include "engine/time_axis.h"
#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstring>
#include <random>

namespace {

// Seconds since 1970-01-01 of a UTC date, for the expectations.
double dateSeconds(int y, int m, int d) {
    using namespace std::chrono;
    // The calendar types count whole UTC days without leap seconds, so 1970-01-02 gives 86400. The
    // date has to exist, since nothing here checks it.
    const sys_days day = year{y} / month{static_cast<unsigned>(m)} / static_cast<unsigned>(d);
    return static_cast<double>(duration_cast<seconds>(day.time_since_epoch()).count());
}

// Bit-equal lists, so that nan equals nan.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // Comparing bytes is stricter than ==: 0.0 and -0.0 differ, and so do two nans with different
    // bits. The empty check comes first because data() of an empty vector may be null, which
    // memcmp must not be given.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

// A dated cell gives seconds since 1970, a bare clock time gives seconds since midnight (09:05:07
// is 9 * 3600 + 5 * 60 + 7 = 32707), and a plain number is taken as it stands. Hours above 23 are
// readable only without a date.
TEST(ParseTimeCell, EveryForm) {
    const double march1 = dateSeconds(2026, 3, 1);
    struct Case {
        const char* cell;
        bool ok;
        double seconds;
    } cases[] = {
        // cell, readable, seconds
        {"2026/3/1 9:05:07", true, march1 + 9 * 3600 + 5 * 60 + 7},
        {"2026/3/1 09:05:07:250", true, march1 + 9 * 3600 + 5 * 60 + 7.25},
        {"2026/03/01  23:59:59:999", true, march1 + 86399.999},
        {"2026-03-01 09:05:07", true, march1 + 32707},
        {"2026-03-01T09:05:07.5", true, march1 + 32707.5},
        {"\"2026-03-01T09:05:07.125\"", true, march1 + 32707.125},
        {" 3/1/2026 9:05:07 ", true, march1 + 32707},       // month first
        {"3/1/2026 9:05:07:500", true, march1 + 32707.5},
        {"13/3/2026 0:00:00", true, dateSeconds(2026, 3, 13)},  // day first: 13 is no month
        {"2024/2/29 0:00:00", true, dateSeconds(2024, 2, 29)},
        {"09:05:07", true, 32707},
        {"125:00:01.5", true, 125 * 3600 + 1.5},               // elapsed hours past a day
        {"0:00:00", true, 0},
        {"12.5", true, 12.5},
        {"3600", true, 3600},
        {"2025/2/29 0:00:00", false, 0},  // no such day
        {"2026/13/1 0:00:00", false, 0},
        {"2026/3/1 24:00:00", false, 0},
        {"2026/3/1", false, 0},
        {"9:5:07", false, 0},
        {"09:05:60", false, 0},
        {"26/3/1 9:00:00", false, 0},  // two-digit year
        {"2026.3.1 9:00:00", false, 0},
        {"12abc", false, 0},
        {"nan", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"09:05:07 x", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        // No expected time is negative, so a parser that returned true without setting the value
        // would fail the comparison below.
        double seconds = -1;
        EXPECT_EQ(parseTimeCell(c.cell, seconds), c.ok);
        if (c.ok) {
            // Dates in 2026 lie near 1.77e9 seconds, where neighbouring doubles are about 2.4e-7
            // apart, so a fraction such as .999 can't be held exactly and the tolerance has to
            // span a few steps.
            EXPECT_NEAR(seconds, c.seconds, 1e-6);
        }
    }
}

// A clock time that falls back by most of a day counts as a new day: 23:59:50 is 86390 and
// 00:00:08 is 8, so the axis gets 8 + 86400 - 86390 = 18. Added days carry on to later rows, which
// is why 01:00:00 after two midnights gives 3600 + 2 * 86400 - 82800 = 93600. Elapsed hours such
// as 24:00:09 keep rising by themselves and get no day added.
TEST(BuildTimeAxis, CountsOnOverMidnightAndDateChanges) {
    struct Case {
        const char* name;
        std::vector<const char*> cells;
        std::vector<double> expected;
    } cases[] = {
        {"time of day", {"23:59:50", "23:59:59", "00:00:08", "00:00:18"}, {0, 9, 18, 28}},
        {"two midnights", {"23:00:00", "10:00:00", "22:00:00", "01:00:00"}, {0, 39600, 82800, 93600}},
        {"date", {"2026/3/1 23:59:59:500", "2026/3/2 0:00:00:500", "2026/3/2 0:00:10:500"}, {0, 1, 11}},
        {"new year", {"2025-12-31T23:59:30", "2026-01-01T00:00:30"}, {0, 60}},
        {"elapsed", {"0:00:00", "23:59:59", "24:00:09"}, {0, 86399, 86409}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> axis;
        for (const char* cell : c.cells) {
            double seconds = 0;
            ASSERT_TRUE(parseTimeCell(cell, seconds));
            axis.push_back(seconds);
        }
        std::vector<std::string> messages;
        // The vector goes in as raw seconds and comes back as the axis. Passing its own size as
        // the row count keeps the check for missing cells out of play, and the interval of 1 has
        // no effect while the column is used.
        EXPECT_EQ(buildTimeAxis(axis, "Time", axis.size(), 1.0, messages), TimeSource::Column);
        ASSERT_EQ(axis.size(), c.expected.size());
        for (std::size_t i = 0; i < axis.size(); ++i) {
            EXPECT_NEAR(axis[i], c.expected[i], 1e-6) << i;
        }
        EXPECT_TRUE(messages.empty());
    }
}

// One unreadable cell or one missing cell drops the whole column in favour of the interval, and an
// interval of -1 is replaced by 1 s. Small backward steps are kept, not taken for midnight: 110 to
// 105 and 120 to 119 make the two times reported, and the message names the first of them,
// counting data rows from 1.
TEST(BuildTimeAxis, MissingUnreadableAndBackwardTimes) {
    struct Case {
        const char* name;
        std::string header;
        std::vector<double> cells;
        std::size_t rows;
        double interval;
        TimeSource source;
        std::vector<double> expected;
        std::vector<std::string> messages;
    } cases[] = {
        {"no column", "", {}, 3, 10, TimeSource::Interval, {0, 10, 20},
         {"No time column, time axis from scan number x 10 s"}},
        {"unreadable cell", "Time", {5, noTime, 7}, 3, 2.5, TimeSource::Interval, {0, 2.5, 5},
         {"Time column Time cannot be read at data row 2, time axis from scan number x 2.5 s"}},
        {"bad interval", "", {}, 2, -1, TimeSource::Interval, {0, 1},
         {"No time column, time axis from scan number x 1 s"}},
        {"fewer cells than rows", "Time", {5}, 2, 1, TimeSource::Interval, {0, 1},
         {"Time column Time has fewer cells than rows, time axis from scan number x 1 s"}},
        {"backwards", "Time", {100, 110, 105, 120, 119}, 5, 1, TimeSource::Column, {0, 10, 5, 20, 19},
         {"Time goes backwards at data row 3 (2 time(s) in all) in column Time"}},
        {"no rows", "", {}, 0, 1, TimeSource::Interval, {}, {}},
    };
    // The cases can't be const here, because buildTimeAxis overwrites their cells with the axis
    // that is compared below.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        EXPECT_EQ(buildTimeAxis(c.cells, c.header, c.rows, c.interval, messages), c.source);
        EXPECT_EQ(c.cells, c.expected);
        EXPECT_EQ(messages, c.messages);
    }
}

// Minutes are cut, not rounded, and hours run on past a day: 3600 * 27 + 61 is 27 hours, 1 minute
// and 1 second, shown as 27:01.
TEST(ElapsedText, HoursAndMinutes) {
    EXPECT_EQ(elapsedText(0), "0:00");
    EXPECT_EQ(elapsedText(59.9), "0:00");
    EXPECT_EQ(elapsedText(3600 * 27 + 61), "27:01");
    EXPECT_EQ(elapsedText(noTime), "-");
}

TEST(ParseRows, TimeColumnGivesOneCellPerDataLine) {
    // Kept columns at positions 0 and 2, the time column at position 3 after them.
    const std::string region = "1,x,2,2026/3/1 0:00:01\n\n3,x,4\n5,x,y,bad\n7,x,8,0:00:09\r\n";
    // The chunk holds bare pointers into region, so the string has to outlive it and stay
    // unchanged.
    const ParseChunk chunk{region.data(), region.data() + region.size(), 1};
    const auto output = parseRows(chunk, buildColumnMap({0, 2}, 3), {"A", "B"}, ',', "");
    ASSERT_EQ(output.times.size(), 4u);
    EXPECT_EQ(output.times[0], dateSeconds(2026, 3, 1) + 1);
    EXPECT_TRUE(std::isnan(output.times[1]));  // the line ends before its time cell
    EXPECT_TRUE(std::isnan(output.times[2]));
    EXPECT_EQ(output.times[3], 9);
    EXPECT_EQ(output.columns[0], (std::vector<double>{1, 3, 5, 7}));
    EXPECT_TRUE(sameValues(output.columns[1], {2, 4, kGap, 8}));
    // Only the unreadable value y is reported. The time cell "bad" on the same line becomes nan
    // without a message. That line is the fourth of the region with the blank one counted, and it
    // is reported as row 5 because the chunk was given 1 as its starting count.
    EXPECT_EQ(output.messages, (std::vector<std::string>{"Parse error at row 5, column B"}));
}

TEST(ParseDataRegion, TimeCellsAgreeOverModesAndChunks) {
    // A fixed seed gives the same region on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string region;
    const char* forms[] = {"2026/3/1 9:00:%02d:250", "2026-03-01T09:00:%02d.5", "%d", "oops%d", "0:00:%02d"};
    // Rows are added until the text reaches 3 MiB, so the loop ends on size and not on a row
    // count.
    for (int row = 0; region.size() < (std::size_t{3} << 20); ++row) {
        char cell[64];
        // Each form takes exactly one int, which the call relies on. The "oops%d" form is there to
        // put unreadable times among the good ones.
        std::snprintf(cell, sizeof cell, forms[random() % 5], row % 60);
        region += std::to_string(row) + "," + cell + "," + std::to_string(row * 0.5) + "\n";
        // Rows 0, 97, 194 and so on are followed by a line with the first field only, so both its
        // time and its value are missing.
        if (row % 97 == 0) {
            region += std::to_string(row) + "\n";  // a short line
        }
    }
    const auto parse = [&](ThreadMode mode) {
        ParsedData out;
        out.headers = {"A"};
        parseDataRegion(out, region.data(), region.data() + region.size(), 1, {2}, "", mode, {}, 1);
        return out;
    };
    const ParsedData single = parse(ThreadMode::Single);
    // A short line has a gap in the column: one value per time cell.
    ASSERT_EQ(single.timeAxis.size(), single.columns[0].size());
    for (const ThreadMode mode : {ThreadMode::Multi, ThreadMode::Auto}) {
        const ParsedData other = parse(mode);
        EXPECT_TRUE(sameBits(other.timeAxis, single.timeAxis));
        EXPECT_TRUE(sameValues(other.columns, single.columns));
    }
    // Setting the chunk count directly tests the cuts whatever a mode would choose. Merging has to
    // restore file order, or the times would no longer match the single pass bit for bit.
    for (const unsigned n : {2u, 7u, 64u}) {
        SCOPED_TRACE(n);
        ParsedData out;
        out.headers = {"A"};
        auto outputs = parseChunks(splitIntoChunks(region.data(), region.data() + region.size(), 1, n),
                                   buildColumnMap({2}, 1), out.headers, ',', "");
        mergeChunkOutputs(out, std::move(outputs), {});
        EXPECT_TRUE(sameBits(out.timeAxis, single.timeAxis));
    }
}

// Reading the file collects one time cell per row in any case, but the result carries an axis only
// when the option is set. With a readable column the request adds no message either.
TEST(DataProcessor, TimeAxisFromTheSampleAndOnlyOnRequest) {
    const std::string sample = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";
    ParsedData parsed;
    ASSERT_TRUE(readDataFile(parsed, sample, "", ThreadMode::Single, {}));
    EXPECT_EQ(parsed.timeHeader, "Time");
    EXPECT_EQ(parsed.timeAxis.size(), parsed.columns[0].size());

    const DataProcessor processor;
    const ProcessingResult plain = processor.process(sample, -1, "", ThreadMode::Auto, {});
    EXPECT_TRUE(plain.timeAxis.empty());
    EXPECT_EQ(plain.timeSource, TimeSource::None);

    AnalysisOptions options;
    options.timeAxis = true;
    const ProcessingResult timed = processor.process(sample, -1, "", ThreadMode::Auto, {}, options);
    EXPECT_EQ(timed.timeSource, TimeSource::Column);
    // Stops the test before begin() + 4 could run past the end of a shorter axis.
    ASSERT_GE(timed.timeAxis.size(), 4u);
    EXPECT_EQ((std::vector<double>(timed.timeAxis.begin(), timed.timeAxis.begin() + 4)),
              (std::vector<double>{0, 10, 20, 30}));
    EXPECT_EQ(timed.messages, plain.messages);
}

// The first column, Sweep #, is not taken for a time, so three rows at 30 s give 0, 30 and 60. The
// note about this is expected as the last message.
TEST(DataProcessor, LayoutWithoutTimeColumnFallsBackToTheInterval) {
    TempDir dir;
    const std::string path = dir.write("no_time.csv", "Sweep #,101 (C),102 (C)\n1,20,21\n2,22,23\n3,24,25\n");
    AnalysisOptions options;
    options.timeAxis = true;
    options.scanIntervalS = 30;
    const ProcessingResult result = DataProcessor().process(path, -1, "", ThreadMode::Single, {}, options);
    EXPECT_EQ(result.timeSource, TimeSource::Interval);
    EXPECT_EQ(result.timeAxis, (std::vector<double>{0, 30, 60}));
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back(), "No time column, time axis from scan number x 30 s");
}
