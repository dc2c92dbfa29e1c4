/*
 * Builds the list of file layouts a reader can try, from built-in tables and from JSON, and writes
 * a layout back as JSON. Two ways of reading share one converter, configFromJson: the lenient one
 * drops values of the wrong type and leaves defaults in their place, while parseFormatProfileFile
 * first checks the document and reports the first fault with its position in the text. The check
 * is driven by key tables, so it and the converter have to agree on key names and ranges.
 * formatProfileJson writes one object in the form parseFormatProfiles reads. There is no shared
 * mutable state; each call returns its own copies.
 */
#include "engine/format_config.h"

#include "engine/json_text.h"
#include "platform/file_bytes.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>

namespace {

// A layout from the original keys, the optional ones at their defaults.
FormatConfig makeLayout(std::string headerStart, std::string dataEnd, std::string firstLine, std::string name,
                        std::int32_t skip, std::vector<std::string> excluded, std::string timeKeyword) {
    // The parameters are taken by value and moved in, so the temporaries built in the tables below
    // are not copied again. Fields not set here keep the defaults of FormatConfig.
    FormatConfig config;
    config.headerStartKeyword = std::move(headerStart);
    config.dataEndKeyword = std::move(dataEnd);
    config.firstLineIdentifier = std::move(firstLine);
    config.configName = std::move(name);
    config.linesToSkipForHeader = skip;
    config.excludedSubstringsInColumnHeaders = std::move(excluded);
    config.timeColumnKeyword = std::move(timeKeyword);
    return config;
}

}  // namespace

// This is also the fallback of parseFormatConfigs and loadFormatConfigs, so it must not return an
// empty list. Its layouts are not marked as named, unlike the ones in extraFormatConfigs.
std::vector<FormatConfig> defaultFormatConfigs() {
    // Fields: headerStartKeyword, dataEndKeyword, firstLineIdentifier, configName,
    // linesToSkipForHeader, excludedSubstringsInColumnHeaders, timeColumnKeyword.
    return {
        makeLayout("扫描控制:", "", "名称:", "34972A", 1, {"扫描", "时间", "经过", "报警"}, "时间"),
        makeLayout("Sweep", "", "Sweep", "DAQ970A", 0, {"Sweep", "Time"}, "Time"),
        makeLayout("#EndHeader", "#BeginMark", "#BeginHeader", "三代采集器", 0, {"EndHeader", "时间"}, "时间"),
    };
}

// Each block starts from makeLayout and then sets only the optional fields that its format needs.
// The order of the blocks is the order in which the layouts end up in layoutsToTry.
std::vector<FormatConfig> extraFormatConfigs() {
    std::vector<FormatConfig> layouts;
    {
        // The 34972A's logging software in English; an Excel re-save turns
        // the commas into ';', which the title row shows.
        FormatConfig c = makeLayout("Scan", "", "Name:", "34972A English", 1, {"Scan", "Time", "Alarm"}, "Time");
        c.headerStartFieldEnd = "Control:";
        c.titleUnits = "()";
        c.missingNumbers = {-9.9e37};
        layouts.push_back(c);
    }
    {
        FormatConfig c = makeLayout("Record #", "", "Record #", "DAQ970A front panel", 0, {"Record", "Time", "Alarm", "Signature"},
                       "Time");
        c.titleUnits = "()";
        c.continuedAfterRecords = 65535;
        layouts.push_back(c);
    }
    {
        FormatConfig c = makeLayout("\"Time\"", "", "\"File name\"", "Hioki", 0, {"Time", "Event"}, "Time");
        c.quoted = true;
        c.titleUnits = "[]";
        c.nameRowKey = "Comment";
        layouts.push_back(c);
        // push_back has stored a copy, so c can be reused: the second layout differs from the
        // first only in its first line and its name.
        c.firstLineIdentifier = "\"Time\"";
        c.configName = "Hioki titles only";
        layouts.push_back(c);
    }
    {
        // The recorder's last column counts the messages of each scan
        // (Ch "Message", Kind "Count"): bookkeeping, not a channel.
        FormatConfig c = makeLayout("Sampling Data", "", "YREC", "Yokogawa", 0, {"Message Count"}, "");
        c.separator = "\t";
        c.titleRowKeys = {"Ch", "Tag", "Kind"};
        c.unitRowKey = "Unit";
        c.timeColumnPosition = 1;
        c.missingNumberKeys = {"PlusOver", "MinusOver"};
        layouts.push_back(c);
    }
    {
        // Before the Chinese #BeginHeader layout matched these too: told apart
        // by Japanese header words once the head is read as code page 932.
        FormatConfig c = makeLayout("#EndHeader", "", "#BeginHeader", "#BeginHeader Japanese", 0, {"EndHeader", "日時"}, "");
        c.encoding = "shift-jis";
        c.headerContains = {"日時", "チャンネル名", "単位"};
        c.timeColumnPosition = 1;
        c.fractionColumnKeywords = {"日時(", "ms"};
        c.missingTexts = {"BURNOUT"};
        c.dataEndPrefixes = {"#"};
        c.unitRowKey = "単位";
        c.nameRowKey = "チャンネル名";
        layouts.push_back(c);
    }
    {
        FormatConfig c = makeLayout("\"\"", "", "\"\",", "PicoLog", 0, {}, "");
        c.quoted = true;
        c.timeColumnPosition = 1;
        c.titleUnits = "()";
        layouts.push_back(c);
    }
    // One loop over the finished list marks them all, so a layout added above cannot be left out.
    // parseFormatProfiles sets the same flag on user profiles.
    for (auto& layout : layouts) {
        layout.named = true;
    }
    return layouts;
}

