/*
 * Checks how settings become text and how text becomes settings, first in memory and then through
 * ui_settings.cfg. Parsing starts from the defaults and lets each usable line replace one value,
 * so most tests compare the result with defaults plus a few changes. Formatting is held to exact
 * text, key order included. The tests that save and load rely on the fixture's environment
 * variables and start with no settings file.
 */
#include "storage/data_folder.h"
#include "storage/ui_settings.h"
#include "tests/storage/temp_home.h"

using UiSettingsTest = TempHomeTest;

namespace {

// Every field, for readable failure output.
std::string describe(const UiSettings& s) {
    // Seven fields take part; the defaults give "1111 -100.000000 200.000000 60". A difference in
    // any other setting, such as theme or stability, does not show here, so tests of those compare
    // the fields themselves or the output of formatUiSettings.
    return std::to_string(s.jumpToLogOnWarning) + std::to_string(s.showProgressInUI) +
           std::to_string(s.detailedLogOnlyFinalProgress) + std::to_string(s.curveYAxisClamp) + " " +
           std::to_string(s.curveYAxisMin) + " " + std::to_string(s.curveYAxisMax) + " " + std::to_string(s.fpsLimit);
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
UiSettings withChange(void (*change)(UiSettings&)) {
    UiSettings s;
    change(s);
    return s;
}

}  // namespace

TEST_F(UiSettingsTest, ParsesLinesOverTheDefaults) {
    // file text; expected settings
    struct Case {
        const char* name;
        std::string text;
        UiSettings expected;
    };
    // A line that cannot be used leaves the value as it stands, not reset: in "last valid wins"
    // fpsLimit goes from 60 to 30, stays at 30 for "x", becomes 45 and survives the empty value.
    // Flags must match a known spelling in full, so "FALSE " with a blank is ignored, while
    // numbers are read as far as they go, so "30fps" gives 30. The line splits at its first "=",
    // and the key must match exactly, blanks and letter case included.
    const Case cases[] = {
        {"empty", "", UiSettings{}},
        {"blank lines", "\n\r\n\n", UiSettings{}},
        {"yes leaves flag", "jumpToLogOnWarning=yes\n", UiSettings{}},
        {"False", "jumpToLogOnWarning=False\n", withChange([](UiSettings& s) { s.jumpToLogOnWarning = false; })},
        {"FALSE with space", "jumpToLogOnWarning=FALSE \n", UiSettings{}},
        {"all flag spellings", "showProgressInUI=0\ndetailedLogOnlyFinalProgress=false\ncurveYAxisClamp=FALSE\n",
         withChange([](UiSettings& s) {
             s.showProgressInUI = false;
             s.detailedLogOnlyFinalProgress = false;
             s.curveYAxisClamp = false;
         })},
        {"true back", "curveYAxisClamp=0\ncurveYAxisClamp=True\n", UiSettings{}},
        {"space before value", "curveYAxisMax= 350.5\n", withChange([](UiSettings& s) { s.curveYAxisMax = 350.5f; })},
        {"nothing after =", "curveYAxisMax=\n", UiSettings{}},
        {"prefix of letters", "curveYAxisMin=12.5abc\n", withChange([](UiSettings& s) { s.curveYAxisMin = 12.5f; })},
        {"float overflow", "curveYAxisMin=1e60\n", UiSettings{}},
        {"eleven nines", "fpsLimit=99999999999\n", UiSettings{}},
        {"minus five", "fpsLimit=-5\n", withChange([](UiSettings& s) { s.fpsLimit = -5; })},
        {"int prefix", "fpsLimit=30fps\n", withChange([](UiSettings& s) { s.fpsLimit = 30; })},
        {"no digits", "fpsLimit=abc\n", UiSettings{}},
        {"last valid wins", "fpsLimit=30\nfpsLimit=x\nfpsLimit=45\nfpsLimit=\n",
         withChange([](UiSettings& s) { s.fpsLimit = 45; })},
        {"value holds =", "fpsLimit=40=50\n", withChange([](UiSettings& s) { s.fpsLimit = 40; })},
        {"space before =", "fpsLimit =40\n", UiSettings{}},
        {"key case", "FPSLIMIT=40\n", UiSettings{}},
        {"no =", "fpsLimit 40\njunk\n", UiSettings{}},
        {"CR LF", "fpsLimit=20\r\ncurveYAxisMin=-5\r\n", withChange([](UiSettings& s) {
             s.fpsLimit = 20;
             s.curveYAxisMin = -5.0f;
         })},
        {"BOM spoils first line", "\xEF\xBB\xBF" "fpsLimit=20\ncurveYAxisMax=300\n",
         withChange([](UiSettings& s) { s.curveYAxisMax = 300.0f; })},
        {"min above max kept", "curveYAxisMin=500\ncurveYAxisMax=-500",
         withChange([](UiSettings& s) {
             // The limits are not swapped or clamped against each other. The last line is read
             // although it has no line feed.
             s.curveYAxisMin = 500.0f;
             s.curveYAxisMax = -500.0f;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(parseUiSettings(c.text)), describe(c.expected));
    }
}

// The main page options, font and theme follow the seven lines and the verdict's.
const std::string defaultOptionLines =
    "decimalPlaces=3\ncurrentSetting=0\ncustomMultiplier=1000\nhotspotCount=0\nhighlightLow=\nhighlightHigh=\n"
    "fontIndex=0\ntheme=0\nfollowFile=0\n";

TEST_F(UiSettingsTest, FormatsSevenLinesWithShortFloats) {
    EXPECT_EQ(formatUiSettings(UiSettings{}),
              "jumpToLogOnWarning=1\nshowProgressInUI=1\ndetailedLogOnlyFinalProgress=1\ncurveYAxisClamp=1\n"
              "curveYAxisMin=-100\ncurveYAxisMax=200\nfpsLimit=60\n"
              "scanIntervalS=1\nstability=none\nrateKPerHour=1\nrateWindowMin=60\nreadingsCount=3\n"
              "readingsSpacingPercent=10\nreadingsSpacingMin=10\nreadingsBandK=1\nlimitProfile=\n" + defaultOptionLines);

    // float value; expected text after "curveYAxisMax="
    struct Case {
        float value;
        const char* expected;
    };
    // Floats get six significant digits, with an exponent once the power of ten is below -4 or
    // above 5: 123456 stays plain, 1234567 becomes 1.23457e+06 and would read back as 1234570.
    const Case cases[] = {
        {0.25f, "0.25"}, {1234567.0f, "1.23457e+06"}, {3.1415927f, "3.14159"},
        {0.0001f, "0.0001"}, {0.00001f, "1e-05"}, {123456.0f, "123456"}, {-0.5f, "-0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        UiSettings s;
        s.curveYAxisMax = c.value;
        // The line feeds on both sides make the whole line match; otherwise "0.25" would also be
        // found in "0.251".
        EXPECT_NE(formatUiSettings(s).find(std::string("\ncurveYAxisMax=") + c.expected + "\n"), std::string::npos);
    }
}

TEST_F(UiSettingsTest, VerdictKeysAfterTheSevenAndOlderFilesWithoutThem) {
    const UiSettings old = parseUiSettings("fpsLimit=30\n");
    EXPECT_EQ(old.scanIntervalS, 1.0);
    EXPECT_EQ(old.stability.kind, StabilityKind::None);
    EXPECT_EQ(old.limitProfile, "");

    UiSettings s;
    s.scanIntervalS = 2.5;
    s.stability.kind = StabilityKind::Readings;
    s.stability.readings = 4;
    s.stability.bandK = 0.5;
    // Set although Readings is the chosen kind: the keys of all kinds are written whichever is
    // selected, so this value has to survive too.
    s.stability.windowMin = 30;
    s.limitProfile = "端子.json";
    const UiSettings back = parseUiSettings(formatUiSettings(s));
    EXPECT_EQ(back.scanIntervalS, 2.5);
    EXPECT_EQ(back.stability.kind, StabilityKind::Readings);
    EXPECT_EQ(back.stability.readings, 4);
    EXPECT_EQ(back.stability.bandK, 0.5);
    EXPECT_EQ(back.stability.windowMin, 30);
    EXPECT_EQ(back.limitProfile, "端子.json");

    // Unusable values keep the defaults.
    const UiSettings bad = parseUiSettings("scanIntervalS=0\nstability=slope\nreadingsCount=0\nrateKPerHour=-1\n");
    // Zero and negative numbers are refused for these keys, unlike fpsLimit, which takes 0 and -5.
    EXPECT_EQ(bad.scanIntervalS, 1.0);
    EXPECT_EQ(bad.stability.kind, StabilityKind::None);
    EXPECT_EQ(bad.stability.readings, 3);
    EXPECT_EQ(bad.stability.rateKPerHour, 1.0);
}

TEST_F(UiSettingsTest, SaveAndLoadRoundTrip) {
    EXPECT_EQ(describe(loadUiSettings()), describe(UiSettings{}));

    // Missing file, one checkbox toggled: all seven lines are written.
    UiSettings settings = loadUiSettings();
    settings.showProgressInUI = false;
    settings.saveUiSettings();
    // readFile gives an optional, so a missing file fails the comparison instead of ending the
    // test run.
    EXPECT_EQ(readFile(appDataFilePath("ui_settings.cfg")),
              "jumpToLogOnWarning=1\nshowProgressInUI=0\ndetailedLogOnlyFinalProgress=1\ncurveYAxisClamp=1\n"
              "curveYAxisMin=-100\ncurveYAxisMax=200\nfpsLimit=60\n"
              "scanIntervalS=1\nstability=none\nrateKPerHour=1\nrateWindowMin=60\nreadingsCount=3\n"
              "readingsSpacingPercent=10\nreadingsSpacingMin=10\nreadingsBandK=1\nlimitProfile=\n" + defaultOptionLines);

    settings.jumpToLogOnWarning = false;
    settings.curveYAxisClamp = false;
    // Both floats fit in six digits, so nothing is lost to rounding on the way through the file.
    settings.curveYAxisMin = -12.5f;
    settings.curveYAxisMax = 0.25f;
    settings.fpsLimit = 0;
    settings.saveUiSettings();
    EXPECT_EQ(describe(loadUiSettings()), describe(settings));
}

TEST_F(UiSettingsTest, UnreadableFileGivesDefaults) {
    // A folder where the file should be cannot be read or replaced.
    std::filesystem::create_directories(appDataFilePath("ui_settings.cfg"));
    EXPECT_EQ(describe(loadUiSettings()), describe(UiSettings{}));
    UiSettings settings;
    settings.fpsLimit = 5;
    settings.saveUiSettings();
    EXPECT_TRUE(std::filesystem::is_directory(appDataFilePath("ui_settings.cfg")));
    // 60 is the default; a 5 would mean that the failed save had left its value somewhere
    // loadUiSettings reads.
    EXPECT_EQ(loadUiSettings().fpsLimit, 60);
}

TEST_F(UiSettingsTest, OptionsAfterTheSevenRoundTripAndOlderFilesKeepTheirDefaults) {
    UiSettings options;
    // These fields hold text as typed, so blanks and "x12" must come back unchanged rather than be
    // turned into numbers.
    options.decimalPlacesText = " 2 ";
    options.currentSetting = 2;
    options.customMultiplierText = "x12";
    options.hotspotCountText = "4";
    options.highlightLowText = "-inf";
    options.highlightHighText = "80.5";
    options.fontIndex = 1;
    options.theme = 1;
    options.followFile = true;
    // Comparing formatted text covers the options that describe leaves out. A key missing from the
    // output would be missing on both sides, so followFile is also checked directly below.
    EXPECT_EQ(formatUiSettings(parseUiSettings(formatUiSettings(options))), formatUiSettings(options));
    EXPECT_TRUE(parseUiSettings(formatUiSettings(options)).followFile);

    // A file of the seven keys only, as older versions wrote it.
    const UiSettings older = parseUiSettings(
        "jumpToLogOnWarning=0\nshowProgressInUI=1\ndetailedLogOnlyFinalProgress=1\ncurveYAxisClamp=1\n"
        "curveYAxisMin=-100\ncurveYAxisMax=200\nfpsLimit=30\n");
    UiSettings expected;
    expected.jumpToLogOnWarning = false;
    expected.fpsLimit = 30;
    EXPECT_EQ(formatUiSettings(older), formatUiSettings(expected));
    EXPECT_FALSE(older.followFile);
    // Up to the theme, as the version before the follow toggle wrote it.
    EXPECT_FALSE(parseUiSettings(formatUiSettings(UiSettings{}).substr(0, formatUiSettings(UiSettings{}).find("followFile="))).followFile);
    EXPECT_FALSE(parseUiSettings("followFile=yes\n").followFile);
    EXPECT_TRUE(parseUiSettings("theme=1\nfollowFile=1\n").followFile);

    // Columns: line, field it sets, value then (unreadable numbers keep the default).
    const struct {
        const char* line;
        // Each row sets one of the two member pointers and leaves the other null; the loop picks
        // the comparison by that.
        std::string UiSettings::*text;
        std::int32_t UiSettings::*number;
        const char* value;
    } cases[] = {
        {"decimalPlaces=", &UiSettings::decimalPlacesText, nullptr, ""},
        {"customMultiplier=1e3=x", &UiSettings::customMultiplierText, nullptr, "1e3=x"},
        {"highlightHigh=0123456789012345678901234567890123456789", &UiSettings::highlightHighText, nullptr,
         "0123456789012345678901234567890"},
        // A cut that ends in CR, or a CR before the CR LF, would not read back the same.
        {"highlightHigh=012345678901234567890123456789\r\r123", &UiSettings::highlightHighText, nullptr,
         "012345678901234567890123456789"},
        {"highlightLow=5\r\r", &UiSettings::highlightLowText, nullptr, "5"},
        {"limitProfile=GB\r\r", &UiSettings::limitProfile, nullptr, "GB"},
        {"theme=2", nullptr, &UiSettings::theme, "2"},
        {"theme=dark", nullptr, &UiSettings::theme, "0"},
        {"currentSetting= 1x", nullptr, &UiSettings::currentSetting, "1"},
        {"fontIndex=99999999999", nullptr, &UiSettings::fontIndex, "0"},
    };
    // Text values are cut to 31 characters and then lose any CR at the end: thirty digits followed
    // by two CRs are cut after the first CR, which leaves the thirty digits. An empty value is a
    // valid text, so "decimalPlaces=" replaces the default "3", whereas a number field keeps its
    // default when nothing can be read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const UiSettings parsed = parseUiSettings(c.line);
        if (c.text != nullptr) {
            EXPECT_EQ(parsed.*c.text, c.value);
        } else {
            EXPECT_EQ(std::to_string(parsed.*c.number), c.value);
        }
    }
}
