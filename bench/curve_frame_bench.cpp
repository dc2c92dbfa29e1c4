// CPU time to build one frame of the curve plot for 44 channels of 50,000 rows
// (one full default page): ImGui frame, plot with every series, draw lists.
// No rendering backend: the figure is the UI thread's share of a frame.
//
//     curve_frame_bench [frames]
#include "ui/plot/plot.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t Channels = 44;
constexpr std::size_t Rows = 50000;

double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void drawFrame(const std::vector<std::vector<double>>& columns, const std::vector<std::string>& labels) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("Curves", nullptr, ImGuiWindowFlags_NoDecoration);
    if (beginPlot("##CurvePlot", ImVec2(-1, -1))) {
        setupPlotAxis(PlotAxis::X, "x", PlotAxisMode::AutoFit);
        setupPlotAxis(PlotAxis::Y, "y", PlotAxisMode::AutoFit);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            plotLine(labels[i].c_str(), columns[i].data(), columns[i].size(), 0.0, 1.0);
        }
        endPlot();
    }
    ImGui::End();
    ImGui::Render();
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    // Temperature-like random walks with a little noise and an occasional gap.
    std::mt19937 random(42);
    std::normal_distribution<double> step(0.0, 0.05);
    std::vector<std::vector<double>> columns(Channels, std::vector<double>(Rows));
    std::vector<std::string> labels;
    for (std::size_t c = 0; c < Channels; ++c) {
        double value = 20.0 + static_cast<double>(c);
        for (std::size_t r = 0; r < Rows; ++r) {
            value += step(random);
            columns[c][r] = r % 9973 == 0 ? std::nan("") : value;
        }
        labels.push_back("Channel " + std::to_string(101 + c) + " (C)");
    }

    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1600, 900);
    io.IniFilename = nullptr;
    // The OpenGL backend draws with vertex offsets; say so, as it would.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);

    for (int i = 0; i < 10; ++i) {
        drawFrame(columns, labels);
    }
    std::vector<double> times;
    const double cpuStart = cpuSeconds();
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        drawFrame(columns, labels);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    const double cpuPerFrame = (cpuSeconds() - cpuStart) * 1000.0 / frames;
    std::sort(times.begin(), times.end());
    const ImDrawData* drawData = ImGui::GetDrawData();
    std::printf("curve frame, %zu x %zu points, %d frames\n", Channels, Rows, frames);
    std::printf("  cpu time per frame: %.2f ms\n", cpuPerFrame);
    std::printf("  wall time per frame: median %.2f ms, 95th percentile %.2f ms\n", times[times.size() / 2],
                times[times.size() * 95 / 100]);
    std::printf("  vertices per frame: %d\n", drawData != nullptr ? drawData->TotalVtxCount : 0);
    ImGui::DestroyContext();
    return 0;
}