// The order is the base layouts, then the user's profiles, then the extra built-in ones. A
// configuration file replaces only the default layouts; the extras are appended in either case.
std::vector<FormatConfig> layoutsToTry(const std::string& formatConfigPath,
                                       const std::vector<FormatConfig>& userProfiles) {
    // A path that cannot be read, or a file without a usable list, still gives the defaults,
    // because loadFormatConfigs falls back to them.
    std::vector<FormatConfig> layouts =
        formatConfigPath.empty() ? defaultFormatConfigs() : loadFormatConfigs(formatConfigPath);
    std::vector<FormatConfig> extras = extraFormatConfigs();
    layouts.insert(layouts.end(), userProfiles.begin(), userProfiles.end());
    layouts.insert(layouts.end(), extras.begin(), extras.end());
    return layouts;
}

// The name must match exactly, including case, and the first match wins: in a list from
// layoutsToTry, a user profile with the name of a base layout is not reached. The pointer refers
// into the caller's vector, so it must not be used after that vector is destroyed or reallocated.
// Null means no match.
const FormatConfig* findLayout(const std::vector<FormatConfig>& layouts, std::string_view name) {
    for (const auto& layout : layouts) {
        if (layout.configName == name) {
            return &layout;
        }
    }
    return nullptr;
}

namespace {

// An absent key or a value of another type leaves the field as it was. That is how defaults
// survive, and how an earlier value stays when a second key for the same field is missing.
void takeString(const nlohmann::json& object, const char* key, std::string& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) {
        field = it->get_ref<const std::string&>();
    }
}

// Texts are added to what the field already holds, not put in its place. A single string counts as
// a list of one, and items of another type are skipped while the rest of the list is kept.
void takeStrings(const nlohmann::json& object, const char* key, std::vector<std::string>& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_array()) {
        for (const auto& item : *it) {
            if (item.is_string()) {
                field.push_back(item.get<std::string>());
            }
        }
    } else if (it != object.end() && it->is_string()) {
        field.push_back(it->get<std::string>());
    }
}

// Only a JSON true or false counts; 1 or "true" leaves the field unchanged.
void takeBool(const nlohmann::json& object, const char* key, bool& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_boolean()) {
        field = it->get<bool>();
    }
}

