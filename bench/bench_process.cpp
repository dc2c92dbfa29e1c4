// Times DataProcessor::process end to end in Auto mode, and each stage on the
// way (from the first report of a stage to the first report of the next).
//
// usage: bench_process FILE [RUNS] [verdict|again|again-small-pages]   prints the best run
// With "verdict" the run also builds the time axis, finds the stable times by
// the rate criterion and judges every channel, as the CLI's verdict options do.
// With "again" each run loads the file twice in a row, the second time into
// the first result's lists as the window does for the next file, and then a
// third time after freeing the second result, as it was before: wall and CPU
// seconds of each load and the ratios. "again-small-pages" does the same in a
// process the system gives no huge pages (Linux), as on a system without
// them, where each fresh 4 KiB page costs a fault of its own.
#include "engine/data_processor.h"
#include "engine/row_parser.h"
#include "engine/verdict.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Mark {
    std::string message;
    Clock::time_point at;
};

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Load {
    double wall = 0.0;
    double cpu = 0.0;  // every thread of the process
};

Load timedLoad(const std::string& path, const AnalysisOptions& options, ProcessingResult& result) {
    const auto start = Clock::now();
    const std::clock_t cpuStart = std::clock();
    result = DataProcessor().process(path, -1, "", ThreadMode::Auto, {}, options);
    return {secondsBetween(start, Clock::now()), static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

// First load, second load into the first's lists, third load after a free.
int loadAgain(const std::string& path, int runs) {
    Load best[3];
    for (int run = 0; run < runs; ++run) {
        Load loads[3];
        ProcessingResult result;
        loads[0] = timedLoad(path, {}, result);
        SpareValues spare;
        keepSpareLists(spare, std::move(result.columns));
        AnalysisOptions reusing;
        reusing.spareValues = &spare;
        loads[1] = timedLoad(path, reusing, result);
        const std::size_t taken = spare.taken;
        spare = SpareValues{};
        result = ProcessingResult{};
        loads[2] = timedLoad(path, {}, result);
        std::printf("run %d: first %.3f s (CPU %.3f s), second %.3f s (CPU %.3f s, %zu lists taken), "
                    "after a free %.3f s (CPU %.3f s)\n",
                    run + 1, loads[0].wall, loads[0].cpu, loads[1].wall, loads[1].cpu, taken, loads[2].wall,
                    loads[2].cpu);
        // Each load's best run counts, as for every other figure.
        for (int i = 0; i < 3; ++i) {
            if (run == 0 || loads[i].wall < best[i].wall) {
                best[i] = loads[i];
            }
        }
    }
    std::printf("first_load_seconds %.3f cpu %.3f\n", best[0].wall, best[0].cpu);
    std::printf("second_load_seconds %.3f cpu %.3f\n", best[1].wall, best[1].cpu);
    std::printf("freed_load_seconds %.3f cpu %.3f\n", best[2].wall, best[2].cpu);
    std::printf("first / second: wall %.2f, CPU %.2f (target: at least 1.5)\n", best[0].wall / best[1].wall,
                best[0].cpu / best[1].cpu);
    std::printf("after a free / second: wall %.2f, CPU %.2f\n", best[2].wall / best[1].wall,
                best[2].cpu / best[1].cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_process FILE [RUNS] [verdict|again|again-small-pages]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    if (argc > 3 && std::string(argv[3]) == "again") {
        return loadAgain(path, runs);
    }
    if (argc > 3 && std::string(argv[3]) == "again-small-pages") {
#ifdef PR_SET_THP_DISABLE
        if (::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) {
            std::perror("prctl(PR_SET_THP_DISABLE)");
            return 1;
        }
#endif
        return loadAgain(path, runs);
    }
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
