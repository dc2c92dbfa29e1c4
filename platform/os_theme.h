// The desktop's light or dark preference for applications. Asks helper
// programs with fixed arguments and a short timeout; never blocks for long.
#pragma once

#include <optional>
#include <string_view>

// True when the desktop prefers light applications; false (dark) when it
// prefers dark or nothing can be read.
bool systemPrefersLightTheme();

// Parsers of the helpers' answers: true light, false dark, nothing when the
// answer carries no preference.
std::optional<bool> parsePortalColorScheme(std::string_view gdbusOutput);
std::optional<bool> parseGsettingsColorScheme(std::string_view gsettingsOutput);
std::optional<bool> parseGtkThemeVariable(std::string_view gtkTheme);
