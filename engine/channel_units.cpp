/*
 * Finds the unit at the end of a column title and turns a unit into a channel kind with a factor
 * and an offset. readUnit tests temperatures first, then voltages; any other text becomes Other
 * with its values unscaled. fahrenheitMessage reads the units again to name the converted columns.
 */
#include "engine/channel_units.h"

#include "engine/text.h"

#include <algorithm>
#include <cctype>

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isAnyOf(std::string_view unit, std::initializer_list<std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view name) { return unit == name; });
}

}  // namespace

std::string unitFromTitle(std::string_view title) {
    const std::string trimmed = trimWhitespace(title);
    if (trimmed.size() < 3) {
        return {};
    }
    const char close = trimmed.back();
    const char open = close == ')' ? '(' : close == ']' ? '[' : '\0';
    if (open == '\0') {
        return {};
    }
    // The last opening sign counts, so "T (x) (C)" yields "C".
    const std::size_t at = trimmed.rfind(open);
    if (at == std::string::npos || at == 0) {
        return {};  // a title that is only a unit names a column, not its unit
    }
    // In "101 (C)" the sign is at 4 and the size is 7, so one character from position 5 is taken.
    return trimWhitespace(std::string_view(trimmed).substr(at + 1, trimmed.size() - at - 2));
}

UnitReading readUnit(std::string_view text) {
    const std::string unit = trimWhitespace(text);
    UnitReading reading;
    if (unit.empty()) {
        return reading;
    }
    reading.known = true;
    if (isAnyOf(unit, {"°C", "℃", "C", "ºC"}) || equalsIgnoringCase(unit, "degC") || equalsIgnoringCase(unit, "deg C")) {
        return reading;
    }
    if (unit == "K") {
        reading.offset = -273.15;
        return reading;
    }
    if (isAnyOf(unit, {"°F", "℉", "F", "ºF"}) || equalsIgnoringCase(unit, "degF") || equalsIgnoringCase(unit, "deg F")) {
        reading.factor = 5.0 / 9.0;
        // The offset applies after the factor: 212 °F gives 117.78 - 17.78 = 100 °C.
        reading.offset = -32.0 * 5.0 / 9.0;
        reading.fahrenheit = true;
        return reading;
    }
    reading.kind = ChannelKind::Voltage;
    if (equalsIgnoringCase(unit, "V") || equalsIgnoringCase(unit, "VDC") || equalsIgnoringCase(unit, "VAC")) {
        return reading;
    }
    // Case matters here, unlike for volts: "MV" is not read as millivolts and ends as Other.
    if (unit == "mV" || unit == "mVDC" || unit == "mVAC") {
        reading.factor = 0.001;
        return reading;
    }
    reading.kind = ChannelKind::Other;
    return reading;
}

std::string fahrenheitMessage(const std::vector<std::string>& headers, const std::vector<std::string>& units) {
    std::string names;
    for (std::size_t i = 0; i < headers.size() && i < units.size(); ++i) {
        if (readUnit(units[i]).fahrenheit) {
            names += (names.empty() ? "" : ", ") + headers[i];
        }
    }
    return names.empty() ? std::string() : "Temperatures in °F converted to °C: " + names;
}
