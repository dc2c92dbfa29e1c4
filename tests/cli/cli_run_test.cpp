// Runs the built quarnel-cli as a process and checks what it prints and returns.
#include "../engine/stream_fixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exit code -1 stands for a child that did not exit by itself, such as one killed by a signal. It
// cannot be mistaken for a status of the program, which lies in 0 to 255.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Opens in binary mode so the text keeps its exact bytes. A file that cannot be opened gives an
// empty string and no error, so a failed capture looks like a run that printed nothing.
std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program's argument vector for execv; valid while args lives.
std::vector<char*> cliArgv(const std::vector<std::string>& args) {
    // execv takes pointers to non-const char but does not write through them, which is why the
    // casts do no harm. The pointers lead into the strings of args; nothing is copied.
    std::vector<char*> argv{const_cast<char*>(QUARNEL_CLI)};
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    // The exec functions find the end of the list by this null pointer, as no length is passed.
    argv.push_back(nullptr);
    return argv;
}

// Runs the program with stdout and stderr captured in files (not a terminal),
// in the working directory cwd and with the data folder under configHome
// when they are given.
RunResult runCli(const std::vector<std::string>& args, const std::string& cwd = {},
                 const std::string& configHome = {}) {
    // One directory per test process, used again by each call: the next run truncates out and err,
    // so two calls must not overlap. Both files are read into the result before the function
    // returns, so earlier results stay valid.
    const fs::path dir = fs::path(::testing::TempDir()) / ("quarnel_cli_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path outPath = dir / "out", errPath = dir / "err";
    std::vector<char*> argv = cliArgv(args);
    // Built before the fork: the child only calls what is safe there.
    std::vector<std::string> environment;
    // When configHome is given, inherited HOME and XDG_CONFIG_HOME entries are left out before the
    // new ones are appended. With two entries of one name, the value the child sees would depend
    // on how it looks them up. The prefixes include the equals sign, so a longer name such as
    // HOMEPAGE is kept.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (configHome.empty() || (std::string_view(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0 &&
                                   std::string_view(*entry).rfind("HOME=", 0) != 0)) {
            environment.emplace_back(*entry);
        }
    }
    if (!configHome.empty()) {
        environment.push_back("XDG_CONFIG_HOME=" + configHome);
        environment.push_back("HOME=" + configHome);
    }
    std::vector<char*> envp;
    // envp points into the strings of environment, so this loop must come after the last
    // push_back: a reallocation would move the strings and leave the pointers dangling.
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    // The child puts the two files in place of stdout and stderr, then changes directory, then
    // becomes the program. The exits use _exit, which skips exit handlers and the flush of stdio
    // buffers copied from the test process. Status 126 means the directory could not be entered,
    // 127 that the program could not be started.
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execve(QUARNEL_CLI, argv.data(), envp.data());
        _exit(127);
    }
    RunResult r;
    int status = 0;
    // Waiting first means the child has finished writing when the files are read.
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readWhole(outPath);
    r.err = readWhole(errPath);
    return r;
}

// Runs the program with stderr on a pseudo-terminal and returns what the
// terminal received; stdout goes to /dev/null.
std::string runCliOnTerminal(const std::vector<std::string>& args) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test.
    // grantpt and unlockpt must succeed before the other side can be opened. On failure a marker
    // text comes back in place of output, and the callers compare against it to tell a machine
    // without pseudo-terminals from a silent program.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return "(no pseudo-terminal)";
    }
    // ptsname returns a static buffer, so the name is copied, and this is done before the fork.
    const std::string slavePath = ptsname(master);
    std::vector<char*> argv = cliArgv(args);
    const pid_t pid = fork();
    if (pid == 0) {
        const int terminal = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(terminal, STDERR_FILENO);
        execv(QUARNEL_CLI, argv.data());
        _exit(127);
    }
    // The output is far smaller than the terminal's buffer, so the child
    // never waits for this reader.
    int status = 0;
    waitpid(pid, &status, 0);
    // The child has ended and nothing more will be written, so reading is made non-blocking: once
    // the buffer is drained, read returns zero or an error at once, and the loop ends on either.
    fcntl(master, F_SETFL, O_NONBLOCK);
    std::string received;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) {
        received.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    return received;
}

// Ordered, so the tests see the members in the order they were written.
std::vector<nlohmann::ordered_json> jsonLines(const std::string& text) {
    // The tests expect one JSON object per line and one line per file. A line that is not valid
    // JSON makes parse throw, which fails the test; empty output gives an empty vector.
    std::vector<nlohmann::ordered_json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::ordered_json::parse(line));
    }
    return lines;
}

// Comparing this list checks names and order together, which a lookup by key would not.
std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// The sample holds three temperature channels and a voltage channel in four rows; the other file
// has three rows with nan and infinite cells. Many expected numbers below follow from them, so a
// change to either file means new expectations.
const std::string kSample = std::string(QUARNEL_TEST_DATA) + "/sample_daq970a.csv";
const std::string kNonFinite = std::string(QUARNEL_TEST_DATA) + "/cli_nonfinite.csv";

}  // namespace

TEST(QuarnelCli, UsageErrorsExitWithTwo) {
    // In order: no arguments, an option without a file, an unknown option, an option lacking its
    // value, and two options with a value outside their set.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"--quiet"},
        {"--bogus", kSample},
        {kSample, "--ambient"},
        {"--read", "sometimes", kSample},
        {"--format", "yaml", kSample},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = runCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // One line naming the mistake, then the usage.
        EXPECT_EQ(r.err.rfind("quarnel-cli: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nusage: quarnel-cli "), std::string::npos) << r.err;
    }
}

