// Gaps keep their row, temperatures keep their sign and units decide a
// channel's kind: the records and messages of small exports, the same on
// every way through (values kept or scanned while parsing, one thread or
// several, blocks of a few lines).
#include "engine/channel_units.h"
#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One record as a case expects it. NaN in max or ave stands for no value, and maxRow counts data
// rows from 1, with 0 for a channel without readings. The unit stays empty for temperatures and
// voltages, whose values are converted, and is spelled out for the kind Other.
struct Expected {
    const char* name;
    double max;
    double ave;
    std::uint32_t maxRow;
    bool isVoltage;
    std::int32_t count;
    ChannelKind kind = ChannelKind::Temperature;
    const char* unit = "";
};

// NaN equals nothing, itself included, so an expected NaN has to be asked for by isnan. A NaN
// where a number is expected still fails, because its distance is never within the tolerance.
void expectNumber(double actual, double expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << actual;
    } else {
        EXPECT_NEAR(actual, expected, 1e-9);
    }
}

void expectRecords(const std::vector<ColumnResult>& records, const std::vector<Expected>& expected) {
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(records[i].name, expected[i].name);
        expectNumber(records[i].maxValue, expected[i].max);
        expectNumber(records[i].average, expected[i].ave);
        EXPECT_EQ(records[i].maxRow, expected[i].maxRow);
        EXPECT_EQ(records[i].isVoltage, expected[i].isVoltage);
        EXPECT_EQ(records[i].count, expected[i].count);
        EXPECT_EQ(records[i].kind, expected[i].kind);
        EXPECT_EQ(records[i].unit, expected[i].unit);
    }
}

