// quarnel-cli: processes data files with the engine, without any window.
#include "cli/options.h"
#include "cli/progress_bar.h"
#include "cli/report.h"
#include "engine/data_processor.h"
#include "engine/limit_profile.h"
#include "engine/verdict.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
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
    bool anyFail = false;

    // A bar in a log file or pipe is only noise.
    const bool showProgress = !options.quiet && isatty(STDERR_FILENO) == 1;
    const DataProcessor processor;
    bool allAvailable = true;
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        const std::string& argument = options.files[i];
        std::string label = std::filesystem::path(argument).filename().string();
        if (options.files.size() > 1) {
            label = "[" + std::to_string(i + 1) + "/" + std::to_string(options.files.size()) + "] " + label;
        }
        ProgressBar bar(label, stderr);
        ProcessingResult result;
        // Running out of memory on a huge file fails that file, not the whole run.
        // An argument is a path as it stands: blanks may belong to the name.
        try {
            result = processor.process(argument, options.ambientTempColumn, std::string(), options.threadMode,
                                       showProgress ? bar.callback() : ProgressCallback(), analysis);
        } catch (const std::exception& e) {
            result = ProcessingResult{};
            result.messages.push_back(std::string("Processing failed: ") + e.what());
        }
        bar.clear();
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
    }
    if (!std::cout) {
        std::cerr << "quarnel-cli: cannot write the output\n";
        return 1;
    }
    if (anyFail && !options.limitsPath.empty()) {
        return 3;
    }
    return allAvailable ? 0 : 1;
}
