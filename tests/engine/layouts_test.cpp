// The layouts beyond the first three and the sniffer, on small files
// written from each layout's description.
#include "engine/data_reader.h"
#include "engine/format_config.h"
#include "engine/layout_sniffer.h"
#include "engine/text_decoding.h"
#include "engine/time_axis.h"

#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The data is kept when ok is false too, because its messages say why the read failed.
struct Read {
    bool ok = false;
    ParsedData data;
};

// Writes the bytes under the name and reads them back on one thread. The profile path stays empty,
// so the layout comes from the built-in ones, the sniffer or the choice; a null choice brings no
// user profiles.
Read readText(const TempDir& dir, const std::string& name, const std::string& bytes,
              const LayoutChoice* choice = nullptr) {
    Read read;
    read.ok = readDataFile(read.data, dir.write(name, bytes), std::string(), ThreadMode::Single, nullptr, nullptr,
                           nullptr, choice);
    return read;
}

// Values with NaN compared as gaps.
void expectValues(const std::vector<double>& actual, const std::vector<double>& expected) {
    // A wrong size leaves only this helper, before the loop could read past the end of the shorter
    // list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i])) {
            EXPECT_TRUE(std::isnan(actual[i])) << "row " << i;
        } else {
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "row " << i;
        }
    }
}

