/*
 * Pins down how layout descriptions get from JSON text into FormatConfig objects and back. Two
 * readers are exercised with different failure rules: parseFormatConfigs, with loadFormatConfigs
 * for files, answers unusable text with the built-in layouts, while parseFormatProfiles accepts a
 * single object and answers unusable text with an empty list. In both, a bad value inside a
 * readable document costs only that value, and the field keeps its default. The later tests cover
 * the order in which layoutsToTry lines up its layouts and the round trip through
 * formatProfileJson. The tests share no state beyond the comparison helper and the built-in list
 * that many of them measure against.
 */
#include "engine/format_config.h"

#include "engine_test_files.h"

#include <gtest/gtest.h>

namespace {

// Compares six fields and leaves out the others, timeColumnKeyword among them. That gap is relied
// on: a parsed DAQ970A entry without a time keyword has to equal the built-in one, whose keyword
// is "Time". Adding the field here would make that check fail.
bool sameConfigs(const std::vector<FormatConfig>& a, const std::vector<FormatConfig>& b) {
    // Has to come first, because the loop indexes b with a's length.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].headerStartKeyword != b[i].headerStartKeyword || a[i].dataEndKeyword != b[i].dataEndKeyword ||
            a[i].firstLineIdentifier != b[i].firstLineIdentifier || a[i].configName != b[i].configName ||
            a[i].linesToSkipForHeader != b[i].linesToSkipForHeader ||
            a[i].excludedSubstringsInColumnHeaders != b[i].excludedSubstringsInColumnHeaders) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The order matters as much as the contents: other tests pick a built-in by index, and
// layoutsToTry is expected to start with the same sequence. The strings are compared byte by byte,
// so the Chinese literals must stay in the encoding that the library's own strings use.
TEST(FormatConfig, BuiltInLayouts) {
    const auto configs = defaultFormatConfigs();
    ASSERT_EQ(configs.size(), 3u);
    EXPECT_EQ(configs[0].configName, "34972A");
    EXPECT_EQ(configs[0].firstLineIdentifier, "名称:");
    EXPECT_EQ(configs[0].headerStartKeyword, "扫描控制:");
    EXPECT_EQ(configs[0].linesToSkipForHeader, 1);
    EXPECT_EQ(configs[0].dataEndKeyword, "");
    EXPECT_EQ(configs[0].excludedSubstringsInColumnHeaders, (std::vector<std::string>{"扫描", "时间", "经过", "报警"}));
    EXPECT_EQ(configs[1].configName, "DAQ970A");
    EXPECT_EQ(configs[1].firstLineIdentifier, "Sweep");
    EXPECT_EQ(configs[1].headerStartKeyword, "Sweep");
    EXPECT_EQ(configs[1].linesToSkipForHeader, 0);
    EXPECT_EQ(configs[1].excludedSubstringsInColumnHeaders, (std::vector<std::string>{"Sweep", "Time"}));
    EXPECT_EQ(configs[2].configName, "三代采集器");
    EXPECT_EQ(configs[2].firstLineIdentifier, "#BeginHeader");
    EXPECT_EQ(configs[2].headerStartKeyword, "#EndHeader");
    EXPECT_EQ(configs[2].dataEndKeyword, "#BeginMark");
    EXPECT_EQ(configs[2].excludedSubstringsInColumnHeaders, (std::vector<std::string>{"EndHeader", "时间"}));
    // sameConfigs does not look at this field, so the fallback tests would not notice a change to
    // these keywords.
    EXPECT_EQ(configs[0].timeColumnKeyword, "时间");
    EXPECT_EQ(configs[1].timeColumnKeyword, "Time");
    EXPECT_EQ(configs[2].timeColumnKeyword, "时间");
}

// Covers two kinds of input: valid JSON that holds no list of entries (an empty array, a lone
// object, a number) and text that strict JSON refuses. One syntax error discards the whole
// document, so the complete entry in front of " trailing" is not kept. The last case puts a UTF-8
// byte order mark before an unterminated array.
TEST(FormatConfig, JsonThatYieldsNothingFallsBackToBuiltIns) {
    const char* cases[] = {
        "",
        "[]",
        "{\"configName\": \"x\"}",
        "42",
        "[{\"configName\": \"x\"}",           // unterminated
        "[{\"configName\": \"x\"}] trailing",  // garbage after the value
        "[{\"configName\": \"x\"}] // note",   // no comments
        "/* note */ [{\"configName\": \"x\"}]",
        "[{\"configName\": \"x\",}]",           // trailing comma
        "[{\"configName\": \"\xFF\"}]",         // not UTF-8
        "\xEF\xBB\xBF[1",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_TRUE(sameConfigs(parseFormatConfigs(json), defaultFormatConfigs()));
    }
}

// A refused value resets only this field, and the entry itself survives, hence the size check of
// 1. 2147483647 is the largest int32, and one more gives 0 instead of wrapping to a negative
// count. 18446744073709551615 would turn into -1 if it were simply narrowed. "2.0" and "2e0" equal
// two but are written as floating-point numbers, so they are refused as well.
TEST(FormatConfig, LinesToSkipTakesOnlyNonNegativeIntegersThatFit) {
    struct Case { const char* value; std::int32_t expected; };
    const Case cases[] = {
        // JSON value of linesToSkipForHeader, stored value
        {"2", 2},
        {"0", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"18446744073709551615", 0},
        {"-1", 0},
        {"2.0", 0},
        {"2e0", 0},
        {"\"2\"", 0},
        {"true", 0},
        {"null", 0},
        {"[2]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto configs = parseFormatConfigs(std::string("[{\"linesToSkipForHeader\": ") + c.value + "}]");
        ASSERT_EQ(configs.size(), 1u);
        EXPECT_EQ(configs[0].linesToSkipForHeader, c.expected);
    }
}

TEST(FormatConfig, TakesKnownKeysOfTheRightTypeOnly) {
    const auto configs = parseFormatConfigs(R"([
        {"configName": "DAQ970A", "firstLineIdentifier": "Sweep", "headerStartKeyword": "Sweep",
         "linesToSkipForHeader": 0, "excludedSubstringsInColumnHeaders": ["Sweep", "Time"]},
        {"configName": 5, "firstLineIdentifier": ["x"], "headerStartKeyword": null, "dataEndKeyword": "END",
         "excludedSubstringsInColumnHeaders": ["a", 1, null, "b", {"c": 1}], "unknown": "ignored"},
        17,
        {"excludedSubstringsInColumnHeaders": "Sweep", "timeColumnKeyword": "Zeit"}
    ])");
    // Four array elements give four entries: the bare 17 is not skipped but becomes a default
    // FormatConfig, so positions in the result match positions in the JSON.
    ASSERT_EQ(configs.size(), 4u);
    EXPECT_TRUE(sameConfigs({configs[0]}, {defaultFormatConfigs()[1]}));
    EXPECT_EQ(configs[1].configName, "");
    EXPECT_EQ(configs[1].firstLineIdentifier, "");
    EXPECT_EQ(configs[1].headerStartKeyword, "");
    EXPECT_EQ(configs[1].dataEndKeyword, "END");
    // Lists are filtered element by element: from "a", 1, null, "b" and an object, the two strings
    // stay in their order.
    EXPECT_EQ(configs[1].excludedSubstringsInColumnHeaders, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(sameConfigs({configs[2]}, {FormatConfig{}}));
    // A plain string where a list is expected is not wrapped into a list of one.
    EXPECT_TRUE(configs[3].excludedSubstringsInColumnHeaders.empty());
    EXPECT_EQ(configs[3].timeColumnKeyword, "Zeit");
    EXPECT_EQ(configs[0].timeColumnKeyword, "");  // a configuration file names its own
}

// The file here holds a readable array, so its single entry replaces the built-ins and is not
// added to them. An unreadable path and unreadable contents end the same way, so a caller cannot
// tell them apart from the result.
TEST(FormatConfig, LoadsFromFileOrFallsBack) {
    TempDir dir;
    const auto good = dir.write("one.json", R"([{"configName": "only", "firstLineIdentifier": "X"}])");
    const auto loaded = loadFormatConfigs(good);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].configName, "only");

