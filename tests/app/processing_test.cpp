/*
 * Drives App through whole processing jobs: a path is set, requestProcessing starts a worker, and
 * pollUntilIdle waits until the finished job has been taken over. The tests then compare the
 * result, the display rows, the log lines and the history. Where timing, failure or the job's
 * inputs matter, processOverride replaces the real pipeline with a function that runs on the
 * worker and can block, throw, report progress or record its arguments. Results must therefore be
 * read after pollUntilIdle, unless a test looks at a running job on purpose.
 */
#include "app_fixture.h"

#include "engine/data_processor.h"

#include <condition_variable>
#include <mutex>
#include <new>

namespace {

// A pipeline stand-in that holds the job open until the test lets it go.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    bool open = false;

    // The returned function holds this, so the Gate must outlive the App that runs it; the test
    // declares it before the App, which is then destroyed first. cv.wait gives up m while it
    // sleeps, which lets release() set open, and the predicate makes a release that came before
    // the wait count.
    App::ProcessFunction pipeline(ProcessingResult result) {
        return [this, result](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
            return result;
        };
    }
    void waitStarted() {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return started; });
    }
    void release() {
        std::lock_guard lock(m);
        // open stays true, so a later job with the same pipeline passes straight through and a
        // second release changes nothing.
        open = true;
        cv.notify_all();
    }
};

// Voltage readings with no temperature column. The averages 0.0013 V and 0.0021 V are shown as
// 1.300 and 2.100.
const char* const voltageOnlyFile =
    "Sweep #,Time,201 (VDC),202 (VDC)\n"
    "1,2026/3/1 09:00:00:000,0.001200,0.002000\n"
    "2,2026/3/1 09:00:10:000,0.001300,0.002100\n"
    "3,2026/3/1 09:00:20:000,0.001400,0.002200\n";

}  // namespace

TEST_F(AppTest, ARealFileIsProcessedAndTakenOver) {
    const std::string sample = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";
    App app;
    app.autoCopyAve = true;
    // Counted before the request, so that the comparisons below see just the lines of this job.
    const std::size_t before = logLines(app).size();
    // Typed with blanks and a trailing line break: the job gets the trimmed path.
    setPath(app, "  " + sample + " \r\n");
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    pollUntilIdle(app);

    EXPECT_STREQ(app.filePathText, sample.c_str());
    EXPECT_TRUE(app.resultAvailable);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries[0].filePath, sample);
    ASSERT_EQ(app.displayRows.size(), 4u);
    EXPECT_EQ(app.displayRows[0].name, "101 (C)");
    EXPECT_EQ(app.displayRows[0].maxText, "33.260");
    EXPECT_TRUE(app.displayRows[3].isVoltage);
    EXPECT_EQ(app.displayRows[3].maxText, "1.262");  // 0.001262 V at 1 A

    const auto lines = logLinesAfter(app, before);
    // The tail below steps back 3 lines from the end, which must exist besides the start line.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "[Info] 开始处理文件：" + sample + "；原因=手动修改文件路径；ambientTempColumn=-1");
    // With the default setting only the 100 % line of each stage is logged.
    for (const auto& line : lines) {
        if (line.find("文件读取") != std::string::npos || line.find("数据解析") != std::string::npos) {
            EXPECT_NE(line.find(" 100%"), std::string::npos) << line;
        }
    }
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("[Info] 处理完成：headers=4 dataC=4 dataK=", 0) == 0; }),
              lines.end());
    // The copy is logged before the refresh, so the refresh line with its row count closes a
    // successful job.
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"[Info] 已复制到剪贴板。", "[Info] 已自动复制结果到剪贴板。",
                                              "[Info] 刷新显示结果：手动修改文件路径；rows=4"}));
    // One job must write to the clipboard once, with the same text that the App keeps in
    // autoCopyText.
    ASSERT_EQ(clipboardTexts.size(), 1u);
    EXPECT_EQ(clipboardTexts[0], app.autoCopyText);
}

