// Strict JSON for the user's profile files, with errors that say where: the
// byte, line and column a user can find in an editor.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// "line L, column C" of a byte offset, both from 1.
std::string lineAndColumn(std::string_view text, std::size_t offset);

// "byte N (line L, column C)" of a byte offset; bytes count from 1.
std::string jsonPosition(std::string_view text, std::size_t offset);

// Parses text as strict JSON: no comments, nothing after the value. On
// failure returns false and sets error to "not valid JSON at byte …" or
// "the number … is out of range at byte …" (with line and column).
bool parseStrictJson(std::string_view text, nlohmann::json& root, std::string& error);

// One step into a JSON value: a member's key or an element's index.
using JsonStep = std::variant<std::string, std::size_t>;

// Byte offset of the value at path in text, which parseStrictJson accepted;
// of a duplicated key the last, as the parser keeps it. Where a step is not
// found, the offset of the value it would be in.
std::size_t jsonValueOffset(std::string_view text, const std::vector<JsonStep>& path);

// Byte offsets [begin, end) of that value.
std::pair<std::size_t, std::size_t> jsonValueRange(std::string_view text, const std::vector<JsonStep>& path);
