// The import wizard without a window: choices made on a file's head become a
// profile, the profile reads the file, and a saved profile reads the next
// file of that logger by itself.
#include "app/logic/format_names.h"
#include "app/logic/import_wizard.h"
#include "engine/data_reader.h"
#include "storage/format_profiles.h"
#include "tests/engine/engine_test_files.h"

#include "tests/test_os.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace {

using Folder = TempDir;

// A ';'-separated export with a decimal comma, a three-line preamble and a
// unit row under the titles.
const char* const semicolonExport =
    "Thermo Logger TL-8 Export 2026-03-01\n"
    "Operator;Lab 3\n"
    "Serial;TL8-0042\n"
    "Time;T1;T2;Shunt\n"
    ";°F;°C;mV\n"
    "2026-03-01 09:00:00;212,0;22,0;1,250\n"
    "2026-03-01 09:00:01;32,0;-5,5;-1,300\n"
    "2026-03-01 09:00:02;50,0;-24,0;1,350\n";

// Reads the whole file on one thread with the given layouts. A failed read is reported with the
// reader's last message, but the data is returned all the same, so callers assert sizes before
// they index into it.
ParsedData readWith(const std::string& path, const LayoutChoice& choice) {
    ParsedData data;
    EXPECT_TRUE(readDataFile(data, path, std::string(), ThreadMode::Single, {}, nullptr, nullptr, &choice))
        << (data.messages.empty() ? std::string() : data.messages.back());
    return data;
}

// Makes the choices the forced layout. Because they pass through JSON and back, a choice that the
// writer or the parser loses shows up as wrong data in the tests that call this.
ParsedData readForced(const std::string& path, const WizardChoices& choices) {
    LayoutChoice choice;
    // Through the text a saved profile holds.
    choice.forced = parseFormatProfiles(formatProfileJson(profileFromChoices(choices)));
    return readWith(path, choice);
}

}  // namespace

