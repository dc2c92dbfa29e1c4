/*
 * Runs ColumnAnalyzer over small hand-made columns and two large generated sets and compares its
 * records and messages with expected ones. bind hands over the columns and titles; analyzeCelsius
 * then fills dataC and, unless something stops it, goes on to the Kelvin pass, which fills dataK
 * with the rise of each temperature column over the ambient column. Both passes append to the
 * shared messages list, so its order is part of what is tested. analyzeKelvin can also be called
 * directly, but needs a Celsius pass first. Rows count from 1, the ambient index from 0.
 */
#include "engine/column_analyzer.h"
#include "tests/engine/progress_recorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

using Columns = std::vector<std::vector<double>>;
using Titles = std::vector<std::string>;

// Stands for a gap in a column, and for the maximum and mean of a column that holds nothing but
// gaps.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// NaN does not equal itself, and EXPECT_NEAR fails on it too, so an expected NaN is checked with
// isnan. The mean gets a wider tolerance than the maximum because its sum gathers rounding over
// the rows. isAmbient is not compared here; the ambient tests at the end check it.
void expectSameRecord(const ColumnResult& actual, const ColumnResult& expected) {
    EXPECT_EQ(actual.name, expected.name);
    if (std::isnan(expected.average)) {
        EXPECT_TRUE(std::isnan(actual.average));
    } else {
        EXPECT_NEAR(actual.average, expected.average, 1e-9);
    }
    if (std::isnan(expected.maxValue)) {
        EXPECT_TRUE(std::isnan(actual.maxValue));
    } else {
        EXPECT_NEAR(actual.maxValue, expected.maxValue, 1e-12);
    }
    EXPECT_EQ(actual.maxRow, expected.maxRow);
    EXPECT_EQ(actual.isVoltage, expected.isVoltage);
    EXPECT_EQ(actual.count, expected.count);
}

}  // namespace

TEST(ColumnAnalyzerCelsius, RecordOfOneColumn) {
    struct Case {
        std::vector<double> values;
        ColumnResult expected;  // name, maxValue, average, maxRow, isVoltage, count
    };
    // A column whose magnitudes stay at or below 1 counts as a voltage: 1.0 and 0.5 do, 0.5 and
    // 1.0000001 do not. In the first row the magnitudes 0.1, 0.2 and 0.05 sum to 0.35, and the
    // maximum is 0.2 in row 2, from -0.2. Gaps still take up a row: 30, gap, 40, gap has its
    // maximum in row 3 and a mean of 70 / 2. A column of zeros and one of gaps both give row 0.
    const Case cases[] = {
        {{0.1, -0.2, 0.05}, {"A", 0.2, 0.35 / 3, 2, true, 3}},
        {{0.0, 0.0, 0.0}, {"A", 0.0, 0.0, 0, true, 3}},
        {{1.0, 0.5}, {"A", 1.0, 0.75, 1, true, 2}},
        {{0.5, 1.0000001}, {"A", 1.0000001, 0.75000005, 2, false, 2}},
        {{5.0, 7.0, 7.0}, {"A", 7.0, 19.0 / 3, 2, false, 3}},  // first position of a tie wins
        // A temperature's maximum is its largest value and its mean the plain mean.
        {{5.0, -7.0, 7.0}, {"A", 7.0, 5.0 / 3, 3, false, 3}},
        {{-30.5, 20.0}, {"A", 20.0, -5.25, 2, false, 2}},
        {{-24.0, -5.0, -12.5}, {"A", -5.0, -41.5 / 3, 2, false, 3}},
        // A voltage keeps magnitudes: the sign is the drop's polarity.
        {{-0.5, 0.25, -0.125}, {"A", 0.5, 0.875 / 3, 1, true, 3}},
        // Gaps are passed over; count is the values present.
        {{kNan, 2.0, 1.5}, {"A", 2.0, 1.75, 2, false, 2}},
        {{30.0, kNan, 40.0, kNan}, {"A", 40.0, 35.0, 3, false, 2}},
        {{kNan, kNan}, {"A", kNan, kNan, 0, false, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.values));
        const Columns columns{c.values};
        const Titles titles{"A"};
        ColumnAnalyzer analyzer;
        analyzer.bind(columns, titles);
        analyzer.analyzeCelsius(-1, {});
        // The record is read by index next, so a missing one must end the test.
        ASSERT_EQ(analyzer.dataC.size(), 1u);
        expectSameRecord(analyzer.dataC[0], c.expected);
    }
}

