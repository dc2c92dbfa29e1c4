/*
 * Checks the way from measured channels to the table on screen. The first tests cover the helpers
 * that turn typed option texts into numbers, and numbers into cell texts. The later ones build a
 * ProcessingResult by hand and run it through buildChannelStats or buildDisplayRows, where unit
 * choice, voltage scaling, grouping into samples, formatting and highlighting come together.
 * Options stay raw text in TableOptions, so bad input is part of what the table builder has to
 * cope with.
 */
#include "results/result_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Kind and unit keep their defaults; a test that needs a channel of another quantity sets them
// afterwards.
ColumnResult channel(const std::string& name, double average, double maxValue, bool isVoltage = false) {
    ColumnResult c;
    c.name = name;
    c.average = average;
    c.maxValue = maxValue;
    c.isVoltage = isVoltage;
    return c;
}

// A result whose Celsius and Kelvin lists name the same channels.
ProcessingResult resultWithChannels(const std::vector<ColumnResult>& channels) {
    ProcessingResult r;
    for (const auto& c : channels) {
        r.headers.push_back(c.name);
    }
    // Both lists get the same numbers, with no conversion between them. A test can therefore tell
    // the units apart by which channels are present, not by their values.
    r.dataC = channels;
    r.dataK = channels;
    return r;
}

std::vector<std::string> names(const std::vector<DisplayRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(r.name);
    }
    return out;
}

}  // namespace

// White space around the number is dropped, but what remains must be used up completely: "1.5abc"
// and "1,5" give nothing rather than 1.5 and 1. Hexadecimal and infinite values pass because
// strtod takes them.
TEST(ParseNumberText, AcceptsOnlyAFullStrtodMatch) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* text; std::optional<double> expected; };
    const Case cases[] = {
        // text, expected
        {"", std::nullopt},
        {"  \t", std::nullopt},
        {"1.5", 1.5},
        {" -2 \r\n", -2.0},
        {"+3", 3.0},
        {"1e3", 1000.0},
        {"0x10", 16.0},
        {"-inf", -inf},
        {"inf", inf},
        {"1.5abc", std::nullopt},
        {"1,5", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseNumberText(c.text), c.expected);
    }
    // NaN is unequal to itself, so it cannot go into the table above, where the comparison would
    // fail even for a right answer.
    const auto nan = parseNumberText("nan");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

// Stricter than the number parser: "+2" is refused although "+3" is a valid number there. The
// cases on both sides of the 32-bit limits make sure that an overflowing text gives nothing
// instead of a wrapped or clamped value.
TEST(ParseIntegerText, AcceptsMinusAndDigitsWithin32Bits) {
    struct Case { const char* text; std::optional<std::int32_t> expected; };
    const Case cases[] = {
        // text, expected
        {"12", 12},
        {" 2 ", 2},
        {"-1", -1},
        {"+2", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"x", std::nullopt},
        {"3abc", std::nullopt},
        {"1.0", std::nullopt},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseIntegerText(c.text), c.expected);
    }
}

TEST(OptionTexts, FallBackToTheirDefaults) {
    struct HotspotCase { const char* text; std::int32_t expected; };
    // This option takes leading digits and ignores the rest, so "3abc" means 3, while
    // parseIntegerText refuses the same text. Negative, unreadable and overflowing texts all end
    // at 0, which means no grouping.
    const HotspotCase hotspots[] = {
        // text, thermocouples per sample
        {"0", 0}, {"1", 1}, {"abc", 0}, {"-3", 0}, {"3abc", 3}, {" 3", 3}, {"", 0}, {"99999999999", 0},
    };
    for (const auto& c : hotspots) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hotspotCountFromText(c.text), c.expected);
    }

    struct DecimalsCase { const char* text; std::int32_t expected; };
    // Two different rules meet here. A text that is no integer falls back to 3, which includes
    // "+2", while a readable integer is clamped to 0..10, so "12" gives 10 and "-1" gives 0.
    const DecimalsCase decimals[] = {
        // text, decimals
        {"", 3}, {"x", 3}, {"12", 10}, {"-1", 0}, {" 2 ", 2}, {"+2", 3}, {"0", 0},
    };
    for (const auto& c : decimals) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(decimalPlacesFromText(c.text), c.expected);
    }

    struct MultiplierCase { CurrentSetting setting; const char* custom; double expected; };
    // The fixed settings ignore the custom text, hence the "5" beside them. An unreadable custom
    // text and an enum value outside the known ones both give 1.0, which leaves voltages unscaled;
    // a negative factor is accepted as typed.
    const MultiplierCase multipliers[] = {
        // setting, custom text, multiplier
        {CurrentSetting::OneAmp, "5", 1000.0},
        {CurrentSetting::TenthAmp, "5", 10000.0},
        {CurrentSetting::CustomMultiplier, " 250 ", 250.0},
        {CurrentSetting::CustomMultiplier, "abc", 1.0},
        {CurrentSetting::CustomMultiplier, "-2", -2.0},
        {static_cast<CurrentSetting>(7), "5", 1.0},
    };
    for (const auto& c : multipliers) {
        SCOPED_TRACE(c.custom);
        EXPECT_EQ(currentMultiplierFor(c.setting, c.custom), c.expected);
    }
}

