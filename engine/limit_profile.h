// Limit profiles: named lists of rules giving each channel its limits, kept
// as JSON files in the data folder's limits/ folder.
//   { "name": "Terminals 65 K",
//     "rules": [ { "channels": "101-120", "riseK": 65 },
//                { "channels": "2??", "milliohm": 0.5 },
//                { "channels": "*", "maxC": 120 } ] }
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct LimitRule {
    // "101-120" (blanks allowed around the numbers) or "101": by the title's
    // leading channel number; "*" every channel; otherwise a glob on the
    // title or its leading word, * and ? standing for characters (not bytes).
    std::string channels;
    std::optional<double> riseK;
    std::optional<double> maxC;
    std::optional<double> milliohm;
};

struct LimitProfile {
    std::string name;
    std::vector<LimitRule> rules;
};

// Parses a profile from JSON text. On failure returns false, leaves profile
// unchanged and sets error to one line naming fileName and the position
// (byte, line and column of a syntax error, or the key path of a bad value).
bool parseLimitProfile(std::string_view jsonText, const std::string& fileName, LimitProfile& profile,
                       std::string& error);

// The same from the file at path (UTF-8).
bool loadLimitProfile(const std::string& path, LimitProfile& profile, std::string& error);

// The first rule that matches the channel title, or null.
const LimitRule* matchLimitRule(const LimitProfile& profile, std::string_view title);

// Whether one rule's channels text matches the title.
bool channelsMatch(std::string_view channels, std::string_view title);
