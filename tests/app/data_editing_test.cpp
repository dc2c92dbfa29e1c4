/*
 * Checks what happens to the table, the log and the ambient column when data are deleted, the
 * ambient choice changes or another file is loaded. Deletions work on a result placed directly in
 * App and analyse it again at once. An ambient choice starts a new processing job instead, so
 * those tests poll until the job is taken over before they look at the result. Some jobs run a
 * replaced processing step, others read small logger files written by the test.
 */
#include "ui/page_views.h"
#include "app_fixture.h"

#include "app/logic/data_editing.h"

namespace {

// Four temperature columns of five rows, the second shorter (three rows).
ProcessingResult unevenResult() {
    return analysedResult({"T1", "T2", "T3", "AMB"},
                                   {{20, 21, 22, 23, 24}, {30, 31, 32}, {40, 41, 42, 43, 44}, {10, 10, 10, 10, 10}});
}

}  // namespace

TEST_F(AppTest, DeletionsReanalyseTheEditedData) {
    struct Case {
        const char* name;
        std::int32_t mode, x, y;
        std::vector<std::string> lines;  // written by the deletion
        std::size_t columns, rows;
        std::vector<std::string> rowNames;
    };
    // X and Y count from 0 and the log counts from 1. In the range case X = 2 is row 3, and Y = 9
    // is held to the last row, 5, so 2 of 5 rows remain. Deleting before 99 is likewise held to
    // all 5 rows: the table empties, but the four columns stay.
    const Case cases[] = {
        // name, mode, X, Y, log lines, columns and rows after, table rows
        {"before row 1", 0, 1, 0,
         {"[Info] 删除部分数据：删除前 1 行数据", "[Info] 刷新显示结果：删除前 1 行数据；rows=4"}, 4, 4,
         {"T1", "T2", "T3", "AMB"}},
        {"range into the short column", 1, 2, 9, {"[Info] 删除部分数据：删除第 3 至 5 行数据"}, 4, 2,
         {"T1", "T2", "T3", "AMB"}},
        {"refused range", 1, 3, 1, {"[Warn] 删除部分数据：X 不能大于 Y。"}, 4, 5, {"T1", "T2", "T3", "AMB"}},
        {"after the last row refused", 2, 4, 0, {"[Warn] 删除部分数据：X 之后没有可删除的行。"}, 4, 5,
         {"T1", "T2", "T3", "AMB"}},
        {"a column", 3, 0, 0,
         {"[Info] 删除部分数据：删除第 0 列数据", "[Info] 刷新显示结果：删除第 0 列数据；rows=3"}, 3, 5,
         {"T2", "T3", "AMB"}},
        {"every row", 0, 99, 0,
         {"[Info] 删除部分数据：删除前 5 行数据"}, 4, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        app.result = unevenResult();
        app.resultAvailable = true;
        app.rebuildDisplayRows();
        app.deleteMode = c.mode;
        app.deleteX = c.x;
        app.deleteY = c.y;
        const std::size_t before = logLines(app).size();
        // The level of the first expected line tells the return value: "[Info]" for a deletion
        // carried out, "[Warn]" for one refused, which must leave the data as they were.
        EXPECT_EQ(app.applyPartialDeletion(), c.lines.front().rfind("[Info]", 0) == 0);
        const auto lines = logLinesAfter(app, before);
        // Analysis messages may come between; the named lines appear in order.
        auto it = lines.begin();
        for (const auto& expected : c.lines) {
            // Each search starts at the previous hit, so a line that appears only before it isn't
            // found.
            it = std::find(it, lines.end(), expected);
            EXPECT_NE(it, lines.end()) << expected;
        }
        EXPECT_EQ(app.result.columns.size(), c.columns);
        // The row count is that of the longest column, so T2 with its three rows doesn't lower it.
        EXPECT_EQ(rowCountOf(app.result.columns), c.rows);
        std::vector<std::string> names;
        for (const auto& row : app.displayRows) {
            names.push_back(row.name);
        }
        EXPECT_EQ(names, c.rowNames);
    }
}

// Column 0 is deleted twice: first T1, then AMB, which has moved to index 0. Losing the last
// column must clear the result and stop the curve drawing, and a third deletion finds no column to
// delete.
TEST_F(AppTest, DeletingEveryColumnEmptiesTheTable) {
    App app;
    app.result = analysedResult({"T1", "AMB"}, {{20, 21}, {10, 10}});
    app.resultAvailable = true;
    pageViews(app).curveDrawing = true;
    app.rebuildDisplayRows();
    app.deleteMode = 3;
    app.deleteX = 0;
    EXPECT_TRUE(app.applyPartialDeletion());
    EXPECT_TRUE(app.applyPartialDeletion());
    EXPECT_EQ(logLines(app).back(), "[Warn] recomputeProcessingStatistics: 数据为空，已清空结果。原因=删除第 0 列数据");
    EXPECT_FALSE(app.resultAvailable);
    EXPECT_FALSE(pageViews(app).curveDrawing);
    EXPECT_TRUE(app.displayRows.empty());
    EXPECT_TRUE(app.result.dataC.empty());
    EXPECT_EQ(app.partialDataSummary(), "当前数据：0 列，0 行（行号从 1 起，包含端点）");
    // Nothing left to delete.
    EXPECT_FALSE(app.applyPartialDeletion());
    EXPECT_EQ(logLines(app).back(), "[Warn] 删除部分数据：列索引超出范围。");
}

// Kelvin rows are differences from the ambient column, which has no row itself. The missing name
// therefore shows which column the analysis used. An ambient index behind the deleted column must
// move down by one, here from 3 to 2, while deleting the ambient column itself returns the choice
// to -1.
TEST_F(AppTest, DeletingTheAmbientColumnMakesTheLastColumnAmbient) {
    struct Case { std::int32_t ambientBefore, x, ambientAfter; std::vector<std::string> kelvinRows; };
    const Case cases[] = {
        // ambient before, deleted column, ambient after, Kelvin rows
        {3, 3, -1, {"T1", "T2"}},       // T3 is now the last column and the ambient one
        {3, 0, 2, {"T2", "T3"}},        // still names AMB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        App app;
        app.result = analysedResult({"T1", "T2", "T3", "AMB"}, {{20, 21}, {30, 31}, {40, 41}, {10, 10}});
        app.resultAvailable = true;
        app.ambientTempColumn = c.ambientBefore;
        app.dataUnit = DataUnit::Kelvin;
        app.deleteMode = 3;
        app.deleteX = c.x;
        EXPECT_TRUE(app.applyPartialDeletion());
        EXPECT_EQ(app.ambientTempColumn, c.ambientAfter);
        std::vector<std::string> names;
        for (const auto& row : app.displayRows) {
            names.push_back(row.name);
        }
        EXPECT_EQ(names, c.kelvinRows);
    }
}

TEST_F(AppTest, ChoosingTheAmbientColumnProcessesTheFileAgain) {
    // The content doesn't matter because the override never reads the file.
    const auto file = writeFile("a.csv", "x").string();
    struct Case { std::int32_t column; const char* line; };
    const Case cases[] = {
        // chosen column, log line
        {-1, "[Info] 环温列切换为最后一列（-1）。"},
        {1, "[Info] 环温列切换为第 1 列：B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        App app;
        // -9 is neither of the chosen columns, so the check below fails if the override never ran.
        std::int32_t seenAmbient = -9;
        app.processOverride = [&](const std::string&, std::int32_t ambient, ThreadMode, const ProgressCallback&) {
            seenAmbient = ambient;
            return analysedResult({"A", "B", "C"}, {{1, 2}, {3, 4}, {5, 6}});
        };
        // The result present before the choice supplies the header "B" for the log line, which is
        // written before the new job starts.
        app.result = analysedResult({"A", "B", "C"}, {{1, 2}, {3, 4}, {5, 6}});
        setPath(app, file);
        const std::size_t before = logLines(app).size();
        app.chooseAmbientColumn(c.column);
        const auto lines = logLinesAfter(app, before);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.line);
        EXPECT_EQ(lines[1], "[Info] 开始处理文件：" + file + "；原因=环温列变更；ambientTempColumn=" +
                                std::to_string(c.column));
        // The override sets seenAmbient during the job, so it may be read only once the job is
        // over.
        pollUntilIdle(app);
        EXPECT_EQ(seenAmbient, c.column);
    }

    // Refused while a job runs, the choice is still kept for the next job.
    App app;
    // The flag is set by hand with no worker behind it, which makes the refusal repeatable. It is
    // cleared again before the App is destroyed.
    app.jobRunning = true;
    app.chooseAmbientColumn(2);
    EXPECT_EQ(app.ambientTempColumn, 2);
    EXPECT_EQ(logLines(app).back(), "[Warn] 已有处理任务在进行中，本次请求被忽略（原因：环温列变更）。");
    app.jobRunning = false;
}

namespace {

// A DAQ970A export with these channel titles; column c holds 20 + c + row / 10,
// so no column steps by more than 3 K.
std::string loggerFile(const std::vector<std::string>& titles) {
    std::string text = "Sweep #,Time";
    for (const auto& title : titles) {
        text += "," + title;
    }
    text += "\n";
    for (int row = 0; row < 4; ++row) {
        // The row number is the last digit of the seconds, so the times read 00 to 03; ten rows or
        // more would break the format.
        text += std::to_string(row + 1) + ",2026/3/1 09:00:0" + std::to_string(row) + ":000";
        for (std::size_t c = 0; c < titles.size(); ++c) {
            // For the second title (c = 1) in the third row (row = 2) this writes 21.200000.
            text += "," + std::to_string(20.0 + static_cast<double>(c) + row / 10.0);
        }
        text += "\n";
    }
    return text;
}

}  // namespace

// The chosen ambient column is remembered by title, not by index. The files put "199 (C)" at index
// 2, at index 3 and nowhere, so a choice kept as a bare index would pick the wrong column or none.
TEST_F(AppTest, TheAmbientChoiceFollowsItsTitleToTheNextFile) {
    const auto first = writeFile("first.csv", loggerFile({"101 (C)", "102 (C)", "199 (C)", "103 (C)"})).string();
    const auto moved = writeFile("moved.csv", loggerFile({"201 (C)", "202 (C)", "203 (C)", "199 (C)", "204 (C)"})).string();
    const auto other = writeFile("other.csv", loggerFile({"301 (C)", "302 (C)"})).string();
    App app;
    app.dataUnit = DataUnit::Kelvin;
    const auto load = [&](const std::string& path) {
        setPath(app, path);
        // An ASSERT inside the lambda leaves only the lambda; the test itself goes on.
        ASSERT_TRUE(app.requestProcessing("r"));
        pollUntilIdle(app);
    };
    const auto rowNames = [&] {
        std::vector<std::string> names;
        for (const auto& row : app.displayRows) {
            names.push_back(row.name);
        }
        return names;
    };
    load(first);
    EXPECT_EQ(app.ambientColumnText(), "环温列: 103 (C)");
    app.chooseAmbientColumn(2);
    // The choice processes the file again, so the new rows exist only after this poll.
    pollUntilIdle(app);
    EXPECT_EQ(app.ambientColumnText(), "环温列: 199 (C)");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"101 (C)", "102 (C)", "103 (C)"}));

    // The title sits at another index in the next file.
    load(moved);
    EXPECT_EQ(app.ambientTempColumn, 3);
    EXPECT_EQ(app.ambientColumnText(), "环温列: 199 (C)");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"201 (C)", "202 (C)", "203 (C)", "204 (C)"}));

    // A file without the title, too narrow for index 3: the last column, said so.
    const std::size_t before = logLines(app).size();
    load(other);
    const auto lines = logLinesAfter(app, before);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[Info] 环温列 199 (C) 不在此文件中，改用最后一列。"), lines.end());
    // The old index 3 doesn't exist in a file of two columns, so it must be replaced before the
    // analysis sees it. This message in the log would mean it wasn't.
    EXPECT_EQ(app.logText.find("Invalid ambientTempColumn"), std::string::npos);
    EXPECT_EQ(app.ambientTempColumn, -1);
    EXPECT_EQ(app.ambientColumnText(), "环温列: 302 (C)");
    EXPECT_EQ(rowNames(), (std::vector<std::string>{"301 (C)"}));

    // The choice is still remembered for a file that has the title again.
    load(moved);
    // The previous file set the index to -1, so the 3 can only come from the remembered title.
    EXPECT_EQ(app.ambientTempColumn, 3);

    // Choosing the last column forgets the title.
    app.chooseAmbientColumn(-1);
    pollUntilIdle(app);
    load(first);
    // This file does have "199 (C)" at index 2. That its last column is used instead proves the
    // title was forgotten.
    EXPECT_EQ(app.ambientColumnText(), "环温列: 103 (C)");
}