    const std::string fallbacks[] = {dir.path("missing.json"), dir.path(""), "", dir.write("bad.json", "[{")};
    for (const auto& path : fallbacks) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(sameConfigs(loadFormatConfigs(path), defaultFormatConfigs()));
    }
}

TEST(FormatConfig, HugeDocumentsEndWithoutCrash) {
    // Deep nesting: the parser and the destructor must not recurse per level.
    const std::size_t depth = 200000;
    const std::string deep = std::string(depth, '[') + std::string(depth, ']');
    // The outer array has one element, itself an array. Not being an object, it counts as one
    // default entry.
    EXPECT_EQ(parseFormatConfigs(deep).size(), 1u);
    // Without the closing brackets the same depth is a syntax error, which also exercises clean-up
    // of a half-built document.
    EXPECT_TRUE(sameConfigs(parseFormatConfigs(std::string(depth, '[')), defaultFormatConfigs()));

    std::string many = "[";
    for (int i = 0; i < 100000; ++i) {
        many += R"({"configName": "c", "excludedSubstringsInColumnHeaders": ["a", "b"]},)";
    }
    // Each object above ends in a comma, and a trailing comma would void the document. The 1
    // closes the list legally and counts as an entry, which gives 100000 + 1.
    many += "1]";
    EXPECT_EQ(parseFormatConfigs(many).size(), 100001u);

    const std::string longText = "[{\"configName\": \"" + std::string(20 << 20, 'x') + "\"}]";
    const auto configs = parseFormatConfigs(longText);
    ASSERT_EQ(configs.size(), 1u);
    EXPECT_EQ(configs[0].configName.size(), std::size_t{20} << 20);
}