// Only a non-negative JSON integer that fits the field is taken; fractions,
// exponents, strings, booleans and out-of-range numbers keep the default.
void takeLineCount(const nlohmann::json& object, const char* key, std::int32_t& field) {
    const auto it = object.find(key);
    if (it == object.end()) {
        return;
    }
    // The limit is held as unsigned 64-bit so that both branches compare without mixing signs.
    // 2147483647 is taken, while 2147483648 keeps the default and never reaches the narrowing
    // cast.
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= limit) {
            field = static_cast<std::int32_t>(value);
        }
    } else if (it->is_number_integer()) {
        // The parser stores plain non-negative integers as unsigned, so negative numbers arrive
        // here. The sign has to be tested before the cast to unsigned, or -1 would turn into a
        // huge value.
        const auto value = it->get<std::int64_t>();
        if (value >= 0 && static_cast<std::uint64_t>(value) <= limit) {
            field = static_cast<std::int32_t>(value);
        }
    }
}

// A line offset may be negative (a unit row above the titles).
void takeOffset(const nlohmann::json& object, const char* key, std::int32_t& field) {
    const auto it = object.find(key);
    if (it != object.end() && it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        // Both ends are included: -1000 is taken and -1001 keeps the default. checkValue repeats
        // this range for KeyKind::Offset and kindText states it in words, so a change has to be
        // made in all three places.
        if (value >= -1000 && value <= 1000) {
            field = static_cast<std::int32_t>(value);
        }
    }
}

// One byte that cannot be part of a number, a quote or a line end.
bool usableSeparator(const std::string& separator) {
    if (separator.size() != 1) {
        return false;
    }
    // isalnum is undefined for negative arguments, which a plain char gives for bytes from 0x80
    // where char is signed.
    const auto c = static_cast<unsigned char>(separator.front());
    // Tab needs its own test because it lies below the printable range. Semicolon, comma and space
    // pass; '7', 'e' and '-' do not. strchr also finds the terminating zero of its string, so the
    // range test must come first to keep a zero byte out.
    return c == '\t' || (c >= 0x20 && c < 0x7f && std::isalnum(c) == 0 && std::strchr("\".+-", c) == nullptr);
}

// Exact comparison of doubles works for scales set by configFromJson, which assigns these same
// literals. Any other scale is written as "ms".
const char* fractionUnitName(double scale) {
    return scale == 1e-6 ? "us" : scale == 1.0 ? "s" : "ms";
}

