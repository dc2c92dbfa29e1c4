/*
 * Turns the argument list into a CliOptions record or a single error text. parseCliOptions splits
 * an argument into name and value, looks the name up in kOptions and lets that row's function
 * check and store the value; arguments that are no option are collected as files. Those functions
 * report failure through a returned text, and the first nonempty one ends the parse. Rules that
 * tie several options together are checked after the loop, so options may come in any order. When
 * an option is repeated, the later value replaces the earlier one.
 */
#include "cli/options.h"

#include "engine/text.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// Applies an option's value; returns an error text, empty on success.
using ApplyOption = std::string (*)(CliOptions& options, const std::string& value);

// One row of kOptions. The row's function is the only place where an option's value is checked and
// stored; parseCliOptions itself knows nothing about single options.
struct OptionRule {
    std::string_view name;
    // Decides whether parseCliOptions may consume the following argument. A row with false gets an
    // empty value, which its function ignores.
    bool takesValue;
    ApplyOption apply;
};

// Checks the syntax and the 32-bit range only. Whether the column exists cannot be told here,
// since no file has been read.
std::string applyAmbient(CliOptions& options, const std::string& value) {
    std::int32_t index = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, index);
    // from_chars stops at the first character it cannot use and still reports success, so ptr must
    // have reached the end: "3x" parses as 3 but is refused because the x is left over. A number
    // beyond 32 bits sets ec. A leading plus sign is refused as well.
    if (value.empty() || ec != std::errc{} || ptr != end) {
        return "invalid value for --ambient: '" + value + "' (expected a column index, -1 for the last column)";
    }
    options.ambientTempColumn = index;
    return {};
}

// Matching is exact and case-sensitive, here and in applyFormat, applyUnit and applyCurrent:
// "auto" is accepted, "Auto" is not. A refused word leaves the field as it was.
std::string applyRead(CliOptions& options, const std::string& value) {
    if (value == "auto") {
        options.threadMode = ThreadMode::Auto;
    } else if (value == "single") {
        options.threadMode = ThreadMode::Single;
    } else if (value == "multi") {
        options.threadMode = ThreadMode::Multi;
    } else {
        return "invalid value for --read: '" + value + "' (expected auto, single or multi)";
    }
    return {};
}

std::string applyFormat(CliOptions& options, const std::string& value) {
    if (value == "text") {
        options.format = OutputFormat::Text;
    } else if (value == "json") {
        options.format = OutputFormat::Json;
    } else {
        return "invalid value for --format: '" + value + "' (expected text or json)";
    }
    return {};
}

std::string applyUnit(CliOptions& options, const std::string& value) {
    if (value == "celsius") {
        options.table.dataUnit = DataUnit::Celsius;
    } else if (value == "kelvin") {
        options.table.dataUnit = DataUnit::Kelvin;
    } else {
        return "invalid value for --unit: '" + value + "' (expected celsius or kelvin)";
    }
    return {};
}

// The words name a setting and are not parsed as numbers, so "1.0a" is refused although it means
// the same current as "1a".
std::string applyCurrent(CliOptions& options, const std::string& value) {
    if (value == "1a") {
        options.table.currentSetting = CurrentSetting::OneAmp;
    } else if (value == "0.1a") {
        options.table.currentSetting = CurrentSetting::TenthAmp;
    } else if (value == "custom") {
        // The factor itself arrives through --multiplier and is stored in a separate field, so the
        // two options work in either order.
        options.table.currentSetting = CurrentSetting::CustomMultiplier;
    } else {
        return "invalid value for --current: '" + value + "' (expected 1a, 0.1a or custom)";
    }
    return {};
}

// The table's text options are taken as typed, like the main page's fields:
// an unusable text falls back to its default when the table is built.
template <std::string TableOptions::*field>
std::string applyTableText(CliOptions& options, const std::string& value) {
    // The field is a template argument, not a captured value, so each instantiation is a plain
    // function that fits the ApplyOption pointer. One template thus serves all the text options of
    // the table.
    options.table.*field = value;
    return {};
}

