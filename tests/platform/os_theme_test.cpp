/*
 * Feeds sample answers of three desktop theme sources to their parsers and checks that each means
 * light, dark or no preference. One table covers the three, and the source name in a row picks the
 * parser.
 */
#include "platform/os_theme.h"

#include <gtest/gtest.h>

TEST(ThemePreference, ParsesEachSourcesAnswer) {
    struct Case { const char* source; const char* text; std::optional<bool> light; };
    const Case cases[] = {
        // source, answer, light (nothing: no preference)
        {"portal", "(<<uint32 1>>,)\n", false},
        {"portal", "(<<uint32 2>>,)\n", true},
        {"portal", "(<<uint32 0>>,)\n", std::nullopt},
        {"portal", "", std::nullopt},
        {"gsettings", "'prefer-dark'\n", false},
        {"gsettings", "'prefer-light'\n", true},
        {"gsettings", "'default'\n", std::nullopt},
        {"gsettings", "No such schema\n", std::nullopt},
        {"gtk", "Adwaita:dark", false},
        {"gtk", "Adwaita", true},
        {"gtk", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + ": " + c.text);
        const std::string source = c.source;
        // Anything but "portal" and "gsettings" falls to the GTK parser, so a row for a new source
        // would quietly test the wrong function without a branch here.
        const auto parsed = source == "portal"      ? parsePortalColorScheme(c.text)
                            : source == "gsettings" ? parseGsettingsColorScheme(c.text)
                                                    : parseGtkThemeVariable(c.text);
        EXPECT_EQ(parsed, c.light);
    }
}