// An element that is not an object gives a default layout rather than an error, so
// parseConfigArray returns one layout per array element.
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
    // Unlike the lists read with takeStrings, this one has to be an array: a single string is
    // ignored. The key table marks it as Texts for the same reason.
    const auto excluded = element.find("excludedSubstringsInColumnHeaders");
    if (excluded != element.end() && excluded->is_array()) {
        for (const auto& item : *excluded) {
            if (item.is_string()) {
                config.excludedSubstringsInColumnHeaders.push_back(item.get<std::string>());
            }
        }
    }

    // The optional keys.
    takeString(element, "encoding", config.encoding);
    takeString(element, "separator", config.separator);
    // An unusable separator is treated as if none had been given. The empty string fails the test
    // too and simply stays empty.
    if (!usableSeparator(config.separator)) {
        config.separator.clear();
    }
    // The mark is read into a local string because the field is a single char. Anything but ","
    // ends up as '.', including a missing key.
    std::string mark;
    takeString(element, "decimalMark", mark);
    config.decimalMark = mark == "," ? ',' : '.';
    takeBool(element, "quoted", config.quoted);
    takeString(element, "headerStartFieldEnd", config.headerStartFieldEnd);
    takeStrings(element, "headerContains", config.headerContains);
    takeLineCount(element, "titleRow", config.titleRow);
    takeStrings(element, "titleRowKeys", config.titleRowKeys);
    takeString(element, "unitRowKey", config.unitRowKey);
    takeString(element, "nameRowKey", config.nameRowKey);
    takeOffset(element, "unitRowOffset", config.unitRowOffset);
    takeString(element, "titleUnits", config.titleUnits);
    takeString(element, "dateOrder", config.dateOrder);
    // This object is read after the top-level keys, so its "title" replaces timeColumnKeyword when
    // both are present.
    const auto time = element.find("timeColumns");
    if (time != element.end() && time->is_object()) {
        takeString(*time, "title", config.timeColumnKeyword);
        takeLineCount(*time, "position", config.timeColumnPosition);
        takeStrings(*time, "fraction", config.fractionColumnKeywords);
        std::string unit;
        takeString(*time, "fractionUnit", unit);
        // Once a timeColumns object exists the scale is set in every case: a missing or unknown
        // unit means milliseconds, 1e-3. formatProfileJson relies on knowing this and always
        // writes the unit.
        config.fractionScale = unit == "us" || unit == "μs" ? 1e-6 : unit == "s" ? 1.0 : 1e-3;
        takeLineCount(*time, "fractionPosition", config.fractionColumnPosition);
        takeString(*time, "format", config.timeFormat);
        // An unknown format is cleared, so later code sees either one of these five words or an
        // empty string.
        if (config.timeFormat != "dmy" && config.timeFormat != "mdy" && config.timeFormat != "ymd" &&
            config.timeFormat != "elapsed" && config.timeFormat != "seconds") {
            config.timeFormat.clear();
        }
        // An explicit dateOrder wins. Otherwise a format of "mdy" also sets dateOrder to "mdy",
        // whereas "ymd", "elapsed" and "seconds" leave it empty. The unknown formats must be
        // cleared before this step.
        if (config.dateOrder.empty() && (config.timeFormat == "dmy" || config.timeFormat == "mdy")) {
            config.dateOrder = config.timeFormat;
        }
    }
    takeOffset(element, "nameRowOffset", config.nameRowOffset);
    takeLineCount(element, "firstDataRow", config.firstDataRow);
    const auto columns = element.find("columns");
    if (columns != element.end() && columns->is_array()) {
        for (const auto& item : *columns) {
            FormatConfig::ColumnOverride column;
            if (!item.is_object()) {
                continue;
            }
            takeLineCount(item, "position", column.position);
            takeString(item, "unit", column.unit);
            takeString(item, "name", column.name);
            // An override needs a column position from 1 and at least a unit or a name; an entry
            // with neither would change nothing and is dropped.
            if (column.position > 0 && (!column.unit.empty() || !column.name.empty())) {
                config.columnOverrides.push_back(std::move(column));
            }
        }
    }
    // One JSON list feeds two fields by item type: ["OL", 9999] puts "OL" in missingTexts and 9999
    // in missingNumbers. Other types are skipped.
    const auto missing = element.find("missingValues");
    if (missing != element.end() && missing->is_array()) {
        for (const auto& item : *missing) {
            if (item.is_string()) {
                config.missingTexts.push_back(item.get<std::string>());
            } else if (item.is_number()) {
                config.missingNumbers.push_back(item.get<double>());
            }
        }
    }
    takeStrings(element, "missingNumberKeys", config.missingNumberKeys);
    takeStrings(element, "dataEndPrefixes", config.dataEndPrefixes);
    const auto dropped = element.find("dropColumns");
    if (dropped != element.end() && dropped->is_array()) {
        for (const auto& item : *dropped) {
            // Positions count from 1, and the upper bound keeps the value well within the 32-bit
            // cast. The Positions case in checkValue uses the same limits.
            if (item.is_number_integer() && item.get<std::int64_t>() > 0 && item.get<std::int64_t>() < 1000000) {
                config.droppedPositions.push_back(static_cast<std::int32_t>(item.get<std::int64_t>()));
            }
        }
    }
    return config;
}

// An empty result stands for malformed text, a wrong top level, an empty array or a failed
// allocation alike. Callers that need the reason have to check the document first, as
// parseFormatProfileFile does. With objectToo a single object counts as a list of one.
std::vector<FormatConfig> parseConfigArray(std::string_view jsonText, bool objectToo) {
    try {
        // Strict: no exceptions from the parser, no comments, nothing after the value.
        const auto root = nlohmann::json::parse(jsonText.begin(), jsonText.end(), nullptr, false, false);
        std::vector<FormatConfig> configs;
        if (objectToo && root.is_object()) {
            configs.push_back(configFromJson(root));
            return configs;
        }
        // With exceptions turned off, a syntax error gives a discarded value instead of a throw.
        // Such a value is not an object either, so it passes the branch above and ends here.
        if (root.is_discarded() || !root.is_array()) {
            return {};
        }
        configs.reserve(root.size());
        for (const auto& element : root) {
            configs.push_back(configFromJson(element));
        }
        return configs;
    } catch (...) {
        // Out of memory on a huge document, or a conversion the type tests missed.
        return {};
    }
}

}  // namespace