// A finite number that takes the whole text.
bool readNumber(std::string_view text, double& value) {
    // from_chars ignores the locale, so the decimal sign is a point whatever the system setting.
    // It also accepts "inf" and "nan", which is why the result has to pass isfinite as well. The
    // value may have been written even when the function returns false, so callers use it only on
    // true.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc{} && ptr == text.data() + text.size() && std::isfinite(value);
}

std::string applyLimits(CliOptions& options, const std::string& value) {
    // An empty limitsPath stands for "no profile". Without this check "--limits=" would ask for a
    // verdict while leaving no profile to judge by.
    if (value.empty()) {
        return "missing value for --limits";
    }
    // Only the path is kept; the profile is not opened or checked during parsing.
    options.limitsPath = value;
    options.verdictRequested = true;
    return {};
}

std::string applyStability(CliOptions& options, const std::string& value) {
    // Set before the text is checked. A refused text still comes back as an error, and
    // parseCliOptions stops on it.
    options.verdictRequested = true;
    return parseStabilityText(value, options.stability);
}

std::string applyInterval(CliOptions& options, const std::string& value) {
    double seconds = 0;
    // Zero is refused along with negative numbers, since scans need some time between them.
    // Fractions such as 0.5 are accepted.
    if (!readNumber(value, seconds) || seconds <= 0) {
        return "invalid value for --interval: '" + value + "' (expected seconds above 0)";
    }
    options.scanIntervalS = seconds;
    options.verdictRequested = true;
    return {};
}

// Shared by --every and --idle: target is the field to fill and name goes into the error text.
// Zero is refused for both, so the idleS default of 0, which means never stop, can be had only by
// leaving --idle out.
std::string applySeconds(CliOptions& options, double& target, const char* name, const std::string& value) {
    double seconds = 0;
    // The upper bound is inclusive: 1e9 passes and anything larger gets the same error text as
    // zero or a negative number.
    if (!readNumber(value, seconds) || !(seconds > 0) || seconds > 1e9) {
        return std::string("invalid value for ") + name + ": '" + value + "' (expected seconds above 0)";
    }
    target = seconds;
    // The defaults are valid values too, so everyS and idleS alone cannot tell whether the user
    // gave them. This flag lets parseCliOptions insist on --follow.
    options.everyOrIdleGiven = true;
    return {};
}

// New options get one row here and one line in the usage text.
constexpr OptionRule kOptions[] = {
    {"--ambient", true, applyAmbient},
    {"--read", true, applyRead},
    {"--format", true, applyFormat},
    {"--unit", true, applyUnit},
    {"--hotspots", true, applyTableText<&TableOptions::hotspotCountText>},
    {"--current", true, applyCurrent},
    {"--multiplier", true, applyTableText<&TableOptions::customMultiplierText>},
    {"--decimals", true, applyTableText<&TableOptions::decimalPlacesText>},
    {"--low", true, applyTableText<&TableOptions::highlightLowText>},
    {"--high", true, applyTableText<&TableOptions::highlightHighText>},
    {"--limits", true, applyLimits},
    {"--stability", true, applyStability},
    {"--interval", true, applyInterval},
    {"--forecast", false, [](CliOptions& o, const std::string&) {
         o.forecastRequested = true;
         // A forecast is judged as part of the verdict, so asking for one switches the verdict on
         // without --limits or --stability.
         o.verdictRequested = true;
         return std::string{};
     }},
    {"--follow", false, [](CliOptions& o, const std::string&) {
         o.follow = true;
         // Rows do not call one another, so what --follow implies is spelled out here. A flag
         // added to the --forecast row has to be added to this one too.
         o.forecastRequested = true;
         o.verdictRequested = true;
         return std::string{};
     }},
    {"--every", true, [](CliOptions& o, const std::string& v) { return applySeconds(o, o.everyS, "--every", v); }},
    {"--idle", true, [](CliOptions& o, const std::string& v) { return applySeconds(o, o.idleS, "--idle", v); }},
    {"--report", true, [](CliOptions& o, const std::string& v) { o.reportFile = v; return std::string{}; }},
    {"--report-dir", true, [](CliOptions& o, const std::string& v) { o.reportDir = v; return std::string{}; }},
    {"--report-data", false, [](CliOptions& o, const std::string&) { o.reportData = true; return std::string{}; }},
    {"--columns", false, [](CliOptions& o, const std::string&) { o.includeColumns = true; return std::string{}; }},
    {"--quiet", false, [](CliOptions& o, const std::string&) { o.quiet = true; return std::string{}; }},
    {"--recursive", false, [](CliOptions& o, const std::string&) { o.recursive = true; return std::string{}; }},
    {"--layout", true, [](CliOptions& o, const std::string& v) { o.layout = v; return std::string{}; }},
    {"--list-layouts", false, [](CliOptions& o, const std::string&) { o.listLayouts = true; return std::string{}; }},
    {"--no-user-layouts", false,
     [](CliOptions& o, const std::string&) { o.noUserLayouts = true; return std::string{}; }},
    {"--help", false, [](CliOptions& o, const std::string&) { o.showHelp = true; return std::string{}; }},
};