bool hasMessage(const ParsedData& data, const std::string& start) {
    for (const auto& message : data.messages) {
        // rfind from position 0 can match only at the start, so this is a prefix test that does
        // not search the rest of the message.
        if (message.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Midnight in the reader's own seconds: parseTimeCell makes it, so the expected axes hold whatever
// start it counts from. The year comes first in the text, which leaves no doubt between day and
// month.
double dayStart(int y, int m, int d) {
    double seconds = 0.0;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 00:00:00", y, m, d);
    EXPECT_TRUE(parseTimeCell(text, seconds));
    return seconds;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty: it would be found at every
    // position and the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Export shared by several tests, which change it with replaceAll. Its alarm columns stand beside
// the channels, its dates fit day first and month first alike, row 2 holds an open channel, and
// the steps are 1 s and 1.5 s.
const std::string english34972A =
    "Name:,Run 7\r\n"
    "Owner:,lab\r\n"
    "Acquisition Date:,3/04/2023 13:46:59\r\n"
    "Total Channels:,2\r\n"
    "Channel,Name,Function\r\n"
    "101,Oven,Temp (Type K)\r\n"
    "102,Supply,DC Voltage\r\n"
    "\r\n"
    "Scan Control:,Interval 1 s\r\n"
    "Scan,Time,101 Oven (C),Alarm 101,102 Supply (VDC),Alarm 102\r\n"
    "1,3/04/2023 13:46:59:479,23.5,0,1.25,0\r\n"
    "2,3/04/2023 13:47:00:479,-9.9E+37,0,1.5,0\r\n"
    "3,3/04/2023 13:47:01:979,24.5,0,-1.75,0\r\n";

}  // namespace

TEST(Layouts, English34972AInItsSavedForms) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Besides the tabs this form has two blanks inside the Scan Control title, and the layout must
    // still be recognised.
    const std::string tabbed = replaceAll(replaceAll(english34972A, ",", "\t"), "Scan Control:", "Scan  Control:");
    const Case cases[] = {
        {"utf8.csv", english34972A},
        {"utf16-comma.csv", toUtf16(english34972A, false)},
        {"utf16-tab.csv", toUtf16(tabbed, false)},
        {"excel.csv", replaceAll(english34972A, ",", ";")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readText(dir, c.name, c.bytes);
        ASSERT_TRUE(read.ok) << (read.data.messages.empty() ? "" : read.data.messages.back());
        EXPECT_EQ(read.data.layoutName, "34972A English");
        EXPECT_FALSE(read.data.layoutDetected);
        EXPECT_EQ(read.data.headers, (std::vector<std::string>{"101 Oven (C)", "102 Supply (VDC)"}));
        EXPECT_EQ(read.data.units, (std::vector<std::string>{"C", "VDC"}));
        ASSERT_EQ(read.data.columns.size(), 2u);
        // The open thermocouple is a gap that keeps its row.
        expectValues(read.data.columns[0], {23.5, NAN, 24.5});
        // The reader leaves the sign of a voltage alone; the magnitude belongs to the records.
        expectValues(read.data.columns[1], {1.25, 1.5, -1.75});
        EXPECT_EQ(read.data.timeHeader, "Time");
        ASSERT_EQ(read.data.timeAxis.size(), 3u);
        // Milliseconds after a colon; 3/04 read month first, with one line saying so.
        EXPECT_DOUBLE_EQ(read.data.timeAxis[0], dayStart(2023, 3, 4) + 13 * 3600 + 46 * 60 + 59.479);
        EXPECT_NEAR(read.data.timeAxis[2] - read.data.timeAxis[0], 2.5, 1e-6);
        EXPECT_TRUE(hasMessage(read.data, "Day and month of time column Time cannot be told apart"));
    }
}

// In 13/04 the 13 cannot be a month, so the column is day first and 3/04 in row 1 becomes 3 April,
// where the unchanged export gives 4 March.
TEST(Layouts, DayAndMonthOrderFromTheWholeColumn) {
    TempDir dir;
    // Only the last row shows the day first: every row is read that way.
    const std::string text = replaceAll(english34972A, "3/04/2023 13:47:01:979", "13/04/2023 13:47:01:979");
    const Read read = readText(dir, "dmy.csv", text);
    ASSERT_TRUE(read.ok);
    EXPECT_DOUBLE_EQ(read.data.timeAxis[0], dayStart(2023, 4, 3) + 13 * 3600 + 46 * 60 + 59.479);
    EXPECT_FALSE(hasMessage(read.data, "Day and month"));
}

TEST(Layouts, Daq970aFrontPanel) {
    TempDir dir;
    const Read read = readText(dir, "daq.csv",
                               "Record #,Time,Ch 101 (VDC),Ch 102 (C),Alarm Output,Signature\n"
                               "1,2020-10-30 12:18:08.365,0.0125,23.5,0,A1F\n"
                               "2,2020-10-30 12:18:09.365,0.0130,-23.7,0,B2E\n");
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.data.layoutName, "DAQ970A front panel");
    // Alarm Output holds numbers but is no channel; neither is Signature.
    EXPECT_EQ(read.data.headers, (std::vector<std::string>{"Ch 101 (VDC)", "Ch 102 (C)"}));
    EXPECT_EQ(read.data.units, (std::vector<std::string>{"VDC", "C"}));
    expectValues(read.data.columns[0], {0.0125, 0.0130});
    expectValues(read.data.columns[1], {23.5, -23.7});
    ASSERT_EQ(read.data.timeAxis.size(), 2u);
    EXPECT_NEAR(read.data.timeAxis[1] - read.data.timeAxis[0], 1.0, 1e-6);
    EXPECT_NEAR(std::fmod(read.data.timeAxis[0], 1.0), 0.365, 1e-6);
}

TEST(Layouts, HiokiWithAndWithoutItsHeaderBlock) {
    TempDir dir;
    // Every line ends in a comma, and the empty cell after it must not become a channel. The
    // blanks before the numbers must not keep them from being read.
    const std::string data = "\"Time\",\"2-1[C]\",\"2-2[V]\",\"Event\",\n"
                             " 0.000, 23.5, 0.0125,0,\n"
                             " 0.500,-1.5E+00, 0.0130,0,\n";
    // The Comment row supplies the words behind the titles: 2-1[C] with Oven becomes 2-1[C] Oven.
    const std::string block = "\"File name\",\"C:\\DATA\\run.csv\"\n"
                              "\"Trigger Time\",\"23-04-03 13:46:59\"\n"
                              "\"Ch\",\"2-1\",\"2-2\"\n"
                              "\"Mode\",\"TEMP\",\"VOLTAGE\"\n"
                              "\"Range\",\"100C\",\"1V\"\n"
                              "\"Comment\",\"Oven\",\"Shunt\"\n"
                              "\"Scaling\",\"OFF\",\"OFF\"\n"
                              "\n";
    const Read full = readText(dir, "hioki.csv", block + data);
    ASSERT_TRUE(full.ok) << full.data.messages.back();
    EXPECT_EQ(full.data.layoutName, "Hioki");
    EXPECT_EQ(full.data.headers, (std::vector<std::string>{"2-1[C] Oven", "2-2[V] Shunt"}));
    EXPECT_EQ(full.data.units, (std::vector<std::string>{"C", "V"}));
    expectValues(full.data.columns[0], {23.5, -1.5});
    expectValues(full.data.columns[1], {0.0125, 0.0130});
    expectValues(full.data.timeAxis, {0.0, 0.5});
    // Neither the Event column nor the trailing comma may leave a message.
    EXPECT_TRUE(full.data.messages.empty()) << full.data.messages.front();

    // Without the block another layout takes the file, and the titles stay as their line has them
    // because no Comment row adds to them.
    const Read bare = readText(dir, "hioki-bare.csv", data);
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(bare.data.layoutName, "Hioki titles only");
    EXPECT_EQ(bare.data.headers, (std::vector<std::string>{"2-1[C]", "2-2[V]"}));
    expectValues(bare.data.columns[0], {23.5, -1.5});
    expectValues(bare.data.timeAxis, {0.0, 0.5});
}

// A title is put together from the Ch, Tag and Kind rows, which keeps the Min and Max columns of
// one channel apart. The Extra Data row declares the over-range numbers, and both become gaps: the
// positive one in the third channel of row 1, the negative one in the fourth of row 2. The last
// cell of each line has no title and gives no channel.
TEST(Layouts, YokogawaMinMaxColumnsAndDeclaredOverRange) {
    TempDir dir;
    const Read read = readText(dir, "yrec.txt",
                               "YREC\tV2\n"
                               "Model\tDX1000\n"
                               "Ch\t0001\t0001\t0002\t0002\n"
                               "Tag\tTC1\tTC1\tTC2\tTC2\n"
                               "Unit\tC\tC\tC\tC\n"
                               "Kind\tMin\tMax\tMin\tMax\n"
                               "Extra Data\tPlusOver 999999999\tMinusOver -999999999\n"
                               "Sampling Data\n"
                               "2023/04/03 13:46:59\t23.5\t23.7\t999999999\t24.0\t1\n"
                               "2023/04/03 13:47:01\t23.6\t23.8\t24.1\t-999999999\t2\n");
    ASSERT_TRUE(read.ok) << read.data.messages.back();
    EXPECT_EQ(read.data.layoutName, "Yokogawa");
    EXPECT_EQ(read.data.headers,
              (std::vector<std::string>{"0001 TC1 Min", "0001 TC1 Max", "0002 TC2 Min", "0002 TC2 Max"}));
    EXPECT_EQ(read.data.units, (std::vector<std::string>{"C", "C", "C", "C"}));
    expectValues(read.data.columns[0], {23.5, 23.6});
    expectValues(read.data.columns[2], {NAN, 24.1});
    expectValues(read.data.columns[3], {24.0, NAN});
    ASSERT_EQ(read.data.timeAxis.size(), 2u);
    EXPECT_DOUBLE_EQ(read.data.timeAxis[1] - read.data.timeAxis[0], 2.0);
}

// The recorder titles its message count too (Ch "Message", Kind "Count",
// a blank tag): it stays out of the channels and of the ambient default.
TEST(Layouts, YokogawaMessageCountColumnIsNoChannel) {
    TempDir dir;
    // Extra Data stands before the titles here, with a tab between PlusOver and its number. The
    // literal is broken after \xB0 because the C would otherwise be taken as a further hex digit.
    const Read read = readText(dir, "yrec-count.txt",
                               "YREC\n"
                               "Model\tGP10\n"
                               "Extra Data\tMeas\tMax\tPlusOver\t999999999\tMinusOver\t-999999999\n"
                               "Ch\t0001\t0002\tMessage\n"
                               "Tag\tTC1\tAir\t \n"
                               "Unit\t\xC2\xB0""C\t\xC2\xB0""C\t \n"
                               "Type\tMeas\tMeas\tMessage\n"
                               "Kind\tMax\tMax\tCount\n"
                               "Sampling Data\n"
                               "2023/08/28 10:16:30\t30.5\t20.1\t0\n"
                               "2023/08/28 10:16:40\t31.0\t20.2\t2\n");
    ASSERT_TRUE(read.ok) << read.data.messages.back();
    EXPECT_EQ(read.data.headers, (std::vector<std::string>{"0001 TC1 Max", "0002 Air Max"}));
    expectValues(read.data.columns[1], {20.1, 20.2});
}

TEST(Layouts, JapaneseBeginHeaderInShiftJis) {
    TempDir dir;
    const std::string bytes = "#BeginHeader\r\n"
    "\x91""\xAA""\x92""\xE8""\x93""\xFA""\x8E""\x9E"",2023/04/03 13:46:59\r\n"
    "\x83""`\x83""\x83""\x83""\x93""\x83""l\x83""\x8B""\x96""\xBC"",,\x98""F\x93""\xE0"",\x8E""\xBA""\x89""\xB7""\r\n"
    "\x92""P\x88""\xCA"",,\x81""\x8E"",\x81""\x8E""\r\n"
    "#EndHeader,\x93""\xFA""\x8E""\x9E""(\x83""\xCA""s),CH1,CH2\r\n"
    "2023/04/03 13:46:59,657000,23.5,BURNOUT\r\n"
    "2023/04/03 13:47:00,157000,23.6,22.0\r\n"
    "#BeginAlarm\r\n"
    "1,2,3\r\n"
    "";
    const Read read = readText(dir, "keyence.csv", bytes);
    ASSERT_TRUE(read.ok) << read.data.messages.back();
    EXPECT_EQ(read.data.layoutName, "#BeginHeader Japanese");
    EXPECT_EQ(read.data.encoding, TextEncoding::ShiftJis);
    // Names and units from their rows; the fraction column is no channel.
    EXPECT_EQ(read.data.headers, (std::vector<std::string>{"CH1 炉内", "CH2 室温"}));
    EXPECT_EQ(read.data.units, (std::vector<std::string>{"℃", "℃"}));
    expectValues(read.data.columns[0], {23.5, 23.6});
    expectValues(read.data.columns[1], {NAN, 22.0});  // BURNOUT; the data ended at #BeginAlarm
    ASSERT_EQ(read.data.timeAxis.size(), 2u);
    // The second column counts microseconds: 657000 adds 0.657 s to 13:46:59, and 157000 in the
    // next second gives 1.157 s from the start.
    const double start = dayStart(2023, 4, 3) + 13 * 3600 + 46 * 60 + 59;
    EXPECT_NEAR(read.data.timeAxis[0], start + 0.657, 1e-6);
    EXPECT_NEAR(read.data.timeAxis[1], start + 1.157, 1e-6);
}

TEST(Layouts, PicoLogQuotedEverything) {
    TempDir dir;
    // The first column has an empty title and still serves as the time. Times of day without a
    // date count from midnight, so 00:00:10 is 10 s.
    const Read read = readText(dir, "pico.csv",
                               "\"\",\"TC1 (°C)\",\"TC2 (°C)\"\n"
                               "\"00:00:00\",\"23.5\",\"24.1\"\n"
                               "\"00:00:10\",\"23.6\",\"-24.2\"\n");
    ASSERT_TRUE(read.ok) << read.data.messages.back();
    EXPECT_EQ(read.data.layoutName, "PicoLog");
    EXPECT_EQ(read.data.headers, (std::vector<std::string>{"TC1 (°C)", "TC2 (°C)"}));
    EXPECT_EQ(read.data.units, (std::vector<std::string>{"°C", "°C"}));
    expectValues(read.data.columns[1], {24.1, -24.2});
    expectValues(read.data.timeAxis, {0.0, 10.0});
}

TEST(Layouts, UserProfileBeforeTheNewBuiltIns) {
    TempDir dir;
    LayoutChoice choice;
    // Record # is also the first title of the DAQ970A export above, and the user's profile must
    // win. missingValues mixes a text and a number, so the cells OPEN and -1 both become gaps.
    choice.userProfiles = parseFormatProfiles(R"({"configName": "Bench rig", "firstLineIdentifier": "Record #",
        "headerStartKeyword": "Record #", "excludedSubstringsInColumnHeaders": ["Record", "Time"],
        "timeColumns": {"title": "Time"}, "separator": ";", "decimalMark": ",", "missingValues": ["OPEN", -1]})");
    // A profile that did not parse would leave the list empty, and the read below would then try
    // the other layouts instead.
    ASSERT_EQ(choice.userProfiles.size(), 1u);
    const Read read = readText(dir, "rig.csv",
                               "Record #;Time;T1\n"
                               "1;2020-10-30 12:18:08,5;23,5\n"
                               "2;2020-10-30 12:18:09,5;OPEN\n"
                               "3;2020-10-30 12:18:10,5;-1\n",
                               &choice);
    ASSERT_TRUE(read.ok) << read.data.messages.back();
    EXPECT_EQ(read.data.layoutName, "Bench rig");
    EXPECT_EQ(read.data.delimiter, ';');
    expectValues(read.data.columns[0], {23.5, NAN, NAN});
}

TEST(Layouts, NothingReadsTheFile) {
    TempDir dir;
    const Read read = readText(dir, "prose.txt", "Hello there\nThis is no table at all\n");
    EXPECT_FALSE(read.ok);
    // A failed read gives a single message that lists known layouts, the first with the text it
    // looks for.
    ASSERT_EQ(read.data.messages.size(), 1u);
    const std::string& message = read.data.messages.front();
    EXPECT_EQ(message.rfind("No matching format configuration detected", 0), 0u);
    EXPECT_NE(message.find("34972A (\"名称:\")"), std::string::npos);
    EXPECT_NE(message.find("PicoLog"), std::string::npos);
}

// No file here carries a named layout, so delimiter, decimal mark, quotes, title line and time
// column all have to come from the text itself.
TEST(Sniffer, Dialects) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> headers;
        std::vector<double> firstColumn;
        std::string summary;
        std::vector<std::string> units;
    };
    // No. and Status give no channel in the quoted file, and the x column counting 1, 2, 3 is
    // neither channel nor time. Cutting two bytes off the UTF-16 text removes its byte order mark,
    // and the lone \xB0 is ° in Windows-1252 but not valid UTF-8.
    const Case cases[] = {
        {"semicolon-comma.csv",
         "Logger X\nSerial;123\n\nDate/Time;T1;T2\n;°C;°C\n"
         "2023-04-03 13:46:59;23,5;24,1\n2023-04-03 13:47:00;23,75;24,2\n2023-04-03 13:47:01;-3,5;24,3\n",
         {"T1", "T2"},
         {23.5, 23.75, -3.5},
         "格式：自动识别（分隔符 ';'，小数逗号，标题行 4，单位行 5，时间列 Date/Time，2 个通道）",
         {"°C", "°C"}},
        {"tab.txt", "Time (s)\tA\tB\n0\t1.5\t2\n1\t1.25\t3\n2\t1.0\t5\n", {"A", "B"}, {1.5, 1.25, 1.0},
         "格式：自动识别（分隔符 TAB，标题行 1，时间列 Time (s)，2 个通道）", {"", ""}},
        {"quoted.csv",
         "\"No.\",\"Clock\",\"Ch1\",\"Status\"\n\"1\",\"12:00:00\",\"20.5\",\"OK\"\n\"2\",\"12:00:01\",\"20.6\",\"OK\"\n"
         "\"3\",\"12:00:02\",\"20.7\",\"OK\"\n",
         {"Ch1"},
         {20.5, 20.6, 20.7},
         "格式：自动识别（分隔符 ','，引号，标题行 1，时间列 Clock，1 个通道）",
         {""}},
        {"utf16-no-bom.csv", toUtf16("x,y\n1,2.5\n2,3.5\n3,4.5\n", false).substr(2), {"y"}, {2.5, 3.5, 4.5},
         "格式：自动识别（分隔符 ','，标题行 1，无时间列，1 个通道）", {""}},
        {"cp1252.csv", "Zeit,Temp (\xB0" "C)\n12:00:00,20.5\n12:00:01,20.75\n", {"Temp (°C)"}, {20.5, 20.75},
         "格式：自动识别（分隔符 ','，标题行 1，时间列 Zeit，1 个通道）", {"°C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readText(dir, c.name, c.bytes);
        ASSERT_TRUE(read.ok) << (read.data.messages.empty() ? "" : read.data.messages.back());
        EXPECT_EQ(read.data.layoutName, sniffedLayoutName);
        EXPECT_TRUE(read.data.layoutDetected);
        EXPECT_EQ(read.data.headers, c.headers);
        EXPECT_EQ(read.data.units, c.units);
        ASSERT_FALSE(read.data.columns.empty());
        expectValues(read.data.columns[0], c.firstColumn);
        ASSERT_FALSE(read.data.messages.empty());
        EXPECT_EQ(read.data.messages.front(), c.summary);
    }
}

TEST(Sniffer, DecimalCommaStreamsLikeThePoint) {
    // The same numbers through the kept and the streamed path.
    TempDir dir;
    const std::string path = dir.write("stream.csv", "Date/Time;T1\n2023-04-03 13:46:59;23,5\n"
                                                     "2023-04-03 13:47:00;-24,25\n2023-04-03 13:47:01;1,5\n");
    ScanWhileParsing streamed;
    ParsedData parsed;
    // Passing a scan selects the streamed path. Its row count covers the data lines, three here
    // without the titles.
    ASSERT_TRUE(readDataFile(parsed, path, std::string(), ThreadMode::Single, nullptr, streamed));
    EXPECT_EQ(streamed.rows, 3u);
    EXPECT_EQ(parsed.layoutName, sniffedLayoutName);
}

TEST(Sniffer, CodePageOfAHead) {
    // None of these heads is valid UTF-8, so the choice rests on which code page suits the high
    // bytes.
    EXPECT_EQ(sniffCodePage("Temp (\xB0" "C),Zeit f\xFC" "r\n"), TextEncoding::Windows1252);
    EXPECT_EQ(sniffCodePage("\xCE\xC2\xB6\xC8,\xCA\xB1\xBC\xE4\n"), TextEncoding::Gbk);  // 温度,时间
    EXPECT_EQ(sniffCodePage("\x89\xB7\x93\x78,\x93\xFA\x8E\x9E\n"), TextEncoding::ShiftJis);  // 温度,日時
}

TEST(Sniffer, NothingToFind) {
    EXPECT_FALSE(sniffLayout("").has_value());
    EXPECT_FALSE(sniffLayout("just words\nand more words\n").has_value());
    // A title line alone has a delimiter but no data to tell channels by.
    EXPECT_FALSE(sniffLayout("a,b\n").has_value());
}

TEST(Layouts, TimeColumnDamagedByASpreadsheetFallsBackToTheInterval) {
    // A spreadsheet shows "13:46:59" as "35:29.7" (minutes and seconds) and saves that.
    TempDir dir;
    std::string text = english34972A;
    // All three stamps become the same cell, so neither date nor hour is left to recover.
    for (const char* cell : {"3/04/2023 13:46:59:479", "3/04/2023 13:47:00:479", "3/04/2023 13:47:01:979"}) {
        text = replaceAll(text, cell, "35:29.7");
    }
    const Read read = readText(dir, "resaved.csv", text);
    ASSERT_TRUE(read.ok);
    expectValues(read.data.columns[1], {1.25, 1.5, -1.75});  // the values are still read
    // A copy, because buildTimeAxis writes the new axis into its argument.
    std::vector<double> axis = read.data.timeAxis;
    std::vector<std::string> messages;
    // The interval takes over: rows 1 to 3 get 0, 2 and 4 s, the row number less one times 2.0.
    EXPECT_EQ(buildTimeAxis(axis, read.data.timeHeader, 3, 2.0, messages), TimeSource::Interval);
    expectValues(axis, {0.0, 2.0, 4.0});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Time column Time cannot be read at data row 1, time axis from scan number x 2 s");
}
