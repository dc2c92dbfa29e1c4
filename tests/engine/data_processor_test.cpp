/*
 * Runs DataProcessor from a CSV file to the finished result and compares the outcome with
 * written-down values. A run is observed in two ways: the reports that ProgressRecorder collects
 * through its callback, and the returned ProcessingResult with its titles, columns, Celsius and
 * Kelvin entries and messages. One test pins both for the sample file; the others cover runs that
 * stop early or only warn, a relative path and the cancel flag. Numbers expected from the sample
 * hold only for its present contents.
 */
#include "engine/data_processor.h"
#include "tests/engine/progress_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";

// Writes `content` to a fresh file in the test's temporary folder.
std::string writeFixture(const std::string& name, const std::string& content) {
    const fs::path dir = fs::path(::testing::TempDir()) / "quarnel_processor";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    // The stream is a temporary, so it is flushed and closed when this statement ends, before the
    // caller reads the path. Binary mode keeps "\n" as one byte, and an older file of the same
    // name is replaced.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

}  // namespace

TEST(DataProcessor, ReportsTheWholeProgressSequenceOfOneRun) {
    ProgressRecorder recorder;
    const ProcessingResult result =
        DataProcessor().process(kSample, -1, "", ThreadMode::Single, recorder.callback());

    const auto size = std::to_string(fs::file_size(kSample));
    using S = ProcessingStage;
    // Four columns are gone through twice, so one column is 1/8 of the analysis: Celsius ends at
    // 4/8 = 0.5 and the first Kelvin report is 5/8 = 0.625. The voltage column is reported in the
    // Kelvin pass too, though it gets no entry in dataK.
    const std::vector<ProgressReport> expected{
        {S::FileReading, 0.0, "Reading file..."},
        {S::FileReading, 1.0, "File read complete (" + size + " bytes)"},
        {S::DataParsing, 0.0, "Parsing CSV data..."},
        {S::DataParsing, 0.8, "Merging parsed data..."},
        {S::DataParsing, 1.0, "Parsing complete (4 rows, 4 columns)"},
        {S::DataAnalysis, 0.0, "Analyzing Celsius data..."},
        {S::DataAnalysis, 0.125, "Celsius: 101 (C) (1/4)"},
        {S::DataAnalysis, 0.25, "Celsius: 102 (C) (2/4)"},
        {S::DataAnalysis, 0.375, "Celsius: 103 (C) (3/4)"},
        {S::DataAnalysis, 0.5, "Celsius: 201 (VDC) (4/4)"},
        {S::DataAnalysis, 0.625, "Kelvin: 101 (C) (1/4)"},
        {S::DataAnalysis, 0.75, "Kelvin: 102 (C) (2/4)"},
        {S::DataAnalysis, 0.875, "Kelvin: 103 (C) (3/4)"},
        {S::DataAnalysis, 1.0, "Kelvin: 201 (VDC) (4/4)"},
        {S::Completed, 1.0, "Processing complete"},
    };
    EXPECT_EQ(recorder.reports, expected);

    EXPECT_EQ(result.headers, (std::vector<std::string>{"101 (C)", "102 (C)", "103 (C)", "201 (VDC)"}));
    ASSERT_EQ(result.columns.size(), 4u);
    EXPECT_EQ(result.columns[0], (std::vector<double>{25.120, 27.480, 30.015, 33.260}));
    EXPECT_EQ(result.dataC.size(), 4u);
    EXPECT_EQ(result.dataK.size(), 3u);  // 201 (VDC) is a voltage column
    // -1 (auto) skips the voltage column at the end: the rises are over 103 (C).
    EXPECT_EQ(result.ambientColumn, 2);
    EXPECT_TRUE(result.dataK[2].isAmbient);
    // The largest rise of 101 (C) is its last value less the ambient reading, 33.260 - 25.080 =
    // 8.180; writing the subtraction out gives the same rounding as the code under test.
    EXPECT_DOUBLE_EQ(result.dataK[0].maxValue, 33.260 - 25.080);
    // Rows here are data rows counted from 1: row 4 is columns[0][3], where 33.260 - 30.015 =
    // 3.245 exceeds 3, while the earlier steps of 2.360 and 2.535 do not.
    EXPECT_EQ(result.messages,
              (std::vector<std::string>{
                  "Note: the last column \"201 (VDC)\" is a voltage channel; the ambient temperature column is "
                  "\"103 (C)\" (column 2 from 0)",
                  "Column \"101 (C)\" has 1 adjacent sample jump(s) exceeding 3K, please check for anomalous data! "
                  "first row 4 (30.015000 -> 33.260000)",
                  "Column \"102 (C)\" has 2 adjacent sample jump(s) exceeding 3K, please check for anomalous data! "
                  "first row 3 (28.115000 -> 31.877000); last row 4 (31.877000 -> 34.902000); "
                  "max jump row 3 (28.115000 -> 31.877000)"}));
    EXPECT_EQ(result.contentHash.size(), 64u);
    EXPECT_TRUE(result.valid);
}