// Returns the row whose name matches exactly, or null. Abbreviations are not accepted, so "--rec"
// does not find --recursive. The pointer refers to the constant table and stays valid for the
// whole run.
const OptionRule* findOption(std::string_view name) {
    for (const auto& rule : kOptions) {
        if (rule.name == name) {
            return &rule;
        }
    }
    return nullptr;
}

}  // namespace

// Splits the text at the first colon into a kind and a comma-separated list of numbers, then
// assigns the numbers by position. The criterion is written only on success; after an error the
// caller's value is untouched.
std::string parseStabilityText(const std::string& text, StabilityCriterion& criterion) {
    const auto colon = text.find(':');
    // Without a colon, colon is npos and substr returns the whole text, so "rate" alone gives the
    // kind "rate" and no values.
    const std::string kind = text.substr(0, colon);
    std::vector<double> values;
    if (colon != std::string::npos) {
        std::string_view rest = std::string_view(text).substr(colon + 1);
        // For "rate:1,60" the first pass reads "1" and drops "1,", the second reads "60", finds no
        // comma and ends. An empty piece fails in readNumber, so "rate:", "rate:1," and
        // "rate:1,,2" are all refused; a parameter can be left out only at the end.
        for (;;) {
            const auto comma = rest.find(',');
            double value = 0;
            if (!readNumber(rest.substr(0, comma), value) || value < 0) {
                return "invalid value for --stability: '" + text + "' (parameters are numbers of 0 or more)";
            }
            values.push_back(value);
            if (comma == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(comma + 1);
        }
    }
    // Starts from the defaults, not from the current criterion. After "--stability rate:2,30
    // --stability rate:5" the window is therefore the default again and not 30.
    StabilityCriterion parsed;
    std::size_t allowed = 0;
    if (kind == "none") {
        parsed.kind = StabilityKind::None;
    } else if (kind == "rate") {
        parsed.kind = StabilityKind::Rate;
        allowed = 2;
        // The order of the pointers is the order of R and W in the text. "rate:2" sets
        // rateKPerHour to 2 and leaves windowMin at its default.
        double* fields[] = {&parsed.rateKPerHour, &parsed.windowMin};
        // The bound on allowed keeps the index inside the pointer array when too many numbers were
        // given; that case is reported further down.
        for (std::size_t i = 0; i < values.size() && i < allowed; ++i) {
            *fields[i] = values[i];
        }
    } else if (kind == "readings") {
        parsed.kind = StabilityKind::Readings;
        allowed = 4;
        if (!values.empty()) {
            // The range is checked before the cast because converting a double that does not fit
            // the integer type is undefined. The floor comparison refuses fractions such as 2.5.
            if (values[0] < 1 || values[0] > 1000 || values[0] != std::floor(values[0])) {
                return "invalid value for --stability: '" + text + "' (N is a whole number from 1 to 1000)";
            }
            parsed.readings = static_cast<std::int32_t>(values[0]);
        }
        double* fields[] = {&parsed.spacingPercent, &parsed.spacingMin, &parsed.bandK};
        // Starts at 1 because N was handled above as a whole number. For "readings:5,20" values[1]
        // is 20 and goes to fields[0], the spacing in percent; spacingMin and bandK keep their
        // defaults.
        for (std::size_t i = 1; i < values.size() && i < allowed; ++i) {
            *fields[i - 1] = values[i];
        }
    } else {
        return "invalid value for --stability: '" + text + "' (expected none, rate[:R,W] or readings[:N,P,M,D])";
    }
    // One check serves all kinds: "rate:1,60,5" has 3 values where 2 are allowed, and "none:1"
    // fails because none allows 0.
    if (values.size() > allowed) {
        return "invalid value for --stability: '" + text + "' (too many parameters)";
    }
    criterion = parsed;
    return {};
}

// Walks the arguments once and stops at the first mistake. When error is set, options holds only
// what was applied up to that point and should not be used.
CliParseResult parseCliOptions(const std::vector<std::string>& args) {
    CliParseResult result;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is a file name like any other.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            result.options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = arg.find('=');
        // A view into args, which outlives the loop. Only the first equals sign splits:
        // "--layout=a=b" gives the name "--layout" and the value "a=b". Without one, equals is
        // npos and the name is the whole argument.
        const std::string_view name = std::string_view(arg).substr(0, equals);
        const OptionRule* rule = findOption(name);
        if (rule == nullptr) {
            result.error = "unknown option: " + std::string(name);
            return result;
        }
        std::string value;
        if (!rule->takesValue) {
            // Tests for the sign itself and not for a nonempty value, so "--quiet=" is refused
            // just like "--quiet=yes".
            if (equals != std::string::npos) {
                result.error = std::string(name) + " takes no value";
                return result;
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // Advancing i keeps the loop from seeing the value again as an argument. The next
            // argument is taken whatever it looks like, which is what lets "--ambient -1" work;
            // equally, "--layout --quiet" takes "--quiet" as the layout.
            value = args[++i];
        } else {
            result.error = "missing value for " + std::string(name);
            return result;
        }
        // The value is trimmed here, once for all options, because from_chars does not skip
        // leading blanks.
        result.error = rule->apply(result.options, trimWhitespace(value));
        if (!result.error.empty()) {
            return result;
        }
    }
    // The checks form one chain, so only the first broken rule is reported. --help and
    // --list-layouts need no FILE because they read none.
    if (result.options.files.empty() && !result.options.showHelp && !result.options.listLayouts) {
        result.error = "no FILE given";
    } else if (!result.options.reportFile.empty() && !result.options.reportDir.empty()) {
        result.error = "--report and --report-dir exclude each other";
    } else if (!result.options.reportFile.empty() && result.options.files.size() > 1) {
        result.error = "--report takes one FILE; use --report-dir for several";
    } else if (result.options.reportData && result.options.reportFile.empty() && result.options.reportDir.empty()) {
        result.error = "--report-data needs --report or --report-dir";
    } else if (result.options.everyOrIdleGiven && !result.options.follow) {
        result.error = "--every and --idle need --follow";
    } else if (result.options.follow && (result.options.files.size() != 1 || result.options.recursive)) {
        result.error = "--follow takes one FILE";
    } else if (result.options.follow && (!result.options.reportFile.empty() || !result.options.reportDir.empty())) {
        result.error = "--follow writes no report; run --report on the file once it is complete";
    }
    return result;
}

// Adjacent literals are joined without a separator, so each line carries its own line feed. The
// defaults quoted in the text are copies: changing one in CliOptions, such as everyS, means
// changing it here as well.
std::string cliUsage() {
    return "usage: quarnel-cli [--ambient N] [--read auto|single|multi] [--format text|json] [--columns] [--quiet]\n"
           "                   [--unit celsius|kelvin] [--hotspots N] [--current 1a|0.1a|custom] [--multiplier X]\n"
           "                   [--decimals N] [--low X] [--high X] [--recursive]\n"
           "                   [--limits FILE] [--stability none|rate[:R,W]|readings[:N,P,M,D]] [--interval S]\n"
           "                   [--forecast] [--report FILE.xlsx | --report-dir DIR] [--report-data]\n"
           "                   [--follow [--every S] [--idle S]]\n"
           "                   [--layout NAME|FILE.json] [--no-user-layouts] FILE...\n"
           "       quarnel-cli --list-layouts [--no-user-layouts]\n"
           "  --ambient N      index of the ambient temperature column, -1 for the last (default -1)\n"
           "  --read MODE      parse on one thread (single), several (multi) or by file size (auto, default)\n"
           "  --format FORMAT  a readable report (text, default) or one JSON object per file (json)\n"
           "  --columns        include every column's values in the JSON output\n"
           "  --quiet          no progress bar\n"
           "  --recursive      a FOLDER argument stands for the data files below it\n"
           "  --layout L       read every file with the layout named L, or the JSON profile file L,\n"
           "                   instead of recognising it from the file (see --list-layouts); a relative\n"
           "                   path not found from the working folder is taken from the data folder\n"
           "                   (formats/NAME.json)\n"
           "  --list-layouts   the layouts tried, in order, with the first line each expects\n"
           "  --no-user-layouts  leave out the profiles saved in the data folder's formats/\n"
           "Several files are processed at once, small ones side by side; the output keeps their order.\n"
           "Result table, read like the main page's fields (unusable text falls back to the default):\n"
           "  --unit UNIT      celsius (default): maxima, contact resistance of voltage channels;\n"
           "                   kelvin: rise over the ambient column\n"
           "  --hotspots N     thermocouples per sample; below 2 no grouping (default 0)\n"
           "  --current RANGE  1a (x1000, default), 0.1a (x10000) or custom (--multiplier)\n"
           "  --multiplier X   volts to milliohms with --current custom (default 1000)\n"
           "  --decimals N     decimals of the values, 0 to 10 (default 3)\n"
           "  --low X, --high X  mark values below X or above X (after scaling)\n"
           "Verdict (any of these adds the time axis and the verdict to the output):\n"
           "  --limits FILE    limit profile (JSON): rules of channels with riseK, maxC, milliohm\n"
           "  --stability C    thermal equilibrium: none (default); rate:R,W steady when the last W minutes\n"
           "                   span at most R x W / 60 K (default 1,60); readings:N,P,M,D steady when N\n"
           "                   readings max(P % of the elapsed time, M minutes) apart span at most D K\n"
           "                   (default 3,10,10,1)\n"
           "  --interval S     seconds between scans where the file has no readable time column (default 1)\n"
           "  --forecast       fit each temperature channel's heating with a first-order response: forecast\n"
           "                   final rise, its standard error, time constant and equilibrium time, and the\n"
           "                   run's forecast verdict against the limits\n"
           "Live run (one FILE that a logger is still writing):\n"
           "  --follow         read FILE, then only the lines appended to it, with one output per update (one\n"
           "                   JSON line with --format json) until the verdict is decided (every judged channel\n"
           "                   steady, or a limit failed), FILE stops growing for --idle seconds, or Ctrl+C;\n"
           "                   implies --forecast; the exit status is the last update's\n"
           "  --every S        seconds between looks at FILE (default 1)\n"
           "  --idle S         stop once FILE has not grown for S seconds (default: never)\n"
           "Test report (an Excel workbook: result tables, curves, provenance, and the verdict when asked):\n"
           "  --report FILE.xlsx  the workbook of the one FILE\n"
           "  --report-dir DIR    one workbook per FILE in DIR, named <name>_报告.xlsx; files of the same name\n"
           "                      get <name> (2)_报告.xlsx, <name> (3)_报告.xlsx, ... in argument order\n"
           "  --report-data       add every value: sheet 数据, then 数据 (2), ... of 1,048,575 rows each\n"
           "The curves run over the file's time column when it has one (else over the row number).\n"
           "Exit status: 0 when every file gave a result, 1 when any did not or a report could not be\n"
           "written, 2 on a usage error, 3 when --limits is given, every file was read and a\n"
           "file's verdict is fail or unknown (a limit that could not be checked).\n";
}
