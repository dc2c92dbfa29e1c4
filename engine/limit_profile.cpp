/*
 * Reads limit rules from JSON and finds the rule that applies to a column title. loadLimitProfile
 * fetches the file and hands its text to parseLimitProfile, which checks it strictly and fills the
 * caller's profile only when all of it is valid; failures return false with a message that names
 * the file. matchLimitRule then tries the rules in file order through channelsMatch, which reads a
 * channel text as a range of numbers where it can and as a wildcard pattern otherwise.
 */
#include "engine/limit_profile.h"

#include "engine/json_text.h"
#include "platform/file_bytes.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Json = nlohmann::json;

// A limit: a finite number, or absent (no key or null).
bool takeLimit(const Json& rule, const char* key, std::optional<double>& limit, const std::string& where,
               std::string& error) {
    const auto it = rule.find(key);
    // An absent limit leaves the optional as it was, which is empty for the new rule that
    // parseLimitProfile passes in.
    if (it == rule.end() || it->is_null()) {
        return true;
    }
    if (!it->is_number() || !std::isfinite(it->get<double>())) {
        error = where + "." + key + " must be a number";
        return false;
    }
    limit = it->get<double>();
    return true;
}

// Checked before std::stoull, which would throw on text without digits and would accept a sign or
// leading blanks.
bool isDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view trimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// "a-b" or "a" as a range of channel numbers; blanks around either number
// ("101 - 120") are allowed.
bool channelRange(std::string_view channels, std::uint64_t& low, std::uint64_t& high) {
    // Splits at the first dash. "101" alone gives 101 for both ends, while "101-" and "CH-1" have
    // a part that is not all digits and return false, so channelsMatch treats them as patterns.
    // low may exceed high here; parseLimitProfile refuses that.
    const auto dash = channels.find('-');
    const std::string_view first = trimSpaces(channels.substr(0, dash));
    const std::string_view second = dash == std::string_view::npos ? first : trimSpaces(channels.substr(dash + 1));
    // Numbers of up to 18 digits fit in 64 bits, so std::stoull cannot overflow and throw.
    if (!isDigits(first) || !isDigits(second) || first.size() > 18 || second.size() > 18) {
        return false;
    }
    low = std::stoull(std::string(first));
    high = std::stoull(std::string(second));
    return true;
}

// The text as characters: one entry per UTF-8 sequence, or per byte where
// the bytes are not UTF-8, so that ? stands for one Chinese character.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The length the lead byte announces. ASCII, stray continuation bytes and values from 0xF8
        // up count as one byte.
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 1;
        std::size_t n = 1;
        while (n < length && i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) {
            ++n;
        }
        // A sequence that breaks off early is taken as its first byte alone, and the rest is
        // looked at anew. n is at least 1, so the loop ends.
        n = n == length ? n : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool globMatch(std::string_view patternText, std::string_view textText) {
    const std::vector<std::string_view> pattern = characters(patternText);
    const std::vector<std::string_view> text = characters(textText);
    // Iterative matching with one backtrack point for the last '*'.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t p = 0, t = 0, star = none, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == "?" || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == "*") {
            star = p++;
            mark = t;
        } else if (star != none) {
            // On a mismatch the last '*' takes one more character and matching resumes after it.
            // For "a*c" on "abcc" the star first takes nothing, then "b", then "bc", and the final
            // c fits the end. Earlier stars need no retry.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "CH*" also fits "CH".
    while (p < pattern.size() && pattern[p] == "*") {
        ++p;
    }
    return p == pattern.size();
}

// Drops an opening quote as well as blanks, so that a title still in quotes can begin with its
// channel number. The end is left alone.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '"')) {
        text.remove_prefix(1);
    }
    return text;
}

}  // namespace