// Every way to the result: values kept or scanned, in each thread mode.
std::vector<ProcessingResult> everyWay(const std::string& path) {
    // Two thread modes with one kept and two scanned runs each give six results, and the caller
    // holds all of them to the same records.
    std::vector<ProcessingResult> results;
    for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi}) {
        // With -1 and no name the cases expect the last temperature channel as the ambient: 199
        // (C) in the first case, 108 [C] in the units case.
        results.push_back(DataProcessor().process(path, -1, "", mode, {}, AnalysisOptions{}));
        for (const std::size_t block : {std::size_t{16}, std::size_t{4} << 20}) {
            DataProcessor processor;
            processor.scanBlockBytes = block;
            AnalysisOptions streamed;
            // These results come without columns, which is how the test tells them from the kept
            // ones.
            streamed.keepValues = false;
            results.push_back(processor.process(path, -1, "", mode, {}, streamed));
        }
    }
    return results;
}

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(GapsAndUnits, RecordsAndMessagesOnEveryWay) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t rows;
        // Every channel in its converted unit: °C, volts, or as written for the kind Other.
        std::vector<Expected> celsius;
        // Rises over the ambient, for temperature channels only. In the first case 101 (C) has 25
        // - 24 = 1, 30 - 25 = 5 and 36 - 25 = 11 in rows 1, 3 and 5, so the maximum is 11 and the
        // mean 17 / 3; row 4 drops out because 199 (C) is a gap there. The ambient itself rises by
        // 0 in each row, and the first row keeps a tied maximum.
        std::vector<Expected> kelvin;
        // Parse errors name the line of the file, so the empty cell of data row 2 is reported at
        // row 3; jump messages count data rows. An unreadable cell is a parse error and stays out
        // of the missing count, while markers are counted and each spelling is named once.
        std::vector<std::string> messages;  // all of them, in order
        // Values as parsed, with their sign: 201 has -0.5 here and 0.5 in its record. An empty
        // list skips the comparison.
        std::vector<std::vector<double>> columns;
    };
    // In the units case the mV readings 1.5, -2.5 and 2.0 count by magnitude, giving 2.5 mV =
    // 0.0025 V and a mean of 6 / 3 = 2 mV, while 107 (ADC) keeps its signs and 0.01 + 0.02 - 0.03
    // averages 0. 212 °F is 100 °C, 80 above the ambient of row 1; 213 °F is hotter but only 79.56
    // above row 2, so the two maxima lie in different rows. The step from 55 to 60 % raises no
    // jump message.
    const Case cases[] = {
        {"an empty cell, text, BURNOUT and -9.9E+37 are gaps in their rows",
         "Sweep #,Time,101 (C),102 (C),103 (C),199 (C)\n1,t,25,-9.9E+37,20,24\n2,t,,BURNOUT,21,24.5\n"
         "3,t,30,BURNOUT,OVLD,25\n4,t,35,+9.9E+37,28,-9.90000E+37\n5,t,36,40,29,25\n",
         5,
         {{"101 (C)", 36, 31.5, 5, false, 4},
          {"102 (C)", 40, 40, 5, false, 1},
          {"103 (C)", 29, 24.5, 5, false, 4},
          {"199 (C)", 25, 24.625, 3, false, 4}},
         // A row where the channel or the ambient is a gap gives no rise.
         {{"101 (C)", 11, 17.0 / 3, 5, false, 3},
          {"102 (C)", 15, 15, 5, false, 1},
          {"103 (C)", 4, -3.5 / 3, 5, false, 3},
          {"199 (C)", 0, 0, 1, false, 4}},
         {"Parse error at row 3, column 101 (C)", "Parse error at row 4, column 103 (C)",
          "Column \"102 (C)\": 4 readings missing (-9.9E+37, BURNOUT, +9.9E+37)",
          "Column \"199 (C)\": 1 readings missing (-9.90000E+37)",
          // Steps are taken from the previous value present.
          "Column \"101 (C)\" has 2 adjacent sample jump(s) exceeding 3K, please check for anomalous data! first row "
          "3 (25.000000 -> 30.000000); last row 4 (30.000000 -> 35.000000); max jump row 3 (25.000000 -> 30.000000)",
          "Column \"103 (C)\" has 1 adjacent sample jump(s) exceeding 3K, please check for anomalous data! first row "
          "4 (21.000000 -> 28.000000)"},
         {{25, kNan, 30, 35, 36}, {kNan, kNan, kNan, kNan, 40}, {20, 21, kNan, 28, 29}, {24, 24.5, 25, kNan, 25}}},
        {"a column of gaps only has no maximum nor mean",
         "Sweep #,Time,101 (C),102 (C)\n1,t,BURNOUT,20\n2,t,BURNOUT,21\n3,t,BURNOUT,22\n",
         3,
         {{"101 (C)", kNan, kNan, 0, false, 0}, {"102 (C)", 22, 21, 3, false, 3}},
         {{"101 (C)", kNan, kNan, 0, false, 0}, {"102 (C)", 0, 0, 1, false, 3}},
         {"Column \"101 (C)\": 3 readings missing (BURNOUT)"},
         {{kNan, kNan, kNan}, {20, 21, 22}}},
        {"a short line has gaps past its end",
         "Sweep #,Time,101 (C),102 (C)\n1,t,30,20\n2,t,31\n3,t,32,22\n",
         3,
         {{"101 (C)", 32, 31, 3, false, 3}, {"102 (C)", 22, 21, 3, false, 2}},
         {{"101 (C)", 10, 10, 1, false, 2}, {"102 (C)", 0, 0, 1, false, 2}},
         {},
         {{30, 31, 32}, {20, kNan, 22}}},
        {"temperatures below zero keep their sign; voltages their magnitude",
         "Sweep #,Time,101 (C),201,102 (C)\n1,t,-24,-0.5,-20\n2,t,-5,0.25,-21\n3,t,-12.5,-0.125,-19\n",
         3,
         {{"101 (C)", -5, -41.5 / 3, 2, false, 3},
          {"201", 0.5, 0.875 / 3, 1, true, 3, ChannelKind::Voltage},
          {"102 (C)", -19, -20, 3, false, 3}},
         {{"101 (C)", 16, 18.5 / 3, 2, false, 3}, {"102 (C)", 0, 0, 1, false, 3}},
         {"Column \"101 (C)\" has 2 adjacent sample jump(s) exceeding 3K, please check for anomalous data! first row "
          "2 (-24.000000 -> -5.000000); last row 3 (-5.000000 -> -12.500000); max jump row 2 (-24.000000 -> -5.000000)"},
         {{-24, -5, -12.5}, {-0.5, 0.25, -0.125}, {-20, -21, -19}}},
        {"units decide the kind and convert to °C and volts",
         "Sweep #,Time,101 (K),102 (F),103 (mV),104 (%),105 (V),106 (C),107 (ADC),108 [C]\n"
         "1,t,300,212,1.5,55,2.5,0.5,0.01,20\n2,t,300.5,213,-2.5,60,-0.5,0.75,0.02,21\n"
         "3,t,301,212.9,2.0,58,0.2,0.25,-0.03,22\n",
         3,
         {{"101 (K)", 301 - 273.15, 300.5 - 273.15, 3, false, 3},
          {"102 (F)", (213 - 32) * 5.0 / 9, ((212 + 213 + 212.9) / 3 - 32) * 5.0 / 9, 2, false, 3},
          {"103 (mV)", 0.0025, 0.002, 2, true, 3, ChannelKind::Voltage},
          {"104 (%)", 60, 173.0 / 3, 2, false, 3, ChannelKind::Other, "%"},
          {"105 (V)", 2.5, 3.2 / 3, 1, true, 3, ChannelKind::Voltage},
          // °C by its unit, though every value is at most 1.
          {"106 (C)", 0.75, 0.5, 2, false, 3},
          {"107 (ADC)", 0.02, 0.0, 2, false, 3, ChannelKind::Other, "ADC"},
          {"108 [C]", 22, 21, 3, false, 3}},
         {{"101 (K)", 300 - 273.15 - 20, 300.5 - 273.15 - 21, 1, false, 3},
          {"102 (F)", 100 - 20, (((212 + 213 + 212.9) / 3 - 32) * 5.0 / 9 * 3 - 63) / 3, 1, false, 3},
          {"106 (C)", -19.5, -20.5, 1, false, 3},
          {"108 [C]", 0, 0, 1, false, 3}},
         {"Temperatures in °F converted to °C: 102 (F)"},
         {}},
    };
    const TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.write("export.csv", c.text);
        ParsedData parsed;
        // The time cells hold only t, which is no time, yet the axis needs a place for each line.
        ASSERT_TRUE(readDataFile(parsed, path, "", ThreadMode::Single, {}));
        EXPECT_EQ(parsed.timeAxis.size(), c.rows);  // the rows stay aligned with the time axis
        for (const ProcessingResult& result : everyWay(path)) {
            SCOPED_TRACE(result.columns.empty() ? "scanned" : "kept");
            EXPECT_EQ(result.rowCount, c.rows);
            expectRecords(result.dataC, c.celsius);
            expectRecords(result.dataK, c.kelvin);
            // Whole lists are compared, so an extra message, a missing one or a changed order
            // fails, with several threads too.
            EXPECT_EQ(result.messages, c.messages);
            if (!result.columns.empty()) {
                // One place per data line in every column and in the time axis.
                for (const auto& values : result.columns) {
                    EXPECT_EQ(values.size(), c.rows);
                }
                if (!c.columns.empty()) {
                    EXPECT_TRUE(sameValues(result.columns, c.columns));
                }
            }
        }
    }
}

