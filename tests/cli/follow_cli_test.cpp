// quarnel-cli --follow on a file this test appends to while the program watches it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Data lines first..last-1 of a run, 60 s apart: one channel heating with
// a time constant of 10 minutes to 30 K over a steady ambient.
std::string runLines(int first, int last) {
    std::string text;
    for (int i = first; i < last; ++i) {
        const int t = i * 60;
        char line[128];
        std::snprintf(line, sizeof line, "%d,2024/01/05 %02d:%02d:00,%.3f,20.000\n", i + 1, 10 + t / 3600, t / 60 % 60,
                      20.0 + 30.0 * (1 - std::exp(-t / 600.0)));
        text += line;
    }
    return text;
}

void append(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << text;
}

// The program following path, its output in files; the test appends meanwhile.
class FollowingCli {
public:
    FollowingCli(const fs::path& dir, const std::vector<std::string>& args) : outPath(dir / "out"), errPath(dir / "err") {
        std::vector<char*> argv{const_cast<char*>(QUARNEL_CLI)};
        for (const auto& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        pid = fork();
        if (pid == 0) {
            const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execv(QUARNEL_CLI, argv.data());
            _exit(127);
        }
    }

    // Lines printed so far.
    std::size_t lines() const {
        const std::string text = readWhole(outPath);
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }

    // Waits until at least n lines were printed (or the program ended); false after a long while.
    bool waitForLines(std::size_t n) const {
        for (int i = 0; i < 400; ++i) {
            if (lines() >= n) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    void interrupt() const { kill(pid, SIGINT); }

    // Exit status once the program ended by itself; -1 when it had to be killed.
    int finish() {
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }

    std::vector<nlohmann::json> jsonLines() const {
        std::vector<nlohmann::json> parsed;
        std::istringstream in(readWhole(outPath));
        for (std::string line; std::getline(in, line);) {
            parsed.push_back(nlohmann::json::parse(line));
        }
        return parsed;
    }

    std::string err() const { return readWhole(errPath); }

private:
    fs::path outPath;
    fs::path errPath;
    pid_t pid = -1;
};

fs::path testFolder(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("quarnel_follow_" + name + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

constexpr const char* kTitles = "Sweep #,Time,101 (C),102 (C)\n";

}  // namespace

// One JSON line per update, each with the rows so far and a forecast, until the file rests.
TEST(QuarnelCliFollow, PrintsAnUpdatePerAppendUntilTheFileRests) {
    const fs::path dir = testFolder("idle");
    const std::string path = (dir / "run.csv").string();
    append(path, std::string(kTitles) + runLines(0, 10));
    FollowingCli cli(dir, {"--follow", "--every", "0.05", "--idle", "1", "--format", "json", path});
    ASSERT_TRUE(cli.waitForLines(1)) << cli.err();
    append(path, runLines(10, 20));
    ASSERT_TRUE(cli.waitForLines(2)) << cli.err();
    // Half a line waits for the rest.
    const std::string next = runLines(20, 21);
    append(path, next.substr(0, 12));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    append(path, next.substr(12) + runLines(21, 40));
    ASSERT_TRUE(cli.waitForLines(3)) << cli.err();
    EXPECT_EQ(cli.finish(), 0) << cli.err();

    const auto lines = cli.jsonLines();
    ASSERT_EQ(lines.size(), 3u) << cli.err();
    EXPECT_EQ(lines[0]["rowCount"], 10);
    EXPECT_EQ(lines[1]["rowCount"], 20);
    EXPECT_EQ(lines[2]["rowCount"], 40);
    EXPECT_EQ(lines[2]["time"]["durationS"], 39 * 60.0);
    EXPECT_TRUE(lines[2].contains("forecastVerdict"));
    ASSERT_TRUE(lines[2]["verdicts"][0].contains("forecast"));
    // Four time constants of a clean first-order curve: the final rise is known.
    EXPECT_NEAR(lines[2]["verdicts"][0]["forecast"]["finalRiseK"].get<double>(), 30.0, 0.05);
}

// The run stops by itself once decided: every channel steady, or a limit failed.
TEST(QuarnelCliFollow, StopsOnceTheVerdictIsDecided) {
    {
        const fs::path dir = testFolder("steady");
        const std::string path = (dir / "run.csv").string();
        append(path, std::string(kTitles) + runLines(0, 30));
        FollowingCli cli(dir, {"--follow", "--every", "0.05", "--stability", "rate:2,10", "--format", "json", path});
        ASSERT_TRUE(cli.waitForLines(1)) << cli.err();
        append(path, runLines(30, 80));  // steady by 2 K/h over 10 minutes well before the end
        EXPECT_EQ(cli.finish(), 0) << cli.err();
        const auto lines = cli.jsonLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0]["stableAtS"].is_null());
        EXPECT_TRUE(lines[1]["stableAtS"].is_number());
    }
    {
        const fs::path dir = testFolder("fail");
        const std::string path = (dir / "run.csv").string();
        const std::string limits = (dir / "limits.json").string();
        std::ofstream(limits) << R"({"name": "tight", "rules": [{"channels": "101", "riseK": 20}]})";
        append(path, std::string(kTitles) + runLines(0, 10));
        FollowingCli cli(dir, {"--follow", "--every", "0.05", "--limits", limits, "--format", "json", path});
        ASSERT_TRUE(cli.waitForLines(1)) << cli.err();
        append(path, runLines(10, 20));  // 20 minutes in, the rise passes 25 K
        EXPECT_EQ(cli.finish(), 3) << cli.err();
        const auto lines = cli.jsonLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[1]["verdict"], "fail");
    }
}

// Ctrl+C ends a run without --idle cleanly, with the exit status of the last update.
TEST(QuarnelCliFollow, AnInterruptEndsTheRunCleanly) {
    const fs::path dir = testFolder("interrupt");
    const std::string path = (dir / "run.csv").string();
    append(path, std::string(kTitles) + runLines(0, 10));
    FollowingCli cli(dir, {"--follow", "--every", "0.05", path});
    ASSERT_TRUE(cli.waitForLines(3)) << cli.err();
    cli.interrupt();
    EXPECT_EQ(cli.finish(), 0) << cli.err();
    EXPECT_NE(readWhole(dir / "out").find("Forecast:"), std::string::npos);
}

TEST(QuarnelCliFollow, TakesOneFileAndItsOptionsOnlyWithFollow) {
    const fs::path dir = testFolder("usage");
    const std::string a = (dir / "a.csv").string();
    const std::string b = (dir / "b.csv").string();
    append(a, std::string(kTitles) + runLines(0, 3));
    append(b, std::string(kTitles) + runLines(0, 3));
    const std::vector<std::vector<std::string>> cases{
        {"--follow", a, b},
        {"--follow", "--recursive", dir.string()},
        {"--every", "1", a},
        {"--follow", "--idle", "0", a},
        {"--follow", "--report", (dir / "r.xlsx").string(), a},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        FollowingCli cli(dir, args);
        EXPECT_EQ(cli.finish(), 2);
        EXPECT_EQ(cli.lines(), 0u);
        EXPECT_EQ(cli.err().rfind("quarnel-cli: ", 0), 0u) << cli.err();
    }
}
