/*
 * Feeds argument lists, without a program name, to parseCliOptions and checks the CliParseResult
 * that comes back. An empty error string means the list was accepted and the options can be read;
 * otherwise the string is the exact message for the user, so rewording a message breaks these
 * tests. The larger tests walk a table of cases, and each case parses afresh with no state carried
 * over. The later tests cover the options for the result table, the stability verdict and the
 * layouts, where one option may also switch on the flag of another.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ParseCliOptions, AcceptedArguments) {
    struct Case {
        std::vector<std::string> args;
        // -1 is also what comes back when --ambient is absent, so a row expecting -1 does not show
        // by itself that the option was read.
        int ambient;
        ThreadMode mode;
        OutputFormat format;
        bool columns;
        bool quiet;
        std::vector<std::string> files;
    };
    const auto A = ThreadMode::Auto, S = ThreadMode::Single, M = ThreadMode::Multi;
    const auto T = OutputFormat::Text, J = OutputFormat::Json;
    // The rows cover both spellings of a value, '--read multi' and '--read=single', and an option
    // after a file. A lone '-' counts as a file, and after '--' even '--quiet' is a file name,
    // which is why quiet stays false in that row.
    const Case cases[] = {
        // args, ambient, mode, format, columns, quiet, files
        {{"a.csv"}, -1, A, T, false, false, {"a.csv"}},
        {{"--ambient", "3", "--read", "multi", "a.csv", "b.csv"}, 3, M, T, false, false, {"a.csv", "b.csv"}},
        {{"--ambient=-1", "--read=single", "--format=json", "a.csv"}, -1, S, J, false, false, {"a.csv"}},
        {{"--format", "json", "--columns", "--quiet", "a.csv"}, -1, A, J, true, true, {"a.csv"}},
        {{"--ambient", " 2 ", "--read", "auto\r\n", "a.csv"}, 2, A, T, false, false, {"a.csv"}},  // values are trimmed
        {{"--ambient", "-7", "a.csv"}, -7, A, T, false, false, {"a.csv"}},  // the engine reports bad indexes
        {{"a.csv", "--quiet", "-"}, -1, A, T, false, true, {"a.csv", "-"}},
        {{"--", "--quiet", "-x.csv"}, -1, A, T, false, false, {"--quiet", "-x.csv"}},
        {{" spaced.csv "}, -1, A, T, false, false, {" spaced.csv "}},  // kept as given
    };
    for (const auto& c : cases) {
        // Adds the argument list to any failure below; without it a failed check inside the loop
        // would not tell which row it came from.
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliParseResult r = parseCliOptions(c.args);
        // EXPECT rather than ASSERT, so one wrong field does not hide the others or the rows that
        // follow.
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.options.ambientTempColumn, c.ambient);
        EXPECT_EQ(r.options.threadMode, c.mode);
        EXPECT_EQ(r.options.format, c.format);
        EXPECT_EQ(r.options.includeColumns, c.columns);
        EXPECT_EQ(r.options.quiet, c.quiet);
        EXPECT_EQ(r.options.files, c.files);
    }
}

TEST(ParseCliOptions, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // Missing and empty values differ: '--ambient' at the end of the list has no value, while an
    // empty string after it is a value that is not a number. 99999999999 is a whole number but too
    // large for a 32-bit int, and gets the same message as 'x'. '--bogus=1' is reported without
    // its '=1'. '--quiet' alone is a valid option and fails on the missing file.
    const Case cases[] = {
        {{}, "no FILE given"},
        {{"--quiet"}, "no FILE given"},
        {{"--bogus", "a.csv"}, "unknown option: --bogus"},
        {{"-q", "a.csv"}, "unknown option: -q"},
        {{"--bogus=1", "a.csv"}, "unknown option: --bogus"},
        {{"a.csv", "--ambient"}, "missing value for --ambient"},
        {{"a.csv", "--format"}, "missing value for --format"},
        {{"--ambient", "x", "a.csv"}, "invalid value for --ambient: 'x' (expected a column index, -1 for the last column)"},
        {{"--ambient", "1.5", "a.csv"}, "invalid value for --ambient: '1.5' (expected a column index, -1 for the last column)"},
        {{"--ambient", "", "a.csv"}, "invalid value for --ambient: '' (expected a column index, -1 for the last column)"},
        {{"--ambient", "99999999999", "a.csv"},
         "invalid value for --ambient: '99999999999' (expected a column index, -1 for the last column)"},
        {{"--read", "fast", "a.csv"}, "invalid value for --read: 'fast' (expected auto, single or multi)"},
        {{"--format", "xml", "a.csv"}, "invalid value for --format: 'xml' (expected text or json)"},
        {{"--quiet=yes", "a.csv"}, "--quiet takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Compares the message alone; what options holds after an error is left open.
        EXPECT_EQ(parseCliOptions(c.args).error, c.error);
    }
}

// With --help a missing file is no error, unlike '--quiet' alone in UsageErrors.
TEST(ParseCliOptions, HelpNeedsNoFile) {
    const CliParseResult r = parseCliOptions({"--help"});
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(r.options.showHelp);
}

// The choices are turned into enum values and unknown words are refused, while the number fields
// stay text and pass the parser even as '3abc' or 'x'.
TEST(ParseCliOptions, ResultTableOptionsKeepTheGuiDefaultsAndTexts) {
    const CliParseResult defaults = parseCliOptions({"a.csv"});
    EXPECT_EQ(defaults.options.table.dataUnit, DataUnit::Celsius);
    EXPECT_EQ(defaults.options.table.hotspotCountText, "0");
    EXPECT_EQ(defaults.options.table.currentSetting, CurrentSetting::OneAmp);
    EXPECT_EQ(defaults.options.table.customMultiplierText, "1000");
    EXPECT_EQ(defaults.options.table.decimalPlacesText, "3");
    EXPECT_EQ(defaults.options.table.highlightLowText, "");
    EXPECT_EQ(defaults.options.table.highlightHighText, "");

    // '-inf' after --low shows that a value may begin with a dash: the option takes the next
    // argument as its value and does not read it as another option.
    const CliParseResult r =
        parseCliOptions({"--unit", "kelvin", "--hotspots", "3abc", "--current=custom", "--multiplier", "2e3",
                         "--decimals", "x", "--low", "-inf", "--high=40.5", "a.csv"});
    // Stops here on an error, since the values below mean nothing after a failed parse.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.table.dataUnit, DataUnit::Kelvin);
    // Texts are kept as typed; the table falls back where they are unusable.
    EXPECT_EQ(r.options.table.hotspotCountText, "3abc");
    EXPECT_EQ(r.options.table.currentSetting, CurrentSetting::CustomMultiplier);
    EXPECT_EQ(r.options.table.customMultiplierText, "2e3");
    EXPECT_EQ(r.options.table.decimalPlacesText, "x");
    EXPECT_EQ(r.options.table.highlightLowText, "-inf");
    EXPECT_EQ(r.options.table.highlightHighText, "40.5");
    EXPECT_EQ(parseCliOptions({"--current", "0.1a", "a.csv"}).options.table.currentSetting, CurrentSetting::TenthAmp);

    struct Case { std::vector<std::string> args; std::string error; };
    const Case errors[] = {
        {{"--unit", "fahrenheit", "a.csv"}, "invalid value for --unit: 'fahrenheit' (expected celsius or kelvin)"},
        {{"--current", "2a", "a.csv"}, "invalid value for --current: '2a' (expected 1a, 0.1a or custom)"},
        {{"a.csv", "--low"}, "missing value for --low"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(parseCliOptions(c.args).error, c.error);
    }
}

// One table holds accepted and rejected lists: a non-empty error marks a rejected one, whose kind,
// parameters and interval are mere fillers and are not compared.
TEST(ParseCliOptions, VerdictOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
        StabilityKind kind;
        // The defaults are 1, 60, 3, 10, 10, 1. A rate criterion sets the first two and a readings
        // criterion the last four; the rest keep their defaults. So 'rate:2' gives 2, 60, 3, 10,
        // 10, 1, and 'readings:4,5,15,0.5' gives 1, 60, 4, 5, 15, 0.5.
        std::vector<double> parameters;  // R, W, N, P, M, D
        double interval;
    };
    const Case cases[] = {
        {{"a.csv"}, "", StabilityKind::None, {1, 60, 3, 10, 10, 1}, 1},
        {{"--stability", "rate", "a.csv"}, "", StabilityKind::Rate, {1, 60, 3, 10, 10, 1}, 1},
        {{"--stability=rate:0.5,30", "a.csv"}, "", StabilityKind::Rate, {0.5, 30, 3, 10, 10, 1}, 1},
        {{"--stability", "rate:2", "a.csv"}, "", StabilityKind::Rate, {2, 60, 3, 10, 10, 1}, 1},
        {{"--stability", "readings:4,5,15,0.5", "--interval", "2.5", "a.csv"}, "", StabilityKind::Readings,
         {1, 60, 4, 5, 15, 0.5}, 2.5},
        {{"--stability", "none", "a.csv"}, "", StabilityKind::None, {1, 60, 3, 10, 10, 1}, 1},
        {{"--stability", "slope", "a.csv"},
         "invalid value for --stability: 'slope' (expected none, rate[:R,W] or readings[:N,P,M,D])", {}, {}, 0},
        {{"--stability", "rate:1,60,3", "a.csv"}, "invalid value for --stability: 'rate:1,60,3' (too many parameters)", {}, {}, 0},
        {{"--stability", "rate:x", "a.csv"},
         "invalid value for --stability: 'rate:x' (parameters are numbers of 0 or more)", {}, {}, 0},
        {{"--stability", "rate:-1", "a.csv"},
         "invalid value for --stability: 'rate:-1' (parameters are numbers of 0 or more)", {}, {}, 0},
        {{"--stability", "readings:2.5", "a.csv"},
         "invalid value for --stability: 'readings:2.5' (N is a whole number from 1 to 1000)", {}, {}, 0},
        {{"--interval", "0", "a.csv"}, "invalid value for --interval: '0' (expected seconds above 0)", {}, {}, 0},
        {{"--interval", "nan", "a.csv"}, "invalid value for --interval: 'nan' (expected seconds above 0)", {}, {}, 0},
        {{"--limits", "", "a.csv"}, "missing value for --limits", {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CliParseResult r = parseCliOptions(c.args);
        EXPECT_EQ(r.error, c.error);
        if (!c.error.empty()) {
            continue;
        }
        const StabilityCriterion& s = r.options.stability;
        EXPECT_EQ(s.kind, c.kind);
        // The reading count is cast to double so that the six parameters compare as one vector.
        // Exact equality works because 0.5 and the whole numbers are exact in binary.
        EXPECT_EQ((std::vector<double>{s.rateKPerHour, s.windowMin, static_cast<double>(s.readings),
                                       s.spacingPercent, s.spacingMin, s.bandK}),
                  c.parameters);
        EXPECT_EQ(r.options.scanIntervalS, c.interval);
        // This shortcut works because the accepted rows with more than a file name all carry
        // --stability, and even 'none' requests the verdict. An accepted row whose option does not
        // request it would need an expected flag of its own.
        EXPECT_EQ(r.options.verdictRequested, c.args.size() > 1);
    }
    const CliParseResult limits = parseCliOptions({"--limits", "p.json", "a.csv"});
    // A limits file requests the verdict without any --stability, but not the forecast.
    EXPECT_EQ(limits.options.limitsPath, "p.json");
    EXPECT_TRUE(limits.options.verdictRequested);
    EXPECT_FALSE(limits.options.forecastRequested);
    // The forecast stands on the verdict's time axis and values.
    const CliParseResult forecast = parseCliOptions({"--forecast", "a.csv"});
    EXPECT_EQ(forecast.error, "");
    EXPECT_TRUE(forecast.options.forecastRequested);
    EXPECT_TRUE(forecast.options.verdictRequested);
    EXPECT_EQ(parseCliOptions({"--forecast=yes", "a.csv"}).error, "--forecast takes no value");
    // The two blanks on either side pin the option to an entry of its own in the usage text, so a
    // mention inside a sentence does not count.
    EXPECT_NE(cliUsage().find("  --forecast  "), std::string::npos);
}

TEST(ParseCliOptions, LayoutOptions) {
    const CliParseResult forced = parseCliOptions({"--layout", "formats/rig.json", "a.csv"});
    EXPECT_EQ(forced.error, "");
    EXPECT_EQ(forced.options.layout, "formats/rig.json");
    // Forcing a layout leaves the user's layouts enabled; the two settings are independent.
    EXPECT_FALSE(forced.options.noUserLayouts);
    const CliParseResult without = parseCliOptions({"--no-user-layouts", "a.csv"});
    EXPECT_EQ(without.error, "");
    EXPECT_TRUE(without.options.noUserLayouts);
    // Listing needs no file, also without the user's layouts.
    const CliParseResult list = parseCliOptions({"--list-layouts", "--no-user-layouts"});
    EXPECT_EQ(list.error, "");
    EXPECT_TRUE(list.options.listLayouts && list.options.noUserLayouts);
    // A flag refuses even a value that would agree with it, as --quiet and --forecast do.
    EXPECT_EQ(parseCliOptions({"--no-user-layouts=1", "a.csv"}).error, "--no-user-layouts takes no value");
    EXPECT_NE(cliUsage().find("  --no-user-layouts  "), std::string::npos);
}
