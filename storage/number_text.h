// Lenient number parsing for the stored files: leading white space skipped,
// the longest valid prefix taken, nothing when no number can be read or it
// does not fit the type.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

std::optional<std::int32_t> parseLeadingInt32(std::string_view text);
std::optional<std::int64_t> parseLeadingInt64(std::string_view text);
std::optional<float> parseLeadingFloat(std::string_view text);