// The first half goes through a layout file that names no markers of its own; the second sets the
// markers directly and parses a bare region, past layout detection.
TEST(GapsAndUnits, MarkersComeFromTheLayout) {
    // Numbers and texts of a layout's own; a marker must fill the whole cell.
    const std::string text = "Sweep #,Time,101 (C),102 (C)\n1,t,999999999,-OVER-\n2,t,25,26\n3,t,BURNOUT,27\n";
    const TempDir dir;
    const std::string layouts = dir.write(
        "layouts.json",
        R"([{"configName":"test","firstLineIdentifier":"Sweep","headerStartKeyword":"Sweep","linesToSkipForHeader":0,)"
        R"("excludedSubstringsInColumnHeaders":["Sweep","Time"],"dataEndKeyword":"","timeColumnKeyword":"Time"}])");
    ParsedData out;
    ASSERT_TRUE(readDataFile(out, dir.write("export.csv", text), layouts, ThreadMode::Single, {}));
    // The standard markers hold for every layout; 999999999 is a number here.
    EXPECT_TRUE(sameValues(out.columns, {{999999999, 25, kNan}, {kNan, 26, 27}}));
    EXPECT_EQ(out.messages, (std::vector<std::string>{"Parse error at row 2, column 102 (C)",
                                                      "Column \"101 (C)\": 1 readings missing (BURNOUT)"}));

    // A layout's own markers, as the layouts set them; the standard ones still hold.
    out = ParsedData{};
    // The region below has no title line, so the titles are set by hand; the messages name the
    // channels by them.
    out.headers = {"101 (C)", "102 (C)"};
    out.cellSyntax.missingNumbers = {999999999, -999999999};
    out.cellSyntax.missingTexts = {"-OVER-"};
    const std::string region = "1,t,999999999,-OVER-\n2,t,-999999999,26\n3,t,25,BURNOUT\n";
    // {2, 3} are the cells of 101 and 102, counted from 0 after the number and the time cell.
    parseDataRegion(out, region.data(), region.data() + region.size(), 1, {2, 3}, "", ThreadMode::Single, {});
    EXPECT_TRUE(sameValues(out.columns, {{kNan, kNan, 25}, {kNan, 26, kNan}}));
    EXPECT_EQ(out.messages, (std::vector<std::string>{"Column \"101 (C)\": 2 readings missing (999999999, -999999999)",
                                                      "Column \"102 (C)\": 2 readings missing (-OVER-, BURNOUT)"}));
}

