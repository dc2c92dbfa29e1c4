// The result table as pure functions over a result and the option texts the
// user typed: picking the unit's list, grouping channels into samples,
// scaling voltages, formatting and highlighting. Shared by the App, the table
// builder page and quarnel-cli so all three show the same numbers.
#pragma once

#include "engine/data_model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class DataUnit : std::int32_t {
    Celsius = 0,  // dataC: maximum temperature, contact resistance for voltage channels
    Kelvin = 1,   // dataK: rise over the ambient column
};

enum class CurrentSetting : std::int32_t {
    OneAmp = 0,            // multiplier 1000
    TenthAmp = 1,          // multiplier 10000
    CustomMultiplier = 2,  // multiplier typed by the user
};

// One channel of the current unit, unscaled.
struct ChannelStat {
    std::string name;
    double ave = 0.0;
    double max = 0.0;
    // Values are volts, to be multiplied by the current multiplier.
    bool isVoltage = false;
    // For a grouped sample: the names of its channels, in order; empty otherwise.
    std::vector<std::string> channels{};
    // The unit of a channel that is neither a temperature nor a voltage.
    std::string unit{};
    // Position of the channel's dataC record, which names it even among equal
    // titles; -1 for a grouped sample.
    std::int32_t record = -1;
};

// One prepared line of the result table; drawing only reads it.
struct DisplayRow {
    std::string name;
    std::string aveText;
    std::string maxText;
    bool aveHighlighted = false;
    bool maxHighlighted = false;
    bool isVoltage = false;
    // The numbers behind aveText and maxText, scaled; for exports that keep numbers.
    double aveValue = 0.0;
    double maxValue = 0.0;
    // For a grouped sample: its channels' names, comma separated; empty otherwise.
    std::string channelsText{};
    // The unit of a channel that is neither a temperature nor a voltage
    // (its values are shown as read); empty for the others.
    std::string unit{};
    // Position of the channel's dataC record; -1 for a grouped sample.
    std::int32_t record = -1;
};

// The presentation options as typed; interpreted on every use with fall-backs.
struct TableOptions {
    DataUnit dataUnit = DataUnit::Celsius;
    std::int32_t ambientTempColumn = -1;
    std::string hotspotCountText = "0";
    CurrentSetting currentSetting = CurrentSetting::OneAmp;
    std::string customMultiplierText = "1000";
    std::string decimalPlacesText = "3";
    std::string highlightLowText;
    std::string highlightHighText;
};

// Trimmed text converted like strtod in the "C" locale; only a full match counts.
std::optional<double> parseNumberText(std::string_view text);
// Trimmed text of an optional minus sign and decimal digits that fits 32 bits.
std::optional<std::int32_t> parseIntegerText(std::string_view text);

// Thermocouples per sample, read like std::stoi (prefix only); 0 when unusable or negative.
std::int32_t hotspotCountFromText(std::string_view text);
double currentMultiplierFor(CurrentSetting setting, std::string_view customMultiplierText);
// Decimals from the typed text: 3 when unparsable, else clamped to 0..10.
std::int32_t decimalPlacesFromText(std::string_view text);
std::string formatFixed(double value, std::int32_t decimals);
std::string formatValueText(double value, std::string_view decimalPlacesText);
// A value strictly outside a parsed bound; an empty or unparsable bound is no bound.
bool isHighlightedValue(double value, std::string_view lowText, std::string_view highText);

// The result holds something to show: titles and dataC or dataK.
bool computeResultAvailable(const ProcessingResult& result);
// The list of the unit is what the table would show.
bool hasResultForUnit(const ProcessingResult& result, bool resultAvailable, DataUnit unit);

// Channels of the unit in order; in Kelvin the ambient column is left out
// (found by its position when the values are kept, else as the first channel
// named like it).
std::vector<ChannelStat> buildChannelStats(const ProcessingResult& result, bool resultAvailable, DataUnit unit,
                                           std::int32_t ambientTempColumn);
// Samples of g channels ("样品" + k, largest ave and max of each group), then the rest.
std::vector<ChannelStat> groupIntoSamples(std::vector<ChannelStat> stats, std::int32_t g);
// The unit of the table's values: "K" in Kelvin; in Celsius "℃", "mΩ" for
// contact resistance, or both when the rows mix them; empty without rows.
std::string resultValueUnit(const std::vector<DisplayRow>& rows, DataUnit unit);

// A header with its unit in brackets, "平均值 (℃)", or the bare header without one.
std::string headerWithUnit(const std::string& header, const std::string& unit);

// The custom multiplier text is a number (otherwise a multiplier of 1 is used).
bool isUsableMultiplierText(std::string_view text);
// The decimals text is a whole number from 0 to 10 (otherwise 3 is used, or it is clamped).
bool isUsableDecimalsText(std::string_view text);

// Scaled, formatted and highlighted rows; empty when the unit has nothing to show.
std::vector<DisplayRow> buildDisplayRows(const ProcessingResult& result, bool resultAvailable,
                                         const TableOptions& options);
