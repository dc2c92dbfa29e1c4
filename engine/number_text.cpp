/*
 * Reads a number from the start of a text, ignoring what follows it, and gives nullopt when there
 * is none or it is out of range.
 */
#include "engine/number_text.h"

#include "platform/c_locale.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

std::optional<std::int64_t> parseLeadingInt64(std::string_view text) {
    const std::string copy(text);  // strtoll needs a terminated string
    char* end = nullptr;
    // strtoll never clears errno, so an old ERANGE would reject a good number.
    errno = 0;
    const long long value = std::strtoll(copy.c_str(), &end, 10);
    if (end == copy.c_str() || errno == ERANGE) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::optional<std::int32_t> parseLeadingInt32(std::string_view text) {
    const auto value = parseLeadingInt64(text);
    // 3000000000 fits 64 bits but is refused here, as the cast would change it.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() ||
        *value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

std::optional<float> parseLeadingFloat(std::string_view text) {
    // The stored files always use a decimal point, whatever locale the
    // process runs in.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const float value = strtofInCLocale(copy.c_str(), &end);
    // An end still at the start tells unreadable text from a real 0.
    if (end == copy.c_str() || errno == ERANGE) {
        return std::nullopt;
    }
    return value;
}
