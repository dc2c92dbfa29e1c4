// CPU time to build one frame of the curve page, App::renderFrame with the
// curve tab open, ImGui's draw lists included, Y clamping on as by default:
// 44 channels of 50,000 rows (one full default page), then 44 channels of
// 2.9 million rows with a time axis all on one page (a 1 GiB export; skipped
// with long rows 0), drawn through the min/max pyramids and, as the peer in
// the same run, from every value (the pyramids left out).
// No rendering backend: the figure is the UI thread's share of a frame.
//
//     curve_frame_bench [frames] [long rows] [peer: 0 leaves out the every-value runs]
#include "ui/page_views.h"
#include "app/app.h"

#include <imgui.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Channels = 44;
constexpr std::size_t PageRows = 50000;
constexpr std::size_t LongRows = 2900000;

double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void drawFrame(App& app) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    app.renderFrame();
    ImGui::Render();
}

// Temperature-like random walks with a little noise and an occasional gap.
void fillResult(App& app, std::size_t rows, bool timeAxis) {
    std::mt19937 random(42);
    std::normal_distribution<double> step(0.0, 0.05);
    app.result = ProcessingResult{};
    for (std::size_t c = 0; c < Channels; ++c) {
        std::vector<double> column(rows);
        double value = 20.0 + static_cast<double>(c);
        for (std::size_t r = 0; r < rows; ++r) {
            value += step(random);
            column[r] = r % 9973 == 0 ? std::nan("") : value;
        }
        app.result.columns.push_back(std::move(column));
        app.result.headers.push_back(std::to_string(101 + c) + " (C)");
        app.result.dataC.push_back(ColumnResult{app.result.headers.back(), 0.0, 0.0, 0, false, 0});
    }
    if (timeAxis) {
        // One scan a second, a logger's clock a little uneven.
        app.result.timeAxis.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            app.result.timeAxis[r] = static_cast<double>(r) + (r % 7 == 3 ? 0.001 : 0.0);
        }
        app.result.timeSource = TimeSource::Column;
    }
    app.resultAvailable = true;
}

// How a case is drawn.
struct CaseSetup {
    bool timeAxis = false;
    // False: every value is read, as without pyramids.
    bool pyramids = true;
};

// Times frames of the curve page showing rows rows on pageCount pages; false when the page closed.
bool runCase(std::size_t rows, std::int32_t pageCount, int frames, CaseSetup setup) {
    auto app = std::make_unique<App>();
    fillResult(*app, rows, setup.timeAxis);
    if (!setup.pyramids) {
        // Pyramids that fit the columns but hold no levels: the page reads the values.
        app->curvePyramids.builtFrom = curveColumnsKey(app->result.columns);
    }
    pageViews(*app).curvePageCount = pageCount;
    app->requestTabJump(1);  // the curve tab, open from the next frame
    drawFrame(*app);
    drawFrame(*app);
    pageViews(*app).curveDrawing = true;
    for (int i = 0; i < 10; ++i) {
        drawFrame(*app);
    }
    if (!pageViews(*app).curveDrawing) {
        std::fprintf(stderr, "the curve page did not stay open\n");
        return false;
    }
    std::vector<double> times;
    // On a shared machine single frames vary; the median and the best frame
    // of this thread show the frame's own cost better than the mean does.
    std::vector<double> cpuTimes;
    const double cpuStart = cpuSeconds();
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        drawFrame(*app);
        cpuTimes.push_back((cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart) * 1000.0);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double cpuPerFrame = (cpuSeconds() - cpuStart) * 1000.0 / frames;
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    const ImDrawData* drawData = ImGui::GetDrawData();
    std::printf("curve frame, %zu x %zu points on %d page(s)%s, %s, %d frames\n", Channels, rows, pageCount,
                setup.timeAxis ? " with a time axis" : "", setup.pyramids ? "through pyramids" : "every value read",
                frames);
    std::printf("  cpu time per frame: %.2f ms (one frame: median %.2f ms, best %.2f ms)\n", cpuPerFrame,
                cpuTimes[cpuTimes.size() / 2], cpuTimes.front());
    std::printf("  wall time per frame: median %.2f ms, 95th percentile %.2f ms\n", times[times.size() / 2],
                times[times.size() * 95 / 100]);
    std::printf("  vertices per frame: %d\n", drawData != nullptr ? drawData->TotalVtxCount : 0);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const std::size_t longRows = argc > 2 ? static_cast<std::size_t>(std::atoll(argv[2])) : LongRows;
    const bool peer = argc > 3 ? std::atoi(argv[3]) != 0 : true;

    // Per-user files go to a private folder, never the real user's.
    std::string home = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 900);
    io.IniFilename = nullptr;
    // The OpenGL backend draws with vertex offsets; say so, as it would.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset | ImGuiBackendFlags_RendererHasTextures;

    bool ok = runCase(PageRows, 1, frames, {false, true}) && (!peer || runCase(PageRows, 1, frames, {false, false}));
    if (ok && longRows > 0) {
        ok = runCase(longRows, 1, frames, {true, true}) &&
             (!peer || runCase(longRows, 1, std::max(5, frames / 20), {true, false}));
    }
    ImGui::DestroyContext();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return ok ? 0 : 1;
}