// Follows one file through all stages: the head gives the first choices, the user changes them,
// marks and preview are worked out from the head, and then the reader and the statistics take the
// whole file.
TEST(ImportWizard, SemicolonDecimalCommaWithPreambleAndUnitRow) {
    Folder folder;
    const std::string path = folder.write("tl8.csv", semicolonExport);
    const WizardHead head = readWizardHead(path);
    ASSERT_EQ(head.problem, "");
    // Three preamble lines, titles, units and three rows of data. The row numbers in the choices
    // count from one, so title row 4 is lines[3].
    ASSERT_EQ(head.lines.size(), 8u);
    WizardChoices choices = initialChoices(head, {});
    // What the engine (here the sniffer) finds on the head.
    EXPECT_EQ(choices.separator, ';');
    EXPECT_EQ(choices.decimalMark, ',');
    EXPECT_EQ(choices.titleRow, 4);
    EXPECT_EQ(choices.unitRow, 5);
    EXPECT_EQ(choices.firstDataRow, 6);
    EXPECT_EQ(choices.time, WizardTime::Column);
    // The identifier ends before the first digit of the line, so neither the model number nor the
    // export date has to match in a later file.
    EXPECT_EQ(choices.firstLineIdentifier, "Thermo Logger TL-");

    // The user's choices, as the wizard's controls make them: a click on a
    // line of the preamble, then on the titles again.
    // The unit row and the data move with the titles.
    chooseTitleRow(choices, head, 2);
    // The titles went up two lines, from 4 to 2, so the unit row goes from 5 to 3 and the data
    // from 6 to 4.
    EXPECT_EQ(choices.unitRow, 3);
    EXPECT_EQ(choices.firstDataRow, 4);
    EXPECT_EQ(wizardMarks(choices, head).lines[1], LineMark::Title);
    // Zero stands for no unit row. The data still moves with the titles, from 4 back to 6, and the
    // unit row is then set by hand.
    choices.unitRow = 0;
    chooseTitleRow(choices, head, 4);
    EXPECT_EQ(choices.firstDataRow, 6);
    choices.unitRow = 5;
    choices.firstDataRow = 6;
    // The rows were set directly, so the columns have to be worked out again from them. The kinds
    // checked below come from the unit row: °F gives Fahrenheit and mV gives Millivolt.
    refreshColumns(choices, head);
    choices.time = WizardTime::Column;
    choices.timeColumn = 1;
    // timeColumn counts from one and columns from zero, so this is the time column. It is not kept
    // as a channel, which leaves three.
    choices.columns[0].keep = false;
    ASSERT_EQ(choices.columns.size(), 4u);
    EXPECT_EQ(choices.columns[1].kind, WizardKind::Fahrenheit);
    EXPECT_EQ(choices.columns[3].kind, WizardKind::Millivolt);
    choices.columns[2].name = "Oven";
    choices.profileName = "TL-8";
    EXPECT_EQ(checkChoices(choices, head), "");

    const WizardMarks marks = wizardMarks(choices, head);
    EXPECT_EQ(marks.lines[0], LineMark::Preamble);
    EXPECT_EQ(marks.lines[3], LineMark::Title);
    EXPECT_EQ(marks.lines[4], LineMark::Unit);
    EXPECT_EQ(marks.lines[5], LineMark::Data);
    EXPECT_EQ(marks.columns[0], WizardMarks::Column::Time);
    EXPECT_EQ(marks.columns[1], WizardMarks::Column::Channel);

    const WizardPreview preview = wizardPreview(choices, head);
    ASSERT_EQ(preview.problem, "");
    ASSERT_EQ(preview.channels.size(), 3u);
    // The preview's channels are the kept columns alone, so columns[2] of the choices is channel 1
    // here.
    EXPECT_EQ(preview.channels[1].title, "Oven");
    EXPECT_EQ(preview.channels[2].kind, ChannelKind::Voltage);
    ASSERT_EQ(preview.values.size(), 3u);
    // The preview is indexed by row and then by channel: the second data row holds "-5,5" for T2.
    // ParsedData below is the other way round, channel first.
    EXPECT_DOUBLE_EQ(preview.values[1][1], -5.5);
    EXPECT_EQ(preview.times[0], "2026-03-01 09:00:00");

    const ParsedData data = readForced(path, choices);
    ASSERT_EQ(data.headers, (std::vector<std::string>{"T1", "Oven", "Shunt"}));
    ASSERT_EQ(data.columns.size(), 3u);
    ASSERT_EQ(data.columns[0].size(), 3u);
    // °F is converted, mV scaled to volts, a comma is the decimal mark.
    EXPECT_NEAR(data.columns[0][0], 100.0, 1e-9);
    // 32 °F is 0 °C, as 212 °F in the row above it is 100 °C.
    EXPECT_NEAR(data.columns[0][1], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(data.columns[1][2], -24.0);
    // -1,300 mV in the file is -0.0013 V.
    EXPECT_NEAR(data.columns[2][1], -0.0013, 1e-12);
    ASSERT_EQ(data.timeAxis.size(), 3u);
    EXPECT_DOUBLE_EQ(data.timeAxis[2] - data.timeAxis[0], 2.0);

    // The statistics of the whole file, as the wizard shows them.
    const WizardStats stats = wizardStats(path, profileFromChoices(choices), nullptr, {});
    ASSERT_TRUE(stats.ok);
    ASSERT_EQ(stats.channels.size(), 3u);
    EXPECT_EQ(stats.channels[1].count, 3u);
    EXPECT_DOUBLE_EQ(stats.channels[1].max, 22.0);
    EXPECT_NEAR(stats.channels[1].mean, (22.0 - 5.5 - 24.0) / 3, 1e-12);
    // A voltage by its magnitude, as the analysis takes it.
    EXPECT_NEAR(stats.channels[2].max, 0.00135, 1e-12);
    // The magnitudes 1.25, 1.3 and 1.35 mV average 1.3 mV. With the sign kept, the mean would be
    // about 0.43 mV; the maximum would be the same, so it is the mean that tells the two apart.
    EXPECT_NEAR(stats.channels[2].mean, 0.0013, 1e-12);
}

TEST(ImportWizard, TimeSplitIntoDateAndFractionColumns) {
    Folder folder;
    const std::string path = folder.write("recorder.csv",
                                          "Recorder R5 data\n"
                                          "Date,ms,CH1,CH2\n"
                                          "01/03/2026 10:00:00,0,20.0,30.0\n"
                                          "01/03/2026 10:00:00,500,20.5,30.5\n"
                                          "01/03/2026 10:00:01,250,21.0,31.0\n");
    const WizardHead head = readWizardHead(path);
    WizardChoices choices = initialChoices(head, {});
    chooseTitleRow(choices, head, 2);
    choices.time = WizardTime::DateAndFraction;
    choices.timeColumn = 1;
    choices.fractionColumn = 2;
    // The column counts milliseconds, so 500 adds half a second to the time in the date column.
    choices.fractionScale = 1e-3;
    choices.timeFormat = WizardTimeFormat::Dmy;
    // Both columns that make up the time are left out of the channels.
    choices.columns[0].keep = choices.columns[1].keep = false;
    EXPECT_EQ(checkChoices(choices, head), "");
    const WizardMarks marks = wizardMarks(choices, head);
    // Fraction column 2, counted from one, is index 1 here.
    EXPECT_EQ(marks.columns[1], WizardMarks::Column::Fraction);

    const ParsedData data = readForced(path, choices);
    ASSERT_EQ(data.headers, (std::vector<std::string>{"CH1", "CH2"}));
    ASSERT_EQ(data.timeAxis.size(), 3u);
    EXPECT_NEAR(data.timeAxis[1] - data.timeAxis[0], 0.5, 1e-9);
    // One second from the date column and 250 ms from the fraction.
    EXPECT_NEAR(data.timeAxis[2] - data.timeAxis[0], 1.25, 1e-9);
    EXPECT_DOUBLE_EQ(data.columns[1][2], 31.0);

    // The fraction must be another column than the time.
    choices.fractionColumn = 1;
    EXPECT_NE(checkChoices(choices, head), "");
}

TEST(ImportWizard, MarkersInTheHeadAreSuggestedAndReadAsGaps) {
    Folder folder;
    const std::string path = folder.write("burnout.csv",
                                          "Scan log K-type\n"
                                          "No.,T1,T2,T3\n"
                                          "1,25.0,BURNOUT,1\n"
                                          "2,25.5,OVER,9.9E+37\n"
                                          "3,26.0,27.0,-----\n"
                                          "4,26.5,27.5,2\n");
    const WizardHead head = readWizardHead(path);
    WizardChoices choices = initialChoices(head, {});
    // The sniffer drops the columns of text as bookkeeping; the user keeps them.
    ASSERT_EQ(choices.titleRow, 2);
    EXPECT_FALSE(choices.columns[2].keep);
    chooseTitleRow(choices, head, 2);
    choices.columns[0].keep = false;
    // Just the record number stays out. The candidates below are looked for with all three
    // channels kept.
    choices.columns[1].keep = choices.columns[2].keep = choices.columns[3].keep = true;
    const MissingCandidates found = missingCandidates(choices, head);
    EXPECT_EQ(found.texts, (std::vector<std::string>{"BURNOUT", "OVER", "-----"}));
    // 9.9E+37 parses as a number, so it is suggested among the numbers and not the texts.
    EXPECT_EQ(found.numbers, (std::vector<double>{9.9e37}));

    // BURNOUT is left out on purpose, to show below what becomes of a text that is not listed.
    setMissingMarkers(choices, "OVER, -----");
    EXPECT_EQ(choices.missingTexts, (std::vector<std::string>{"OVER", "-----"}));
    // The text form of the markers can be extended and set again. A blank separates as well as a
    // comma, and an entry that is a number goes to missingNumbers.
    setMissingMarkers(choices, missingMarkersText(choices) + " 999999");
    EXPECT_EQ(choices.missingNumbers, (std::vector<double>{999999}));
    // Markers already chosen are no longer suggested, so BURNOUT alone remains.
    EXPECT_EQ(missingCandidates(choices, head).texts, (std::vector<std::string>{"BURNOUT"}));
    EXPECT_EQ(checkChoices(choices, head), "");

    const WizardPreview preview = wizardPreview(choices, head);
    ASSERT_EQ(preview.values.size(), 4u);
    // BURNOUT is not a marker, yet a cell that is no number still becomes a gap.
    EXPECT_TRUE(std::isnan(preview.values[0][1]));
    EXPECT_TRUE(std::isnan(preview.values[1][1]));
    EXPECT_TRUE(std::isnan(preview.values[2][2]));

    // Gaps keep their rows: four places per channel.
    const ParsedData data = readForced(path, choices);
    ASSERT_EQ(data.columns.size(), 3u);
    ASSERT_EQ(data.columns[1].size(), 4u);
    EXPECT_TRUE(std::isnan(data.columns[1][0]) && std::isnan(data.columns[1][1]));
    EXPECT_DOUBLE_EQ(data.columns[1][3], 27.5);
    // T3 has two gaps, 9.9E+37 and the dashes. The first is one although 999999 is the sole number
    // listed as a marker.
    EXPECT_TRUE(std::isnan(data.columns[2][1]) && std::isnan(data.columns[2][2]));
    const WizardStats stats = wizardStats(path, profileFromChoices(choices), nullptr, {});
    ASSERT_EQ(stats.channels.size(), 3u);
    EXPECT_EQ(stats.channels[2].gaps, 2u);
    // Gaps do not count in the mean: (1 + 2) / 2.
    EXPECT_DOUBLE_EQ(stats.channels[2].mean, 1.5);
}

TEST(ImportWizard, SavedProfileReadsTheNextFileOfThatLoggerByItself) {
    Folder folder;
    const std::string first = folder.write("run1.csv", semicolonExport);
    std::string next = semicolonExport;
    // The line end in the search text picks the date in the first line, since the dates in the
    // data are followed by a blank. Ten characters are replaced, so the line end stays.
    next.replace(next.find("2026-03-01\n"), 10, "2026-04-17");
    const std::string second = folder.write("run2.csv", next);

    // Before: the sniffer reads it, with the comma taken for another thing
    // than the user means.
    const WizardHead head = readWizardHead(first);
    WizardChoices choices = initialChoices(head, {});
    choices.decimalMark = ',';
    chooseTitleRow(choices, head, 4);
    choices.unitRow = 5;
    choices.firstDataRow = 6;
    refreshColumns(choices, head);
    choices.time = WizardTime::Column;
    choices.timeColumn = 1;
    choices.columns[0].keep = false;
    ASSERT_EQ(checkChoices(choices, head), "");

    const std::string formats = folder.path("formats");
    ASSERT_EQ(saveFormatProfile(formats, "TL-8", profileFromChoices(choices)), SaveOutcome::Saved);
    EXPECT_FALSE(fileIsAbsent(formatProfileFile(formats, "TL-8")));
    LayoutChoice user;
    user.userProfiles = loadFormatProfiles(formats).profiles;
    ASSERT_EQ(user.userProfiles.size(), 1u);

    // The wizard opened again on the file starts from the saved profile, its
    // own names included.
    choices.columns[2].name = "Oven";
    // Saving under the same name replaces the earlier profile and is again reported as Saved. The
    // list in user is a copy in memory, so it is loaded again afterwards.
    ASSERT_EQ(saveFormatProfile(formats, "TL-8", profileFromChoices(choices)), SaveOutcome::Saved);
    user.userProfiles = loadFormatProfiles(formats).profiles;
    // The head is that of the second file, whose first line has another date. The profile must be
    // found by its identifier all the same.
    const WizardChoices again = initialChoices(readWizardHead(second), user.userProfiles);
    EXPECT_EQ(again.titleRow, 4);
    EXPECT_EQ(again.columns[2].name, "Oven");
    // Going from profile to choices and back must lose nothing, or opening the wizard and saving
    // would change a format.
    EXPECT_EQ(formatProfileJson(profileFromChoices(again)), formatProfileJson(user.userProfiles.front()));

    const ParsedData applied = readForced(first, choices);
    // Nothing is forced here: the reader has to pick the profile by itself. The two files differ
    // in the first line's date alone, so headers, units and values must be equal.
    const ParsedData recognised = readWith(second, user);
    EXPECT_EQ(recognised.layoutName, "TL-8");
    EXPECT_FALSE(recognised.layoutDetected);
    EXPECT_EQ(recognised.headers, applied.headers);
    EXPECT_EQ(recognised.units, applied.units);
    EXPECT_EQ(recognised.columns, applied.columns);

    // Names a profile file may not have.
    for (const char* bad : {"", "a/b", "a\\b", "con:", "CON", "nul.txt", "com1", ".hidden", "x?", "trailing ", "tab\tname"}) {
        // An empty result means the name may be used. Windows device names are refused in either
        // case and also with an extension, as in nul.txt.
        EXPECT_FALSE(formatNameProblem(bad, {}).empty()) << bad;
    }
    EXPECT_EQ(formatNameProblem("TL-8 实验室", {}), "");
    // The device name has to be the whole name: "Console" merely begins with "con".
    EXPECT_EQ(formatNameProblem("Console", {}), "");
}

TEST(ImportWizard, BadInputGetsAMessageAndNoPreview) {
    Folder folder;
    // 100,000 columns: titles that fit in the head, and titles that do not.
    std::string wide = "a";
    // The title line here grows to about 689,000 bytes, against about 200,000 for the one-letter
    // titles, so the two cases meet different limits.
    std::string longTitles = "Long logger\nT0";
    for (int c = 1; c < 100000; ++c) {
        wide += ",a";
        longTitles += ",T" + std::to_string(c);
    }
    wide += "\n1,2\n3,4\n";
    longTitles += "\n";
    std::string binary = "PK\x03\x04";
    for (int i = 0; i < 4000; ++i) {
        // 37 is odd, so the low byte runs through all 256 values, zero included, before it
        // repeats.
        binary.push_back(static_cast<char>((i * 37) & 0xff));
    }
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"one line", "Time,T1,T2\n", "只有一行"},
        {"empty", "", "空"},
        {"binary", binary, "二进制"},
        {"100,000 columns", wide, "超过 1000 列"},
        {"100,000 long titles", longTitles, "列太多"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.write("bad.csv", c.bytes);
        const WizardHead head = readWizardHead(path);
        // The later steps are called on a bad head as well. They must cope with it, and
        // checkChoices must report the reason wherever it was noticed.
        const WizardChoices choices = initialChoices(head, {});
        const std::string problem = checkChoices(choices, head);
        EXPECT_NE(problem.find(c.says), std::string::npos) << c.name << ": " << problem;
        const WizardPreview preview = wizardPreview(choices, head);
        EXPECT_NE(preview.problem, "") << c.name;
        // A problem comes without cells, so there is no half-built table to show.
        EXPECT_TRUE(preview.cells.empty()) << c.name;
    }
    const WizardHead missing = readWizardHead(folder.path("absent.csv"));
    EXPECT_NE(missing.problem, "");
}