TEST(QuarnelCli, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    struct Case {
        std::vector<std::string> args;
        bool bar;
    };
    // The bar does not depend on the output format: JSON and text runs both draw it on a terminal,
    // and --quiet removes it entirely.
    const Case cases[] = {
        {{"--format", "json", kSample}, true},
        {{kSample}, true},
        {{"--quiet", "--format", "json", kSample}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::string terminal = runCliOnTerminal(c.args);
        ASSERT_NE(terminal, "(no pseudo-terminal)");
        if (c.bar) {
            // Stage names and percentages, ending on the completed run.
            EXPECT_NE(terminal.find("File reading"), std::string::npos) << terminal;
            EXPECT_NE(terminal.find("Data analysis"), std::string::npos) << terminal;
            EXPECT_NE(terminal.find("Completed"), std::string::npos) << terminal;
            EXPECT_NE(terminal.find("100%"), std::string::npos) << terminal;
        } else {
            EXPECT_EQ(terminal, "");
        }
    }
}

TEST(QuarnelCli, JsonShapeOfOneFile) {
    const RunResult r = runCli({"--format", "json", kSample});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const auto& j = lines[0];
    // The keys are compared as an ordered list, so a new or moved key fails here. Keys tied to an
    // option, such as columns or the verdict members, must be absent from a plain run.
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"path", "file", "resultAvailable", "headers", "rowCount", "dataC",
                                                   "dataK", "messages", "table"}));
    EXPECT_EQ(keysOf(j["file"]),
              (std::vector<std::string>{"path", "contentHash", "lineCount", "fileSize", "delimiter", "delimiterCount",
                                        "encoding", "valid", "errorMessage"}));
    EXPECT_EQ(j["path"], kSample);
    // The outer path repeats the argument as given, while the inner one is absolute and
    // normalised; the two differ when the data path is relative.
    EXPECT_EQ(j["file"]["path"], fs::absolute(kSample).lexically_normal().string());
    EXPECT_EQ(j["file"]["contentHash"].get<std::string>().size(), 64u);
    EXPECT_EQ(j["file"]["lineCount"], 5);
    EXPECT_EQ(j["file"]["fileSize"], fs::file_size(kSample));
    EXPECT_EQ(j["file"]["delimiter"], ",");
    EXPECT_EQ(j["file"]["encoding"], "Utf8");
    EXPECT_EQ(j["file"]["valid"], true);
    EXPECT_EQ(j["file"]["errorMessage"], "");
    EXPECT_EQ(j["resultAvailable"], true);
    EXPECT_EQ(j["headers"], (std::vector<std::string>{"101 (C)", "102 (C)", "103 (C)", "201 (VDC)"}));
    EXPECT_EQ(j["rowCount"], 4);
    ASSERT_EQ(j["dataC"].size(), 4u);
    EXPECT_EQ(keysOf(j["dataC"][0]),
              (std::vector<std::string>{"name", "maxValue", "average", "maxRow", "isVoltage", "count"}));
    EXPECT_EQ(j["dataC"][0]["name"], "101 (C)");
    EXPECT_EQ(j["dataC"][0]["maxValue"], 33.26);
    // Rows do not count from 0 here: with four rows, 4 is the last one.
    EXPECT_EQ(j["dataC"][0]["maxRow"], 4);
    EXPECT_EQ(j["dataC"][3]["isVoltage"], true);
    EXPECT_EQ(j["dataK"].size(), 3u);  // the voltage column has no Kelvin record
    EXPECT_FALSE(j.contains("columns"));
}

TEST(QuarnelCli, NonFiniteValuesAndColumns) {
    // --format=json carries its value after an equals sign, where other tests use two arguments;
    // both spellings must work.
    const RunResult r = runCli({"--format=json", "--columns", "--quiet", "--ambient", "1", kNonFinite});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const auto& j = lines[0];
    EXPECT_EQ(keysOf(j).back(), "columns");
    // JSON has no literal for nan or the infinities, so they appear as strings. The outer list
    // goes by column and the inner one by row: the second column reads inf, 20, 21 from top to
    // bottom.
    EXPECT_EQ(j["columns"], nlohmann::ordered_json::parse(R"([[25.5, 26.0, "nan"], ["inf", 20.0, 21.0], ["-inf", 30.0, 31.0]])"));
    // A nan cell is a gap: left out of the maximum and the mean.
    EXPECT_EQ(j["dataC"][0]["average"], 25.75);
    // Two of the three rows count, so the mean above is (25.5 + 26.0) / 2 = 25.75.
    EXPECT_EQ(j["dataC"][0]["count"], 2);
    EXPECT_EQ(j["dataC"][1]["maxValue"], "inf");
    // A temperature's maximum is its largest value, not its largest magnitude.
    EXPECT_EQ(j["dataC"][2]["maxValue"], 31.0);
    // An infinity is a reading, unlike nan: (-inf + 30 + 31) / 3 stays -inf, while the maximum is
    // still finite.
    EXPECT_EQ(j["dataC"][2]["average"], "-inf");
}

TEST(QuarnelCli, MissingFileExitsWithOneAfterReportingEveryFile) {
    const std::string missing = std::string(QUARNEL_TEST_DATA) + "/no_such_file.csv";
    // The missing file comes first, so that a batch stopped by its failure would show: the
    // sample's line must still follow, in argument order.
    const RunResult r = runCli({"--format", "json", "--quiet", missing, kSample});
    EXPECT_EQ(r.exitCode, 1);
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["path"], missing);
    EXPECT_EQ(lines[0]["resultAvailable"], false);
    EXPECT_EQ(lines[0]["messages"], nlohmann::ordered_json::array({"File does not exist: " + missing}));
    EXPECT_EQ(lines[1]["path"], kSample);
    EXPECT_EQ(lines[1]["resultAvailable"], true);
}

