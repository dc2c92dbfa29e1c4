// "导出报告": the workbook lands beside the data file, on the desktop when that
// folder cannot take it, and a failure is an Error line with no file left.
#include "tests/app/app_fixture.h"
#include "tests/xlsx_text.h"

namespace {

// Drives the export from the test thread: pollReportExport runs until reportRunning goes false, so
// the loop body is skipped when no export is running. FAIL returns from this helper only; after a
// timeout the calling test records the failure and still goes on to its next line.
void pollUntilExported(App& app) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.reportRunning) {
        app.pollReportExport();
        if (std::chrono::steady_clock::now() > deadline) {
            FAIL() << "the export did not finish in time";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The error_code overload turns a folder that cannot be opened into an empty list instead of an
// exception. Names are sorted because directory order is unspecified.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool anyLineContains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

}  // namespace

// The order of the list matters: the folder of the data file comes first and the desktop second.
// The folder part is kept as it is, spaces included, and only the file name changes.
TEST_F(AppTest, ReportTargetsAreBesideTheFileThenOnTheDesktop) {
    EXPECT_EQ(reportTargetPaths("/data/run 1/温升.csv", "/home/u/桌面"),
              (std::vector<std::string>{"/data/run 1/温升_报告.xlsx", "/home/u/桌面/温升_报告.xlsx"}));
    // Only the last extension is cut, so a.b.csv gives a.b_报告.xlsx. The data file is on the
    // desktop already, and the list then holds that path once, not twice.
    EXPECT_EQ(reportTargetPaths("/home/u/桌面/a.b.csv", "/home/u/桌面"),
              (std::vector<std::string>{"/home/u/桌面/a.b_报告.xlsx"}));
    // An empty desktop path adds no second target.
    EXPECT_EQ(reportTargetPaths("/data/x.csv", ""), (std::vector<std::string>{"/data/x_报告.xlsx"}));
}

TEST_F(AppTest, ExportWritesBesideTheDataFileOrFallsBackToTheDesktop) {
    const std::filesystem::path desktop = home / "Desktop";
    std::filesystem::create_directories(desktop);
    // A folder nobody can write into, root included: its "parent" is a regular file.
    const std::filesystem::path blocker = writeFile("blocker", "x");
    // Neither data file is ever written: the result is built in memory and only its path is set,
    // since the path alone decides where the workbook goes.
    struct Case {
        const char* name;
        std::filesystem::path dataFile;
        std::filesystem::path expected;
    } cases[] = {
        {"writable folder", home / "runs" / "温升试验.csv", home / "runs" / "温升试验_报告.xlsx"},
        {"unwritable folder", blocker / "温升试验.csv", desktop / "温升试验_报告.xlsx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(home / "runs");
        App app;
        app.result = analysedResult({"101", "102", "amb"}, {{20, 30, 40}, {21, 35, 38}, {20, 20, 21}});
        app.result.path = c.dataFile.string();
        app.resultAvailable = true;
        // Marks the end of the log, so that only lines added by this export are searched below.
        const std::size_t before = logLines(app).size();
        app.onExportReport();
        // Checked before the first poll: onExportReport starts the export and leaves the flag set,
        // and the end is seen only through pollReportExport.
        EXPECT_TRUE(app.reportRunning);
        pollUntilExported(app);
        const auto lines = logLinesAfter(app, before);
        EXPECT_TRUE(std::filesystem::is_regular_file(c.expected));
        EXPECT_EQ(app.reportWrittenPath, c.expected.string());
        EXPECT_TRUE(anyLineContains(lines, "[Info] 已导出报告：" + c.expected.string()));
        // Both folders are searched in both rounds, because a temporary file could be left in the
        // folder that failed as well as in the one that took the workbook.
        for (const auto& folder : {home / "runs", desktop}) {
            for (const auto& name : filesIn(folder)) {
                EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
            }
        }
        std::filesystem::remove(c.expected);
    }
}

// Both targets are ruled out: the data file's folder is a regular file, and no Desktop folder is
// made under home as it was in the test above.
TEST_F(AppTest, ExportThatCannotBeWrittenAnywhereIsAnErrorLine) {
    const std::filesystem::path blocker = writeFile("blocker", "x");
    App app;
    app.result = analysedResult({"101", "amb"}, {{20, 30}, {20, 21}});
    app.result.path = (blocker / "run.csv").string();
    app.resultAvailable = true;
    const std::size_t before = logLines(app).size();
    app.onExportReport();  // no desktop folder in this HOME
    pollUntilExported(app);
    const auto lines = logLinesAfter(app, before);
    EXPECT_TRUE(anyLineContains(lines, "[Error] 导出报告失败：")) << app.logText;
    EXPECT_TRUE(app.reportWrittenPath.empty());
    // Walks the whole of home, not just the likely folders, so a partial workbook or a temporary
    // file is found wherever it was left.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.find("报告") == std::string::npos && name.find(".tmp") == std::string::npos) << name;
    }
}

// A new App has no result, so the call must return with a warning and without setting
// reportRunning. That is why nothing is polled here.
TEST_F(AppTest, ExportWithoutAResultWarnsAndStartsNothing) {
    App app;
    app.onExportReport();
    EXPECT_FALSE(app.reportRunning);
    EXPECT_TRUE(anyLineContains(logLines(app), "[Warn] onExportReport: 当前没有可导出的结果。"));
}

TEST_F(AppTest, ReportOfEditedDataSaysSoBesideTheHashAndRunsOverTheTimeColumn) {
    std::string text = "Sweep #,Time,101 (C),102 (C),103 (C),环温 (C)\n";
    for (int row = 0; row < 6; ++row) {
        text += std::to_string(row + 1) + ",2026/3/1 09:00:0" + std::to_string(row * 2) + ":000";
        // The three channels rise by one degree a row and start one degree apart, while the last
        // column stays at 20. Row 2 of channel 1 is 25 + 1 + 2 = 28.
        for (int c = 0; c < 4; ++c) {
            text += "," + std::to_string(c == 3 ? 20.0 : 25.0 + c + row);
        }
        text += "\n";
    }
    const std::string file = writeFile("runs/run.csv", text).string();
    const std::string target = (home / "runs" / "run_报告.xlsx").string();
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::int32_t>> deletions;  // mode, X
        const char* note;  // beside the hash; none when empty
    } cases[] = {
        {"as read", {}, ""},
        {"two rows and a column deleted", {{0, 2}, {3, 1}}, "已编辑：删除了 2 行 / 1 列"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        App app;
        setPath(app, file);
        // The data goes through a real load of the file here, not through a result built by hand,
        // so the report has a file to hash and a time column to read.
        ASSERT_TRUE(app.requestProcessing("r"));
        pollUntilIdle(app);
        ASSERT_TRUE(app.resultAvailable);
        // Each deletion works on what the one before it left. The pair {0, 2} takes two rows and
        // {3, 1} one column, which are the counts in the expected note.
        for (const auto& [mode, x] : c.deletions) {
            app.deleteMode = mode;
            app.deleteX = x;
            ASSERT_TRUE(app.applyPartialDeletion());
        }
        app.onExportReport();
        pollUntilExported(app);
        ASSERT_EQ(app.reportWrittenPath, target);
        const auto parts = xlsx_text::entries(target);
        std::string hashRow;
        // Rows are searched as raw sheet XML. The angle brackets around the label make it match a
        // cell whose whole text is SHA-256, not one that merely contains it.
        for (const auto& row : xlsx_text::rows(xlsx_text::sheet(parts, 4))) {
            if (row.find(">SHA-256<") != std::string::npos) {
                hashRow = row;
            }
        }
        ASSERT_FALSE(hashRow.empty());
        // For unedited data the bare word is searched for, so any wording of the note in this row
        // fails. For edited data the whole cell must equal the note.
        if (std::string(c.note).empty()) {
            EXPECT_EQ(hashRow.find("已编辑"), std::string::npos) << hashRow;
        } else {
            EXPECT_NE(hashRow.find(std::string(">") + c.note + "<"), std::string::npos) << hashRow;
        }
        // The curves run over the file's time column.
        const auto curveRows = xlsx_text::rows(xlsx_text::sheet(parts, 3));
        // Must come before front(), which is undefined on an empty vector.
        ASSERT_FALSE(curveRows.empty());
        EXPECT_NE(curveRows.front().find(">时间 (s)<"), std::string::npos) << curveRows.front();
        // Both rounds export to the same target, so the workbook is removed before it could pass
        // for the output of the next one.
        std::filesystem::remove(target);
    }
}

// The window's report carries the forecast while the main page shows it,
// and nothing of it otherwise.
TEST_F(AppTest, TheReportCarriesTheForecastTheWindowShows) {
    // A heating curve from 25 towards 85 with a time constant of 60 minutes, one scan a minute.
    // After 150 minutes it has reached about 80.1, so there is still a rise left to forecast.
    std::vector<double> hot, amb, times;
    for (int k = 0; k <= 150; ++k) {
        hot.push_back(25.0 + 60.0 * (1 - std::exp(-k / 60.0)));
        amb.push_back(25.0);
        times.push_back(60.0 * k);
    }
    std::filesystem::create_directories(home / "runs");
    const std::string target = (home / "runs" / "heat_报告.xlsx").string();
    // The round without a criterion sets none itself, so it goes first, before the other round has
    // changed the stability settings.
    for (const bool criterion : {false, true}) {
        SCOPED_TRACE(criterion ? "with a criterion" : "without one");
        App app;
        app.uiSettings.jumpToLogOnWarning = false;
        app.result = analysedResult({"101", "amb"}, {hot, amb});
        app.result.path = (home / "runs" / "heat.csv").string();
        app.result.timeAxis = times;
        app.result.timeSource = TimeSource::Interval;
        app.resultAvailable = true;
        if (criterion) {
            app.uiSettings.stability.kind = StabilityKind::Rate;
            app.uiSettings.stability.rateKPerHour = 1;
            app.uiSettings.stability.windowMin = 2;
            app.onStabilityChanged();
        }
        app.rebuildDisplayRows();
        // Makes sure the window is in the state the round is about; otherwise the checks on the
        // workbook would prove nothing.
        ASSERT_EQ(app.forecastShown(), criterion);
        app.onExportReport();
        pollUntilExported(app);
        ASSERT_EQ(app.reportWrittenPath, target);
        const std::string result = xlsx_text::sheet(xlsx_text::entries(target), 1);
        if (criterion) {
            EXPECT_NE(result.find(">预计温升 (K)<"), std::string::npos);
            // The cell must hold the very text the window shows, so the report cannot word or
            // round the forecast differently.
            EXPECT_NE(result.find(">" + app.forecastSummary + "<"), std::string::npos) << app.forecastSummary;
        } else {
            // Searches for the bare word without cell brackets, so a heading, a summary or a note
            // about the forecast would each fail.
            EXPECT_EQ(result.find("预计"), std::string::npos);
        }
        std::filesystem::remove(target);
    }
}