// One object sets all optional keys at once, so a key stored in the wrong field shows up here.
// Some keys are split or converted on the way: missingValues goes to missingTexts or
// missingNumbers by JSON type, and the timeColumns object spreads over several fields.
TEST(FormatConfig, OptionalKeysFollowTheOriginalOnes) {
    const auto profiles = parseFormatProfiles(R"({
        "configName": "Rig", "firstLineIdentifier": "Rig", "headerStartKeyword": "Data",
        "encoding": "shift-jis", "separator": ";", "decimalMark": ",", "quoted": true,
        "titleRow": 12, "unitRowOffset": -1, "unitRowKey": "Unit", "nameRowKey": "Name", "titleUnits": "[]",
        "timeColumns": {"title": "Date", "position": 2, "fraction": ["ms"], "fractionUnit": "us"},
        "missingValues": ["BURNOUT", -9.9e37, "----"], "missingNumberKeys": ["PlusOver"],
        "dataEndPrefixes": ["#", "End"], "dropColumns": [1, 0, -3, 4], "dateOrder": "dmy"})");
    ASSERT_EQ(profiles.size(), 1u);
    const FormatConfig& p = profiles[0];
    EXPECT_TRUE(p.named);
    EXPECT_EQ(p.encoding, "shift-jis");
    EXPECT_EQ(p.separator, ";");
    EXPECT_EQ(p.decimalMark, ',');
    EXPECT_TRUE(p.quoted);
    EXPECT_EQ(p.titleRow, 12);
    EXPECT_EQ(p.unitRowOffset, -1);
    EXPECT_EQ(p.unitRowKey, "Unit");
    EXPECT_EQ(p.nameRowKey, "Name");
    EXPECT_EQ(p.titleUnits, "[]");
    EXPECT_EQ(p.timeColumnKeyword, "Date");
    EXPECT_EQ(p.timeColumnPosition, 2);
    EXPECT_EQ(p.fractionColumnKeywords, (std::vector<std::string>{"ms"}));
    // "us" is stored as a factor to seconds, 1e-6, not as the unit's name.
    EXPECT_DOUBLE_EQ(p.fractionScale, 1e-6);
    EXPECT_EQ(p.missingTexts, (std::vector<std::string>{"BURNOUT", "----"}));
    EXPECT_EQ(p.missingNumbers, (std::vector<double>{-9.9e37}));
    EXPECT_EQ(p.missingNumberKeys, (std::vector<std::string>{"PlusOver"}));
    EXPECT_EQ(p.dataEndPrefixes, (std::vector<std::string>{"#", "End"}));
    // Column positions count from 1, so 0 and -3 are dropped from [1, 0, -3, 4].
    EXPECT_EQ(p.droppedPositions, (std::vector<std::int32_t>{1, 4}));
    EXPECT_EQ(p.dateOrder, "dmy");

    // Any one byte that cannot be in a number separates; others fall back to
    // counting; a layout file's entries stay unnamed.
    EXPECT_EQ(parseFormatProfiles(R"({"separator": "|"})").front().separator, "|");
    // ";;" is more than one byte, while ".", "5" and "-" occur in numbers. The quote and the line
    // break are refused too. The entry is still returned, with only its separator left empty, so
    // front() is valid.
    for (const char* bad : {R"({"separator": ";;"})", R"({"separator": "."})", R"({"separator": "\""})",
                            R"({"separator": "5"})", R"({"separator": "-"})", R"({"separator": "\n"})"}) {
        EXPECT_EQ(parseFormatProfiles(bad).front().separator, "") << bad;
    }
    EXPECT_FALSE(parseFormatConfigs(R"([{"configName": "x", "separator": ";"}])").front().named);
    EXPECT_TRUE(parseFormatProfiles("[1, 2").empty());
}

