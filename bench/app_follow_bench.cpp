// The window's cost of one update of a followed run: an export without its
// last lines is loaded into the App as the main page loads it, "跟随文件" is
// on, and 100 lines at a time are appended; each update is the follow
// worker's look (read the new lines, carry the analysis on, forecast) and
// the frame that takes it over (append the rows, grow the pyramids, rebuild
// the table rows, verdict and forecast cells). Both are timed in CPU
// seconds: the worker's as the process's while the main thread sleeps, the
// frame's as the main thread's own.
//
// usage: app_follow_bench EXPORT [UPDATES] [LINES]
//   EXPORT from bench/generate_export; the copy is EXPORT.appfollow (removed
//   at the end). UPDATES (default 100) updates of LINES (default 100) lines,
//   under the rate criterion (1 K/h over 60 min).
#include "app/app.h"
#include "bench/bench_stats.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The main thread sleeps while the worker looks, so the process's CPU is the worker's.
bool waitForLook(App& app) {
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(5);
    while (app.followRunning && !app.followDone) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

int run(const std::string& source, int updates, int linesPerUpdate) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "app_follow_bench: cannot read %s\n", source.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t cut = text.size();
    for (long held = 0; held < static_cast<long>(updates) * linesPerUpdate; ++held) {
        cut = cut >= 2 ? text.rfind('\n', cut - 2) : std::string::npos;
        if (cut == std::string::npos) {
            std::fprintf(stderr, "app_follow_bench: %s has too few lines\n", source.c_str());
            return 1;
        }
        ++cut;
    }
    const std::string copy = source + ".appfollow";
    std::ofstream(copy, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(cut));

    App app;
    app.uiSettings.stability.kind = StabilityKind::Rate;
    app.followToggle = true;
    std::snprintf(app.filePathText, sizeof app.filePathText, "%s", copy.c_str());
    const Clock::time_point startWall = Clock::now();
    if (!app.requestProcessing("bench")) {
        std::fprintf(stderr, "app_follow_bench: the load did not start\n");
        return 1;
    }
    while (app.jobRunning) {
        app.pollAsyncProcessing();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!app.resultAvailable) {
        std::fprintf(stderr, "app_follow_bench: %s did not load\n", copy.c_str());
        return 1;
    }
    // The first look catches up with the loaded rows (a whole read, once).
    Clock::time_point now = Clock::now();
    app.pollFollow(now);
    if (!waitForLook(app)) {
        return 1;
    }
    app.pollFollow(now);
    std::printf("loaded and first look: %zu rows x %zu columns, %.1f MiB, %.1f s wall\n", app.result.rowCount,
                app.result.columns.size(), static_cast<double>(cut) / (1 << 20),
                std::chrono::duration<double>(Clock::now() - startWall).count());

    std::vector<double> worker, frame, faults;
    std::size_t position = cut;
    for (int u = 0; u < updates; ++u) {
        std::size_t end = position;
        for (int l = 0; l < linesPerUpdate; ++l) {
            end = text.find('\n', end) + 1;
        }
        std::ofstream(copy, std::ios::binary | std::ios::app)
            .write(text.data() + position, static_cast<std::streamsize>(end - position));
        position = end;
        const std::size_t rowsBefore = app.result.rowCount;
        const long faultsBefore = pageFaults();
        now += std::chrono::seconds(1);
        const double p0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        app.pollFollow(now);
        if (!waitForLook(app)) {
            std::fprintf(stderr, "app_follow_bench: a look did not end\n");
            return 1;
        }
        const double p1 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double t0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        app.pollFollow(now);
        const double t1 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        faults.push_back(static_cast<double>(pageFaults() - faultsBefore));
        if (app.result.rowCount != rowsBefore + static_cast<std::size_t>(linesPerUpdate)) {
            std::fprintf(stderr, "app_follow_bench: update %d went from %zu to %zu rows\n", u, rowsBefore,
                         app.result.rowCount);
            return 1;
        }
        worker.push_back((p1 - p0) * 1e3);
        frame.push_back((t1 - t0) * 1e3);
    }
    std::remove(copy.c_str());
    std::vector<double> total(worker.size());
    for (std::size_t i = 0; i < total.size(); ++i) {
        total[i] = worker[i] + frame[i];
    }
    const auto largest = [](const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); };
    std::printf("%d updates of %d lines (now %zu rows), CPU ms per update, median (90th percentile, largest):\n",
                updates, linesPerUpdate, app.result.rowCount);
    std::printf("  worker's look   %8.3f (%8.3f, %8.3f)\n", median(worker), percentile(worker, 0.9), largest(worker));
    std::printf("  frame taking it %8.3f (%8.3f, %8.3f)\n", median(frame), percentile(frame, 0.9), largest(frame));
    std::printf("  update          %8.3f (%8.3f, %8.3f)  (target: at most 10 ms on a 1 GiB run)\n", median(total),
                percentile(total, 0.9), largest(total));
    std::printf("  page faults per update: median %.0f (%.0f KiB of fresh pages)\n", median(faults), median(faults) * 4);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_follow_bench EXPORT [UPDATES] [LINES]\n");
        return 2;
    }
    const int updates = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const int linesPerUpdate = argc > 3 ? std::max(1, std::atoi(argv[3])) : 100;

    // Per-user files go to a private folder, never the real user's.
    std::string home = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    const int status = run(argv[1], updates, linesPerUpdate);
    ImGui::DestroyContext();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