// The seven original keys are always written, the optional ones only where they differ from the
// defaults. The result is a single object: parseFormatProfiles accepts it, but parseFormatConfigs
// wants an array and would return the default layouts for it.
std::string formatProfileJson(const FormatConfig& profile) {
    // An ordered object keeps the keys in the order a reader expects them.
    nlohmann::ordered_json json;
    json["configName"] = profile.configName;
    json["firstLineIdentifier"] = profile.firstLineIdentifier;
    json["headerStartKeyword"] = profile.headerStartKeyword;
    json["dataEndKeyword"] = profile.dataEndKeyword;
    json["linesToSkipForHeader"] = profile.linesToSkipForHeader;
    json["excludedSubstringsInColumnHeaders"] = profile.excludedSubstringsInColumnHeaders;
    json["timeColumnKeyword"] = profile.timeColumnKeyword;
    // A default-constructed layout supplies the values to compare with, so a changed default in
    // FormatConfig needs no change here.
    const FormatConfig none;
    const auto put = [&json](const char* key, const auto& value, const auto& fallback) {
        if (!(value == fallback)) {
            json[key] = value;
        }
    };
    put("encoding", profile.encoding, none.encoding);
    // This is the test the reader applies, so no separator is written that configFromJson would
    // clear again.
    if (usableSeparator(profile.separator)) {
        json["separator"] = profile.separator;
    }
    if (profile.decimalMark == ',') {
        json["decimalMark"] = ",";
    }
    put("quoted", profile.quoted, none.quoted);
    put("headerStartFieldEnd", profile.headerStartFieldEnd, none.headerStartFieldEnd);
    put("headerContains", profile.headerContains, none.headerContains);
    put("titleRow", profile.titleRow, none.titleRow);
    put("titleRowKeys", profile.titleRowKeys, none.titleRowKeys);
    put("unitRowKey", profile.unitRowKey, none.unitRowKey);
    put("nameRowKey", profile.nameRowKey, none.nameRowKey);
    put("unitRowOffset", profile.unitRowOffset, none.unitRowOffset);
    put("nameRowOffset", profile.nameRowOffset, none.nameRowOffset);
    put("firstDataRow", profile.firstDataRow, none.firstDataRow);
    put("titleUnits", profile.titleUnits, none.titleUnits);
    put("dateOrder", profile.dateOrder, none.dateOrder);
    // The nested object is written as soon as one of its fields is set. The time title is not
    // repeated in it, since timeColumnKeyword has already been written at the top level.
    if (profile.timeColumnPosition != 0 || !profile.fractionColumnKeywords.empty() ||
        profile.fractionColumnPosition != 0 || !profile.timeFormat.empty() || profile.fractionScale != none.fractionScale) {
        nlohmann::ordered_json time;
        if (profile.timeColumnPosition != 0) {
            time["position"] = profile.timeColumnPosition;
        }
        if (!profile.fractionColumnKeywords.empty()) {
            time["fraction"] = profile.fractionColumnKeywords;
        }
        if (profile.fractionColumnPosition != 0) {
            time["fractionPosition"] = profile.fractionColumnPosition;
        }
        // The unit is written even at its default, because the reader sets the scale whenever this
        // object is present and takes a missing unit as milliseconds. A layout in seconds would
        // otherwise come back a thousand times too small.
        time["fractionUnit"] = fractionUnitName(profile.fractionScale);
        if (!profile.timeFormat.empty()) {
            time["format"] = profile.timeFormat;
        }
        json["timeColumns"] = time;
    }
    // Texts come first and numbers after them. The reader separates them by type again, so each of
    // the two lists keeps its own order.
    if (!profile.missingTexts.empty() || !profile.missingNumbers.empty()) {
        nlohmann::ordered_json missing = nlohmann::ordered_json::array();
        for (const auto& text : profile.missingTexts) {
            missing.push_back(text);
        }
        for (const double number : profile.missingNumbers) {
            missing.push_back(number);
        }
        json["missingValues"] = missing;
    }
    put("missingNumberKeys", profile.missingNumberKeys, none.missingNumberKeys);
    put("dataEndPrefixes", profile.dataEndPrefixes, none.dataEndPrefixes);
    put("dropColumns", profile.droppedPositions, none.droppedPositions);
    if (!profile.columnOverrides.empty()) {
        nlohmann::ordered_json columns = nlohmann::ordered_json::array();
        for (const auto& column : profile.columnOverrides) {
            nlohmann::ordered_json item;
            item["position"] = column.position;
            if (!column.unit.empty()) {
                item["unit"] = column.unit;
            }
            if (!column.name.empty()) {
                item["name"] = column.name;
            }
            columns.push_back(item);
        }
        json["columns"] = columns;
    }
    // Invalid UTF-8 (a title in a code page the user mislabelled) is replaced
    // rather than thrown: the profile stays valid JSON.
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// An empty result is replaced by the defaults, so even a valid "[]" yields the built-in layouts.
std::vector<FormatConfig> parseFormatConfigs(std::string_view jsonText) {
    auto configs = parseConfigArray(jsonText, false);
    return configs.empty() ? defaultFormatConfigs() : configs;
}

// There is no fallback to the defaults here: an empty result tells the caller that nothing could
// be read.
std::vector<FormatConfig> parseFormatProfiles(std::string_view jsonText) {
    auto configs = parseConfigArray(jsonText, true);
    for (auto& config : configs) {
        config.named = true;
    }
    return configs;
}

namespace {

// Each kind needs a test in checkValue and a phrase in kindText. A kind without a test would pass
// any value.
enum class KeyKind { Text, TextOrTexts, Texts, Bool, Count, Offset, TimeColumns, MissingValues, Positions };

struct KnownKey {
    const char* name;
    KeyKind kind;
};

// The keys configFromJson takes, with the type each must have.
constexpr KnownKey kProfileKeys[] = {
    {"configName", KeyKind::Text},
    {"firstLineIdentifier", KeyKind::Text},
    {"headerStartKeyword", KeyKind::Text},
    {"dataEndKeyword", KeyKind::Text},
    {"timeColumnKeyword", KeyKind::Text},
    {"linesToSkipForHeader", KeyKind::Count},
    {"excludedSubstringsInColumnHeaders", KeyKind::Texts},
    {"encoding", KeyKind::Text},
    {"separator", KeyKind::Text},
    {"decimalMark", KeyKind::Text},
    {"quoted", KeyKind::Bool},
    {"headerStartFieldEnd", KeyKind::Text},
    {"headerContains", KeyKind::TextOrTexts},
    {"titleRow", KeyKind::Count},
    {"titleRowKeys", KeyKind::TextOrTexts},
    {"unitRowKey", KeyKind::Text},
    {"nameRowKey", KeyKind::Text},
    {"unitRowOffset", KeyKind::Offset},
    {"titleUnits", KeyKind::Text},
    {"dateOrder", KeyKind::Text},
    {"timeColumns", KeyKind::TimeColumns},
    {"missingValues", KeyKind::MissingValues},
    {"missingNumberKeys", KeyKind::TextOrTexts},
    {"dataEndPrefixes", KeyKind::TextOrTexts},
    {"dropColumns", KeyKind::Positions},
};

constexpr KnownKey kTimeColumnKeys[] = {
    {"title", KeyKind::Text},
    {"position", KeyKind::Count},
    {"fraction", KeyKind::TextOrTexts},
    {"fractionUnit", KeyKind::Text},
};

// What is wrong and where: the path of the value at fault.
struct ProfileFault {
    // The message without its position, such as "[1].titleRow" must be a whole number of 0 or
    // more. The file name and the place in the text are added by parseFormatProfileFile.
    std::string what;
    // The steps are object keys and array indexes from the root inwards; an empty path means the
    // whole document.
    std::vector<JsonStep> where;
};

// The type test alone rejects -1, which is stored as signed, and 2.0, which is stored as floating
// point. The limit is the one takeLineCount uses.
bool isCount(const nlohmann::json& value) {
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return value.is_number_unsigned() && value.get<std::uint64_t>() <= limit;
}

// Each phrase completes the sentence "... must be ..." that checkValue builds, so it has no
// capital and no full stop.
std::string kindText(KeyKind kind) {
    switch (kind) {
    case KeyKind::Text: return "a text";
    case KeyKind::TextOrTexts: return "a text or a list of texts";
    case KeyKind::Texts: return "a list of texts";
    case KeyKind::Bool: return "true or false";
    case KeyKind::Count: return "a whole number of 0 or more";
    case KeyKind::Offset: return "a whole number from -1000 to 1000";
    case KeyKind::TimeColumns: return "an object";
    case KeyKind::MissingValues: return "a list of texts and numbers";
    case KeyKind::Positions: return "a list of column positions from 1";
    }
    return {};
}

// Null stands for an absent key, as configFromJson reads it.
std::optional<ProfileFault> checkKeys(const nlohmann::json& object, const KnownKey* keys, std::size_t count,
                                      const std::vector<JsonStep>& at, const std::string& label);

// The path is taken by value, so a check can extend its own copy without disturbing the caller's.
// The label is the same place in readable form, used only in the message.
std::optional<ProfileFault> checkValue(const nlohmann::json& value, KeyKind kind, std::vector<JsonStep> at,
                                       const std::string& label) {
    const auto fault = [&](std::vector<JsonStep> where) {
        return ProfileFault{"\"" + label + "\" must be " + kindText(kind), std::move(where)};
    };
    // Stops at the first item that does not fit and adds its index to the path. For headerContains
    // ["a", 5] the fault points at item 1, while a value that is no list at all is reported at the
    // value itself.
    const auto listOf = [&](auto&& fits) -> std::optional<ProfileFault> {
        if (!value.is_array()) {
            return fault(at);
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (!fits(value[i])) {
                auto where = at;
                where.emplace_back(i);
                return fault(std::move(where));
            }
        }
        return std::nullopt;
    };
    const auto isText = [](const nlohmann::json& item) { return item.is_string(); };
    switch (kind) {
    case KeyKind::Text:
        return value.is_string() ? std::nullopt : std::optional(fault(at));
    case KeyKind::TextOrTexts:
        return value.is_string() ? std::nullopt : listOf(isText);
    case KeyKind::Texts:
        return listOf(isText);
    case KeyKind::Bool:
        return value.is_boolean() ? std::nullopt : std::optional(fault(at));
    case KeyKind::Count:
        return isCount(value) ? std::nullopt : std::optional(fault(at));
    case KeyKind::Offset:
        // Non-negative numbers are compared as unsigned, because a value above the signed 64-bit
        // range could turn negative in a conversion and pass the lower bound. The signed case
        // below then needs only the lower bound.
        if (value.is_number_unsigned()) {
            return value.get<std::uint64_t>() <= 1000 ? std::nullopt : std::optional(fault(at));
        }
        return value.is_number_integer() && value.get<std::int64_t>() >= -1000 ? std::nullopt
                                                                                : std::optional(fault(at));
    case KeyKind::TimeColumns:
        if (!value.is_object()) {
            return fault(at);
        }
        // The nested object goes through the same key check with its own table. The longer label
        // makes messages read "timeColumns.position" instead of just "position".
        return checkKeys(value, kTimeColumnKeys, std::size(kTimeColumnKeys), at, label + ".");
    case KeyKind::MissingValues:
        return listOf([](const nlohmann::json& item) { return item.is_string() || item.is_number(); });
    case KeyKind::Positions:
        return listOf([](const nlohmann::json& item) {
            return item.is_number_unsigned() && item.get<std::uint64_t>() > 0 && item.get<std::uint64_t>() < 1000000;
        });
    }
    return std::nullopt;
}

// The search follows the order of the table, not of the text: when both encoding and configName
// are wrong, configName is reported. Only the first fault is returned.
std::optional<ProfileFault> checkKeys(const nlohmann::json& object, const KnownKey* keys, std::size_t count,
                                      const std::vector<JsonStep>& at, const std::string& label) {
    for (std::size_t k = 0; k < count; ++k) {
        const auto it = object.find(keys[k].name);
        if (it == object.end() || it->is_null()) {
            continue;
        }
        auto where = at;
        where.emplace_back(std::string(keys[k].name));
        if (auto fault = checkValue(*it, keys[k].kind, std::move(where), label + keys[k].name)) {
            return fault;
        }
    }
    return std::nullopt;
}

// The label is empty for a single top-level profile and "[2]" for the third entry of a list, so
// messages name "titleRow" in one case and "[2].titleRow" in the other.
std::optional<ProfileFault> checkProfile(const nlohmann::json& entry, const std::vector<JsonStep>& at,
                                         const std::string& label, bool needIdentifier) {
    if (!entry.is_object()) {
        return ProfileFault{"\"" + label + "\" must be a profile object", at};
    }
    const std::string prefix = label.empty() ? std::string() : label + ".";
    if (auto fault = checkKeys(entry, kProfileKeys, std::size(kProfileKeys), at, prefix)) {
        return fault;
    }
    // checkKeys lets a null or empty identifier through, so a caller that requires one needs this
    // further test.
    const auto identifier = entry.find("firstLineIdentifier");
    if (needIdentifier && (identifier == entry.end() || !identifier->is_string() ||
                           identifier->get_ref<const std::string&>().empty())) {
        auto where = at;
        // With the key present the fault points at its value; with the key absent there is no
        // value to point at, so the path stays at the profile itself.
        if (identifier != entry.end()) {
            where.emplace_back(std::string("firstLineIdentifier"));
        }
        return ProfileFault{"\"" + prefix +
                                "firstLineIdentifier\" must be a non-empty text (the start of the first line of "
                                "the files it reads)",
                            std::move(where)};
    }
    return std::nullopt;
}

}  // namespace

// Returns either profiles or an error text that starts with the file name. The steps run in order:
// strict parse, check of the top level and of each profile, then the conversion.
ProfileFileParse parseFormatProfileFile(std::string_view jsonText, const std::string& fileName, bool needIdentifier) {
    ProfileFileParse parse;
    const std::string prefix = "Format profile " + fileName + ": ";
    nlohmann::json root;
    if (!parseStrictJson(jsonText, root, parse.error)) {
        parse.error = prefix + parse.error;
        return parse;
    }
    std::optional<ProfileFault> fault;
    if (root.is_object()) {
        fault = checkProfile(root, {}, std::string(), needIdentifier);
    } else if (!root.is_array()) {
        fault = ProfileFault{"the top level must be a profile object or a list of them", {}};
    } else if (root.empty()) {
        fault = ProfileFault{"the list holds no layout profile", {}};
    } else {
        // The loop ends at the first fault, so the message concerns the earliest faulty profile in
        // the list.
        for (std::size_t i = 0; i < root.size() && !fault; ++i) {
            fault = checkProfile(root[i], {JsonStep(i)}, "[" + std::to_string(i) + "]", needIdentifier);
        }
    }
    if (fault) {
        // The parsed tree is checked by path, and only a failure needs the path turned into a
        // position, which is looked up in the original text.
        parse.error = prefix + fault->what + " at " + jsonPosition(jsonText, jsonValueOffset(jsonText, fault->where));
        return parse;
    }
    // The text is parsed a second time here; root served only for the checks. Going through
    // parseFormatProfiles also sets the named flag.
    parse.profiles = parseFormatProfiles(jsonText);
    // An empty top-level list was refused above and every element yields one layout, so no
    // profiles at this point means that the second parse failed.
    if (parse.profiles.empty()) {
        // Out of memory on a huge document.
        parse.error = prefix + "cannot be read";
    }
    return parse;
}

// A file that cannot be read gives the default layouts without any error, so a caller cannot tell
// from the result that its path was wrong.
std::vector<FormatConfig> loadFormatConfigs(const std::string& formatConfigPath) {
    LargeBuffer buffer;
    std::size_t length = 0;
    if (!readWholeFile(formatConfigPath, buffer, length)) {
        return defaultFormatConfigs();
    }
    // The view carries the length, so the buffer needs no terminating zero. The layouts own their
    // strings and do not depend on the buffer after the return.
    return parseFormatConfigs(std::string_view(buffer.data(), length));
}
