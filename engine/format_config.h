// Layouts of logger exports: how to recognise a file, where its titles and
// data are, and which columns are bookkeeping rather than channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FormatConfig {
    // A line starting with this opens the block that ends in the row of titles.
    std::string headerStartKeyword;
    // A data line starting with this ends the data; empty runs to the end.
    std::string dataEndKeyword;
    // The first non-empty line must start with this for the layout to apply.
    std::string firstLineIdentifier;
    std::string configName;
    // Lines from the headerStartKeyword line to the row of titles; 0 means that line.
    std::int32_t linesToSkipForHeader = 0;
    // A column whose title contains any of these is dropped; when non-empty,
    // empty titles are dropped too.
    std::vector<std::string> excludedSubstringsInColumnHeaders;
    // The first dropped column whose title contains this is the time axis;
    // empty means the layout has none.
    std::string timeColumnKeyword;

    // Optional keys; their defaults keep the layout as the keys above make it.

    // "" (detected), "utf-8", "utf-16le", "utf-16be", "gbk", "shift-jis", "windows-1252".
    std::string encoding;
    // "" (counted over the file: comma or TAB), ",", ";" or "\t".
    std::string separator;
    // '.' or ','.
    char decimalMark = '.';
    // Fields may be in double quotes; numbers may have blanks around them.
    bool quoted = false;
    // The header line's first field must also end with this ("Scan Control:"
    // and "Scan  Control:" both end with "Control:").
    std::string headerStartFieldEnd;
    // Text, any of which the head of the file (decoded by `encoding`) must
    // contain for the layout to apply; empty: none needed.
    std::vector<std::string> headerContains;
    // Line of the row of titles counting every line from 1; 0: found by headerStartKeyword.
    std::int32_t titleRow = 0;
    // Lines above the data whose first field is one of these give the titles
    // (their fields joined by blanks); the data then starts after the header line.
    std::vector<std::string> titleRowKeys;
    // A line above the data whose first field is this gives the units or the
    // channel names of the columns below.
    std::string unitRowKey;
    std::string nameRowKey;
    // Line of the unit row relative to the row of titles (1: the line below); 0: none.
    std::int32_t unitRowOffset = 0;
    // How a title carries its unit: "()" "(C)", "[]" "[C]", or "" none.
    std::string titleUnits;
    // Position of the time column from 1 (0: by timeColumnKeyword), and a
    // column holding the fraction of its second, in fractionScale seconds.
    std::int32_t timeColumnPosition = 0;
    // A title containing one of these is the fraction column; its unit comes
    // from the title ("μs", "us", "ms"), else fractionScale seconds.
    std::vector<std::string> fractionColumnKeywords;
    double fractionScale = 1e-3;
    // Further columns dropped by position from 1 (bookkeeping the sniffer found).
    std::vector<std::int32_t> droppedPositions;
    // "" (month first unless the first field is above 12), "mdy" or "dmy".
    std::string dateOrder;
    // Cells that are gaps, as text or as a number (JSON "missingValues"),
    // besides BURNOUT and magnitudes of 9.9e37 that every layout reads as gaps.
    std::vector<std::string> missingTexts;
    std::vector<double> missingNumbers;
    // Words of the header followed by a number that is a gap ("PlusOver 999999999").
    std::vector<std::string> missingNumberKeys;
    // A line starting with any of these ends the data.
    std::vector<std::string> dataEndPrefixes;
    // A file of exactly this many records may go on in the next file the
    // logger numbers (see continuesRun); 0: a file is a run of its own.
    std::size_t continuedAfterRecords = 0;
    // Line of the name row relative to the row of titles, as unitRowOffset; 0: none.
    std::int32_t nameRowOffset = 0;
    // Line of the first data line counting every line from 1; 0: after the
    // row of titles (and a unit row below it).
    std::int32_t firstDataRow = 0;
    // Position from 1 of the column holding the fraction of the time's
    // second, in fractionScale seconds; 0: by fractionColumnKeywords.
    std::int32_t fractionColumnPosition = 0;
    // How the time cells are written: "" (told from the cells), "dmy", "mdy",
    // "ymd", "elapsed" (h:mm:ss since the start) or "seconds".
    std::string timeFormat;
    // A kept column's unit (which makes its kind) and name, given by the user
    // instead of the ones the file gives.
    struct ColumnOverride {
        std::int32_t position = 0;  // from 1
        std::string unit;           // empty: the file's
        std::string name;           // empty: the file's
    };
    std::vector<ColumnOverride> columnOverrides;
    // True for the layouts added after the first three and for a user's
    // profiles: the reader names them in its output.
    bool named = false;
};

// The three built-in layouts, in matching order.
std::vector<FormatConfig> defaultFormatConfigs();

// Built-in layouts tried after the three and after a user's profiles.
std::vector<FormatConfig> extraFormatConfigs();

// The layouts a read tries, in order: the three built-ins (or the layouts of
// a JSON file), the user's profiles, then the extra built-ins.
std::vector<FormatConfig> layoutsToTry(const std::string& formatConfigPath,
                                       const std::vector<FormatConfig>& userProfiles);

// Reads a JSON array of layouts from the file at formatConfigPath (UTF-8).
// Falls back to defaultFormatConfigs() silently when the file cannot be read,
// is not strict JSON, has no array at its root, or yields no entry.
std::vector<FormatConfig> loadFormatConfigs(const std::string& formatConfigPath);

// The same from JSON text already in memory.
std::vector<FormatConfig> parseFormatConfigs(std::string_view jsonText);

// One profile from JSON text: an object, or an array whose entries are
// each taken. Empty when the text holds none.
std::vector<FormatConfig> parseFormatProfiles(std::string_view jsonText);

// A user's profile file read strictly: its profiles, or why none is taken.
struct ProfileFileParse {
    std::vector<FormatConfig> profiles;
    // One line naming fileName and the position of the fault; empty when usable.
    std::string error;
};

// Parses a profile file's text: strict JSON holding a profile object or a
// non-empty list of them, every known key of its type. With needIdentifier
// each profile must also name the start of its files' first line (one
// without would take every file). Profiles without a configName keep it empty.
ProfileFileParse parseFormatProfileFile(std::string_view jsonText, const std::string& fileName, bool needIdentifier);
// A profile as the JSON text parseFormatProfiles reads back to the same
// layout: the original keys, then the optional keys that differ from their
// defaults.
std::string formatProfileJson(const FormatConfig& profile);

// Which layouts a read may use: the user's profiles, and a layout forced by
// name or given as a profile (empty: recognised from the file).
struct LayoutChoice {
    std::vector<FormatConfig> userProfiles;
    std::vector<FormatConfig> forced;
};

// The layout named name among the layouts a read tries; null when none.
const FormatConfig* findLayout(const std::vector<FormatConfig>& layouts, std::string_view name);

// True when line is at least as long as keyword and begins with its bytes.
inline bool startsWith(std::string_view line, std::string_view keyword) {
    return line.size() >= keyword.size() && line.compare(0, keyword.size(), keyword) == 0;
}