TEST_F(AppTest, AVoltageOnlyFileShowsRowsInCelsiusOnly) {
    const auto file = writeFile("volts.csv", voltageOnlyFile).string();
    struct Case { DataUnit unit; std::vector<std::string> aveTexts; };
    // Kelvin values come from temperature columns alone, so this file shows no row in that unit,
    // yet the job counts as a success in both.
    const Case cases[] = {
        // unit, averages shown
        {DataUnit::Celsius, {"1.300", "2.100"}},
        {DataUnit::Kelvin, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.unit));
        App app;
        app.dataUnit = c.unit;
        setPath(app, file);
        ASSERT_TRUE(app.requestProcessing("切换数据单位"));
        pollUntilIdle(app);
        // Available although dataK is empty: the success line and the history entry are there.
        EXPECT_TRUE(app.resultAvailable);
        EXPECT_TRUE(app.result.dataK.empty());
        EXPECT_EQ(app.history.entries.size(), 1u);
        std::vector<std::string> aves;
        for (const auto& row : app.displayRows) {
            aves.push_back(row.aveText);
        }
        EXPECT_EQ(aves, c.aveTexts);
        EXPECT_TRUE(app.autoCopyText.empty());
        const auto lines = logLines(app);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "[Info] 处理完成：headers=2 dataC=2 dataK=0"), lines.end());
        EXPECT_EQ(lines.back(), "[Info] 刷新显示结果：切换数据单位；rows=" + std::to_string(c.aveTexts.size()));
    }
}

