/*
 * Turns a processing result and the user's typed options into rows ready to draw or export.
 * buildDisplayRows runs the chain: pick the unit's list and drop the ambient record, group
 * channels into samples, scale voltages, then format and highlight. The text parsers beneath it
 * report bad input as an empty optional, and their callers choose the fall-back, so a half-typed
 * option still gives a table. Nothing is kept between calls.
 */
#include "results/result_table.h"

#include "engine/number_text.h"
#include "engine/verdict.h"
#include "engine/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

// strtod stops at the first character it can't use, so comparing end with the end of the trimmed
// text rejects trailing characters: "1.5" gives 1.5, "1.5x" gives nothing. Being strtod, it also
// accepts "1e3", "inf" and "nan".
std::optional<double> parseNumberText(std::string_view text) {
    const std::string trimmed = trimWhitespace(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> parseIntegerText(std::string_view text) {
    const std::string trimmed = trimWhitespace(text);
    std::size_t pos = 0;
    bool negative = false;
    if (pos < trimmed.size() && trimmed[pos] == '-') {
        negative = true;
        ++pos;
    }
    // Empty text and a lone "-" both end up here, since neither has a digit.
    if (pos == trimmed.size()) {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (; pos < trimmed.size(); ++pos) {
        const char c = trimmed[pos];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so the 64-bit magnitude can't overflow however long the text
        // is. The bound is 2147483648, one above INT32_MAX, because that magnitude is still valid
        // after a minus sign; the range test below refuses it without one.
        if (magnitude > std::int64_t{INT32_MAX} + 1) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t hotspotCountFromText(std::string_view text) {
    const auto value = parseLeadingInt32(text);
    return value && *value > 0 ? *value : 0;
}

// Turns volts into milliohms for the test current: 0.0005 V at 1 A is 0.5 mΩ (times 1000), and the
// same voltage at 0.1 A is 5 mΩ (times 10000).
double currentMultiplierFor(CurrentSetting setting, std::string_view customMultiplierText) {
    switch (setting) {
    case CurrentSetting::OneAmp:
        return 1000.0;
    case CurrentSetting::TenthAmp:
        return 10000.0;
    case CurrentSetting::CustomMultiplier:
        return parseNumberText(customMultiplierText).value_or(1.0);
    }
    // Reached when setting holds a number outside the named enumerators; the values then stay
    // unscaled.
    return 1.0;
}

// "12" gives 10 and "-1" gives 0, but "99999999999" gives 3 rather than 10: it doesn't fit 32
// bits, so it counts as unparsable and is never clamped.
std::int32_t decimalPlacesFromText(std::string_view text) {
    const auto parsed = parseIntegerText(text);
    if (!parsed) {
        return 3;
    }
    if (*parsed > 10) {
        return 10;
    }
    return *parsed < 0 ? 0 : *parsed;
}

// Expects decimals of 0 or more, as decimalPlacesFromText delivers; printf treats a negative
// precision as missing and prints six decimals.
std::string formatFixed(double value, std::int32_t decimals) {
    if (std::isnan(value)) {
        return "-";  // a channel with no reading
    }
    char buffer[512];
    const int n = std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(decimals), value);
    if (n < 0) {
        return {};
    }
    // snprintf returns the full length without the terminator, even when it had to cut the text. A
    // length equal to the buffer size has therefore already lost its last character and needs the
    // second pass.
    if (static_cast<std::size_t>(n) < sizeof buffer) {
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    // Huge magnitudes need more room than the stack buffer.
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", static_cast<int>(decimals), value);
    // Drops the extra character that was there for snprintf's terminator.
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string formatValueText(double value, std::string_view decimalPlacesText) {
    return formatFixed(value, decimalPlacesFromText(decimalPlacesText));
}

// Comparisons with nan are false, so a channel with no reading is not highlighted, whatever the
// bounds.
bool isHighlightedValue(double value, std::string_view lowText, std::string_view highText) {
    const auto low = parseNumberText(lowText);
    const auto high = parseNumberText(highText);
    return (low && value < *low) || (high && value > *high);
}

namespace {

std::string joinChannelNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // The separator depends on text already holding something: "T1" and "T2" give "T1, T2",
        // with no comma in front.
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

}  // namespace

bool isUsableMultiplierText(std::string_view text) {
    return parseNumberText(text).has_value();
}

// Uses the same parser and the same limits as decimalPlacesFromText; change both together, or the
// input check and the table will disagree.
bool isUsableDecimalsText(std::string_view text) {
    const auto parsed = parseIntegerText(text);
    return parsed && *parsed >= 0 && *parsed <= 10;
}

std::string resultValueUnit(const std::vector<DisplayRow>& rows, DataUnit unit) {
    if (rows.empty()) {
        return {};
    }
    // Comes after the empty check, so a table without rows has no unit in Kelvin either.
    if (unit == DataUnit::Kelvin) {
        return "K";
    }
    const bool anyVoltage = std::any_of(rows.begin(), rows.end(), [](const DisplayRow& r) { return r.isVoltage; });
    const bool anyTemperature =
        std::any_of(rows.begin(), rows.end(), [](const DisplayRow& r) { return !r.isVoltage; });
    if (anyVoltage && anyTemperature) {
        return "℃ / mΩ";
    }
    return anyVoltage ? "mΩ" : "℃";
}

std::string headerWithUnit(const std::string& header, const std::string& unit) {
    return unit.empty() ? header : header + " (" + unit + ")";
}

bool computeResultAvailable(const ProcessingResult& result) {
    return !result.headers.empty() && (!result.dataC.empty() || !result.dataK.empty());
}

// resultAvailable is passed in rather than computed here, so the caller can work it out once with
// computeResultAvailable and reuse it.
bool hasResultForUnit(const ProcessingResult& result, bool resultAvailable, DataUnit unit) {
    if (!resultAvailable) {
        return false;
    }
    return unit == DataUnit::Kelvin ? !result.dataK.empty() : !result.dataC.empty();
}

// Works in three steps: link each list entry to its dataC position, find the ambient entry in
// Kelvin, then copy the rest. The ambient entry is looked for by its mark first, then by column
// position, then by title.
std::vector<ChannelStat> buildChannelStats(const ProcessingResult& result, bool resultAvailable, DataUnit unit,
                                           std::int32_t ambientTempColumn) {
    std::vector<ChannelStat> stats;
    if (!resultAvailable) {
        return stats;
    }
    const bool kelvin = unit == DataUnit::Kelvin;
    const std::vector<ColumnResult>& list = kelvin ? result.dataK : result.dataC;
    if (list.empty()) {
        return stats;
    }
    // The dataC record of each entry: dataK holds the temperature records of dataC, in order.
    std::vector<std::int32_t> records(list.size(), -1);
    // In Celsius the list is dataC itself, so each entry's record is its own index.
    if (!kelvin) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            records[i] = static_cast<std::int32_t>(i);
        }
    } else {
        std::size_t k = 0;
        // Walks dataC and gives the next dataK entry the position of the next non-voltage record.
        // With dataC holding T1, a voltage U1 and T2, the two dataK entries get records 0 and 2.
        // Entries left without a partner keep -1.
        for (std::size_t i = 0; i < result.dataC.size() && k < list.size(); ++i) {
            if (!result.dataC[i].isVoltage) {
                records[k++] = static_cast<std::int32_t>(i);
            }
        }
    }
    std::size_t skipped = list.size();  // none
    if (kelvin) {
        // The analysis marks the record of the column it took.
        for (std::size_t i = 0; i < list.size() && skipped == list.size(); ++i) {
            skipped = list[i].isAmbient ? i : skipped;
        }
    }
    if (kelvin && skipped == list.size()) {
        // Titles may repeat: the ambient record is the one analysed from the ambient column.
        const std::vector<std::size_t> columns = analysedColumns(result);
        // A negative ambientTempColumn stands for the last column. The subtraction is meaningful
        // only when columns is not empty, which the next check ensures before ambient is used.
        const std::size_t ambient = ambientTempColumn < 0 ? result.columns.size() - 1
                                                          : static_cast<std::size_t>(ambientTempColumn);
        // columns is indexed by dataC position, so it can be trusted only when it has one entry
        // per dataC record. Once this branch is taken, the title search below is not tried, even
        // if no entry matches.
        if (!result.columns.empty() && columns.size() == result.dataC.size()) {
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (records[k] >= 0 && columns[static_cast<std::size_t>(records[k])] == ambient) {
                    skipped = k;
                    break;
                }
            }
        } else {
            // Without usable column positions the header title has to identify the ambient entry,
            // and the first entry with that name is taken. The pointer stays null when the column
            // lies outside the headers.
            const std::string* title = nullptr;
            if (ambientTempColumn < 0) {
                if (!result.headers.empty()) {
                    title = &result.headers.back();
                }
            } else if (static_cast<std::size_t>(ambientTempColumn) < result.headers.size()) {
                title = &result.headers[static_cast<std::size_t>(ambientTempColumn)];
            }
            // An empty title can't identify a column, and would otherwise match the first unnamed
            // channel.
            if (title != nullptr && !title->empty()) {
                for (std::size_t i = 0; i < list.size(); ++i) {
                    if (list[i].name == *title) {
                        skipped = i;
                        break;
                    }
                }
            }
        }
    }
    stats.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == skipped) {
            continue;
        }
        // The record still points into dataC, so leaving out the ambient entry doesn't shift the
        // link between later channels and their verdicts.
        stats.push_back(
            {list[i].name, list[i].average, list[i].maxValue, list[i].isVoltage, {}, list[i].unit, records[i]});
    }
    return stats;
}

// Five channels with g = 2 give two samples and then the fifth channel unchanged. With g below 2,
// or fewer channels than g, the list comes back as it was.
std::vector<ChannelStat> groupIntoSamples(std::vector<ChannelStat> stats, std::int32_t g) {
    if (g < 2 || stats.size() < static_cast<std::size_t>(g)) {
        return stats;
    }
    const std::size_t groupSize = static_cast<std::size_t>(g);
    const std::size_t sampleCount = stats.size() / groupSize;
    std::vector<ChannelStat> grouped;
    grouped.reserve(sampleCount + stats.size() % groupSize);
    for (std::size_t k = 0; k < sampleCount; ++k) {
        const std::size_t first = k * groupSize;
        // The first channel supplies the starting values and decides whether the sample is scaled
        // as a voltage. unit and record keep their defaults, empty and -1.
        ChannelStat sample{"样品" + std::to_string(k + 1), stats[first].ave, stats[first].max, stats[first].isVoltage};
        for (std::size_t i = first; i < first + groupSize; ++i) {
            sample.channels.push_back(stats[i].name);
        }
        // ave and max are compared separately, so a sample's two figures may come from different
        // channels. The isnan test is needed because no number compares greater than nan; a sample
        // stays nan only when all its channels are.
        for (std::size_t i = first + 1; i < first + groupSize; ++i) {
            // A channel with no reading (nan) gives way to any other.
            if (stats[i].ave > sample.ave || std::isnan(sample.ave)) {
                sample.ave = stats[i].ave;
            }
            if (stats[i].max > sample.max || std::isnan(sample.max)) {
                sample.max = stats[i].max;
            }
        }
        grouped.push_back(std::move(sample));
    }
    // The left-over channels keep their own name, unit and record, so they can still be matched to
    // a verdict.
    for (std::size_t i = sampleCount * groupSize; i < stats.size(); ++i) {
        grouped.push_back(std::move(stats[i]));
    }
    return grouped;
}

std::vector<DisplayRow> buildDisplayRows(const ProcessingResult& result, bool resultAvailable,
                                         const TableOptions& options) {
    std::vector<DisplayRow> rows;
    if (!hasResultForUnit(result, resultAvailable, options.dataUnit)) {
        return rows;
    }
    // Grouping comes before scaling, so samples compare raw readings and the multiplier is applied
    // once to each figure.
    const auto samples = groupIntoSamples(
        buildChannelStats(result, resultAvailable, options.dataUnit, options.ambientTempColumn),
        hotspotCountFromText(options.hotspotCountText));
    const std::int32_t decimals = decimalPlacesFromText(options.decimalPlacesText);
    rows.reserve(samples.size());
    for (const auto& e : samples) {
        double a = e.ave;
        double b = e.max;
        if (e.isVoltage) {
            const double m = currentMultiplierFor(options.currentSetting, options.customMultiplierText);
            a *= m;
            b *= m;
        }
        // Highlighting looks at the scaled value before rounding: 80.0004 with an upper bound of
        // 80 is highlighted although three decimals show "80.000".
        rows.push_back({e.name, formatFixed(a, decimals), formatFixed(b, decimals),
                        isHighlightedValue(a, options.highlightLowText, options.highlightHighText),
                        isHighlightedValue(b, options.highlightLowText, options.highlightHighText), e.isVoltage, a, b,
                        joinChannelNames(e.channels), e.unit, e.record});
    }
    return rows;
}