TEST(DataProcessor, RunsThatStopOrWarn) {
    struct Case {
        const char* what;
        const char* content;  // nullptr: the file does not exist
        std::vector<std::string> messages;
        size_t dataC;
        size_t dataK;
        size_t headers;
        bool completed;  // a final Completed report was made
    };
    // Row 3 in the parse message is a line of the file, titles included, hence the second data
    // row. Titles alone still complete the run; only the missing file ends without a Completed
    // report.
    const Case cases[] = {
        {"missing file", nullptr, {"File does not exist: "}, 0, 0, 0, false},
        {"titles only", "Sweep #,Time,101 (C),102 (C)\n",
         {"Column 101 (C) has too few data points, skipping", "Column 102 (C) has too few data points, skipping",
          "Celsius data not processed, cannot process Kelvin!"},
         0, 0, 2, true},
        // The cell is a gap: the rows stay aligned and the rises are found.
        {"a cell that fails to parse", "Sweep #,Time,101 (C),102 (C)\n1,t,25.0,26.0\n2,t,x,27.0\n3,t,26.0,28.0\n",
         {"Parse error at row 3, column 101 (C)"}, 2, 2, 2, true},
        {"a last line still being written", "Sweep #,Time,101 (C),102 (C)\n1,t,25.0,26.0\n2,t,26.0,27.0\n3,t,27.0",
         {"Skipped incomplete last row 4"}, 2, 2, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.content ? writeFixture("run.csv", c.content)
                                           : (fs::path(::testing::TempDir()) / "no_such_dir" / "x.csv").string();
        ProgressRecorder recorder;
        const ProcessingResult result = DataProcessor().process(path, -1, "", ThreadMode::Auto, recorder.callback());
        auto expectedMessages = c.messages;
        if (!c.content) {
            // The path is known only at run time, so it is appended here. The empty recorder shows
            // that a missing file is found out before the first report.
            expectedMessages[0] += path;
            EXPECT_TRUE(recorder.reports.empty());
        }
        EXPECT_EQ(result.messages, expectedMessages);
        EXPECT_EQ(result.dataC.size(), c.dataC);
        EXPECT_EQ(result.dataK.size(), c.dataK);
        EXPECT_EQ(result.headers.size(), c.headers);
        EXPECT_EQ(result.columns.size(), c.headers);
        const bool completed = !recorder.reports.empty() && recorder.reports.back().stage == ProcessingStage::Completed;
        EXPECT_EQ(completed, c.completed);
    }
}

TEST(DataProcessor, ResultPathIsAbsoluteForARelativeArgument) {
    const std::string relative = fs::relative(kSample).string();
    // An absolute path here would let the checks below pass without any conversion having been
    // made.
    ASSERT_FALSE(fs::path(relative).is_absolute());
    const ProcessingResult result = DataProcessor().process(relative, -1, "", ThreadMode::Auto, {});
    EXPECT_TRUE(fs::path(result.path).is_absolute()) << result.path;
    EXPECT_EQ(fs::path(result.path), fs::absolute(kSample).lexically_normal());
}

TEST(DataProcessor, CancelledRunEndsWithTheCancelMessageAndNoAnalysis) {
    // The flag is set before the run starts, so the outcome does not depend on timing. Only the
    // last message is compared, which leaves room for messages made before the cancel was noticed.
    std::atomic<bool> cancel{true};
    const ProcessingResult result = DataProcessor().process(kSample, -1, "", ThreadMode::Single, {}, AnalysisOptions{}, &cancel);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages.back(), cancelledMessage);
    EXPECT_TRUE(result.dataC.empty());
    EXPECT_TRUE(result.dataK.empty());

    // A flag that is passed but not set must change nothing: all four Celsius entries are there.
    std::atomic<bool> notSet{false};
    EXPECT_EQ(DataProcessor().process(kSample, -1, "", ThreadMode::Single, {}, AnalysisOptions{}, &notSet).dataC.size(), 4u);
}
