// Times DataProcessor::process end to end in Auto mode, and each stage on the
// way (from the first report of a stage to the first report of the next).
//
// usage: bench_process FILE [RUNS] [verdict]   prints the best run
// With "verdict" the run also builds the time axis, finds the stable times by
// the rate criterion and judges every channel, as the CLI's verdict options do.
#include "engine/data_processor.h"
#include "engine/verdict.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Mark {
    std::string message;
    Clock::time_point at;
};

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_process FILE [RUNS] [verdict]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const bool withVerdict = argc > 3 && std::string(argv[3]) == "verdict";
    AnalysisOptions options;
    if (withVerdict) {
        options.timeAxis = true;
        options.stability.kind = StabilityKind::Rate;
    }
    // A rule for every channel, so each one is judged.
    LimitProfile everyChannel;
    everyChannel.name = "bench";
    everyChannel.rules.push_back(LimitRule{});
    everyChannel.rules.back().channels = "*";
    everyChannel.rules.back().riseK = 65.0;

    double best = 1e300;
    std::vector<Mark> bestMarks;
    Clock::time_point bestStart;
    for (int run = 0; run < runs; ++run) {
        std::vector<Mark> marks;
        // Per-column analysis reports are many and alike: keep the first of each kind.
        const ProgressCallback progress = [&marks](ProcessingStage, double, const std::string& message) {
            const auto kind = message.substr(0, message.find(':'));
            if (marks.empty() || marks.back().message.substr(0, marks.back().message.find(':')) != kind) {
                marks.push_back({message, Clock::now()});
            }
        };
        const auto start = Clock::now();
        ProcessingResult result = DataProcessor().process(path, -1, "", ThreadMode::Auto, progress, options);
        if (withVerdict) {
            const RunVerdict verdict = judgeRun(result, &everyChannel, 1.0);
            marks.push_back({"Judged: " + std::to_string(verdict.channels.size()) + " channels", Clock::now()});
        }
        const auto done = Clock::now();
        {
            // Freeing the columns is part of what a caller pays.
            ProcessingResult discard = std::move(result);
        }
        const auto freed = Clock::now();
        marks.push_back({"(result freed)", freed});
        const double seconds = secondsBetween(start, done);
        std::printf("run %d: %.3f s (free %.3f s)\n", run + 1, seconds, secondsBetween(done, freed));
        if (seconds < best) {
            best = seconds;
            bestMarks = std::move(marks);
            bestStart = start;
        }
    }

    std::printf("stages of the best run (time until the report, then the message):\n");
    for (const auto& mark : bestMarks) {
        std::printf("  %8.3f s  %s\n", secondsBetween(bestStart, mark.at), mark.message.c_str());
    }
    std::printf("process_seconds %.3f\n", best);
    return 0;
}