// Auto (-1) never takes a voltage column at the end as the ambient; the
// window shows, leaves out and logs the column the analysis took instead.
TEST_F(AppTest, AutoAmbientSkipsAVoltageLastColumn) {
    // The voltage column comes last, where the automatic choice would otherwise look. The
    // differences of the first channel from the ambient column are 10.0, 10.5 and 14.0, so the
    // maximum tells whether the third row was counted.
    const std::string text =
        "Sweep #,Time,101 (C),环境温度 (C),102 (C),201 (VDC)\n"
        "1,2026/3/1 09:00:00:000,30.0,20.0,40.0,0.0004\n"
        "2,2026/3/1 09:00:10:000,31.0,20.5,41.0,0.0005\n"
        "3,2026/3/1 09:00:20:000,35.0,21.0,42.0,0.0006\n";
    const auto path = writeFile("volts_last.csv", text).string();
    App app;
    app.dataUnit = DataUnit::Kelvin;
    const std::size_t before = logLines(app).size();
    setPath(app, path);
    ASSERT_TRUE(app.requestProcessing("r"));
    pollUntilIdle(app);
    const auto lines = logLinesAfter(app, before);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "[Info] 处理消息：Note: the last column \"201 (VDC)\" is a voltage channel; the ambient "
                        "temperature column is \"环境温度 (C)\" (column 1 from 0)"),
              lines.end());
    // The setting stays at -1 although column 1 was used; only the displayed text names the column
    // really taken.
    EXPECT_EQ(app.ambientTempColumn, -1);
    EXPECT_EQ(app.ambientColumnText(), "环温列: 环境温度 (C)");
    // Four data columns give two rows: neither the ambient column nor the voltage channel has one.
    ASSERT_EQ(app.displayRows.size(), 2u);
    EXPECT_EQ(app.displayRows[0].name, "101 (C)");
    EXPECT_EQ(app.displayRows[0].maxText, "14.000");  // 35.0 - 21.0
    EXPECT_EQ(app.displayRows[1].name, "102 (C)");

    // Deleting the last row re-runs the analysis with the same choice.
    app.deleteMode = static_cast<std::int32_t>(DeleteMode::AfterRow);
    // Index 1 is the second row, so rows 1 and 2 stay and only the third goes, taking the 14.0
    // with it.
    app.deleteX = 1;
    ASSERT_TRUE(app.applyPartialDeletion());
    ASSERT_EQ(app.displayRows.size(), 2u);
    EXPECT_EQ(app.displayRows[0].maxText, "10.500");  // 31.0 - 20.5
}