// Built-ins come first, then the user's layouts, then the extra ones, so a user layout cannot
// displace a built-in. With one user layout the extras start at index 3 + 1 = 4.
TEST(FormatConfig, OrderOfTheLayoutsTried) {
    FormatConfig user;
    user.configName = "Mine";
    const auto layouts = layoutsToTry(std::string(), {user});
    ASSERT_GT(layouts.size(), 4u);
    EXPECT_EQ(layouts[0].configName, "34972A");
    EXPECT_EQ(layouts[2].configName, "三代采集器");
    EXPECT_EQ(layouts[3].configName, "Mine");
    EXPECT_EQ(layouts.size(), 4 + extraFormatConfigs().size());
    for (std::size_t i = 4; i < layouts.size(); ++i) {
        EXPECT_TRUE(layouts[i].named) << layouts[i].configName;
    }
    EXPECT_NE(findLayout(layouts, "PicoLog"), nullptr);
    EXPECT_EQ(findLayout(layouts, "nothing"), nullptr);
}

TEST(FormatConfig, ProfileJsonReadsBackAsTheSameLayout) {
    FormatConfig wizard;
    wizard.configName = "TL-8 导出";
    wizard.firstLineIdentifier = "Thermo Logger";
    wizard.headerContains = {"Thermo Logger"};
    wizard.named = true;
    wizard.separator = "|";
    wizard.decimalMark = ',';
    wizard.titleRow = 4;
    wizard.unitRowOffset = 1;
    wizard.nameRowOffset = -2;
    wizard.firstDataRow = 6;
    wizard.timeColumnPosition = 1;
    wizard.fractionColumnPosition = 2;
    wizard.fractionScale = 1e-6;
    wizard.timeFormat = "elapsed";
    wizard.droppedPositions = {3};
    // Each entry is position, unit, name, and an empty string leaves that part unchanged. The
    // three cover unit only, name only and both; the quotes inside the name test JSON escaping.
    wizard.columnOverrides = {{4, "°F", ""}, {5, "", "Oven \"top\""}, {6, "mV", "Shunt"}};
    wizard.missingTexts = {"OVER", "-----"};
    wizard.missingNumbers = {9.9e37, -999999999};
    wizard.dataEndPrefixes = {"#End"};
    std::vector<FormatConfig> layouts = layoutsToTry(std::string(), {wizard});
    for (const auto& layout : layouts) {
        const std::string json = formatProfileJson(layout);
        const auto back = parseFormatProfiles(json);
        ASSERT_EQ(back.size(), 1u) << json;
        // Comparing the JSON texts covers whatever the writer emits without a field-by-field
        // comparison. A field the writer forgot would be absent from both texts and pass, which is
        // why the fields are also checked one by one below.
        EXPECT_EQ(formatProfileJson(back.front()), json) << layout.configName;
    }
    const FormatConfig back = parseFormatProfiles(formatProfileJson(wizard)).front();
    EXPECT_EQ(back.nameRowOffset, -2);
    EXPECT_EQ(back.firstDataRow, 6);
    EXPECT_EQ(back.fractionColumnPosition, 2);
    EXPECT_DOUBLE_EQ(back.fractionScale, 1e-6);
    EXPECT_EQ(back.timeFormat, "elapsed");
    ASSERT_EQ(back.columnOverrides.size(), 3u);
    EXPECT_EQ(back.columnOverrides[0].unit, "°F");
    EXPECT_EQ(back.columnOverrides[1].name, "Oven \"top\"");
    // Exact equality of doubles: the writer must print enough digits for 9.9e37 to read back as
    // the same value.
    EXPECT_EQ(back.missingNumbers, wizard.missingNumbers);

    // The new keys keep to their ranges: a time format nobody reads is dropped,
    // a column entry without a position or a change is left out, and "dmy"
    // as a time format is also the order of day and month.
    const FormatConfig odd = parseFormatProfiles(R"({"timeColumns": {"format": "julian"}, "firstDataRow": -4,
        "columns": [{"unit": "V"}, {"position": 2}, 7, {"position": 3, "name": "x"}]})").front();
    EXPECT_EQ(odd.timeFormat, "");
    EXPECT_EQ(odd.firstDataRow, 0);
    // Of the four column entries, the first has no position, the second changes nothing and 7 is
    // not an object, so just position 3 remains.
    ASSERT_EQ(odd.columnOverrides.size(), 1u);
    EXPECT_EQ(odd.columnOverrides[0].position, 3);
    EXPECT_EQ(parseFormatProfiles(R"({"timeColumns": {"format": "dmy"}})").front().dateOrder, "dmy");
}
