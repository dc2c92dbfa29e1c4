#include "engine/format_config.h"

#include "engine/file_bytes.h"

#include <nlohmann/json.hpp>

#include <limits>

std::vector<FormatConfig> defaultFormatConfigs() {
    // Fields: headerStartKeyword, dataEndKeyword, firstLineIdentifier, configName,
    // linesToSkipForHeader, excludedSubstringsInColumnHeaders, timeColumnKeyword.
    return {
        {"扫描控制:", "", "名称:", "34972A", 1, {"扫描", "时间", "经过", "报警"}, "时间"},
        {"Sweep", "", "Sweep", "DAQ970A", 0, {"Sweep", "Time"}, "Time"},
        {"#EndHeader", "#BeginMark", "#BeginHeader", "三代采集器", 0, {"EndHeader", "时间"}, "时间"},
    };
}

namespace {

void takeString(const nlohmann::json& object, const char* key, std::string& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) {
        field = it->get_ref<const std::string&>();
    }
}

// Only a non-negative JSON integer that fits the field is taken; fractions,
// exponents, strings, booleans and out-of-range numbers keep the default.
void takeLineCount(const nlohmann::json& object, const char* key, std::int32_t& field) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return;
    }
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= limit) {
            field = static_cast<std::int32_t>(value);
        }
    } else if (it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value >= 0 && static_cast<std::uint64_t>(value) <= limit) {
            field = static_cast<std::int32_t>(value);
        }
    }
}

FormatConfig configFromJson(const nlohmann::json& element) {
    FormatConfig config;
    if (!element.is_object()) {
        return config;
    }
    takeString(element, "configName", config.configName);
    takeString(element, "firstLineIdentifier", config.firstLineIdentifier);
    takeString(element, "headerStartKeyword", config.headerStartKeyword);
    takeString(element, "dataEndKeyword", config.dataEndKeyword);
    takeString(element, "timeColumnKeyword", config.timeColumnKeyword);
    takeLineCount(element, "linesToSkipForHeader", config.linesToSkipForHeader);
    const auto excluded = element.find("excludedSubstringsInColumnHeaders");
    if (excluded != element.end() && excluded->is_array()) {
        for (const auto& item : *excluded) {
            if (item.is_string()) {
                config.excludedSubstringsInColumnHeaders.push_back(item.get<std::string>());
            }
        }
    }
    return config;
}

}  // namespace

std::vector<FormatConfig> parseFormatConfigs(std::string_view jsonText) {
    try {
        // Strict: no exceptions from the parser, no comments, nothing after the value.
        const auto root = nlohmann::json::parse(jsonText.begin(), jsonText.end(), nullptr, false, false);
        if (root.is_discarded() || !root.is_array()) {
            return defaultFormatConfigs();
        }
        std::vector<FormatConfig> configs;
        configs.reserve(root.size());
        for (const auto& element : root) {
            configs.push_back(configFromJson(element));
        }
        if (configs.empty()) {
            return defaultFormatConfigs();
        }
        return configs;
    } catch (...) {
        // Out of memory on a huge document, or a conversion the type tests missed.
        return defaultFormatConfigs();
    }
}

std::vector<FormatConfig> loadFormatConfigs(const std::string& formatConfigPath) {
    LargeBuffer buffer;
    std::size_t length = 0;
    if (!readWholeFile(formatConfigPath, buffer, length)) {
        return defaultFormatConfigs();
    }
    return parseFormatConfigs(std::string_view(buffer.data(), length));
}
