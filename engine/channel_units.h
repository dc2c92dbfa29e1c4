// Units of channels: the unit a column title names, what kind of channel it
// makes, and how its values turn into °C or volts.
#pragma once

#include "engine/data_model.h"

#include <string>
#include <string_view>
#include <vector>

// The unit at the end of a title, in parentheses or brackets ("101 (C)",
// "2-1[C]", "Ch 101 (VDC)"); empty when the title names none.
std::string unitFromTitle(std::string_view title);

// What a unit makes of a channel. value * factor + offset is the reading in
// °C (temperatures) or volts (voltages).
struct UnitReading {
    // False for no unit: the magnitude rule decides.
    bool known = false;
    ChannelKind kind = ChannelKind::Temperature;
    double factor = 1.0;
    double offset = 0.0;
    // Fahrenheit, converted to °C.
    bool fahrenheit = false;

    bool converts() const { return factor != 1.0 || offset != 0.0; }
};

// °C, ℃, C, degC: temperature; K: kelvin; °F, F, degF: Fahrenheit; V,
// VDC, VAC, mV: voltage; any other non-empty unit: Other.
UnitReading readUnit(std::string_view unit);

// The message naming the channels in °F, when there are any: one line per file.
std::string fahrenheitMessage(const std::vector<std::string>& headers, const std::vector<std::string>& units);
