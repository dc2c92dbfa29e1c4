// The cost of one update of a followed run: a working copy of an export
// without its last lines is followed, then 100 lines at a time are
// appended to it, and each update (followFile, appendAnalysis and the
// forecast on the block means) is timed in CPU seconds and page faults.
//
// usage: follow_bench EXPORT [UPDATES] [LINES] [rate|readings]
//   EXPORT from bench/generate_export; the copy is EXPORT.follow (removed at
//   the end). UPDATES (default 200) updates of LINES (default 100) lines;
//   the equilibrium criterion with its defaults (rate: 1 K/h over 60 min).
#include "bench/bench_stats.h"
#include "engine/follow.h"


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

// Reads the whole export into memory, so that the copy's start and each later block of lines are
// slices of one string and the source is left untouched. Returns 2 when no export is named and 1
// when reading, following or an update fails.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: follow_bench EXPORT [UPDATES] [LINES] [rate|readings]\n");
        return 2;
    }
    const std::string source = argv[1];
    const int updates = argc > 2 ? std::atoi(argv[2]) : 200;
    const int linesPerUpdate = argc > 3 ? std::atoi(argv[3]) : 100;
    std::ifstream in(source, std::ios::binary);
    // atoi gives 0 for text that is not a number, so such an argument ends here too, under the
    // same message as an unreadable file.
    if (!in || updates <= 0 || linesPerUpdate <= 0) {
        std::fprintf(stderr, "follow_bench: cannot read %s\n", source.c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The lines held back, to be appended update by update.
    std::size_t cut = text.size();
    // Each pass moves cut back one line. The search starts at cut - 2 to step over the newline
    // that ends the last kept line: in "a\nb\nc\n" cut goes from 6 to 4, leaving "a\nb\n". The
    // first line cannot be held back, as no newline precedes it. The cast makes the product a long
    // before it is compared.
    for (long held = 0; held < static_cast<long>(updates) * linesPerUpdate && cut > 0;) {
        cut = text.rfind('\n', cut - 2);
        if (cut == std::string::npos) {
            std::fprintf(stderr, "follow_bench: %s has too few lines\n", source.c_str());
            return 1;
        }
        ++cut;
        ++held;
    }
    const std::string copy = source + ".follow";
    {
        // The inner block closes the stream, so the bytes are in the file before startFollowing
        // reads it; trunc drops what an earlier run left.
        std::ofstream out(copy, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(cut));
    }

    AnalysisOptions options;
    options.timeAxis = true;
    // Anything but "readings", a missing argument included, selects the rate criterion.
    options.stability.kind =
        argc > 4 && std::string(argv[4]) == "readings" ? StabilityKind::Readings : StabilityKind::Rate;
    const Clock::time_point startWall = Clock::now();
    const double startCpu = cpuSeconds();
    ParsedData data;
    FollowState state;
    if (!startFollowing(data, state, copy)) {
        std::fprintf(stderr, "follow_bench: cannot follow %s\n", copy.c_str());
        return 1;
    }
    ProcessingResult result;
    FollowAnalysis analysis;
    startAnalysis(result, analysis, data, -1, options);
    FollowSummary summary;
    // The same summary goes into every later forecast call, so it has to outlive the update loop.
    RunForecast forecast = followForecast(summary, result, -1, options.stability, nullptr);
    std::printf("start: %zu rows x %zu columns, %.1f MiB: %.2f s wall, %.2f s CPU (read, analysis, first forecast)\n",
                result.rowCount, result.columns.size(), static_cast<double>(cut) / (1 << 20),
                std::chrono::duration<double>(Clock::now() - startWall).count(), cpuSeconds() - startCpu);

    std::vector<double> follow, append, fore, total, faults;
    std::size_t position = cut;
    std::size_t rows = 0;
    for (int u = 0; u < updates; ++u) {
        std::size_t end = position;
        for (int l = 0; l < linesPerUpdate; ++l) {
            // The loop that set cut counted exactly this many newlines after it, so the search
            // finds one for every line of every update.
            end = text.find('\n', end) + 1;
        }
        {
            // Appending happens before the first clock reading, and the stream is closed by then,
            // so writing the lines is not part of the update's cost.
            std::ofstream out(copy, std::ios::binary | std::ios::app);
            out.write(text.data() + position, static_cast<std::streamsize>(end - position));
        }
        position = end;
        const long faultsBefore = pageFaults();
        const double t0 = cpuSeconds();
        std::size_t added = 0;
        // The order matters: followFile brings the new rows into data, appendAnalysis carries them
        // into result, and the forecast reads result. Neighbouring steps share a clock reading, so
        // the three parts add up to the total.
        const FollowStep step = followFile(data, state, copy, &added);
        const double t1 = cpuSeconds();
        appendAnalysis(result, analysis, data);
        const double t2 = cpuSeconds();
        forecast = followForecast(summary, result, -1, options.stability, nullptr);
        const double t3 = cpuSeconds();
        faults.push_back(static_cast<double>(pageFaults() - faultsBefore));
        // An update that read fewer or more rows than were appended would time different work, so
        // the run stops instead of reporting it.
        if (step != FollowStep::Appended || added != static_cast<std::size_t>(linesPerUpdate)) {
            std::fprintf(stderr, "follow_bench: update %d read %zu rows\n", u, added);
            return 1;
        }
        rows += added;
        follow.push_back((t1 - t0) * 1e3);
        append.push_back((t2 - t1) * 1e3);
        fore.push_back((t3 - t2) * 1e3);
        total.push_back((t3 - t0) * 1e3);
    }
    std::remove(copy.c_str());
    std::size_t forecasts = 0;
    // forecast is overwritten by each update, so this counts the channels of the last one.
    for (const auto& channel : forecast.channels) {
        forecasts += channel.reason == ForecastReason::None ? 1 : 0;
    }
    std::printf("%d updates of %d lines (%zu rows, now %zu), CPU ms per update, median (90th percentile, largest):\n", updates,
                linesPerUpdate, rows, result.rowCount);
    // Dereferencing max_element needs a non-empty list, which the check for at least one update
    // guarantees.
    const auto largest = [](const std::vector<double>& values) { return *std::max_element(values.begin(), values.end()); };
    // With 200 updates the median is the sorted value at index 100 and the 90th percentile the one
    // at index 180.
    std::printf("  followFile      %7.3f (%7.3f, %7.3f)\n", median(follow), percentile(follow, 0.9), largest(follow));
    std::printf("  appendAnalysis  %7.3f (%7.3f, %7.3f)\n", median(append), percentile(append, 0.9), largest(append));
    std::printf("  forecast        %7.3f (%7.3f, %7.3f)  on %zu block means of %zu rows; %zu channels forecast\n",
                median(fore), percentile(fore, 0.9), largest(fore), summary.timeSums.size(), summary.blockRows, forecasts);
    std::printf("  update          %7.3f (%7.3f, %7.3f)  (target: at most 10 ms on a 1 GiB run)\n", median(total),
                percentile(total, 0.9), largest(total));
    // Counts 4 KiB per fault, so a median of 50 faults prints as 200 KiB.
    std::printf("  page faults per update: median %.0f (%.0f KiB of fresh pages at most)\n", median(faults),
                median(faults) * 4);
    return 0;
}
