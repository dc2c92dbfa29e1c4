// Command-line options of quarnel-cli: a plain record and the parser that
// fills it, so tests can call it without running the program.
#pragma once

#include "results/result_table.h"
#include "engine/data_model.h"

#include <cstdint>
#include <string>
#include <vector>

enum class OutputFormat { Text, Json };

struct CliOptions {
    // -1 means the last column.
    std::int32_t ambientTempColumn = -1;
    ThreadMode threadMode = ThreadMode::Auto;
    OutputFormat format = OutputFormat::Text;
    // Adds every column's values to the JSON output.
    bool includeColumns = false;
    // No progress bar.
    bool quiet = false;
    // Folder arguments give the data files below them.
    bool recursive = false;
    bool showHelp = false;
    // Workbook of the one input file (--report), or folder for one workbook
    // per input (--report-dir); empty when not asked for.
    std::string reportFile;
    std::string reportDir;
    // Adds the sheet of every value to the workbooks.
    bool reportData = false;
    // The result table's options, as typed; the GUI's defaults. Its ambient
    // column is taken from ambientTempColumn when the table is built.
    TableOptions table;
    // As given on the command line, in order.
    std::vector<std::string> files;
    // The verdict: a limit profile file (empty: none), the equilibrium
    // criterion and the scan interval for files without a time column.
    std::string limitsPath;
    StabilityCriterion stability;
    double scanIntervalS = 1.0;
    // Set by any of --limits, --stability and --interval: only then does the
    // output carry the time axis and the verdict.
    bool verdictRequested = false;
    // --layout: a layout's name or a JSON profile file; empty: recognised per file.
    std::string layout;
    // --list-layouts: print the layouts and their first lines, read nothing.
    bool listLayouts = false;
    // --no-user-layouts: the profiles of the data folder's formats/ are not tried.
    bool noUserLayouts = false;
    // --forecast: each verdict channel's forecast and the run's forecast
    // verdict; implies the verdict.
    bool forecastRequested = false;
    // --follow: the one FILE is watched while it grows, one output per
    // update (implies --forecast); --every: seconds between looks; --idle:
    // stop once the file has not grown for that long (0: never).
    bool follow = false;
    double everyS = 1.0;
    double idleS = 0.0;
    bool everyOrIdleGiven = false;
};

struct CliParseResult {
    CliOptions options;
    // One line naming the mistake; empty when the arguments are usable.
    std::string error;
};

// Parses the arguments after the program name. Accepts "--name value" and
// "--name=value"; "--" ends the options.
CliParseResult parseCliOptions(const std::vector<std::string>& args);

// "none", "rate[:R,W]" or "readings[:N,P,M,D]" into a criterion; missing
// parameters keep their defaults. Returns an error text, empty on success.
std::string parseStabilityText(const std::string& text, StabilityCriterion& criterion);

// The usage text, ending with a line feed.
std::string cliUsage();
