// Times the test-report workbook (without the sheet of every value) against
// the analysis of the same file: the wall and CPU seconds of
// DataProcessor::process, then of writeReportWorkbook on its result. CPU
// seconds stay meaningful on a machine shared with other work.
//
// usage: report_bench FILE [RUNS]   prints the best run of each
#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "report/workbook_report.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

struct Seconds {
    double wall = 1e300;
    double cpu = 1e300;
};

double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename Fn>
void timeBest(Seconds& best, Fn&& fn) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuNow();
    fn();
    const double cpu = cpuNow() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best.wall = std::min(best.wall, wall);
    best.cpu = std::min(best.cpu, cpu);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: report_bench FILE [RUNS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const DataProcessor processor;
    ProcessingResult result;
    Seconds analysis;
    for (int run = 0; run < runs; ++run) {
        timeBest(analysis, [&] { result = processor.process(path, -1, std::string(), ThreadMode::Auto, {}); });
    }
    const std::string target =
        (std::filesystem::temp_directory_path() / ("report_bench_" + std::to_string(::getpid()) + ".xlsx")).string();
    Seconds report;
    ReportOutcome outcome;
    for (int run = 0; run < runs; ++run) {
        timeBest(report, [&] {
            ReportRequest request;
            request.preamble = readFilePreamble(result, std::string());
            outcome = writeReportWorkbook(target, result, request);
        });
    }
    std::error_code ignored;
    const auto size = std::filesystem::file_size(target, ignored);
    std::filesystem::remove(target, ignored);
    if (!outcome.ok) {
        std::fprintf(stderr, "report_bench: %s\n", outcome.error.c_str());
        return 1;
    }
    std::printf("analysis_seconds %.3f cpu %.3f\n", analysis.wall, analysis.cpu);
    std::printf("report_seconds %.3f cpu %.3f bytes %ju\n", report.wall, report.cpu, static_cast<std::uintmax_t>(size));
    return 0;
}
