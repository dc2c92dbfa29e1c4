// A DAQ970A front-panel run that the logger split over numbered files is
// read as one run; every other file stays a run of its own.
#include "engine/data_processor.h"
#include "engine/file_continuation.h"
#include "engine/format_config.h"

#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Of these six titles only the two channels become value columns. The C and VDC units give the
// tests one temperature and one voltage channel.
const char* const kTitles = "Record #,Time,Ch 101 (C),Ch 102 (VDC),Alarm Output,Signature\n";

// Records first..last, one a second from 12:00:00, with 101 at 20 + record
// and 102 at -0.001 * record.
std::string records(int first, int last, const std::string& titles = kTitles) {
    std::string text = titles;
    for (int r = first; r <= last; ++r) {
        // Time follows from the record number alone, so a later file carries on the clock of the
        // one before: record 4 is stamped 12:00:03.250 whichever file holds it. Record 4 reads
        // 24.5 on 101 and -0.0040 on 102.
        const int s = r - 1;
        char line[160];
        std::snprintf(line, sizeof line, "%d,2020-10-30 12:%02d:%02d.250,%d.5,%.4f,0,A1F\n", r, s / 60, s % 60,
                      20 + r, -0.001 * r);
        text += line;
    }
    return text;
}

// recordsPerFile sets how many records count as a full file, so that three-record fixtures can
// stand for full ones. keepValues also switches the time axis; without it the values are analysed
// during parsing and only the summaries can be compared.
ProcessingResult processWith(const std::string& path, std::size_t recordsPerFile, bool keepValues) {
    AnalysisOptions options;
    options.keepValues = keepValues;
    options.timeAxis = keepValues;
    options.continuationRecords = recordsPerFile;
    return DataProcessor().process(path, -1, std::string(), ThreadMode::Single, nullptr, options);
}

std::vector<std::string> joinLines(const ProcessingResult& result) {
    std::vector<std::string> lines;
    for (const auto& message : result.messages) {
        // rfind with position 0 can match only at the start, so this is a prefix test. An empty
        // list means that no join was reported.
        if (message.rfind("Files joined as one run", 0) == 0) {
            lines.push_back(message);
        }
    }
    return lines;
}

}  // namespace

TEST(FileContinuation, NextNumberedPath) {
    const struct {
        const char* path;
        const char* next;
    } cases[] = {
        {"/logs/dat00001.csv", "/logs/dat00002.csv"},
        {"/logs/dat00009.csv", "/logs/dat00010.csv"},
        {"C:\\logs\\run0199.csv", "C:\\logs\\run0200.csv"},
        {"/logs/x12", "/logs/x13"},
        {"/logs/dat99.csv", ""},  // would need a third digit
        {"/logs/data.csv", ""},
        {"/logs2/data.csv", ""},  // digits of the folder are not the name's
        {"/logs/1.2.csv", "/logs/1.3.csv"},
    };
    // The digits that end the name, before any extension, count up at their old width: 00009 gives
    // 00010. An empty result means there is no next name.
    for (const auto& c : cases) {
        EXPECT_EQ(nextNumberedPath(c.path), c.next) << c.path;
    }
}

TEST(FileContinuation, FullFilesGoOnInTheNextNumberedFiles) {
    TempDir dir;
    const std::string first = dir.write("dat00001.csv", records(1, 3));
    dir.write("dat00002.csv", records(4, 6));
    dir.write("dat00003.csv", records(7, 8));
    dir.write("dat00004.csv", records(9, 10));  // after a file that was not full: another run

    // Files of 3, 3 and 2 records make 8 rows. The third is short and ends the run, even though
    // dat00004.csv goes on with record 9 under the same titles.
    const ProcessingResult kept = processWith(first, 3, true);
    ASSERT_EQ(kept.rowCount, 8u);
    ASSERT_EQ(kept.columns.size(), 2u);
    EXPECT_DOUBLE_EQ(kept.columns[0].back(), 28.5);
    // Index 3 is record 4, the first row of the second file, so a row lost or doubled at the seam
    // would show here.
    EXPECT_DOUBLE_EQ(kept.columns[1][3], -0.004);
    ASSERT_EQ(kept.timeAxis.size(), 8u);
    for (std::size_t i = 0; i < kept.timeAxis.size(); ++i) {
        // Seconds count from the first record of the first file, so the shared .250 cancels out
        // and the axis does not restart at a seam.
        EXPECT_NEAR(kept.timeAxis[i], static_cast<double>(i), 1e-6) << i;
    }
    EXPECT_EQ(joinLines(kept),
              std::vector<std::string>{"Files joined as one run: dat00001.csv, dat00002.csv, dat00003.csv"});
    ASSERT_EQ(kept.dataC.size(), 2u);
    EXPECT_DOUBLE_EQ(kept.dataC[0].maxValue, 28.5);
    // The readings on 102 run from -0.001 to -0.008, so the expected maximum of a voltage channel
    // is its largest magnitude, without the sign.
    EXPECT_DOUBLE_EQ(kept.dataC[1].maxValue, 0.008);

    // Values analysed while parsing give the same run.
    const ProcessingResult streamed = processWith(first, 3, false);
    EXPECT_EQ(streamed.rowCount, 8u);
    ASSERT_EQ(streamed.dataC.size(), 2u);
    EXPECT_DOUBLE_EQ(streamed.dataC[0].maxValue, 28.5);
    EXPECT_DOUBLE_EQ(streamed.dataC[0].average, kept.dataC[0].average);
    EXPECT_EQ(joinLines(streamed), joinLines(kept));
}