TEST(ImportWizard, StatisticsJobIsCancelledByTheNextChoice) {
    Folder folder;
    std::string big = "Big logger\nTime,T1\n";
    for (int r = 0; r < 200000; ++r) {
        // The values run from 20 to 26 and repeat every seven rows, which gives the maximum of 26
        // checked at the end.
        big += std::to_string(r) + "," + std::to_string(20 + r % 7) + "\n";
    }
    const std::string path = folder.write("big.csv", big);
    const WizardHead head = readWizardHead(path);
    // The head holds just the beginning of this file, so a count of 200000 below can come only
    // from a read of the whole.
    EXPECT_TRUE(head.cut);
    WizardChoices choices = initialChoices(head, {});
    chooseTitleRow(choices, head, 2);
    choices.time = WizardTime::Column;
    choices.timeColumn = 1;
    choices.columns[0].keep = false;
    WizardStatsJob job;
    job.start(path, profileFromChoices(choices));
    choices.columns[1].name = "Oven";
    // Started again without waiting for the first run. The two differ in the channel's title, so
    // "Oven" in the result proves that it belongs to the second.
    job.start(path, profileFromChoices(choices));
    // Waits at most 2000 times 10 ms, about 20 seconds, so a job that never ends does not keep
    // this loop going for ever.
    for (int i = 0; i < 2000 && job.running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    job.reap();
    const auto result = job.result();
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok);
    ASSERT_EQ(result->channels.size(), 1u);
    EXPECT_EQ(result->channels[0].title, "Oven");
    EXPECT_EQ(result->channels[0].count, 200000u);
    EXPECT_DOUBLE_EQ(result->channels[0].max, 26.0);
}
