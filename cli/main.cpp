// quarnel-cli: processes data files with the engine, without any window.
#include "cli/batch.h"
#include "cli/options.h"
#include "cli/progress_bar.h"
#include "cli/report.h"
#include "engine/data_processor.h"
#include "engine/data_reader.h"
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
#include <vector>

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
    layouts.userProfiles = loadUserFormatProfiles();
    if (options.listLayouts) {
        std::cout << layoutListText(layoutsToTry(std::string(), layouts.userProfiles));
        return 0;
    }
    if (!options.layout.empty()) {
        std::string error;
        layouts.forced = resolveLayoutArgument(options.layout, layoutsToTry(std::string(), layouts.userProfiles), error);
        if (layouts.forced.empty()) {
            std::cerr << "quarnel-cli: " << error << '\n';
            return 2;
        }
    }

    LimitProfile profile;
    if (!options.limitsPath.empty()) {
        std::string error;
        if (!loadLimitProfile(options.limitsPath, profile, error)) {
            std::cerr << "quarnel-cli: " << error << '\n';
            return 2;
        }
    }
    AnalysisOptions analysis;
    analysis.timeAxis = options.verdictRequested;
    analysis.scanIntervalS = options.scanIntervalS;
    analysis.stability = options.stability;
    analysis.layouts = &layouts;
    // The report's curves and data sheet are drawn from the values.
    const bool reportWanted = !options.reportFile.empty() || !options.reportDir.empty();
    analysis.keepValues = options.includeColumns || reportWanted || options.verdictRequested;
    bool anyFail = false;

    // A bar in a log file or pipe is only noise.
    const bool showProgress = !options.quiet && standardErrorIsTerminal();
    const std::vector<std::string> files = expandFileArguments(options.files, options.recursive);
    if (files.empty()) {
        std::cerr << "quarnel-cli: no data file found\n";
        return 1;
    }
    DataProcessor processor;
    bool allAvailable = true;
    bool reportsWritten = true;
    StatusLine status(stderr);
    // Called on this thread in argument order, also in a batch.
    const auto writeResult = [&](std::size_t i, const ProcessingResult& result) {
        const std::string& argument = files[i];
        const bool available = isResultAvailable(result);
        allAvailable = allAvailable && available;
        TableOptions tableOptions = options.table;
        tableOptions.ambientTempColumn = options.ambientTempColumn;
        const std::vector<DisplayRow> table = buildDisplayRows(result, available, tableOptions);
        std::optional<RunVerdict> verdict;
        if (options.verdictRequested) {
            verdict = judgeRun(result, options.limitsPath.empty() ? nullptr : &profile,
                               currentMultiplierFor(options.table.currentSetting, options.table.customMultiplierText));
            anyFail = anyFail || verdict->verdict == Verdict::Fail;
        }
        const RunVerdict* judged = verdict ? &*verdict : nullptr;

        status.clear();
        if (options.format == OutputFormat::Json) {
            writeResultJson(std::cout, argument, result, table, options.includeColumns, judged);
            std::cout << '\n';
        } else {
            if (i > 0) {
                std::cout << '\n';
            }
            writeTextReport(std::cout, argument, result, table, options.table.dataUnit, judged);
        }
        std::cout.flush();

        if (reportWanted) {
            const std::u8string inDir =
                (pathFromUtf8(options.reportDir) / pathFromUtf8(reportFileName(result.path.empty() ? argument : result.path)))
                    .u8string();
            const std::string target =
                !options.reportFile.empty() ? trimWhitespace(options.reportFile) : std::string(inDir.begin(), inDir.end());
            if (!available) {
                std::cerr << "quarnel-cli: no report for " << argument << ": it gave no result\n";
                reportsWritten = false;
                return;
            }
            ReportRequest request;
            request.table = tableOptions;
            request.readMode = options.threadMode;
            request.includeData = options.reportData;
            request.preamble = readFilePreamble(result, std::string(), &layouts);
            request.verdict = judged;
            request.limits = options.limitsPath.empty() ? nullptr : &profile;
            const ReportOutcome outcome = writeReportWorkbook(target, result, request);
            if (!outcome.ok) {
                std::cerr << "quarnel-cli: cannot write the report " << target << ": " << outcome.error << '\n';
                reportsWritten = false;
            } else if (!options.quiet) {
                std::cerr << "quarnel-cli: report written to " << target << '\n';
            }
        }
    };
    // An argument is a path as it stands: blanks may belong to the name.
    const auto process = [&](const std::string& file, ThreadMode mode, const ProgressCallback& progress,
                             ScanBuffers* buffers) {
        AnalysisOptions job = analysis;
        job.buffers = buffers;
        return processor.process(file, options.ambientTempColumn, std::string(), mode, progress, job);
    };

    if (files.size() == 1) {
        const std::string& argument = files[0];
        const std::u8string name = std::filesystem::path(std::u8string(argument.begin(), argument.end())).filename().u8string();
        ProgressBar bar(std::string(name.begin(), name.end()), stderr);
        ProcessingResult result;
        // Running out of memory on a huge file fails that file, not the whole run.
        try {
            result = process(files[0], options.threadMode, showProgress ? bar.callback() : ProgressCallback(), nullptr);
        } catch (const std::exception& e) {
            result = ProcessingResult{};
            result.messages.push_back(std::string("Processing failed: ") + e.what());
        }
        bar.clear();
        writeResult(0, result);
    } else {
        BatchSettings settings;
        settings.threadMode = options.threadMode;
        processBatch(
            files, settings,
            [&](const std::string& file, ThreadMode mode, ScanBuffers& buffers) { return process(file, mode, {}, &buffers); },
            writeResult,
            showProgress ? [&](const BatchProgress& progress) { status.show(batchProgressText(progress)); }
                         : std::function<void(const BatchProgress&)>());
        status.clear();
    }
    if (!std::cout) {
        std::cerr << "quarnel-cli: cannot write the output\n";
        return 1;
    }
    if (!reportsWritten) {
        return 1;
    }
    if (anyFail && !options.limitsPath.empty()) {
        return 3;
    }
    return allAvailable ? 0 : 1;
}