TEST(GapsAndUnits, UnitOfATitleAndItsKind) {
    struct Case {
        const char* title;
        const char* unit;
        // False where the title yields no unit. Temperature is then only a default: 201 above has
        // no unit either, and its small values make it a voltage.
        bool known;
        ChannelKind kind;
        // A reading becomes value * factor + offset: 212 °F gives 212 * 5 / 9 - 32 * 5 / 9 = 100
        // °C.
        double factor;
        double offset;
    };
    const Case cases[] = {
        {"101 (C)", "C", true, ChannelKind::Temperature, 1, 0},
        {"2-1[C]", "C", true, ChannelKind::Temperature, 1, 0},
        {"温度 (℃)", "℃", true, ChannelKind::Temperature, 1, 0},
        {"T1 (degC)", "degC", true, ChannelKind::Temperature, 1, 0},
        {"T1 (°C)", "°C", true, ChannelKind::Temperature, 1, 0},
        {"T1 (K)", "K", true, ChannelKind::Temperature, 1, -273.15},
        {"T1 (°F)", "°F", true, ChannelKind::Temperature, 5.0 / 9, -32 * 5.0 / 9},
        {"Ch 101 (VDC)", "VDC", true, ChannelKind::Voltage, 1, 0},
        {"U (mV)", "mV", true, ChannelKind::Voltage, 0.001, 0},
        {"RH ( % )", "%", true, ChannelKind::Other, 1, 0},
        {"R (OHM)", "OHM", true, ChannelKind::Other, 1, 0},
        {"I [A]", "A", true, ChannelKind::Other, 1, 0},
        {"101", "", false, ChannelKind::Temperature, 1, 0},
        {"(C)", "", false, ChannelKind::Temperature, 1, 0},
        {"CH1 ()", "", false, ChannelKind::Temperature, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(unitFromTitle(c.title), c.unit);
        const UnitReading reading = readUnit(c.unit);
        EXPECT_EQ(reading.known, c.known);
        EXPECT_EQ(reading.kind, c.kind);
        EXPECT_DOUBLE_EQ(reading.factor, c.factor);
        EXPECT_DOUBLE_EQ(reading.offset, c.offset);
    }
}