TEST(FormatAndHighlight, UseTheTypedTexts) {
    EXPECT_EQ(formatValueText(1.23456, "3"), "1.235");
    EXPECT_EQ(formatValueText(1.5, "0"), "2");
    // The decimals text "x" is unreadable, so the default of three places applies.
    EXPECT_EQ(formatValueText(-0.5, "x"), "-0.500");
    EXPECT_EQ(formatValueText(1234567.0, "1"), "1234567.0");
    // 1e300 has 301 digits before the point; with the point and two decimals that makes 304
    // characters. A short fixed buffer would cut such a value off.
    EXPECT_EQ(formatFixed(1e300, 2).size(), 304u);

    // A value is highlighted when it lies strictly below the low bound or strictly above the high
    // one. Each bound works alone, and an empty or unreadable text switches its bound off: 5.0
    // against "6" and "" is highlighted, against "abc" and "xyz" it is not.
    struct Case { double value; const char* low; const char* high; bool expected; };
    const Case cases[] = {
        // value, low bound text, high bound text, highlighted
        {5.0, "", "", false},
        {5.0, "6", "", true},
        {5.0, "5", "5", false},  // equal to a bound is inside
        {5.0, "", "4.9", true},
        {5.0, "abc", "xyz", false},
        {5.0, "-inf", "inf", false},
        {-1e300, "-inf", "inf", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.low) + " .. " + c.high);
        EXPECT_EQ(isHighlightedValue(c.value, c.low, c.high), c.expected);
    }
}

