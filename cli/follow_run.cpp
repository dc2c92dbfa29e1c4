/*
 * Reads a growing file at intervals, carries the analysis forward with the new rows and prints a
 * full output after each change. The parsed data, follow state and running analysis live across
 * the loop and must stay in step: appended rows extend them, while a file that has to be read
 * again restarts the analysis and the forecast sums. The loop ends on a decided verdict, an
 * interrupt or a long enough rest, and the last printed update sets the exit status.
 */
#include "cli/follow_run.h"

#include "cli/report.h"
#include "engine/follow.h"
#include "engine/forecast.h"
#include "platform/console.h"
#include "results/result_table.h"

#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <thread>

// A failed limit decides at once. Otherwise at least one channel must have been judged for
// stability, and the run's stable time must be known; NaN means it is not.
bool followDecided(const ProcessingResult& result, const RunVerdict& verdict) {
    if (verdict.verdict == Verdict::Fail) {
        return true;
    }
    return std::any_of(result.stabilityJudged.begin(), result.stabilityJudged.end(), [](bool judged) { return judged; }) &&
           !std::isnan(result.runStableAtS);
}

int followRun(const CliOptions& options, const std::string& file, const LayoutChoice& layouts,
              const LimitProfile* profile, const AnalysisOptions& analysis) {
    using Clock = std::chrono::steady_clock;
    // Comes before the first read, as the loops below poll interrupted() to stop in an orderly way
    // and still return a status.
    catchInterrupt();
    ParsedData data;
    FollowState state;
    FollowAnalysis followed;
    ProcessingResult result;
    FollowSummary summary;
    bool started = false;
    bool available = false;
    bool failing = false;
    std::size_t updates = 0;
    // One output per update; the exit status follows the last.
    const auto print = [&]() -> bool {
        // available and failing are overwritten on each update, so after the loop they describe
        // the last output.
        available = isResultAvailable(result);
        TableOptions tableOptions = options.table;
        tableOptions.ambientTempColumn = options.ambientTempColumn;
        const std::vector<DisplayRow> table = buildDisplayRows(result, available, tableOptions);
        const RunVerdict verdict = judgeRun(result, profile, currentMultiplierFor(options.table.currentSetting,
                                                                                   options.table.customMultiplierText));
        // A verdict that could not be reached counts as failing, as in a run without --follow.
        failing = verdict.verdict == Verdict::Fail || verdict.verdict == Verdict::Unknown;
        const RunForecast forecast = followForecast(summary, result, options.ambientTempColumn, options.stability, profile);
        if (options.format == OutputFormat::Json) {
            writeResultJson(std::cout, file, result, table, options.includeColumns, &verdict, &forecast);
            std::cout << '\n';
        } else {
            if (updates > 0) {
                std::cout << '\n';
            }
            writeTextReport(std::cout, file, result, table, options.table.dataUnit, &verdict, &forecast);
        }
        // Without a flush, a program reading through a pipe could wait long for an update.
        std::cout.flush();
        ++updates;
        // A result that is not available never ends the run, since later rows may still make it
        // usable.
        return available && followDecided(result, verdict);
    };
    // whole reads the file from its beginning. Without it, data and state are taken as followFile
    // left them and only the analysis starts over.
    const auto start = [&](bool whole) {
        if (whole) {
            started = startFollowing(data, state, file, std::string(), &layouts, options.threadMode);
        } else {
            started = state.started;
        }
        summary = FollowSummary{};  // the sums were of the rows read before
        if (started) {
            startAnalysis(result, followed, data, options.ambientTempColumn, analysis);
        } else {
            // As a read without --follow reports it; the file may still become readable.
            result = ProcessingResult{};
            // Copies just the metadata part of data into the fresh result, so the report can still
            // describe the file.
            static_cast<FileMetadata&>(result) = static_cast<const FileMetadata&>(data);
            result.messages = data.messages;
        }
    };
    start(true);
    bool done = print();
    Clock::time_point lastGrowth = Clock::now();
    std::uint64_t seenSize = state.fileSize;
    const auto every = std::chrono::duration<double>(options.everyS);
    std::string lastFailure;
    while (!done && !interrupted()) {
        // Short naps, so that Ctrl+C ends the run at once.
        const Clock::time_point wake = Clock::now() + std::chrono::duration_cast<Clock::duration>(every);
        while (Clock::now() < wake && !interrupted()) {
            std::this_thread::sleep_for(std::min<Clock::duration>(wake - Clock::now(), std::chrono::milliseconds(50)));
        }
        if (interrupted()) {
            break;
        }
        std::size_t rows = 0;
        const FollowStep step = followFile(data, state, file, &rows);
        // Any change of size counts as activity, even when the step brought no complete update, so
        // a slowly written file is not taken for resting.
        if (state.fileSize != seenSize) {
            seenSize = state.fileSize;
            lastGrowth = Clock::now();
        }
        if (step == FollowStep::Appended) {
            appendAnalysis(result, followed, data);
            done = print();
        } else if (step == FollowStep::ReadAgain) {
            start(false);
            lastGrowth = Clock::now();
            done = print();
        } else if (step == FollowStep::Failed && !data.messages.empty()) {
            // Said once while it lasts: a logger may hold the file away for a while.
            if (data.messages.back() != lastFailure) {
                lastFailure = data.messages.back();
                std::cerr << "quarnel-cli: " << lastFailure << '\n';
            }
            // Removed once told, so that a failure repeated at each interval does not pile up in
            // data.
            data.messages.pop_back();
        }
        // After a step that works, the same failure is news again and will be told.
        if (step != FollowStep::Failed) {
            lastFailure.clear();
        }
        // An idleS of 0 or less turns this off. With 60, a file last seen growing at 12:00:00 ends
        // the run at the first check from 12:01:00 on.
        if (options.idleS > 0 &&
            std::chrono::duration<double>(Clock::now() - lastGrowth).count() >= options.idleS) {
            break;
        }
    }
    if (!std::cout) {
        std::cerr << "quarnel-cli: cannot write the output\n";
        return 1;
    }
    // No usable result outweighs the limits: status 1 comes before 3.
    if (!available) {
        return 1;
    }
    return failing && profile != nullptr ? 3 : 0;
}