TEST(FileContinuation, WhatEndsARun) {
    const std::string otherTitles = "Record #,Time,Ch 101 (C),Ch 103 (VDC),Alarm Output,Signature\n";
    const struct {
        const char* what;
        std::string second;  // empty: no second file
        std::size_t rows;
    } cases[] = {
        {"no next file", "", 3},
        {"another row of titles", records(4, 5, otherTitles), 3},
        {"records that start again", records(1, 2), 3},
        {"records with a hole", records(5, 6), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case keeps the dat00002.csv of one case from being found by the
        // next.
        TempDir dir;
        // The first file is always full at 3 records, so only the second file, or its absence, can
        // end the run.
        const std::string first = dir.write("dat00001.csv", records(1, 3));
        if (!c.second.empty()) {
            dir.write("dat00002.csv", c.second);
        }
        const ProcessingResult result = processWith(first, 3, true);
        EXPECT_EQ(result.rowCount, c.rows);
        EXPECT_TRUE(joinLines(result).empty());
    }
}

TEST(FileContinuation, OnlyAFullFileGoesOn) {
    TempDir dir;
    const std::string first = dir.write("dat00001.csv", records(1, 2));
    dir.write("dat00002.csv", records(3, 4));
    // Record 3 would follow on, but 2 records are fewer than the 3 of a full file, so the second
    // file is left out.
    EXPECT_EQ(processWith(first, 3, true).rowCount, 2u);
    // The logger's own files hold 65,535 records.
    EXPECT_EQ(processWith(dir.write("dat00011.csv", records(1, 3)), 0, true).rowCount, 3u);
}

// No other layout continues its runs, whatever the record count.
TEST(FileContinuation, OtherLayoutsStayOneFileARun) {
    TempDir dir;
    const std::string titles = "Scan,Time,101 (C),Alarm 101\n";
    const auto scans = [&](int first, int last) {
        std::string text = "Name:,run\nScan Control:,Start Action:\n" + titles;
        for (int r = first; r <= last; ++r) {
            // The record number is the last digit of the seconds, so scans must keep to one digit:
            // record 4 gives 14:37:34:217.
            text += std::to_string(r) + ",4/19/2024 14:37:3" + std::to_string(r) + ":217," + std::to_string(20 + r) +
                    ",0\n";
        }
        return text;
    };
    const std::string first = dir.write("scan001.csv", scans(1, 3));
    dir.write("scan002.csv", scans(4, 6));
    const ProcessingResult result = processWith(first, 3, true);
    // Checking the layout first shows that the three rows come from a file recognised as another
    // layout. Its count is full, its titles match and its numbering goes on, so the layout alone
    // keeps the files apart.
    EXPECT_EQ(result.layoutName, "34972A English");
    EXPECT_EQ(result.rowCount, 3u);
    EXPECT_TRUE(joinLines(result).empty());
    // A count of 0 marks a layout that does not continue, and the 3 passed above does not turn
    // joining on for it.
    for (const auto& layout : extraFormatConfigs()) {
        EXPECT_EQ(layout.continuedAfterRecords, layout.configName == "DAQ970A front panel" ? 65535u : 0u)
            << layout.configName;
    }
}