bool channelsMatch(std::string_view channels, std::string_view title) {
    if (channels == "*") {
        return true;
    }
    title = trimBlanks(title);
    std::uint64_t low = 0, high = 0;
    // A numeric range looks only at the digits that begin the title: "101-120" fits "105 (VDC)"
    // but not "CH105". The cap of 18 digits keeps std::stoull from overflowing.
    if (channelRange(channels, low, high)) {
        std::size_t digits = 0;
        while (digits < title.size() && digits < 18 && title[digits] >= '0' && title[digits] <= '9') {
            ++digits;
        }
        if (digits == 0) {
            return false;
        }
        const std::uint64_t number = std::stoull(std::string(title.substr(0, digits)));
        return number >= low && number <= high;
    }
    // The first word is tried too, so the pattern "Temp1" fits "Temp1 (C)" without a star for the
    // unit. A title with none of these characters is its own first word.
    const std::string_view word = title.substr(0, title.find_first_of(" \t("));
    return globMatch(channels, title) || globMatch(channels, word);
}

bool parseLimitProfile(std::string_view jsonText, const std::string& fileName, LimitProfile& profile,
                       std::string& error) {
    const std::string prefix = "Limit profile " + fileName + ": ";
    Json root;
    if (!parseStrictJson(jsonText, root, error)) {
        error = prefix + error;
        return false;
    }
    if (!root.is_object()) {
        error = prefix + "the top level must be an object with \"name\" and \"rules\"";
        return false;
    }
    // Filled apart from profile, so that an error in a late rule leaves the caller's profile
    // unchanged.
    LimitProfile parsed;
    // Other keys at the top level are ignored, unlike those inside a rule.
    const auto name = root.find("name");
    if (name == root.end() || !name->is_string()) {
        error = prefix + "\"name\" must be a text";
        return false;
    }
    parsed.name = name->get<std::string>();
    const auto rules = root.find("rules");
    if (rules == root.end() || !rules->is_array()) {
        error = prefix + "\"rules\" must be a list";
        return false;
    }
    for (std::size_t i = 0; i < rules->size(); ++i) {
        const Json& item = (*rules)[i];
        const std::string where = "rules[" + std::to_string(i) + "]";
        if (!item.is_object()) {
            error = prefix + where + " must be an object";
            return false;
        }
        for (const auto& [key, value] : item.items()) {
            if (key != "channels" && key != "riseK" && key != "maxC" && key != "milliohm") {
                // A misspelt limit would silently judge nothing.
                error = prefix + where + " has an unknown key \"" + key + "\"";
                return false;
            }
        }
        LimitRule rule;
        const auto channels = item.find("channels");
        if (channels == item.end() || !channels->is_string() || channels->get_ref<const std::string&>().empty()) {
            error = prefix + where + ".channels must be a non-empty text";
            return false;
        }
        rule.channels = channels->get<std::string>();
        std::uint64_t low = 0, high = 0;
        // "120-101" could match no channel, so it is refused here. Patterns that are not ranges
        // skip this test.
        if (channelRange(rule.channels, low, high) && low > high) {
            error = prefix + where + ".channels range \"" + rule.channels + "\" runs backwards";
            return false;
        }
        // Stops at the first bad limit, whose message is already in error. A rule may leave out
        // all three.
        if (!takeLimit(item, "riseK", rule.riseK, prefix + where, error) ||
            !takeLimit(item, "maxC", rule.maxC, prefix + where, error) ||
            !takeLimit(item, "milliohm", rule.milliohm, prefix + where, error)) {
            return false;
        }
        parsed.rules.push_back(std::move(rule));
    }
    profile = std::move(parsed);
    return true;
}

bool loadLimitProfile(const std::string& path, LimitProfile& profile, std::string& error) {
    LargeBuffer buffer;
    std::size_t length = 0;
    if (!readWholeFile(path, buffer, length)) {
        error = "Limit profile " + path + ": cannot read the file";
        return false;
    }
    // The parsed profile holds its own strings, so the buffer may go when this returns. The path
    // serves as the file name in messages.
    return parseLimitProfile(std::string_view(buffer.data(), length), path, profile, error);
}

// The first match wins, so a narrow rule must stand before a broad one such as "*". The pointer
// leads into profile.rules and is good only while that profile lives and its rules are unchanged;
// null means no rule applies.
const LimitRule* matchLimitRule(const LimitProfile& profile, std::string_view title) {
    for (const auto& rule : profile.rules) {
        if (channelsMatch(rule.channels, title)) {
            return &rule;
        }
    }
    return nullptr;
}
