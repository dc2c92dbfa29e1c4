// quarnel-cli: processes data files with the engine, without any window.
#include "cli/batch.h"
#include "cli/follow_run.h"
#include "cli/options.h"
#include "cli/progress_bar.h"
#include "cli/report.h"
#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "engine/forecast.h"
#include "engine/limit_profile.h"
#include "engine/text.h"
#include "engine/verdict.h"
#include "platform/console.h"
#include "report/workbook_report.h"
#include "storage/format_profiles.h"
#include "storage/paths.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

// Settles everything that can be refused early (options, layouts, limits, report names) before a
// data file is processed. Then one of three paths runs: following one file, a single file with its
// own bar, or a batch. Exit status 2 means a bad request, 1 a missing file, result, report or
// output, 3 a run that did not meet the given limits, and 0 the rest.
int main(int argc, char** argv) {
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    const CliParseResult parsed = parseCliOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "quarnel-cli: " << parsed.error << '\n' << cliUsage();
        return 2;
    }
    const CliOptions& options = parsed.options;
    if (options.showHelp) {
        std::cout << cliUsage();
        return 0;
    }
    LayoutChoice layouts;
    // Loaded before the list and the forced layout are handled, since both look among the user's
    // layouts too. A problem in one is reported but does not stop the run.
    if (!options.noUserLayouts) {
        FormatProfiles user = loadUserFormatProfiles();
        for (const auto& problem : user.problems) {
            std::cerr << "quarnel-cli: " << problem << '\n';
        }
        layouts.userProfiles = std::move(user.profiles);
    }
    if (options.listLayouts) {
        std::cout << layoutListText(layoutsToTry(std::string(), layouts.userProfiles));
        return 0;
    }
    if (!options.layout.empty()) {
        std::string error;
        // An empty answer means the argument matched no layout; error then says why.
        layouts.forced = resolveLayoutArgument(options.layout, layoutsToTry(std::string(), layouts.userProfiles), error);
        if (layouts.forced.empty()) {
            std::cerr << "quarnel-cli: " << error << '\n';
            return 2;
        }
    }

    // Stays empty without a limits file. Callees are told so by a null pointer, not by an empty
    // profile.
    LimitProfile profile;
    if (!options.limitsPath.empty()) {
        std::string error;
        if (!loadLimitProfile(options.limitsPath, profile, error)) {
            std::cerr << "quarnel-cli: " << error << '\n';
            return 2;
        }
    }
    // The report's curves and data sheet are drawn from the values, over the
    // file's time column when it has one.
    const bool reportWanted = !options.reportFile.empty() || !options.reportDir.empty();
    AnalysisOptions analysis;
    analysis.timeAxis = options.verdictRequested || reportWanted;
    // A report alone uses a time column if there is one; a verdict also allows a time axis from
    // another source.
    analysis.timeColumnOnly = !options.verdictRequested;
    analysis.scanIntervalS = options.scanIntervalS;
    analysis.stability = options.stability;
    // Only the address is kept, so layouts must outlive each use of analysis and must not change
    // once processing starts.
    analysis.layouts = &layouts;
    // Keeping the values costs memory on large files, so it is done only when an output or the
    // verdict needs them.
    analysis.keepValues = options.includeColumns || reportWanted || options.verdictRequested;
    bool anyFail = false;

    // A bar in a log file or pipe is only noise.
    const bool showProgress = !options.quiet && standardErrorIsTerminal();
    const std::vector<std::string> files = expandFileArguments(options.files, options.recursive);
    // Reached, for example, when --recursive is given a folder without data files.
    if (files.empty()) {
        std::cerr << "quarnel-cli: no data file found\n";
        return 1;
    }
    // Checked after the expansion, so with --recursive a folder holding exactly one data file is
    // accepted.
    if (options.follow) {
        if (files.size() != 1) {
            std::cerr << "quarnel-cli: --follow takes one FILE\n";
            return 2;
        }
        return followRun(options, files.front(), layouts, options.limitsPath.empty() ? nullptr : &profile, analysis);
    }
    // One workbook per file, each of its own name; none may be a data file.
    std::vector<std::string> reportTargets;
    // Built for the whole list at once so that names can be kept apart; entry i belongs to
    // files[i].
    const std::vector<std::string> reportNames = reportFileNames(files);
    if (!options.reportFile.empty()) {
        reportTargets.push_back(trimWhitespace(options.reportFile));
    } else if (!options.reportDir.empty()) {
        for (const auto& name : reportNames) {
            reportTargets.push_back(utf8FromPath(pathFromUtf8(options.reportDir) / pathFromUtf8(name)));
        }
    }
    // Each target is compared with each input, as the report of one file could overwrite another
    // file still to be read. The comparison is by identity on disk, so links and other spellings
    // of a path are caught. A target that does not exist yet gives an error or false and passes.
    for (const auto& target : reportTargets) {
        for (const auto& file : files) {
            std::error_code ec;
            if (std::filesystem::equivalent(pathFromUtf8(target), pathFromUtf8(file), ec) && !ec) {
                std::cerr << "quarnel-cli: the report " << target << " would replace the data file " << file
                          << "; give the report another name\n";
                return 2;
            }
        }
    }
    DataProcessor processor;
    bool allAvailable = true;
    bool reportsWritten = true;
    StatusLine status(stderr);
    // Called on this thread in argument order, also in a batch.
    const auto writeResult = [&](std::size_t i, const ProcessingResult& result) {
        const std::string& argument = files[i];
        const bool available = isResultAvailable(result);
        // One file without a result is enough to make the exit status 1, but the others are still
        // written.
        allAvailable = allAvailable && available;
        TableOptions tableOptions = options.table;
        // The same table options serve the printed table and the workbook, so the two agree.
        tableOptions.ambientTempColumn = options.ambientTempColumn;
        const std::vector<DisplayRow> table = buildDisplayRows(result, available, tableOptions);
        std::optional<RunVerdict> verdict;
        if (options.verdictRequested) {
            verdict = judgeRun(result, options.limitsPath.empty() ? nullptr : &profile,
                               currentMultiplierFor(options.table.currentSetting, options.table.customMultiplierText));
            // A limit that could not be checked never lets a run pass.
            anyFail = anyFail || verdict->verdict == Verdict::Fail || verdict->verdict == Verdict::Unknown;
        }
        // Points into the local optional, as forecasted does below; both are valid only until this
        // call returns, which covers the report written further down.
        const RunVerdict* judged = verdict ? &*verdict : nullptr;
        // Only told, never judged on: the exit status stays the verdict's.
        std::optional<RunForecast> forecast;
        if (options.forecastRequested) {
            // Over the ambient the analysis resolved: -1 with a voltage column last is another column.
            forecast = forecastRun(result, static_cast<std::int32_t>(ambientColumnFor(result, options.ambientTempColumn)),
                                   options.stability,
                                   options.limitsPath.empty() ? nullptr : &profile);
        }
        const RunForecast* forecasted = forecast ? &*forecast : nullptr;

        // Takes the progress line off the terminal before the result is printed, or the two would
        // mix on one line.
        status.clear();
        if (options.format == OutputFormat::Json) {
            writeResultJson(std::cout, argument, result, table, options.includeColumns, judged, forecasted);
            std::cout << '\n';
        } else {
            // Separates text reports by a blank line, with none before the first. JSON gets one
            // line end per result.
            if (i > 0) {
                std::cout << '\n';
            }
            writeTextReport(std::cout, argument, result, table, options.table.dataUnit, judged, forecasted);
        }
        // Brings the result out before any message about its report goes to standard error.
        std::cout.flush();

        if (reportWanted) {
            const std::string& target = reportTargets[i];
            // The result has already been printed with its messages; only the workbook is left
            // out.
            if (!available) {
                std::cerr << "quarnel-cli: no report for " << argument << ": it gave no result\n";
                reportsWritten = false;
                return;
            }
            ReportRequest request;
            request.table = tableOptions;
            request.readMode = options.threadMode;
            request.includeData = options.reportData;
            // Reads the head of the file again, with the same layouts the analysis used.
            request.preamble = readFilePreamble(result, std::string(), &layouts);
            request.verdict = judged;
            request.limits = options.limitsPath.empty() ? nullptr : &profile;
            request.forecast = forecasted;
            const ReportOutcome outcome = writeReportWorkbook(target, result, request);
            if (!outcome.ok) {
                std::cerr << "quarnel-cli: cannot write the report " << target << ": " << outcome.error << '\n';
                // A failed report does not stop the batch; it is remembered for the exit status.
                reportsWritten = false;
            } else if (const std::string usual = reportFileName(argument);
                       !options.reportDir.empty() && reportNames[i] != usual) {
                // Said even when quiet: the name is not the one the user looks for.
                std::size_t earlier = 0;
                // Looks for the file that got the usual name first, ignoring case. For i = 3 it
                // tries names 0 and 1 and otherwise settles on 2, so the index stays below i.
                while (earlier + 1 < i && !equalsIgnoreCase(reportNames[earlier], usual)) {
                    ++earlier;
                }
                std::cerr << "quarnel-cli: report written to " << target << " (" << usual << " is taken by "
                          << files[earlier] << ")\n";
            } else if (!options.quiet) {
                std::cerr << "quarnel-cli: report written to " << target << '\n';
            }
        }
    };
    // An argument is a path as it stands: blanks may belong to the name.
    const auto process = [&](const std::string& file, ThreadMode mode, const ProgressCallback& progress,
                             ScanBuffers* buffers) {
        // Each call works on its own copy, because batch workers run this at the same time with
        // different buffers. The shared analysis is only read.
        AnalysisOptions job = analysis;
        job.buffers = buffers;
        return processor.process(file, options.ambientTempColumn, std::string(), mode, progress, job);
    };

    if (files.size() == 1) {
        const std::string& argument = files[0];
        // Goes through char8_t so that the argument's bytes are read as UTF-8 on each platform,
        // not in the system's code page. Only the last part of the path labels the bar.
        const std::u8string name = std::filesystem::path(std::u8string(argument.begin(), argument.end())).filename().u8string();
        ProgressBar bar(std::string(name.begin(), name.end()), stderr);
        ProcessingResult result;
        // Running out of memory on a huge file fails that file, not the whole run.
        try {
            // An empty callback turns progress off. No buffers are passed, since there is no
            // second file to reuse them for.
            result = process(files[0], options.threadMode, showProgress ? bar.callback() : ProgressCallback(), nullptr);
        } catch (const std::exception& e) {
            result = ProcessingResult{};
            // The failure becomes a message in an otherwise empty result and takes the normal way
            // through writeResult.
            result.messages.push_back(std::string("Processing failed: ") + e.what());
        }
        bar.clear();
        writeResult(0, result);
    } else {
        BatchSettings settings;
        // The other settings keep their defaults: one worker per hardware thread, and files from
        // 16 MiB up run alone.
        settings.threadMode = options.threadMode;
        // processBatch calls writeResult and the progress function on this thread, so the flags
        // and the status line they share need no lock. Only process runs on the workers.
        processBatch(
            files, settings,
            [&](const std::string& file, ThreadMode mode, ScanBuffers& buffers) { return process(file, mode, {}, &buffers); },
            writeResult,
            showProgress ? [&](const BatchProgress& progress) { status.show(batchProgressText(progress)); }
                         : std::function<void(const BatchProgress&)>());
        status.clear();
    }
    // A failed write leaves the stream in its error state, so one check at the end covers all
    // results.
    if (!std::cout) {
        std::cerr << "quarnel-cli: cannot write the output\n";
        return 1;
    }
    // A file that could not be read outweighs a verdict on the others.
    if (!reportsWritten || !allAvailable) {
        return 1;
    }
    // Without a limits file a verdict is only shown: anyFail may be set, yet the status stays 0.
    return anyFail && !options.limitsPath.empty() ? 3 : 0;
}