TEST(QuarnelCli, TextReportNamesFactsTablesAndMessages) {
    const RunResult missing = runCli({"/nonexistent/dir/x.csv"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("File does not exist: /nonexistent/dir/x.csv"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("Result: not available"), std::string::npos);

    const RunResult r = runCli({kSample});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* part : {"Encoding:", "Content hash:", "Celsius:", "Kelvin", "Row of max", "101 (C)", "33.26",
                             "Result: available"}) {
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
    }
}

TEST(QuarnelCli, ResultTableFollowsTheTableOptions) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> names;
        std::vector<std::string> maxTexts;
        std::vector<bool> maxHighlighted;
    };
    // The voltage channel peaks at 0.001262. By default it is shown times 1000, as 1.262; a
    // current of 0.1a makes that ten times larger, 12.620; the multiplier abc is not a number and
    // leaves the value as it is. With --hotspots 3 the three temperature channels share one row
    // with their highest maximum, 34.902, rounded to 34.9. --high 30 marks 33.260 and 34.902, and
    // --low 1 marks the voltage alone.
    const Case cases[] = {
        // options, row names, maxima, highlighted maxima
        {{}, {"101 (C)", "102 (C)", "103 (C)", "201 (VDC)"}, {"33.260", "34.902", "25.080", "1.262"},
         {false, false, false, false}},
        {{"--hotspots", "3", "--decimals", "1"}, {"样品1", "201 (VDC)"}, {"34.9", "1.3"}, {false, false}},
        {{"--current", "0.1a", "--high", "30"}, {"101 (C)", "102 (C)", "103 (C)", "201 (VDC)"},
         {"33.260", "34.902", "25.080", "12.620"}, {true, true, false, false}},
        {{"--current", "custom", "--multiplier", "abc", "--decimals", "6", "--low", "1"},
         {"101 (C)", "102 (C)", "103 (C)", "201 (VDC)"}, {"33.260000", "34.902000", "25.080000", "0.001262"},
         {false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = {"--format", "json"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(kSample);
        const RunResult r = runCli(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = jsonLines(r.out);
        ASSERT_EQ(lines.size(), 1u);
        std::vector<std::string> names, maxTexts;
        std::vector<bool> highlighted;
        for (const auto& row : lines[0]["table"]) {
            EXPECT_EQ(keysOf(row), (std::vector<std::string>{"name", "aveText", "maxText", "aveHighlighted",
                                                             "maxHighlighted", "isVoltage"}));
            names.push_back(row["name"]);
            maxTexts.push_back(row["maxText"]);
            highlighted.push_back(row["maxHighlighted"]);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(maxTexts, c.maxTexts);
        EXPECT_EQ(highlighted, c.maxHighlighted);
    }
}

TEST(QuarnelCli, TextReportShowsTheTableAboveTheDetails) {
    // With the unit kelvin the highlight limit applies to rises: 102 (C) peaks 34.902 - 25.080 =
    // 9.822 K over 103 (C), which is above 9, so at least one star and its footnote must appear.
    const RunResult r = runCli({"--unit", "kelvin", "--high", "9", kSample});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto table = r.out.find("Result table (Kelvin):");
    const auto details = r.out.find("Encoding:");
    ASSERT_NE(table, std::string::npos) << r.out;
    EXPECT_LT(table, details);
    EXPECT_NE(r.out.find(" *"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("* outside the highlight range"), std::string::npos);

    // Without a result the table is empty.
    const RunResult missing = runCli({"/nonexistent/x.csv"});
    EXPECT_NE(missing.out.find("Result table (Celsius): (empty)"), std::string::npos) << missing.out;
}

TEST(QuarnelCli, VerdictRunAddsKeysAndExitsWithThreeOnFail) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("quarnel_cli_limits_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string strict = (dir / "strict.json").string();
    const std::string loose = (dir / "loose.json").string();
    const std::string broken = (dir / "broken.json").string();
    // The first rule limits 101 and 102 to 9 K; the second matches any channel but sets no limit.
    // 101 (C) rises 33.260 - 25.080 = 8.18 K and passes, 102 (C) rises 9.822 K and fails, and that
    // one fail decides the file's verdict and the exit status.
    std::ofstream(strict) << R"({"name": "strict", "rules": [{"channels": "101-102", "riseK": 9}, {"channels": "*"}]})";
    std::ofstream(loose) << R"({"name": "loose", "rules": [{"channels": "*", "riseK": 100, "milliohm": 5}]})";
    std::ofstream(broken) << "{\"name\": \"b\",\n \"rules\": [}";

    const RunResult failed = runCli({"--format", "json", "--limits", strict, kSample});
    EXPECT_EQ(failed.exitCode, 3) << failed.err;
    auto j = jsonLines(failed.out).at(0);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"path", "file", "resultAvailable", "headers", "rowCount", "dataC",
                                                   "dataK", "messages", "table", "time", "verdicts", "verdict",
                                                   "stableAtS"}));
    EXPECT_EQ(j["time"], nlohmann::ordered_json::parse(R"({"source": "column", "durationS": 30.0})"));
    ASSERT_EQ(j["verdicts"].size(), 4u);
    EXPECT_EQ(keysOf(j["verdicts"][0]),
              (std::vector<std::string>{"name", "riseMaxK", "stableAtS", "limit", "verdict"}));
    // The rises are over 103 (C): -1 (auto) never takes the voltage column at the end.
    EXPECT_EQ(j["verdicts"][0]["verdict"], "pass");  // 8.18 K under 9 K
    EXPECT_EQ(j["verdicts"][1]["verdict"], "fail");  // 9.822 K
    EXPECT_EQ(j["verdicts"][1]["limit"], nlohmann::ordered_json::parse(R"({"channels": "101-102", "riseK": 9.0})"));
    EXPECT_EQ(j["verdicts"][2]["verdict"], "none");  // the ambient column
    // A voltage has no rise, and null says so where 0 would read as a measurement.
    EXPECT_EQ(j["verdicts"][3]["riseMaxK"], nullptr);
    EXPECT_EQ(j["verdict"], "fail");
    EXPECT_EQ(j["stableAtS"], nullptr);

    // --interval 5 does not replace the times of the file: the report still names the time column
    // as its source. The run lasts 30 s, which shows as 0:00 in hours and minutes, and the dash
    // stands for an equilibrium that was not found.
    const RunResult passed = runCli({"--limits", loose, "--interval", "5", kSample});
    EXPECT_EQ(passed.exitCode, 0) << passed.err;
    EXPECT_NE(passed.out.find("Verdict: pass (equilibrium at -, run of 0:00 h:mm, time from the time column)"),
              std::string::npos)
        << passed.out;
    EXPECT_NE(passed.out.find("rise <= 100 K, R <= 5 mOhm"), std::string::npos) << passed.out;

    // Without --limits a failing criterion never changes the exit status.
    const RunResult unstable = runCli({"--format", "json", "--stability", "rate", kSample});
    EXPECT_EQ(unstable.exitCode, 0);
    EXPECT_EQ(jsonLines(unstable.out).at(0)["verdict"], "unstable");

    const RunResult bad = runCli({"--limits", broken, kSample});
    // A limit profile that cannot be parsed counts as a usage error: status 2, an empty stdout,
    // and this one line as the whole of stderr.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "quarnel-cli: Limit profile " + broken + ": not valid JSON at byte 26 (line 2, column 12)\n");
}

TEST(QuarnelCli, FileArgumentsAreTakenAsTheyStand) {
    // 'trail.csv ' is a file of its own; the blank must not lead to trail.csv.
    const fs::path dir = fs::path(::testing::TempDir()) / ("quarnel_cli_blank_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string sample = readWhole(kSample);
    std::string other = sample;
    // The replacement has the same length and changes one reading, so the two files differ in
    // nothing but that value. The maximum then tells which file was read, 43.26 or 33.26.
    other.replace(other.find("33.260"), 6, "43.260");
    std::ofstream(dir / "trail.csv", std::ios::binary) << sample;
    std::ofstream(dir / "trail.csv ", std::ios::binary) << other;

    const std::string blank = (dir / "trail.csv ").string();
    const RunResult r = runCli({"--format", "json", "--quiet", blank});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["path"], blank);
    EXPECT_EQ(lines[0]["file"]["path"], blank);
    EXPECT_EQ(lines[0]["dataC"][0]["maxValue"], 43.26);

    fs::remove_all(dir);
}

TEST(QuarnelCli, FileStillBeingWrittenKeepsItsKelvinResults) {
    // Channel 101 rises from 26.5 in row 1 to 45.5 in row 20, and the voltage column comes last.
    // The unfinished line ends inside a number and lacks the remaining cells and the line break.
    std::string text = "Sweep #,Time,101 (C),102 (C),103 (C),201 (VDC)\n";
    for (int row = 1; row <= 20; ++row) {
        text += std::to_string(row) + ",t," + std::to_string(25 + row) + ".5,26.0,24.0,0.001\n";
    }
    text += "21,t,47.";  // the logger is writing this line
    const fs::path path = fs::path(::testing::TempDir()) / ("quarnel_cli_growing_" + std::to_string(getpid()) + ".csv");
    std::ofstream(path, std::ios::binary) << text;

    const RunResult r = runCli({"--unit", "kelvin", "--format", "json", "--quiet", path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["rowCount"], 20);
    // Row 22 counts from the title row: 1 title, 20 whole rows, then the cut one. The ambient
    // falls to 103 (C), the last temperature column, because a rise over a voltage would mean
    // nothing.
    EXPECT_EQ(lines[0]["messages"],
              nlohmann::ordered_json::array({"Skipped incomplete last row 22",
                                             "Note: the last column \"201 (VDC)\" is a voltage channel; the ambient "
                                             "temperature column is \"103 (C)\" (column 2 from 0)"}));
    // dataK keeps a record for the ambient channel itself while the table leaves it out: three
    // records against two rows.
    ASSERT_EQ(lines[0]["dataK"].size(), 3u);
    EXPECT_EQ(lines[0]["dataK"][0]["name"], "101 (C)");
    EXPECT_EQ(lines[0]["table"].size(), 2u);  // one row per temperature channel but the ambient
    fs::remove(path);
}

// Without --columns the values are analysed while parsing and never kept;
// the JSON must be the very bytes of the run that keeps them.
TEST(QuarnelCli, JsonIsTheSameWhetherOrNotTheValuesAreKept) {
    const TempDir dir;
    std::vector<std::string> files;
    for (const auto& fixture : streamFixtures()) {
        // The files are named 0.csv, 1.csv and so on by the number written so far, so the index of
        // an output line also finds its file for the trace below.
        files.push_back(dir.write(std::to_string(files.size()) + ".csv", fixture.bytes));
    }
    for (const char* mode : {"single", "multi", "auto"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args{"--format", "json", "--read", mode};
        args.insert(args.end(), files.begin(), files.end());
        const RunResult streamed = runCli(args);
        args.push_back("--columns");
        const RunResult kept = runCli(args);
        // The exit codes are compared with each other and not with 0, so the test also holds for
        // fixtures that do not read without errors.
        EXPECT_EQ(streamed.exitCode, kept.exitCode);
        std::istringstream streamedLines(streamed.out), keptLines(kept.out);
        std::size_t count = 0;
        for (std::string a, b; std::getline(streamedLines, a) && std::getline(keptLines, b); ++count) {
            SCOPED_TRACE(files[count]);
            // Cuts the values off the end and closes the object again, which must give the other
            // line byte for byte. This relies on columns being the last key: a fixture whose
            // output gains the layout key, which is written after columns, would not compare
            // equal.
            const std::size_t columns = b.rfind(",\"columns\":[");
            ASSERT_NE(columns, std::string::npos);
            EXPECT_EQ(a, b.substr(0, columns) + "}");
        }
        // The loop ends with the shorter output, so this count is what catches missing lines.
        EXPECT_EQ(count, files.size());
    }
}

TEST(QuarnelCli, ManyFilesShowOneBatchLineOnATerminal) {
    const std::string terminal = runCliOnTerminal({"--format", "json", kSample, kNonFinite, kSample});
    ASSERT_NE(terminal, "(no pseudo-terminal)");
    EXPECT_NE(terminal.find("3/3 files"), std::string::npos) << terminal;
    EXPECT_NE(terminal.find("MB/s"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("File reading"), std::string::npos) << terminal;
}

// A channel of another unit gains "kind" and "unit" (the others keep their
// keys as they are); a channel of gaps only has null for its maximum and mean.
TEST(QuarnelCli, OtherUnitsAndChannelsWithoutReadings) {
    // 101 and 199 have readings in both rows, 104 is in percent, and 105 has BURNOUT in both rows.
    // 199 is the last temperature column and so serves as the ambient.
    const std::string text = "Sweep #,Time,101 (C),104 (%),105 (C),199 (C)\n"
                             "1,t,30.5,55,BURNOUT,24\n2,t,31.5,60,BURNOUT,25\n";
    const fs::path path = fs::path(::testing::TempDir()) / ("quarnel_cli_units_" + std::to_string(getpid()) + ".csv");
    std::ofstream(path, std::ios::binary) << text;

    const RunResult r = runCli({"--format", "json", "--quiet", path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const auto& j = lines[0];
    ASSERT_EQ(j["dataC"].size(), 4u);
    EXPECT_EQ(keysOf(j["dataC"][0]),
              (std::vector<std::string>{"name", "maxValue", "average", "maxRow", "isVoltage", "count"}));
    EXPECT_EQ(keysOf(j["dataC"][1]), (std::vector<std::string>{"name", "maxValue", "average", "maxRow", "isVoltage",
                                                                "count", "kind", "unit"}));
    EXPECT_EQ(j["dataC"][1]["kind"], "other");
    EXPECT_EQ(j["dataC"][1]["unit"], "%");
    EXPECT_EQ(j["dataC"][1]["maxValue"], 60.0);
    EXPECT_TRUE(j["dataC"][2]["maxValue"].is_null());
    EXPECT_TRUE(j["dataC"][2]["average"].is_null());
    // Null and a count of 0 belong together: there is nothing to average, and a mean of 0 would
    // look like a reading.
    EXPECT_EQ(j["dataC"][2]["count"], 0);
    // No rise for the other unit.
    ASSERT_EQ(j["dataK"].size(), 3u);
    // 104 (%) has no record in dataK, so 105 (C) moves from index 2 in dataC to index 1 here; the
    // two lists cannot be matched by index.
    EXPECT_EQ(j["dataK"][1]["name"], "105 (C)");
    EXPECT_TRUE(j["dataK"][1]["maxValue"].is_null());
    // The table shows the other channel with its unit, and "-" where there is no reading.
    ASSERT_EQ(j["table"].size(), 4u);
    EXPECT_EQ(j["table"][1]["unit"], "%");
    EXPECT_EQ(j["table"][1]["maxText"], "60.000");
    EXPECT_EQ(j["table"][2]["maxText"], "-");
    EXPECT_FALSE(j["table"][0].contains("unit"));
    EXPECT_EQ(j["messages"], nlohmann::ordered_json::array({"Column \"105 (C)\": 2 readings missing (BURNOUT)"}));

    const RunResult textRun = runCli({"--quiet", path.string()});
    ASSERT_EQ(textRun.exitCode, 0) << textRun.err;
    EXPECT_NE(textRun.out.find("no (%)"), std::string::npos) << textRun.out;
    fs::remove(path);
}

namespace {

// 20 scans 10 s apart; channel 101 rises 30 K over the ambient (the last
// column), 102 stays near it. emptyAt: the scan whose 101 cell is empty (0: none).
std::string risingRun(int emptyAt) {
    std::string text = "Sweep #,Time,101 (C),102 (C),103 (C)\n";
    // The 101 cells go evenly from 25.0 in scan 1 to 55.0 in scan 20, over 19 steps. Seconds carry
    // into minutes: scan 7 is 60 s in, so it reads 09:01:00.
    for (int scan = 1; scan <= 20; ++scan) {
        char line[128];
        std::snprintf(line, sizeof line, "%d,2026/3/1 09:%02d:%02d:000,", scan, (scan - 1) * 10 / 60, (scan - 1) * 10 % 60);
        text += line;
        // An empty cell still leaves its two commas, so the later columns stay in place.
        text += scan == emptyAt ? std::string() : std::to_string(25.0 + 30.0 * (scan - 1) / 19.0);
        text += ",25.5,25.0\n";
    }
    return text;
}

// A first-order heating run at one reading a minute: 101 rises toward 60 K
// with τ = 60 min, 102 toward 10 K with τ = 30 min, 103 stays at the room's
// temperature, 104 is the ambient column.
std::string firstOrderRun(int minutes) {
    std::string text = "Sweep #,Time,101 (C),102 (C),103 (C),104 (C)\n";
    // The loop includes both ends, so 150 minutes give 151 rows. The noise is a sine of k with an
    // amplitude of 0.02, which makes the text the same on each run. Minutes must stay below 900,
    // as the hour starts at 9 and would pass 23.
    for (int k = 0; k <= minutes; ++k) {
        const double noise = 0.02 * std::sin(k * 1.7);
        char line[160];
        // After 60 min, one time constant, 101 stands at 25 + 60 · (1 - 1/e) ≈ 62.9 before noise.
        // The ambient column has no noise of its own, so a rise over it carries the noise of the
        // channel alone.
        std::snprintf(line, sizeof line, "%d,2026/3/1 %02d:%02d:00:000,%.3f,%.3f,%.3f,%.3f\n", k + 1, 9 + k / 60,
                      k % 60, 25.0 + 60.0 * (1 - std::exp(-k / 60.0)) + noise,
                      25.0 + 10.0 * (1 - std::exp(-k / 30.0)) - noise, 25.0 + noise, 25.0);
        text += line;
    }
    return text;
}

}  // namespace

// A limit that cannot be checked must never pass: whatever the reader makes
// of an empty cell, the run is fail or unknown and exits with 3.
TEST(QuarnelCli, AnUncheckedLimitNeverPasses) {
    const TempDir dir;
    // The first rule covers 101 to 103; the second matches nothing in these files. Channel 101
    // ends 30 K above the ambient against a limit of 10 K, so a pass would be wrong for both
    // files.
    const std::string limits =
        dir.write("limits.json", R"({"name": "10 K", "rules": [{"channels": "1*", "riseK": 10}, {"channels": "9??", "riseK": 1}]})");
    const std::string whole = dir.write("whole.csv", risingRun(0));
    const std::string gap = dir.write("gap.csv", risingRun(8));
    struct Case {
        const char* name;
        std::string file;
    } cases[] = {{"every cell read", whole}, {"one empty cell in 101", gap}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = runCli({"--format", "json", "--quiet", "--limits", limits, "--stability", "rate:1,10", c.file});
        EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
        const auto j = jsonLines(r.out).at(0);
        // Two verdicts are accepted because the rule is about pass alone: an empty cell may leave
        // the limit unchecked, and both outcomes lead to status 3.
        EXPECT_TRUE(j["verdict"] == "fail" || j["verdict"] == "unknown") << j["verdict"];
        EXPECT_TRUE(j["verdicts"][0]["verdict"] == "fail" || j["verdicts"][0]["verdict"] == "unknown");
        EXPECT_EQ(j["verdicts"][2]["verdict"], "none");  // the ambient column is never judged
        const auto& messages = j["messages"];
        // A rule that matches no channel is reported by its index from 0 and its pattern; without
        // the note a mistyped pattern would drop a limit unseen.
        EXPECT_NE(std::find(messages.begin(), messages.end(),
                            "Note: limit rule rules[1] \"9??\" matches no channel of the file"),
                  messages.end())
            << messages;
    }
}

TEST(QuarnelCli, NonFiniteRiseIsNullAndAnUnreadFileOutweighsAFail) {
    // 102 rises from -inf to inf: no number to give.
    const RunResult r = runCli({"--format", "json", "--quiet", "--stability", "rate", kNonFinite});
    const auto j = jsonLines(r.out).at(0);
    // Unlike maxValue, which writes an infinity as a string, the rise becomes null.
    EXPECT_EQ(j["verdicts"][1]["riseMaxK"], nullptr) << r.out;

    const TempDir dir;
    const std::string limits = dir.write("limits.json", R"({"name": "10 K", "rules": [{"channels": "1*", "riseK": 10}]})");
    const std::string failing = dir.write("failing.csv", risingRun(0));
    const std::string missing = dir.path("missing.csv");
    // Status 1 for an unread file wins over status 3 for a fail, in both orders, so a caller that
    // sees 3 knows that no file went unread.
    struct Case {
        const char* name;
        std::vector<std::string> files;
        int exitCode;
    } cases[] = {
        {"a fail alone", {failing}, 3},
        {"a missing file before a fail", {missing, failing}, 1},
        {"a missing file after a fail", {failing, missing}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{"--format", "json", "--quiet", "--limits", limits};
        args.insert(args.end(), c.files.begin(), c.files.end());
        EXPECT_EQ(runCli(args).exitCode, c.exitCode);
    }
}

TEST(QuarnelCli, AProfileTheWizardSavedReadsTheNextFileByItself) {
    // This directory serves as HOME, and its config folder as the configuration home; the saved
    // profiles are looked up in quarnel/formats below that.
    const fs::path home = fs::path(::testing::TempDir()) / ("quarnel_cli_wizard_" + std::to_string(getpid()));
    fs::create_directories(home / "config" / "quarnel" / "formats");
    // As the import wizard writes it for this logger.
    std::ofstream(home / "config" / "quarnel" / "formats" / "TL-8.json") << R"({
  "configName": "TL-8", "firstLineIdentifier": "Thermo Logger TL-", "headerStartKeyword": "",
  "dataEndKeyword": "", "linesToSkipForHeader": 0, "excludedSubstringsInColumnHeaders": [],
  "timeColumnKeyword": "", "separator": ";", "decimalMark": ",", "headerContains": ["Thermo Logger TL-"],
  "titleRow": 4, "unitRowOffset": 1, "firstDataRow": 6,
  "timeColumns": {"position": 1, "fractionUnit": "ms"},
  "columns": [{"position": 2, "unit": "°F"}, {"position": 3, "unit": "°C", "name": "Oven"},
              {"position": 4, "unit": "mV"}]
})";
    const std::string file = (home / "tl8_run2.csv").string();
    std::ofstream(file) << "Thermo Logger TL-8 Export 2026-04-17\nOperator;Lab 3\nSerial;TL8-0042\n"
                           "Time;T1;T2;Shunt\n;°F;°C;mV\n"
                           "2026-04-17 09:00:00;212,0;22,0;1,250\n"
                           "2026-04-17 09:00:01;32,0;-5,5;1,300\n"
                           "2026-04-17 09:00:02;50,0;-24,0;1,350\n";
    const char* oldHome = std::getenv("HOME");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv, which may invalidate the pointers from getenv. Whether a variable was
    // unset is still told by the null pointer, so that it ends up unset again and not merely
    // empty.
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    const std::string savedConfig = oldConfig != nullptr ? oldConfig : "";
    // Changes the environment of the test process itself, which runCli passes on when it gets no
    // configHome.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    const RunResult r = runCli({"--format", "json", file});
    // Restored before the first assertion, since a failing ASSERT returns at once and would leave
    // later tests with this home.
    oldHome != nullptr ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
    oldConfig != nullptr ? setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const auto lines = jsonLines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    const auto& j = lines[0];
    EXPECT_EQ(j["layout"]["name"], "TL-8");
    EXPECT_EQ(j["layout"]["detected"], false);
    // Oven comes from the profile and replaces the title T2, while T1 and Shunt keep theirs from
    // row 4.
    EXPECT_EQ(j["headers"], (std::vector<std::string>{"T1", "Oven", "Shunt"}));
    ASSERT_EQ(j["dataC"].size(), 3u);
    // (212 - 32) · 5/9 = 100: Fahrenheit is converted to Celsius, and the tolerance allows for
    // rounding.
    EXPECT_NEAR(j["dataC"][0]["maxValue"].get<double>(), 100.0, 1e-9);  // 212 °F
    EXPECT_EQ(j["dataC"][1]["maxValue"], 22.0);  // signed: not the -24 below zero
    EXPECT_NEAR(j["dataC"][1]["average"].get<double>(), (22.0 - 5.5 - 24.0) / 3, 1e-9);
    EXPECT_EQ(j["dataC"][2]["isVoltage"], true);
    fs::remove_all(home);
}

TEST(QuarnelCli, LayoutsBeyondTheFirstThreeAreNamedLast) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("quarnel_cli_layouts_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "front_panel.csv").string();
    // Alarm Output and Signature hold no measurements of a channel; this layout leaves them out,
    // as the headers checked below show.
    std::ofstream(file) << "Record #,Time,Ch 101 (VDC),Ch 102 (C),Alarm Output,Signature\n"
                           "1,2020-10-30 12:18:08.365,0.0125,23.5,0,A1F\n"
                           "2,2020-10-30 12:18:09.365,0.0130,23.7,0,B2E\n";
    const RunResult json = runCli({"--format", "json", file});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const auto lines = jsonLines(json.out);
    ASSERT_EQ(lines.size(), 1u);
    // layout goes after the other keys, and after columns too in the next run.
    EXPECT_EQ(keysOf(lines[0]).back(), "layout");
    EXPECT_EQ(lines[0]["layout"]["name"], "DAQ970A front panel");
    EXPECT_EQ(lines[0]["layout"]["detected"], false);
    EXPECT_EQ(lines[0]["headers"], (std::vector<std::string>{"Ch 101 (VDC)", "Ch 102 (C)"}));

    const RunResult columns = runCli({"--format", "json", "--columns", file});
    ASSERT_EQ(columns.exitCode, 0);
    EXPECT_EQ(keysOf(jsonLines(columns.out)[0]).back(), "layout");

    const RunResult text = runCli({file});
    EXPECT_NE(text.out.find("Layout:"), std::string::npos);
    EXPECT_NE(text.out.find("DAQ970A front panel"), std::string::npos);

    // The built-in layouts' output has no such key.
    const RunResult sample = runCli({"--format", "json", kSample});
    EXPECT_FALSE(jsonLines(sample.out)[0].contains("layout"));
    EXPECT_EQ(runCli({kSample}).out.find("Layout:"), std::string::npos);
}

TEST(QuarnelCli, ForcedAndListedLayouts) {
    const RunResult list = runCli({"--list-layouts"});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    for (const char* expected : {"34972A", "名称:", "DAQ970A front panel", "Record #", "YREC", "PicoLog", "自动识别"}) {
        EXPECT_NE(list.out.find(expected), std::string::npos) << expected;
    }
    // Fixes the order of just these two entries; others can join the list without breaking the
    // test.
    EXPECT_LT(list.out.find("三代采集器"), list.out.find("Hioki"));

    // Forced by name: the sample read as the sniffer would not name it.
    const RunResult forced = runCli({"--format", "json", "--layout", "DAQ970A", kSample});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_FALSE(jsonLines(forced.out)[0].contains("layout"));

    const fs::path dir = fs::path(::testing::TempDir()) / ("quarnel_cli_forced_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string profile = (dir / "rig.json").string();
    // --layout takes a file path as well as a name. This profile excludes titles containing 201,
    // which drops the voltage column, so the headers prove that its rules were applied.
    std::ofstream(profile) << R"({"configName": "Rig", "headerStartKeyword": "Sweep", "separator": ",",
                                  "excludedSubstringsInColumnHeaders": ["Sweep", "Time", "201"]})";
    const RunResult fromFile = runCli({"--format", "json", "--layout", profile, kSample});
    ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
    const auto j = jsonLines(fromFile.out)[0];
    EXPECT_EQ(j["layout"]["name"], "Rig");
    EXPECT_EQ(j["headers"], (std::vector<std::string>{"101 (C)", "102 (C)", "103 (C)"}));

    const RunResult unknown = runCli({"--layout", "No such layout", kSample});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("unknown layout"), std::string::npos);
}

// A rig's export that only the profile saved in the data folder reads as meant.
TEST(QuarnelCli, ProfilesOfTheDataFolder) {
    const TempDir dir;
    const fs::path config = fs::path(dir.path("config"));
    const fs::path formats = config / "quarnel" / "formats";
    // A working directory without profiles, so a relative profile path that still resolves must
    // have come from the data folder.
    const fs::path elsewhere = fs::path(dir.path("elsewhere"));
    fs::create_directories(formats);
    fs::create_directories(elsewhere);
    std::ofstream(formats / "rig7.json") << R"({"configName": "Rig 7", "firstLineIdentifier": "Rig 7 export",
        "headerStartKeyword": "Record", "excludedSubstringsInColumnHeaders": ["Record", "Time"],
        "timeColumns": {"title": "Time"}, "separator": ";", "decimalMark": ",", "missingValues": ["OPEN"]})";
    const std::string file = dir.write("rig.csv",
                                       "Rig 7 export\n"
                                       "Record;Time;T1;T2\n"
                                       "1;2020-10-30 12:18:08;23,5;24,0\n"
                                       "2;2020-10-30 12:18:09;OPEN;25,0\n"
                                       "3;2020-10-30 12:18:10;26,5;27,0\n");
    // Passes the data folder to the child alone and leaves the environment of the test process as
    // it is.
    const auto readWith = [&](const std::vector<std::string>& options) {
        std::vector<std::string> args{"--format", "json", "--quiet"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(file);
        return runCli(args, elsewhere.string(), config.string());
    };
    // A failing ASSERT in here leaves the lambda and not the test, which goes on with its next
    // step.
    const auto expectRig = [](const RunResult& run) {
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const auto j = jsonLines(run.out).at(0);
        EXPECT_EQ(j["layout"]["name"], "Rig 7");
        EXPECT_EQ(j["headers"], (std::vector<std::string>{"T1", "T2"}));
        EXPECT_EQ(j["dataC"][0]["maxValue"], 26.5);  // OPEN is a gap, the comma a decimal mark
        EXPECT_EQ(j["dataC"][0]["count"], 2);
    };

    // Recognised by its first line, as in the window.
    const RunResult found = readWith({});
    expectRig(found);
    EXPECT_EQ(found.err, "");
    // Forced as a file of the data folder from another working directory.
    expectRig(readWith({"--layout", "formats/rig7.json"}));
    expectRig(readWith({"--layout", "Rig 7"}));
    // A file of that name in the working directory comes first.
    fs::create_directories(elsewhere / "formats");
    std::ofstream(elsewhere / "formats" / "rig7.json") << R"({"configName": "Local", "headerStartKeyword": "Record",
        "separator": ";", "decimalMark": ","})";
    const RunResult local = readWith({"--layout", "formats/rig7.json"});
    ASSERT_EQ(local.exitCode, 0) << local.err;
    EXPECT_EQ(jsonLines(local.out).at(0)["layout"]["name"], "Local");
    // Removed so that the runs below see no formats folder in the working directory.
    fs::remove_all(elsewhere / "formats");

    // Left out: the file is read as if the profile were not there.
    const RunResult without = readWith({"--no-user-layouts"});
    ASSERT_EQ(without.exitCode, 0) << without.err;
    // Reading still succeeds without the profile; the test leaves open which layout is named and
    // rules out just Rig 7.
    const auto guessed = jsonLines(without.out).at(0);
    EXPECT_NE(guessed["layout"]["name"], "Rig 7");
    const RunResult list = runCli({"--list-layouts"}, elsewhere.string(), config.string());
    EXPECT_NE(list.out.find("Rig 7"), std::string::npos);
    const RunResult listWithout = runCli({"--list-layouts", "--no-user-layouts"}, elsewhere.string(), config.string());
    EXPECT_EQ(listWithout.out.find("Rig 7"), std::string::npos);
    // The option also hides saved profiles from a lookup by name, so asking for one is a usage
    // error and not a quiet exception.
    const RunResult byName = readWith({"--no-user-layouts", "--layout", "Rig 7"});
    EXPECT_EQ(byName.exitCode, 2);
    EXPECT_NE(byName.err.find("unknown layout: Rig 7"), std::string::npos);

    // A broken profile beside it: one line on stderr, the good one still reads.
    std::ofstream(formats / "broken.json") << "{\n  \"configName\": \"Broken\",\n  \"separator\": ;\n}";
    const RunResult withBroken = readWith({});
    expectRig(withBroken);
    EXPECT_EQ(withBroken.err, "quarnel-cli: Format profile " + (formats / "broken.json").string() +
                                  ": not valid JSON at byte 44 (line 3, column 16)\n");
    EXPECT_EQ(readWith({"--no-user-layouts"}).err, "");
    // Forced, it is refused with the same line.
    const RunResult forcedBroken = readWith({"--layout", "formats/broken.json"});
    // A broken profile that merely lies in the folder gives a message and leaves the status at 0;
    // asked for by name, it ends the run with 2.
    EXPECT_EQ(forcedBroken.exitCode, 2);
    EXPECT_NE(forcedBroken.err.find("not valid JSON at byte 44 (line 3, column 16)"), std::string::npos);
}

TEST(QuarnelCli, ForecastOnlyBehindItsOption) {
    const TempDir dir;
    // After 150 min, 101 stands at 60 · (1 - e^-2.5) ≈ 55.1 K, below the limit of 58 K, while the
    // 60 K it is heading for are above it. This gap is what separates the measured verdict from
    // the forecast.
    const std::string run = dir.write("heating.csv", firstOrderRun(150));
    const std::string limits = dir.write("limits.json", R"({"name": "l", "rules": [{"channels": "*", "riseK": 58}]})");
    const std::vector<std::string> base{"--format", "json", "--quiet", "--stability", "rate:1,60", "--limits", limits};

    std::vector<std::string> args = base;
    args.push_back(run);
    const RunResult plain = runCli(args);
    // Inserted before the last argument, the file, so the two runs differ in this option alone.
    args.insert(args.end() - 1, "--forecast");
    const RunResult forecast = runCli(args);
    // The measured 55.1 K stays under 58 K: the forecast fails, the exit status does not.
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(forecast.exitCode, 0) << forecast.err;

    const auto without = jsonLines(plain.out).at(0);
    EXPECT_EQ(keysOf(without).back(), "stableAtS");
    EXPECT_EQ(keysOf(without["verdicts"][0]),
              (std::vector<std::string>{"name", "riseMaxK", "stableAtS", "limit", "verdict"}));

    const auto with = jsonLines(forecast.out).at(0);
    std::vector<std::string> keys = keysOf(without);
    keys.push_back("forecastVerdict");
    EXPECT_EQ(keysOf(with), keys);
    EXPECT_EQ(with["forecastVerdict"], "fail");
    ASSERT_EQ(with["verdicts"].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // Every key of the verdict as without the option, then the forecast.
        auto entry = with["verdicts"][i];
        entry.erase("forecast");
        EXPECT_EQ(entry, without["verdicts"][i]) << i;
    }
    // This is channel 101. Its time of stability lies past the end of the data, about 14740 s
    // against 9000 s measured, so it has to come from the fitted curve. The tolerances leave room
    // for the noise.
    const auto& hot = with["verdicts"][0]["forecast"];
    EXPECT_EQ(keysOf(hot), (std::vector<std::string>{"finalRiseK", "finalRiseSdK", "tauS", "stableAtS"}));
    EXPECT_NEAR(hot["finalRiseK"].get<double>(), 60.0, 0.5);
    EXPECT_LT(hot["finalRiseSdK"].get<double>(), 0.5);
    EXPECT_NEAR(hot["tauS"].get<double>(), 3600.0, 200.0);
    // rate 1 K/h: t = τ·ln(A/(τ/3600 h · 1 K/h)) = 60 min · ln 60 ≈ 4.1 h.
    EXPECT_NEAR(hot["stableAtS"].get<double>(), 3600.0 * std::log(60.0), 600.0);
    EXPECT_NEAR(with["verdicts"][1]["forecast"]["finalRiseK"].get<double>(), 10.0, 0.3);
    // The flat channel and the ambient column: no numbers, a reason.
    for (std::size_t i : {2u, 3u}) {
        // The number keys stay present as null and a reason is added, so a reader can look them up
        // without testing for them first.
        const auto& none = with["verdicts"][i]["forecast"];
        EXPECT_EQ(keysOf(none), (std::vector<std::string>{"finalRiseK", "finalRiseSdK", "tauS", "stableAtS", "reason"}))
            << i;
        EXPECT_EQ(none["finalRiseK"], nullptr);
        EXPECT_EQ(none["stableAtS"], nullptr);
    }
    EXPECT_EQ(with["verdicts"][3]["forecast"]["reason"], "notJudged");

    // The text report: a forecast table only when asked for.
    std::vector<std::string> text{"--quiet", "--stability", "rate:1,60", "--limits", limits, run};
    const RunResult plainText = runCli(text);
    text.insert(text.begin(), "--forecast");
    const RunResult forecastText = runCli(text);
    EXPECT_EQ(plainText.out.find("Forecast"), std::string::npos);
    const std::size_t table = forecastText.out.find("Forecast: fail (equilibrium at ");
    ASSERT_NE(table, std::string::npos) << forecastText.out;
    // Compares the part before the forecast with the same length of the plain report: the option
    // must not alter what comes first.
    EXPECT_EQ(forecastText.out.substr(0, table), plainText.out.substr(0, table));
    EXPECT_NE(forecastText.out.find("Final rise K"), std::string::npos);
}

// With a voltage column last, -1 (auto) takes the last temperature column as
// the ambient: the forecast's rises are over it too, not over the volts.
TEST(QuarnelCli, ForecastRisesAreOverTheAmbientTheAnalysisTook) {
    const TempDir dir;
    std::string text = firstOrderRun(150);
    std::string withVolts;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The first line, met while withVolts is still empty, gets the title; the later ones get a
        // constant voltage.
        withVolts += line + (withVolts.empty() ? ",201 (VDC)\n" : ",0.0012\n");
    }
    const std::string run = dir.write("volts_last.csv", withVolts);
    const RunResult r = runCli({"--format", "json", "--quiet", "--forecast", run});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = jsonLines(r.out).at(0);
    // 101 heads for 25 + 60 = 85 °C. Over 104 (C) at 25 °C that is a final rise of 60 K; taken
    // over the voltage column it would come out near 85.
    EXPECT_NEAR(j["verdicts"][0]["forecast"]["finalRiseK"].get<double>(), 60.0, 0.5);
    EXPECT_EQ(j["verdicts"][3]["forecast"]["reason"], "notJudged");  // the ambient column
}