TEST(BuildDisplayRows, GroupsChannelsIntoSamples) {
    std::vector<ColumnResult> seven;
    for (int i = 1; i <= 7; ++i) {
        // Averages rise from 1 to 7 while maxima fall from 9 to 3, so the largest average and the
        // largest maximum of a sample come from different channels. Taking both from one channel
        // would fail the checks below.
        seven.push_back(channel("CH" + std::to_string(i), i, 10.0 - i));
    }
    const auto result = resultWithChannels(seven);
    struct Case { const char* hotspots; std::vector<std::string> names; };
    // Only full groups become samples, and channels left over keep their own rows: seven channels
    // at three each give two samples and CH7. With "8" not even one group is full, so the list
    // stays as it is. The odd texts repeat the parsing rules through the whole table builder.
    const Case cases[] = {
        // hotspot text, row names
        {"0", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7"}},
        {"1", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7"}},
        {"abc", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7"}},
        {"-3", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7"}},
        {"3", {"样品1", "样品2", "CH7"}},
        {"3abc", {"样品1", "样品2", "CH7"}},
        {" 3", {"样品1", "样品2", "CH7"}},
        {"7", {"样品1"}},
        {"8", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hotspots);
        TableOptions options;
        options.hotspotCountText = c.hotspots;
        options.dataUnit = DataUnit::Celsius;
        EXPECT_EQ(names(buildDisplayRows(result, true, options)), c.names);
    }

    // A sample shows the largest average and the largest maximum of its channels.
    TableOptions options;
    options.hotspotCountText = "3";
    const auto rows = buildDisplayRows(result, true, options);
    ASSERT_EQ(rows.size(), 3u);
    // Sample 1 holds CH1 to CH3: the average 3 is from CH3, the maximum 9 from CH1. Sample 2 holds
    // CH4 to CH6 and shows 6 from CH6 and 6 from CH4.
    EXPECT_EQ(rows[0].aveText, "3.000");
    EXPECT_EQ(rows[0].maxText, "9.000");
    EXPECT_EQ(rows[1].aveText, "6.000");
    EXPECT_EQ(rows[1].maxText, "6.000");
    EXPECT_EQ(rows[2].aveText, "7.000");
}

TEST(BuildDisplayRows, TwoChannelsAndThreePerSampleStayUngrouped) {
    const auto result = resultWithChannels({channel("A", 1, 2), channel("B", 3, 4)});
    TableOptions options;
    options.hotspotCountText = "3";
    EXPECT_EQ(names(buildDisplayRows(result, true, options)), (std::vector<std::string>{"A", "B"}));
}

// The multiplier goes to voltage channels only: 0.0012 and 0.002 become 12 and 20 at a factor of
// 10000, while the temperature of 25 stays. The bound of 15 is compared with the scaled values, so
// of the voltage cells just the 20 is highlighted; unscaled, neither would be.
TEST(BuildDisplayRows, ScalesVoltagesBeforeFormattingAndHighlighting) {
    const auto result = resultWithChannels({channel("V1", 0.0012, 0.002, true), channel("T1", 25.0, 30.0)});
    TableOptions options;
    options.currentSetting = CurrentSetting::TenthAmp;
    options.highlightHighText = "15";
    const auto rows = buildDisplayRows(result, true, options);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].aveText, "12.000");
    EXPECT_EQ(rows[0].maxText, "20.000");
    EXPECT_FALSE(rows[0].aveHighlighted);
    EXPECT_TRUE(rows[0].maxHighlighted);
    EXPECT_TRUE(rows[0].isVoltage);
    EXPECT_EQ(rows[1].aveText, "25.000");
    EXPECT_TRUE(rows[1].aveHighlighted);
    EXPECT_FALSE(rows[1].isVoltage);

    options.currentSetting = CurrentSetting::CustomMultiplier;
    options.customMultiplierText = "1000";
    options.decimalPlacesText = "1";
    // 0.0012 times 1000 is 1.2, shown with the one decimal place asked for.
    EXPECT_EQ(buildDisplayRows(result, true, options)[0].aveText, "1.2");
}

// The ambient column is an index into the titles, and the channel to drop is then looked up by
// that title. Index 3 names the second "AMB", yet the first channel of that name goes. An index of
// -1 stands for the last title, here "END". Celsius keeps every channel.
TEST(BuildChannelStats, KelvinLeavesOutTheAmbientColumn) {
    ProcessingResult r = resultWithChannels({channel("T1", 1, 1), channel("AMB", 2, 2), channel("T3", 3, 3),
                                             channel("AMB", 4, 4), channel("END", 5, 5)});
    auto namesOf = [](const std::vector<ChannelStat>& stats) {
        std::vector<std::string> out;
        for (const auto& s : stats) {
            out.push_back(s.name);
        }
        return out;
    };
    struct Case { DataUnit unit; std::int32_t ambient; std::vector<std::string> names; };
    const Case cases[] = {
        // unit, ambientTempColumn, channel names
        {DataUnit::Celsius, 1, {"T1", "AMB", "T3", "AMB", "END"}},
        {DataUnit::Kelvin, -1, {"T1", "AMB", "T3", "AMB"}},
        {DataUnit::Kelvin, 1, {"T1", "T3", "AMB", "END"}},  // only the first title match goes
        {DataUnit::Kelvin, 3, {"T1", "T3", "AMB", "END"}},
        {DataUnit::Kelvin, 9, {"T1", "AMB", "T3", "AMB", "END"}},  // beyond the titles
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ambient);
        EXPECT_EQ(namesOf(buildChannelStats(r, true, c.unit, c.ambient)), c.names);
    }
    // With the result flag false the list is empty even though the data is filled.
    EXPECT_TRUE(buildChannelStats(r, false, DataUnit::Celsius, -1).empty());

    // An empty ambient title leaves nothing out.
    r.headers.back().clear();
    // The index -1 now leads to an empty title. All five channels stay, where the same index
    // dropped "END" in the table above.
    EXPECT_EQ(buildChannelStats(r, true, DataUnit::Kelvin, -1).size(), 5u);
}

TEST(BuildDisplayRows, EmptyWhenTheUnitHasNoList) {
    ProcessingResult r = resultWithChannels({channel("V1", 0.001, 0.002, true)});
    r.dataK.clear();
    // One filled list is enough for a result to count as available. Whether a given unit can be
    // shown is a separate question, so the Kelvin table below is empty although the flag passed in
    // is true.
    EXPECT_TRUE(computeResultAvailable(r));
    TableOptions options;
    options.dataUnit = DataUnit::Kelvin;
    EXPECT_FALSE(hasResultForUnit(r, true, DataUnit::Kelvin));
    EXPECT_TRUE(buildDisplayRows(r, true, options).empty());
    options.dataUnit = DataUnit::Celsius;
    EXPECT_EQ(buildDisplayRows(r, true, options).size(), 1u);
}

// A channel without a reading shows "-"; a channel of another unit carries
// its unit; a sample takes its values from the channels that have some.
TEST(BuildDisplayRows, ChannelsWithoutReadingsAndOfOtherUnits) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // Stays the third channel, so that two per sample groups T1 with T2 and leaves this one in a
    // row of its own.
    ColumnResult humidity = channel("RH", 50.25, 60.5);
    humidity.kind = ChannelKind::Other;
    humidity.unit = "%";
    ProcessingResult result = resultWithChannels({channel("T1", nan, nan), channel("T2", 30.5, 31.0), humidity});
    TableOptions options;
    const auto rows = buildDisplayRows(result, true, options);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].aveText, "-");
    EXPECT_EQ(rows[0].maxText, "-");
    EXPECT_FALSE(rows[0].maxHighlighted);
    EXPECT_EQ(rows[0].unit, "");
    EXPECT_EQ(rows[2].maxText, "60.500");
    EXPECT_EQ(rows[2].unit, "%");

    options.hotspotCountText = "2";
    const auto samples = buildDisplayRows(result, true, options);
    ASSERT_EQ(samples.size(), 2u);
    // T1 has only NaN, so the sample takes both values from T2. Letting NaN into the comparison
    // could hide the valid reading, depending on the order of the channels.
    EXPECT_EQ(samples[0].aveText, "30.500");
    EXPECT_EQ(samples[0].maxText, "31.000");
}
