/*
 * Parses profile text strictly and turns a failure's offset into a byte, line and column, and
 * finds where a value of the parsed text lies. The parsed tree keeps no offsets, so the lookup
 * walks the raw text again, step by step along a path, passing over the values it does not want.
 * That walk checks no grammar: it follows strings, brackets and commas, so it needs text that
 * parseStrictJson has accepted. No state is kept between calls.
 */
#include "engine/json_text.h"

#include <algorithm>

namespace {

using Json = nlohmann::json;

// Records where the parser stopped: the end of a number too large for a double.
struct NumberOverflow {
    std::size_t end = 0;
    std::string token;
    // The value events return true so that parsing goes on, with nothing stored, until the parser
    // reports the fault.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(Json::binary_t&) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(std::string&) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    // position lies just after the offending token, so the caller subtracts the token's length to
    // get its start. Returning false ends the parse.
    bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception&) {
        end = position;
        token = lastToken;
        return false;
    }
};

// The four whitespace characters that JSON allows between tokens.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

// The offset after the string that opens at at.
std::size_t skipString(std::string_view text, std::size_t at) {
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    return text.size();
}

// The offset after the value that starts at at.
std::size_t skipValue(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return at;
    }
    if (text[at] == '"') {
        return skipString(text, at);
    }
    if (text[at] == '{' || text[at] == '[') {
        // One depth serves both kinds of bracket, since they nest properly in valid JSON. Strings
        // are skipped whole, or a bracket inside one would be counted: in [1,{"a":"]"}] the depth
        // goes 1, 2, 1, 0 and the result is 13.
        std::size_t depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                at = skipString(text, at);
                continue;
            }
            if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return at + 1;
            }
            ++at;
        }
        return at;
    }
    // Numbers, true, false and null have no closing mark, so they run up to a blank, a comma or
    // the bracket that closes their container.
    while (at < text.size() && !isBlank(text[at]) && text[at] != ',' && text[at] != ']' && text[at] != '}') {
        ++at;
    }
    return at;
}

// The offset of the value of step inside the container at at; npos when absent.
std::size_t findStep(std::string_view text, std::size_t at, const JsonStep& step) {
    if (at >= text.size()) {
        return std::string_view::npos;
    }
    // Stays npos when the step's type does not fit the container, such as a key asked of an array,
    // or when the key or index is not there.
    std::size_t found = std::string_view::npos;
    if (text[at] == '{' && std::holds_alternative<std::string>(step)) {
        const std::string& wanted = std::get<std::string>(step);
        at = skipBlanks(text, at + 1);
        while (at < text.size() && text[at] == '"') {
            const std::size_t keyEnd = skipString(text, at);
            const std::string_view quoted = text.substr(at, keyEnd - at);
            const Json key = Json::parse(quoted.begin(), quoted.end(), nullptr, false, false);
            at = skipBlanks(text, keyEnd);
            at = skipBlanks(text, at + 1);  // the colon
            if (key.is_string() && key.get_ref<const std::string&>() == wanted) {
                found = at;  // the last of a duplicated key wins
            }
            at = skipBlanks(text, skipValue(text, at));
            if (at < text.size() && text[at] == ',') {
                at = skipBlanks(text, at + 1);
            }
        }
    } else if (text[at] == '[' && std::holds_alternative<std::size_t>(step)) {
        const std::size_t wanted = std::get<std::size_t>(step);
        at = skipBlanks(text, at + 1);
        for (std::size_t index = 0; at < text.size() && text[at] != ']'; ++index) {
            if (index == wanted) {
                // An index can return at once, while the object branch has to read on to the end
                // for a later duplicate.
                return at;
            }
            at = skipBlanks(text, skipValue(text, at));
            if (at < text.size() && text[at] == ',') {
                at = skipBlanks(text, at + 1);
            }
        }
    }
    return found;
}

}  // namespace

std::string lineAndColumn(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

std::string jsonPosition(std::string_view text, std::size_t offset) {
    return "byte " + std::to_string(offset + 1) + " (" + lineAndColumn(text, offset) + ")";
}

bool parseStrictJson(std::string_view text, nlohmann::json& root, std::string& error) {
    try {
        // root is assigned after the parse has succeeded, so a failure leaves it as it was. On
        // success error is not touched.
        root = Json::parse(text.begin(), text.end(), nullptr, true, false);
        return true;
    } catch (const Json::parse_error& e) {
        // e.byte counts from 1 and lineAndColumn from 0, hence the subtraction; 0 is kept from
        // wrapping round.
        error = "not valid JSON at byte " + std::to_string(e.byte) + " (" +
                lineAndColumn(text, e.byte == 0 ? 0 : e.byte - 1) + ")";
    } catch (const Json::out_of_range&) {
        // A number too large for a double; the exception does not say where.
        NumberOverflow where;
        // Parses again with the same strictness to learn the place. For [1e999] the handler gets
        // end 6 and a token of 5 bytes, so the number starts at offset 1 and is reported as byte
        // 2.
        Json::sax_parse(text.begin(), text.end(), &where, Json::input_format_t::json, true, false);
        const std::size_t start = where.end >= where.token.size() ? where.end - where.token.size() : 0;
        error = "the number " + where.token + " is out of range at " + jsonPosition(text, start);
    } catch (const std::exception&) {
        error = "cannot be read";
    }
    return false;
}

std::pair<std::size_t, std::size_t> jsonValueRange(std::string_view text, const std::vector<JsonStep>& path) {
    std::size_t at = skipBlanks(text, 0);
    for (const auto& step : path) {
        const std::size_t inner = findStep(text, at, step);
        if (inner == std::string_view::npos) {
            // at still points to the container here, so an error about an absent member can show
            // the value it belongs in. In {"a":[1,2]} the path "a", 1 gives [8, 9), while "a", 5
            // stops at the array, [5, 10).
            break;
        }
        at = inner;
    }
    return {at, skipValue(text, at)};
}

std::size_t jsonValueOffset(std::string_view text, const std::vector<JsonStep>& path) {
    return jsonValueRange(text, path).first;
}
