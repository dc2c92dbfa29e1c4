/*
 * Checks the text shown while a job runs: log lines thinned from many progress reports, the names
 * of the stages, and a label cut to a byte limit. progressLogLine decides from a state that it
 * updates between calls, so the reports of one job must go in order through the same
 * ProgressLogState.
 */
#include "app/logic/progress_log.h"

#include <gtest/gtest.h>

namespace {

struct Report {
    ProcessingStage stage;
    double fraction;
    const char* message;
};

std::vector<std::string> linesFor(const std::vector<Report>& reports, bool finalOnly) {
    // A fresh state per call keeps one case from suppressing lines of the next; finalOnly must be
    // set before the first report.
    ProgressLogState state;
    state.finalOnly = finalOnly;
    std::vector<std::string> lines;
    for (const auto& r : reports) {
        if (auto line = progressLogLine(state, r.stage, r.fraction, r.message)) {
            lines.push_back(*line);
        }
    }
    return lines;
}

}  // namespace

TEST(ProgressLogLine, ThinsReportsToStageChangesQuartersAndCompletion) {
    using S = ProcessingStage;
    // The quarter is measured from the last logged line, not from fixed marks: after 30% the next
    // line is due at 55%, so 50% is dropped and 80% is logged. 100% is logged although it comes
    // just 20 points later, and the new stage gets a line at 0%.
    const std::vector<Report> reading = {{S::FileReading, 0.0, ""}, {S::FileReading, 0.1, ""},
                                         {S::FileReading, 0.2, ""}, {S::FileReading, 0.3, ""},
                                         {S::FileReading, 0.5, ""}, {S::FileReading, 0.8, ""},
                                         {S::FileReading, 1.0, ""}, {S::DataParsing, 0.0, ""}};
    struct Case { const char* name; std::vector<Report> reports; bool finalOnly; std::vector<std::string> lines; };
    const Case cases[] = {
        // name, reports, final-only, lines
        {"every quarter", reading, false, {"文件读取 0%", "文件读取 30%", "文件读取 80%", "文件读取 100%", "数据解析 0%"}},
        {"final only", reading, true, {"文件读取 100%"}},
        {"exact quarter", {{S::DataParsing, 0.0, ""}, {S::DataParsing, 0.25, ""}}, false,
         {"数据解析 0%", "数据解析 25%"}},
        {"message", {{S::Completed, 1.0, "Processing complete"}}, true, {"处理完成 100% - Processing complete"}},
        {"first report of Completed stage", {{S::Completed, 0.5, ""}}, false, {"处理完成 50%"}},
        {"rounding", {{S::DataAnalysis, 0.666, "x"}}, false, {"数据分析 67% - x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linesFor(c.reports, c.finalOnly), c.lines);
    }
}

TEST(ProcessingStageName, NamesEveryStage) {
    EXPECT_EQ(processingStageName(ProcessingStage::FileReading), "文件读取");
    EXPECT_EQ(processingStageName(ProcessingStage::DataParsing), "数据解析");
    EXPECT_EQ(processingStageName(ProcessingStage::DataAnalysis), "数据分析");
    EXPECT_EQ(processingStageName(ProcessingStage::Completed), "处理完成");
    // The cast makes a value without an enumerator, which must still yield a name.
    EXPECT_EQ(processingStageName(static_cast<ProcessingStage>(9)), "未知阶段");
    EXPECT_EQ(threadModeFromReadFileMode(1), ThreadMode::Single);
    EXPECT_EQ(threadModeFromReadFileMode(2), ThreadMode::Multi);
    // Numbers without a thread mode of their own, here 0 and -4, fall back to Auto.
    EXPECT_EQ(threadModeFromReadFileMode(0), ThreadMode::Auto);
    EXPECT_EQ(threadModeFromReadFileMode(-4), ThreadMode::Auto);
}

TEST(ProgressLabelText, CutsLongMessagesAtACharacterBoundary) {
    // "数据分析 45% - x" is 20 bytes; the 3-byte characters after it cross the
    // label's limit of 145 inside a character.
    std::string titles;
    while (titles.size() < 200) {
        titles += "温";
    }
    struct Case { const char* name; std::string message; std::string expected; };
    // For the long message 145 - 20 = 125 bytes remain. 41 whole characters take 123 of them and a
    // 42nd would need 126, so the label ends at 143 bytes.
    const Case cases[] = {
        // name, message, label text
        {"empty message", "", "数据分析 45%"},
        {"short message", "Celsius: 101 (C)", "数据分析 45% - Celsius: 101 (C)"},
        {"long message", "x" + titles, "数据分析 45% - x" + titles.substr(0, 123)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string label = progressLabelText(ProcessingStage::DataAnalysis, 0.45, c.message);
        EXPECT_EQ(label, c.expected);
        EXPECT_LE(label.size(), ProgressLabelBytes);
    }
}