TEST_F(AppTest, UnusablePathsAreRefusedAndClearTheResult) {
    const auto dir = home / "folder";
    std::filesystem::create_directories(dir);
    struct Case { std::string typed; std::string line; };
    // Whitespace is trimmed before the checks: blanks alone count as no path, and the folder typed
    // with a trailing space is logged without it.
    const Case cases[] = {
        // typed path, Warn line
        {"", "[Warn] 未指定文件路径，跳过处理。"},
        {" \t\r\n", "[Warn] 未指定文件路径，跳过处理。"},
        {(home / "missing.csv").string(), "[Warn] 文件不存在，跳过处理：" + (home / "missing.csv").string()},
        {dir.string() + " ", "[Warn] 当前路径不是文件，跳过处理：" + dir.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        App app;
        // A result is put in place by hand, so that the empty lists at the end prove that the
        // refusal removed it and not that nothing was there.
        app.result = analysedResult({"A", "B"}, {{1, 2, 3}, {4, 5, 6}});
        app.resultAvailable = true;
        app.rebuildDisplayRows();
        ASSERT_FALSE(app.displayRows.empty());
        setPath(app, c.typed);
        EXPECT_FALSE(app.requestProcessing("r"));
        EXPECT_EQ(logLines(app).back(), c.line);
        EXPECT_FALSE(app.jobRunning);
        EXPECT_FALSE(app.resultAvailable);
        EXPECT_TRUE(app.result.headers.empty());
        EXPECT_TRUE(app.displayRows.empty());
    }
}

TEST_F(AppTest, RequestsDuringAJobAreRefusedWithTheirOwnReason) {
    const auto file = writeFile("a.csv", "x").string();
    struct Case { const char* name; bool waitForFinish; };
    const Case cases[] = {
        // name, refuse after the worker finished but before the take-over
        {"two requests in one frame", false},
        {"finished but not taken over", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        App app;
        app.processOverride = gate.pipeline(analysedResult({"A", "B"}, {{1, 2, 3}, {4, 5, 6}}));
        setPath(app, file);
        ASSERT_TRUE(app.requestProcessing("first"));
        // The worker is let go first, as the loop would otherwise wait forever. resultReady says
        // that the worker is done, but the job counts as running until it is polled, so the second
        // request must be refused here too.
        if (c.waitForFinish) {
            gate.release();
            while (!app.resultReady) {
                std::this_thread::yield();
            }
        }
        EXPECT_FALSE(app.requestProcessing("second"));
        EXPECT_EQ(logLines(app).back(), "[Warn] 已有处理任务在进行中，本次请求被忽略（原因：second）。");
        // Lets the job of the first case finish; in the second case the gate is already open.
        gate.release();
        pollUntilIdle(app);
        EXPECT_TRUE(app.resultAvailable);
        // The refused request must not overwrite the reason of the running job, which the refresh
        // line prints.
        EXPECT_EQ(app.jobReason, "first");
        EXPECT_EQ(logLines(app).back(), "[Info] 刷新显示结果：first；rows=2");
        // Idle again: the next request starts a job.
        EXPECT_TRUE(app.requestProcessing("third"));
        pollUntilIdle(app);
    }
}

// Also caught a lost last progress line when the take-over raced the worker.
TEST_F(AppTest, ProgressReportsAreThinnedInTheLog) {
    const auto file = writeFile("a.csv", "x").string();
    struct Case { bool finalOnly; std::vector<std::string> lines; };
    const Case cases[] = {
        // detailedLogOnlyFinalProgress, progress lines
        {false, {"[Info] 文件读取 0%", "[Info] 文件读取 30%", "[Info] 文件读取 80%", "[Info] 文件读取 100%",
                 "[Info] 数据解析 0% - Parsing CSV data..."}},
        {true, {"[Info] 文件读取 100%"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.finalOnly);
        App app;
        app.uiSettings.detailedLogOnlyFinalProgress = c.finalOnly;
        app.processOverride = [](const std::string&, std::int32_t, ThreadMode, const ProgressCallback& progress) {
            for (double f : {0.0, 0.1, 0.2, 0.3, 0.5, 0.8, 1.0}) {
                progress(ProcessingStage::FileReading, f, "");
            }
            // In final-only mode this report at 0 is not logged, but it must still reach the
            // progress record checked at the end.
            progress(ProcessingStage::DataParsing, 0.0, "Parsing CSV data...");
            return ProcessingResult{};
        };
        setPath(app, file);
        const std::size_t before = logLines(app).size() + 1;  // after the start line
        ASSERT_TRUE(app.requestProcessing("r"));
        pollUntilIdle(app);
        auto lines = logLinesAfter(app, before);
        // The job ends without data: the take-over's Error line follows.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "[Error] 处理失败：未生成可显示的数据。");
        lines.pop_back();
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(app.history.entries.empty());
        // The progress record holds the last report.
        std::lock_guard lock(app.jobMutex);
        EXPECT_EQ(app.progressStage, ProcessingStage::DataParsing);
        EXPECT_EQ(app.progressMessage, "Parsing CSV data...");
    }
}

TEST_F(AppTest, AFailingPipelineEndsTheJobWithItsReason) {
    const auto file = writeFile("a.csv", "x").string();
    App app;
    app.processOverride = [](const std::string&, std::int32_t, ThreadMode, const ProgressCallback&) -> ProcessingResult {
        // An exception that leaves a thread function ends the program, so the job has to catch it
        // and turn its what() text into a message. That text comes from the standard library in
        // use, and the expected line depends on it.
        throw std::bad_alloc();
    };
    setPath(app, file);
    const std::size_t before = logLines(app).size() + 1;
    ASSERT_TRUE(app.requestProcessing("r"));
    pollUntilIdle(app);
    EXPECT_FALSE(app.jobRunning);
    EXPECT_FALSE(app.resultAvailable);
    EXPECT_EQ(logLinesAfter(app, before),
              (std::vector<std::string>{"[Warn] 处理消息：Processing failed: std::bad_alloc（处理时发生意外错误）",
                                        "[Error] 处理失败：未生成可显示的数据。"}));
    EXPECT_TRUE(app.history.entries.empty());
    // A failed job asks for a jump to the log tab, where its reason stands.
    EXPECT_EQ(app.takeTabJumpRequest(), LogTab);
}

TEST_F(AppTest, JobInputsAreCapturedWhenTheJobStarts) {
    const auto file = writeFile("a.csv", "x").string();
    struct Case { std::int32_t readFileMode; ThreadMode mode; std::int32_t ambient; };
    // 9 is no known read mode and must reach the pipeline as Auto.
    const Case cases[] = {
        // readFileMode, thread mode, ambient column
        {0, ThreadMode::Auto, -1}, {1, ThreadMode::Single, 2}, {2, ThreadMode::Multi, 0}, {9, ThreadMode::Auto, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readFileMode);
        App app;
        std::string seenPath;
        ThreadMode seenMode = ThreadMode::Auto;
        // Starts at a value that no case uses, so a pipeline that was not called cannot pass the
        // ambient check.
        std::int32_t seenAmbient = -7;
        // The worker writes to these locals by reference, so they are read after pollUntilIdle has
        // seen the job end.
        app.processOverride = [&](const std::string& path, std::int32_t ambient, ThreadMode mode,
                                  const ProgressCallback&) {
            seenPath = path;
            seenAmbient = ambient;
            seenMode = mode;
            return ProcessingResult{};
        };
        app.readFileMode = c.readFileMode;
        app.ambientTempColumn = c.ambient;
        setPath(app, file);
        ASSERT_TRUE(app.requestProcessing("r"));
        pollUntilIdle(app);
        EXPECT_EQ(seenPath, file);
        EXPECT_EQ(seenMode, c.mode);
        EXPECT_EQ(seenAmbient, c.ambient);
        EXPECT_NE(app.logText.find("；ambientTempColumn=" + std::to_string(c.ambient) + "\n"), std::string::npos);
    }
}

TEST_F(AppTest, ALongPathIsCutOnlyInThePathField) {
    // Chinese folder names make a path of more than 511 bytes whose cut falls
    // inside a character.
    std::filesystem::path dir = home;
    for (int i = 0; i < 4; ++i) {
        dir /= std::string(40, 'd') + "温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度温度";
    }
    std::filesystem::create_directories(dir);
    const std::string file = writeFile((dir / "数据.csv").lexically_relative(home).string(), "x").string();
    // The length depends on where home lies, and the cut is tested just when the path really
    // exceeds the field.
    ASSERT_GT(file.size(), 511u);
    App app;
    std::string seen;
    app.processOverride = [&](const std::string& path, std::int32_t, ThreadMode, const ProgressCallback&) {
        seen = path;
        return analysedResult({"A", "B"}, {{1, 2, 3}, {4, 5, 6}});
    };
    // The path is handed over directly because the path field could not hold it: the job and the
    // history must keep the full path while the field gets a shortened copy.
    app.startAsyncProcessing(file, "r");
    pollUntilIdle(app);
    EXPECT_EQ(seen, file);
    EXPECT_EQ(app.jobPath, file);
    ASSERT_EQ(app.history.entries.size(), 1u);
    EXPECT_EQ(app.history.entries[0].filePath, file);
    const std::string field = app.filePathText;
    EXPECT_LE(field.size(), 511u);
    // A 3-byte character cut open at the limit has at most 2 bytes before the cut, and dropping
    // them leaves 509 to 511 bytes. In UTF-8 a continuation byte has 10 as its top bits, so the
    // mask 0xC0 compared with 0x80 shows whether the first byte left out starts a character.
    EXPECT_GE(field.size(), 509u);
    EXPECT_EQ(file.compare(0, field.size(), field), 0);
    // The cut never leaves half a character behind.
    EXPECT_NE(static_cast<unsigned char>(file[field.size()]) & 0xC0, 0x80);
}

TEST_F(AppTest, CancelledJobKeepsThePreviousResultAndItsPath) {
    const std::string sample = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";
    App app;
    setPath(app, sample);
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    pollUntilIdle(app);
    ASSERT_TRUE(app.resultAvailable);
    const std::vector<std::string> headersBefore = app.result.headers;

    // A second job that waits for the cancel flag the way the pipeline polls it.
    const auto other = writeFile("other.csv", voltageOnlyFile);
    app.processOverride = [&app](const std::string&, std::int32_t, ThreadMode, const ProgressCallback& progress) {
        progress(ProcessingStage::DataParsing, 0.4, "Parsing CSV data...");
        // Without a cancel this loop would not end, so the job is sure to be still running when
        // onCancelProcessing is called. The worker reads cancelRequested here while the test
        // thread has it set.
        while (!app.cancelRequested) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ProcessingResult cancelled;
        // The message tells a cancelled job from a failed one: both return no data, but the
        // cancelled one leaves the shown result and an empty loadFailure as they were.
        cancelled.messages.push_back(cancelledMessage);
        return cancelled;
    };
    setPath(app, other.string());
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    const std::size_t before = logLines(app).size();
    app.onCancelProcessing();
    app.onCancelProcessing();  // a second press changes nothing
    pollUntilIdle(app);

    EXPECT_TRUE(app.resultAvailable);
    EXPECT_EQ(app.result.headers, headersBefore);
    EXPECT_EQ(app.displayRows.size(), 4u);
    // The field named other.csv when the job was requested and must go back to the file whose
    // result is still displayed.
    EXPECT_STREQ(app.filePathText, app.result.path.c_str());
    EXPECT_EQ(app.history.entries.size(), 1u);
    EXPECT_TRUE(app.loadFailure.empty());
    const auto lines = logLinesAfter(app, before);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Info] onCancelProcessing: 取消处理 -> " + other.string()), 1);
    EXPECT_EQ(lines.back(), "[Info] 处理已取消：" + other.string());

    // The next job is not cancelled by the last one's flag.
    app.processOverride = {};
    setPath(app, other.string());
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    pollUntilIdle(app);
    EXPECT_EQ(app.result.headers, (std::vector<std::string>{"201 (VDC)", "202 (VDC)"}));
}

TEST_F(AppTest, AFileRewrittenWhileReadKeepsThePreviousResult) {
    // A logger writes rows over the line of blanks it had reserved, just as
    // the reader has counted the lines and starts to parse them.
    std::string text = "Sweep #,Time,101 (C),102 (C)\n";
    for (int row = 1; row <= 100; ++row) {
        text += std::to_string(row) + ",2026/3/1 09:00:00:000,25.5,26.5\n";
    }
    // The 1999 blanks and their line feed take 2000 bytes, and 250 rows of 8 bytes fill them
    // exactly. The file size stays the same, so the change shows in the number of lines: 1 blank
    // line becomes 250 rows.
    const std::size_t blanksAt = text.size();
    text += std::string(1999, ' ') + "\n";
    std::string rows;
    while (rows.size() < 2000) {
        rows += "9,t,1,2\n";
    }
    const auto rewritten = writeFile("rewritten.csv", text);
    const auto rewritingPipeline = [&rewritten, &rows, blanksAt](const std::string& path, std::int32_t ambient,
                                                                 ThreadMode mode, const ProgressCallback& progress) {
        bool done = false;
        const ProgressCallback rewriting = [&](ProcessingStage stage, double fraction, const std::string& message) {
            // done limits the rewrite to the first report at fraction 0, should that fraction be
            // reported again.
            if (stage == ProcessingStage::DataParsing && fraction == 0 && !done) {
                done = true;
                // Opening for both reading and writing keeps the content, as out alone would
                // truncate the file. Binary mode keeps offsets equal to byte counts. The stream
                // closes at the end of the block, so the new bytes are in the file before the
                // reader goes on.
                std::fstream file(rewritten, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(static_cast<std::streamoff>(blanksAt));
                file.write(rows.data(), static_cast<std::streamsize>(rows.size()));
            }
            progress(stage, fraction, message);
        };
        return DataProcessor().process(path, ambient, std::string(), mode, rewriting);
    };
    const std::string failure = std::string(fileChangedMessage) + "（读取时文件被改动）";

    App app;
    setPath(app, std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv");
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    pollUntilIdle(app);
    ASSERT_TRUE(app.resultAvailable);
    const std::vector<std::string> headersBefore = app.result.headers;
    const std::size_t rowsBefore = app.displayRows.size();

    app.processOverride = rewritingPipeline;
    setPath(app, rewritten.string());
    const std::size_t before = logLines(app).size() + 1;
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    pollUntilIdle(app);
    EXPECT_TRUE(app.resultAvailable);
    EXPECT_EQ(app.result.headers, headersBefore);
    EXPECT_EQ(app.displayRows.size(), rowsBefore);
    EXPECT_STREQ(app.filePathText, app.result.path.c_str());
    EXPECT_EQ(app.history.entries.size(), 1u);
    // An older result is still on display, so the failure goes to the log and not to loadFailure.
    EXPECT_TRUE(app.loadFailure.empty());
    const auto lines = logLinesAfter(app, before);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "[Warn] 处理消息：" + failure);
    EXPECT_EQ(lines.back(), "[Error] 处理失败：读取时文件被改动，仍显示上一个结果。");

    // With nothing shown before, it is a failed load like any other.
    writeFile("rewritten.csv", text);
    // The file was just written again because the first run had replaced its blanks. A new App has
    // no earlier result to fall back on, so the same failure now fills loadFailure.
    App fresh;
    fresh.processOverride = rewritingPipeline;
    setPath(fresh, rewritten.string());
    ASSERT_TRUE(fresh.requestProcessing("手动修改文件路径"));
    pollUntilIdle(fresh);
    EXPECT_FALSE(fresh.resultAvailable);
    EXPECT_EQ(fresh.loadFailure, failure);
}

TEST_F(AppTest, FailedLoadKeepsItsReasonWithAHintUntilTheNextSuccess) {
    App app;
    const auto unknown = writeFile("unknown.csv", "hello\n1,2\n");
    setPath(app, unknown.string());
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    pollUntilIdle(app);
    EXPECT_FALSE(app.resultAvailable);
    // The message names the layouts tried, then the hint follows.
    EXPECT_EQ(app.loadFailure.rfind("No matching format configuration detected; tried: 34972A", 0), 0u)
        << app.loadFailure;
    EXPECT_NE(app.loadFailure.find("reading the file's own layout（未识别的文件格式："), std::string::npos)
        << app.loadFailure;
    EXPECT_TRUE(app.logText.find("[Warn] 处理消息：No matching format configuration detected; tried:") !=
                std::string::npos);

    setPath(app, (unknown.parent_path() / "missing.csv").string());
    // A path refused before a job starts also replaces loadFailure, with the text of the Warn line
    // but without its level.
    EXPECT_FALSE(app.requestProcessing("手动修改文件路径"));
    EXPECT_EQ(app.loadFailure, "文件不存在，跳过处理：" + (unknown.parent_path() / "missing.csv").string());

    setPath(app, std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv");
    ASSERT_TRUE(app.requestProcessing("手动修改文件路径"));
    pollUntilIdle(app);
    EXPECT_TRUE(app.loadFailure.empty());
}

namespace {

// A clean export of `rows` rows whose values follow `seed`.
std::string warmingExport(int rows, int seed) {
    std::string text = "Sweep #,Time,101 (C),102 (C),103 (C)\n";
    // Row 1 with seed 3 reads 28.1, 34.25 and 23.5. Other seeds give other values at the same row
    // count, so values left over from an earlier file would show up in a comparison.
    for (int r = 1; r <= rows; ++r) {
        text += std::to_string(r) + ",2026/3/1 09:00:00:000," + std::to_string(25 + (r * seed) % 40) + "." +
                std::to_string(r % 10) + "," + std::to_string(30 + (r + seed) % 17) + ".25," +
                std::to_string(20 + seed) + ".5\n";
    }
    return text;
}

}  // namespace

TEST_F(AppTest, TheNextJobWritesIntoTheListsOfTheResultReplacedBeforeIt) {
    const std::string last = writeFile("last.csv", warmingExport(500, 3)).string();
    // A separate App loads the last file with no earlier result, which gives the reference for
    // jobs that write into reused lists.
    App alone;
    setPath(alone, last);
    ASSERT_TRUE(alone.requestProcessing("test"));
    pollUntilIdle(alone);
    ASSERT_TRUE(alone.resultAvailable);
    // The time axis is a list of its own when present, so a job can take one more list than there
    // are columns.
    const std::size_t lists = alone.result.columns.size() + (alone.result.timeAxis.empty() ? 0 : 1);

    struct Case {
        const char* name;
        std::vector<std::string> before;  // files loaded first, "clear" removes the data
        std::size_t taken;
    };
    const std::string a = writeFile("a.csv", warmingExport(500, 7)).string();
    const std::string b = writeFile("b.csv", warmingExport(500, 11)).string();
    const std::string large = writeFile("large.csv", warmingExport(2000, 5)).string();
    // Follow a, b, last: taking over b replaces a, whose lists then wait as spares, and the job
    // for last takes them while b is still shown. After a alone nothing has been replaced yet, so
    // nothing can be taken. Lists from 2000 rows are not used for a file of 500.
    const Case cases[] = {
        {"the first load has none", {}, 0},
        {"the shown result is not taken", {a}, 0},
        {"the result replaced before the job", {a, b}, lists},
        {"the same file", {last, last}, lists},
        {"only lists of one result are kept", {large, a, b}, lists},
        {"a larger file's lists do not fit", {large, large}, 0},
        {"removed data leaves none", {a, b, "clear"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        for (const auto& path : c.before) {
            if (path == "clear") {
                app.clearResults();
                continue;
            }
            setPath(app, path);
            ASSERT_TRUE(app.requestProcessing("test"));
            pollUntilIdle(app);
        }
        setPath(app, last);
        ASSERT_TRUE(app.requestProcessing("test"));
        pollUntilIdle(app);
        EXPECT_EQ(app.jobSpareListsTaken, c.taken);
        // Reused lists must end up with exactly the new values: a stale tail or a missed row would
        // differ from the reference.
        EXPECT_EQ(app.result.columns, alone.result.columns);
        EXPECT_EQ(app.result.timeAxis, alone.result.timeAxis);
        EXPECT_EQ(app.result.messages, alone.result.messages);
        ASSERT_EQ(app.displayRows.size(), alone.displayRows.size());
        for (std::size_t i = 0; i < app.displayRows.size(); ++i) {
            EXPECT_EQ(app.displayRows[i].maxText, alone.displayRows[i].maxText);
            EXPECT_EQ(app.displayRows[i].aveText, alone.displayRows[i].aveText);
        }
        // What the job did not take went with it: only the replaced result's lists wait.
        EXPECT_EQ(app.spareValues.lists.size(), c.before.empty() || c.before.back() == "clear" ? 0 : lists);
    }
}