// The two counts tell how far a case got: dataC without dataK means that the Celsius pass left
// records but no Kelvin records followed.
TEST(ColumnAnalyzerCelsius, MessagesAndStops) {
    struct Case {
        const char* what;
        Columns columns;
        Titles titles;
        int ambient;
        std::vector<std::string> messages;
        size_t dataC;
        size_t dataK;
    };
    // Unequal lengths still leave dataC filled and stop the run before dataK, while a bad index
    // leaves nothing. A title without a column is reported as too short; a column without a title
    // gets no record and is named by its number from 1. The upper limit in the index message is
    // the column count less 1, hence 0~3 for four columns and 0~-1 for none.
    const Case cases[] = {
        {"single value", {{1.5}}, {"A"}, -1,
         {"Column A has too few data points, skipping", "Celsius data not processed, cannot process Kelvin!"}, 0, 0},
        {"single value beside longer columns", {{1.5}, {2.0, 3.0}}, {"A", "B"}, -1,
         {"Column A has too few data points, skipping",
          "Column A has inconsistent data length with the last column, cannot process!"}, 1, 0},
        {"unequal lengths name the first odd column",
         {{20, 21, 22, 23, 24}, {20, 21, 22, 23}, {20, 21, 22, 23, 24}}, {"A", "B", "C"}, -1,
         {"Column B has inconsistent data length with the last column, cannot process!"}, 3, 0},
        {"index past the end", {{20, 21}, {20, 21}, {20, 21}, {20, 21}}, {"A", "B", "C", "D"}, 7,
         {"Invalid ambientTempColumn index: 7. Must be -1 (auto) or 0~3"}, 0, 0},
        {"index below -1 without columns", {}, {}, -2,
         {"Invalid ambientTempColumn index: -2. Must be -1 (auto) or 0~-1"}, 0, 0},
        {"-1 without columns", {}, {}, -1, {"Celsius data not processed, cannot process Kelvin!"}, 0, 0},
        {"explicit ambient index", {{20, 22}, {20, 21}}, {"A", "B"}, 1, {}, 2, 2},
        {"more titles than columns", {{20, 30}}, {"A", "B"}, -1,
         {"Column B has too few data points, skipping",
          "Data column count does not match header count! Data columns: 1, Header columns: 2"}, 1, 0},
        {"more columns than titles", {{20, 30}, {20, 30, 40}, {20, 30}}, {"A"}, -1,
         {"Column 2 has inconsistent data length with the last column, cannot process!"}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new analyzer for each row keeps one row's messages out of the next.
        ColumnAnalyzer analyzer;
        analyzer.bind(c.columns, c.titles);
        analyzer.analyzeCelsius(c.ambient, {});
        EXPECT_EQ(analyzer.messages, c.messages);
        EXPECT_EQ(analyzer.dataC.size(), c.dataC);
        EXPECT_EQ(analyzer.dataK.size(), c.dataK);
    }
}

TEST(ColumnAnalyzerCelsius, UnboundOrResetAnalyzerRefuses) {
    const Columns columns{{20, 30}};
    const Titles titles{"A"};
    ColumnAnalyzer analyzer;
    analyzer.analyzeCelsius(-1, {});
    EXPECT_EQ(analyzer.messages, std::vector<std::string>{"Data or headers not set, cannot process!"});

    analyzer.bind(columns, titles);
    // Binding drops the message of the refused call, so a new run starts with an empty list.
    EXPECT_TRUE(analyzer.messages.empty());
    analyzer.analyzeCelsius(-1, {});
    EXPECT_EQ(analyzer.dataC.size(), 1u);
    // reset also forgets the bound data: both passes refuse afterwards, each with its own message,
    // although columns and titles still exist here.
    analyzer.reset();
    EXPECT_TRUE(analyzer.dataC.empty() && analyzer.dataK.empty() && analyzer.messages.empty());
    analyzer.analyzeCelsius(-1, {});
    analyzer.analyzeKelvin(-1, {});
    EXPECT_EQ(analyzer.messages, (std::vector<std::string>{"Data or headers not set, cannot process!",
                                                           "Data not set, cannot process!"}));
}

// A refused index leaves the two dataC records of the first run in place, so the check has to come
// before the old records are dropped.
TEST(ColumnAnalyzerCelsius, BadIndexKeepsEarlierResults) {
    const Columns columns{{20, 30}, {20, 21}};
    const Titles titles{"A", "B"};
    ColumnAnalyzer analyzer;
    analyzer.bind(columns, titles);
    analyzer.analyzeCelsius(-1, {});
    ASSERT_EQ(analyzer.dataC.size(), 2u);
    analyzer.analyzeCelsius(2, {});
    EXPECT_EQ(analyzer.dataC.size(), 2u);
    // back() reads the newest message, whatever the first run may have left before it.
    EXPECT_EQ(analyzer.messages.back(), "Invalid ambientTempColumn index: 2. Must be -1 (auto) or 0~1");
}

TEST(ColumnAnalyzerProgress, BothPassesReportEveryColumnInOrder) {
    // D is a voltage column: no Kelvin record, but still a Kelvin report.
    const Columns columns{{25, 26}, {30, 31}, {40, 41}, {0.001, 0.002}};
    const Titles titles{"A", "B", "C", "D"};
    ProgressRecorder recorder;
    ColumnAnalyzer analyzer;
    analyzer.bind(columns, titles);
    // Column 0 is chosen explicitly: with -1 the voltage column at the end would be passed over
    // with a note, and messages would not be empty below.
    analyzer.analyzeCelsius(0, recorder.callback());

    const auto s = ProcessingStage::DataAnalysis;
    // Four columns in two passes make eight steps of 0.125, after an opening report at 0. Celsius
    // fills the first half and Kelvin the second, so Kelvin A is step 5 of 8, or 0.625. These
    // fractions are exact in binary, so they can be compared for equality.
    const std::vector<ProgressReport> expected{
        {s, 0.0, "Analyzing Celsius data..."},
        {s, 0.125, "Celsius: A (1/4)"}, {s, 0.25, "Celsius: B (2/4)"},
        {s, 0.375, "Celsius: C (3/4)"}, {s, 0.5, "Celsius: D (4/4)"},
        {s, 0.625, "Kelvin: A (1/4)"}, {s, 0.75, "Kelvin: B (2/4)"},
        {s, 0.875, "Kelvin: C (3/4)"}, {s, 1.0, "Kelvin: D (4/4)"},
    };
    EXPECT_EQ(recorder.reports, expected);
    EXPECT_EQ(analyzer.dataC.size(), 4u);
    EXPECT_EQ(analyzer.dataK.size(), 3u);
    EXPECT_TRUE(analyzer.messages.empty());
}

// A jump is a difference of more than 3 between neighbouring rows, in either direction, and is
// named by the later of the two rows.
TEST(ColumnAnalyzerKelvin, RecordAndJumpMessage) {
    struct Case {
        const char* what;
        std::vector<double> values;  // column "T", compared with a constant ambient of 20
        ColumnResult expected;       // name, maxValue, average, maxRow, isVoltage, count
        std::string message;         // empty: no jump warning
    };
    // In the first row the rises over 20 are 0, 0.5, 4 and 4.2: the maximum is 4.2 in row 4 and
    // the mean 8.7 / 4 = 2.175. The step from 20.5 to 24 is 3.5, so row 3 is a jump. A single jump
    // is printed once; from two on, the last and the largest are added. Rises keep their sign: 10
    // and 12 give -10 and -8, so the maximum is -8.
    const Case cases[] = {
        {"one jump", {20.0, 20.5, 24.0, 24.2}, {"T", 4.2, 2.175, 4, false, 4},
         "Column \"T\" has 1 adjacent sample jump(s) exceeding 3K, please check for anomalous data! "
         "first row 3 (20.500000 -> 24.000000)"},
        {"a step of exactly 3 is no jump", {20.0, 23.0, 20.0}, {"T", 3.0, 1.0, 2, false, 3}, ""},
        {"first, last and largest of three", {20.0, 24.0, 30.0, 34.0}, {"T", 14.0, 7.0, 4, false, 4},
         "Column \"T\" has 3 adjacent sample jump(s) exceeding 3K, please check for anomalous data! "
         "first row 2 (20.000000 -> 24.000000); last row 4 (30.000000 -> 34.000000); "
         "max jump row 3 (24.000000 -> 30.000000)"},
        {"equal steps: the earlier is the largest", {20.0, 24.0, 28.0}, {"T", 8.0, 4.0, 3, false, 3},
         "Column \"T\" has 2 adjacent sample jump(s) exceeding 3K, please check for anomalous data! "
         "first row 2 (20.000000 -> 24.000000); last row 3 (24.000000 -> 28.000000); "
         "max jump row 2 (20.000000 -> 24.000000)"},
        {"a fall counts like a rise", {30.0, 25.3}, {"T", 10.0, 7.65, 1, false, 2},
         "Column \"T\" has 1 adjacent sample jump(s) exceeding 3K, please check for anomalous data! "
         "first row 2 (30.000000 -> 25.300000)"},
        {"below ambient everywhere", {10.0, 12.0}, {"T", -8.0, -9.0, 2, false, 2}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The second column is as long as the first, since unequal lengths would stop the run
        // before the Kelvin pass. Being last and above 1, it is the temperature column that -1
        // picks as ambient.
        const Columns columns{c.values, std::vector<double>(c.values.size(), 20.0)};
        const Titles titles{"T", "Amb"};
        ColumnAnalyzer analyzer;
        analyzer.bind(columns, titles);
        // No analyzeKelvin call is needed, as a successful Celsius pass goes on to it.
        analyzer.analyzeCelsius(-1, {});
        ASSERT_EQ(analyzer.dataK.size(), 2u);
        expectSameRecord(analyzer.dataK[0], c.expected);
        // The ambient column compared with itself rises by 0 on every row.
        expectSameRecord(analyzer.dataK[1], {"Amb", 0.0, 0.0, 1, false, static_cast<int>(c.values.size())});
        // An empty message demands an empty list, so a stray warning about either column fails
        // too.
        const auto expectedMessages = c.message.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message};
        EXPECT_EQ(analyzer.messages, expectedMessages);
    }
}

TEST(ColumnAnalyzerKelvin, StopsAndWarnings) {
    struct Case {
        const char* what;
        Columns columns;
        int ambient;
        std::vector<std::string> messages;  // after a fresh Celsius pass, from a direct Kelvin call
        std::vector<std::string> kelvinNames;
    };
    // A Kelvin pass refused for its index leaves dataK empty although the Celsius pass had just
    // filled it, unlike a refused Celsius pass, which keeps dataC. A shorter ambient column brings
    // a warning, yet A and B still get records. In the last row A is too short and B, at most 0.3,
    // is a voltage, so C alone remains.
    const Case cases[] = {
        {"index out of range", {{20, 21}, {20, 21}}, 5,
         {"Ambient temperature column index out of valid range! Index: 5"}, {}},
        {"shorter ambient column", {{20, 21, 22}, {20, 20}}, -1,
         {"Data length mismatch, cannot compute Kelvin data! Data column: A, Ambient temperature column: B"},
         {"A", "B"}},
        // Regression: dataC skips short columns, so its records must not be looked up by column index.
        {"short column ahead of a voltage column", {{1.0}, {0.1, 0.2, 0.3}, {20, 21, 22}}, -1,
         {"Column A has too few data points, skipping"}, {"C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Titles titles{"A", "B", "C"};
        // Cuts the titles to the number of columns, as a surplus title would bring messages of its
        // own.
        const Titles used(titles.begin(), titles.begin() + static_cast<long>(c.columns.size()));
        ColumnAnalyzer analyzer;
        analyzer.bind(c.columns, used);
        analyzer.analyzeCelsius(-1, {});
        // The Celsius pass leaves warnings of its own; clearing them makes sure that what is
        // compared comes from the direct call.
        analyzer.messages.clear();
        analyzer.analyzeKelvin(c.ambient, {});
        EXPECT_EQ(analyzer.messages, c.messages);
        std::vector<std::string> names;
        for (const auto& record : analyzer.dataK) {
            names.push_back(record.name);
        }
        EXPECT_EQ(names, c.kelvinNames);
    }
}

// Bound data is not enough for a direct call: without a Celsius pass it is refused, with a
// different message from the one for an unbound analyzer.
TEST(ColumnAnalyzerKelvin, NeedsCelsiusResultsAndTitles) {
    const Columns columns{{20, 21}};
    const Titles titles{"A"};
    ColumnAnalyzer analyzer;
    analyzer.bind(columns, titles);
    analyzer.analyzeKelvin(-1, {});
    EXPECT_EQ(analyzer.messages, std::vector<std::string>{"Celsius data not processed, cannot process Kelvin!"});
}

// Over a million values the columns are scanned on several threads; records
// and messages must still come out per column and in column order.
TEST(ColumnAnalyzerLargeData, ScannedInParallelStaysPerColumnAndInOrder) {
    // Four columns of this length make 1.2 million values, enough to pass the million above which
    // several threads are used.
    constexpr std::size_t kRows = 300000;
    Columns columns(4, std::vector<double>(kRows));
    for (std::size_t j = 0; j < columns.size(); ++j) {
        for (std::size_t k = 0; k < kRows; ++k) {
            // A saw tooth of 0 to 0.999 on a level of 20 + j; column 1 steps up by 10 half way.
            columns[j][k] = 20.0 + static_cast<double>(j) + static_cast<double>(k % 1000) * 0.001 +
                            (j == 1 && k >= kRows / 2 ? 10.0 : 0.0);
        }
    }
    const Titles titles{"A", "B", "C", "D"};
    ColumnAnalyzer analyzer;
    analyzer.bind(columns, titles);
    analyzer.analyzeCelsius(-1, {});

    ASSERT_EQ(analyzer.dataC.size(), 4u);
    // Each tooth peaks at k = 999, row 1000, and the first of the equal peaks wins: 20 + 0.999.
    // Column 1 peaks first after its step, at k = 150999, row 151000, with 21 + 10 + 0.999; its
    // mean is 21.4995 plus 10 over half the rows, 26.4995. kRows goes into the int count without a
    // cast because it is a constant that fits.
    expectSameRecord(analyzer.dataC[0], {"A", 20.999, 20.4995, 1000, false, kRows});
    expectSameRecord(analyzer.dataC[1], {"B", 31.999, 26.4995, 151000, false, kRows});
    expectSameRecord(analyzer.dataC[2], {"C", 22.999, 22.4995, 1000, false, kRows});
    expectSameRecord(analyzer.dataC[3], {"D", 23.999, 23.4995, 1000, false, kRows});
    ASSERT_EQ(analyzer.dataK.size(), 4u);
    // The saw tooth cancels against the last column, leaving rises of -3, -1 and 0, and for B -2
    // before the step and 8 after it, a mean of 3. Constant rises are ties that row 1 must win.
    // That needs exact differences, which hold because the values lie between 16 and 32, where
    // doubles are evenly spaced, and the levels differ by whole numbers.
    expectSameRecord(analyzer.dataK[0], {"A", -3.0, -3.0, 1, false, kRows});
    expectSameRecord(analyzer.dataK[1], {"B", 8.0, 3.0, 150001, false, kRows});
    expectSameRecord(analyzer.dataK[2], {"C", -1.0, -1.0, 1, false, kRows});
    expectSameRecord(analyzer.dataK[3], {"D", 0.0, 0.0, 1, false, kRows});
    // The fall of 0.999 at the end of each tooth stays under 3, so B alone is reported, once, for
    // its step from 21.999 to 31.
    EXPECT_EQ(analyzer.messages,
              std::vector<std::string>{"Column \"B\" has 1 adjacent sample jump(s) exceeding 3K, please check for "
                                       "anomalous data! first row 150001 (21.999000 -> 31.000000)"});
}

// Several columns are scanned side by side; each must still be summed in its
// own row order, so that averages are exactly those of a plain running sum.
TEST(ColumnAnalyzerLargeData, AveragesAreExactRunningSumsForAnyColumnCount) {
    constexpr std::size_t kRows = 200001;
    // A fixed start value gives the same numbers on each run, so a failure can be repeated.
    std::uint64_t state = 12345;
    const auto next = [&state] {
        // Unsigned overflow wraps by definition. The shift below keeps the top 53 bits, which a
        // double holds exactly, and the division by 2 to the 53rd brings them to 0 or more and
        // below 1.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    // The counts give from 200001 to about 1.8 million values, so they lie on both sides of the
    // million above which threads are used.
    for (const std::size_t count : {1u, 3u, 4u, 6u, 9u}) {
        SCOPED_TRACE(count);
        Columns columns(count, std::vector<double>(kRows));
        Titles titles;
        for (std::size_t j = 0; j < count; ++j) {
            titles.push_back("T" + std::to_string(j));
            for (auto& value : columns[j]) {
                // Even columns run from 20 to 1020 and odd ones from -480 to 520, so summing
                // magnitudes would give the odd ones a wrong mean.
                value = 20.0 + 1e3 * next() - (j % 2 == 0 ? 0.0 : 5e2);
            }
        }
        ColumnAnalyzer analyzer;
        analyzer.bind(columns, titles);
        analyzer.analyzeCelsius(-1, {});
        ASSERT_EQ(analyzer.dataC.size(), count);
        // As many Kelvin records as columns means that none was left out as a voltage, so dataK[j]
        // belongs to column j.
        ASSERT_EQ(analyzer.dataK.size(), count);
        for (std::size_t j = 0; j < count; ++j) {
            double magnitudes = 0.0;
            double rises = 0.0;
            for (std::size_t k = 0; k < kRows; ++k) {
                // Temperatures: the plain mean.
                magnitudes += analyzer.dataC[j].isVoltage ? std::fabs(columns[j][k]) : columns[j][k];
                // Rises are taken row by row and then summed; the difference of two means would
                // round differently.
                rises += columns[j][k] - columns.back()[k];
            }
            // Compared exactly: adding the same values in another order, or in partial sums, can
            // change the last bits and fail here.
            EXPECT_EQ(analyzer.dataC[j].average, magnitudes / static_cast<double>(kRows)) << j;
            EXPECT_EQ(analyzer.dataK[j].average, rises / static_cast<double>(kRows)) << j;
        }
    }
}

// -1 (auto) never takes a voltage channel as the ambient: a rise over volts
// would make every temperature fail a limit.
TEST(ColumnAnalyzerAmbient, AutoSkipsAVoltageLastColumn) {
    // Hot over room is 40 and then 49, warm over room is 5 twice. volts stays below 1 and so
    // counts as a voltage.
    const std::vector<double> hot{60, 70}, warm{25, 26}, room{20, 21}, volts{0.0004, 0.0005};
    struct Case {
        const char* what;
        Columns columns;
        Titles titles;
        int choice;
        int ambient;            // column the rises are over
        // Voltage columns have no dataK record, so this list can be shorter than columns.
        std::vector<double> rises;  // maxValue of each dataK record
        std::string note;       // empty: none
    };
    // With a voltage last, a fitting title decides, and without one the last temperature column is
    // taken. A temperature in last place wins even over an earlier title with 环境: over warm, room
    // gives -5 and hot 70 - 26 = 44. An index given by the caller is used as it is, so the final
    // row gets 70 - 0.0005 = 69.9995.
    const Case cases[] = {
        {"a title with 环境", {hot, room, warm, volts}, {"101 (C)", "环境温度 (C)", "103 (C)", "201 (VDC)"}, -1, 1,
         {49, 0, 5},
         "Note: the last column \"201 (VDC)\" is a voltage channel; the ambient temperature column is "
         "\"环境温度 (C)\" (column 1 from 0)"},
        {"环温", {room, hot, volts}, {"环温", "102 (C)", "201 (VDC)"}, -1, 0, {0, 49},
         "Note: the last column \"201 (VDC)\" is a voltage channel; the ambient temperature column is \"环温\" "
         "(column 0 from 0)"},
        {"ambient in any case", {hot, room, volts}, {"101 (C)", "AMBIENT Temp", "201 (VDC)"}, -1, 1, {49, 0},
         "Note: the last column \"201 (VDC)\" is a voltage channel; the ambient temperature column is "
         "\"AMBIENT Temp\" (column 1 from 0)"},
        {"no such title: the last temperature column", {hot, warm, volts, volts},
         {"101 (C)", "102 (C)", "201 (VDC)", "202 (VDC)"}, -1, 1, {44, 0},
         "Note: the last column \"202 (VDC)\" is a voltage channel; the ambient temperature column is \"102 (C)\" "
         "(column 1 from 0)"},
        {"a temperature last column stays", {room, hot, warm}, {"环境", "102 (C)", "103 (C)"}, -1, 2, {-5, 44, 0}, ""},
        {"a chosen index is kept, voltage or not", {hot, room, volts}, {"101 (C)", "Ambient", "201 (VDC)"}, 2, 2,
         {69.9995, 20.9995}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ColumnAnalyzer analyzer;
        analyzer.bind(c.columns, c.titles);
        analyzer.analyzeCelsius(c.choice, {});
        // Holds the column really used: -1 has been resolved by now.
        EXPECT_EQ(analyzer.ambientColumn, c.ambient);
        ASSERT_EQ(analyzer.dataK.size(), c.rises.size());
        for (std::size_t i = 0; i < c.rises.size(); ++i) {
            EXPECT_NEAR(analyzer.dataK[i].maxValue, c.rises[i], 1e-9) << analyzer.dataK[i].name;
        }
        for (std::size_t i = 0; i < analyzer.dataC.size(); ++i) {
            // The position in dataC equals the column index here because no column is too short to
            // get a record.
            EXPECT_EQ(analyzer.dataC[i].isAmbient, static_cast<int>(i) == c.ambient) << analyzer.dataC[i].name;
        }
        std::vector<std::string> notes;
        // The step from 60 to 70 in hot also brings a jump warning, so the notes are picked out
        // before comparing.
        std::copy_if(analyzer.messages.begin(), analyzer.messages.end(), std::back_inserter(notes), isNoteMessage);
        EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
        std::size_t marked = 0;
        for (const auto& record : analyzer.dataK) {
            marked += record.isAmbient ? 1 : 0;
        }
        // A voltage chosen as ambient has no Kelvin record to carry the mark, so none is marked
        // then.
        EXPECT_EQ(marked, analyzer.dataC[static_cast<std::size_t>(c.ambient)].isVoltage ? 0u : 1u);
    }
}

// A current channel last (a 34972A export's "121 (ADC)") is no ambient
// either: rises over amperes would be the temperatures themselves.
TEST(ColumnAnalyzerAmbient, AutoSkipsAnOtherChannelLast) {
    // The last column is small enough in magnitude to pass for a voltage, but the note expected
    // below calls it no temperature channel instead.
    const Columns columns{{60, 70}, {20, 21}, {-4.1e-8, 1.2e-7}};
    const Titles titles{"101 (C)", "102 (C)", "121 (ADC)"};
    const std::vector<std::string> units{"C", "C", "ADC"};
    ColumnAnalyzer analyzer;
    // The units are an optional third argument, passed by pointer, with one entry per column.
    analyzer.bind(columns, titles, &units);
    analyzer.analyzeCelsius(-1, {});
    // Neither temperature title names an ambient, so the last temperature column is taken, as in
    // the table of the test above.
    EXPECT_EQ(analyzer.ambientColumn, 1);
    // The current column gets no Kelvin record, just like a voltage; the first record is then 70 -
    // 21 = 49.
    ASSERT_EQ(analyzer.dataK.size(), 2u);
    EXPECT_NEAR(analyzer.dataK[0].maxValue, 49.0, 1e-9);
    std::vector<std::string> notes;
    std::copy_if(analyzer.messages.begin(), analyzer.messages.end(), std::back_inserter(notes), isNoteMessage);
    EXPECT_EQ(notes, std::vector<std::string>{"Note: the last column \"121 (ADC)\" is not a temperature channel; the "
                                               "ambient temperature column is \"102 (C)\" (column 1 from 0)"});
}
