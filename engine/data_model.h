// Records the data engine fills and hands to the application: the file
// description, the reader's output, per-column analysis and the pipeline's
// result, plus the small vocabulary types shared with the App.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

enum class TextEncoding : std::int32_t {
    Utf8 = 0,
    Utf16LE = 1,  // file starts with FF FE
    Utf16BE = 2,  // file starts with FE FF
    Gbk = 3,      // code page 936; also the value before any detection
    ShiftJis = 4,     // code page 932, chosen by a layout or the sniffer
    Windows1252 = 5,  // chosen by the sniffer
};

struct FileMetadata {
    // Absolute path, UTF-8.
    std::string path;
    // SHA-256 of the file's bytes, 64 upper-case hex digits; empty until computed.
    std::string contentHash;
    // Number of LF bytes in the whole file.
    std::uint32_t lineCount = 0;
    std::uint64_t fileSize = 0;
    char delimiter = ',';
    std::uint32_t delimiterCount = 0;
    // Last failure of setFileMetadata or computeHash; empty means none.
    std::string errorMessage;
    TextEncoding encoding = TextEncoding::Gbk;
    // True once setFileMetadata has opened and scanned the file.
    bool valid = false;
    // The layout that read the file when it is not one of the first three
    // built-ins (empty for those), and whether the sniffer made it up.
    std::string layoutName;
    bool layoutDetected = false;

    // Describes the file at path (UTF-8): absolute path, size, line and
    // separator counts, encoding. On failure leaves errorMessage and valid false.
    void setFileMetadata(const std::string& path);
    // Fills contentHash with the SHA-256 of the file at path; valid after a
    // successful setFileMetadata. On failure leaves errorMessage.
    void computeHash();
};

// A gap in a value list: the channel had no reading on that data line.
inline constexpr double gapValue = std::numeric_limits<double>::quiet_NaN();

// Order of day and month in a date such as 3/04/2023.
enum class DateOrder : std::int32_t {
    Auto = 0,        // month first unless the first field is above 12
    MonthFirst = 1,
    DayFirst = 2,
};

// How a layout writes its cells beyond plain numbers with a '.' point.
struct CellSyntax {
    // The layout's separator; 0 when it is the one counted in the file.
    char separator = 0;
    char decimalMark = '.';
    // Blanks and double quotes around a number are looked at only when a
    // cell does not read as a number.
    bool loose = false;
    // Cells that stand for no reading (an open thermocouple, an over-range
    // value): they become gaps like empty or unreadable cells, and are
    // counted. Whole cells after blanks and quotes around them are trimmed,
    // numbers, and any value of at least missingMagnitudeAtLeast (infinity: none).
    std::vector<std::string> missingTexts;
    std::vector<double> missingNumbers;
    double missingMagnitudeAtLeast = std::numeric_limits<double>::infinity();
    DateOrder dateOrder = DateOrder::Auto;
    // Per kept column, value * factor + offset; empty when no column converts.
    std::vector<double> factors;
    std::vector<double> offsets;
};

// What loggers write for no reading in any layout: BURNOUT, and -9.9E+37
// for an open thermocouple (any value of that magnitude). Always applies.
inline void addStandardMissingValues(CellSyntax& cells) {
    if (std::find(cells.missingTexts.begin(), cells.missingTexts.end(), "BURNOUT") == cells.missingTexts.end()) {
        cells.missingTexts.emplace_back("BURNOUT");
    }
    cells.missingMagnitudeAtLeast = std::min(cells.missingMagnitudeAtLeast, 9.9e37);
}

struct ParsedData : FileMetadata {
    std::vector<std::string> headers;
    // One value list per kept column, one place per data line: a cell with
    // no reading (empty, unreadable, a missing-value marker) is a gap (nan).
    std::vector<std::vector<double>> columns;
    // Per kept column the unit the layout's unit row or else its title names,
    // as written ("C", "VDC", "%"); empty when none. Values of a column in
    // kelvin, °F or mV are converted to °C or volts as they are read.
    std::vector<std::string> units;
    std::vector<std::string> messages;
    // Title of the time column; empty when the layout names none or the file has none.
    std::string timeHeader;
    // One entry per data row: the time cell in seconds on its own clock
    // (see parseTimeCell), nan where it cannot be read. buildTimeAxis turns
    // it into seconds since the first scan.
    std::vector<double> timeAxis;
    // How the data cells were read; the standard markers always apply besides.
    CellSyntax cellSyntax;

    void reset() { *this = ParsedData{}; }
};

// Value lists of a result nobody needs any more, for the next read to write
// its values into: writing memory once more costs a fraction of what fresh
// pages cost. A read takes the lists that fit (see takeSpareList) and leaves
// the others to the owner, who frees them.
struct SpareValues {
    std::vector<std::vector<double>> lists;
    // Lists taken by reads so far.
    std::size_t taken = 0;
};

// What a channel measures: from its unit when it names one, else a
// maximum magnitude of at most 1 makes a voltage.
enum class ChannelKind : std::int32_t {
    Temperature = 0,  // °C
    Voltage = 1,      // volts: contact resistance
    Other = 2,        // any other unit: max and mean only
};

struct ColumnResult {
    std::string name;
    double maxValue = 0.0;
    double average = 0.0;
    // 1-based position of the value (Celsius) or row (Kelvin) that set maxValue.
    std::uint32_t maxRow = 0;
    bool isVoltage = false;
    // Values present (gaps left out); Kelvin: rows with a rise.
    std::int32_t count = 0;
    // isVoltage is kind == Voltage.
    ChannelKind kind = ChannelKind::Temperature;
    // The unit of an Other channel, as written; empty for the others.
    std::string unit{};
    // The ambient column's record: the reference of the rises, never judged as a channel.
    bool isAmbient = false;
};

// Where the time axis came from.
enum class TimeSource : std::int32_t {
    None = 0,      // not built
    Column = 1,    // the file's time column
    Interval = 2,  // scan number x the scan interval
};

// How thermal equilibrium is judged; see engine/equilibrium.h.
enum class StabilityKind : std::int32_t {
    None = 0,
    Rate = 1,
    Readings = 2,
};

struct StabilityCriterion {
    StabilityKind kind = StabilityKind::None;
    // rate: steady when the values of the last windowMin minutes span at most
    // rateKPerHour x windowMin / 60 kelvin.
    double rateKPerHour = 1.0;
    double windowMin = 60.0;
    // readings: `readings` values spaced max(spacingPercent % of the elapsed
    // time, spacingMin minutes) apart span at most bandK kelvin.
    std::int32_t readings = 3;
    double spacingPercent = 10.0;
    double spacingMin = 10.0;
    double bandK = 1.0;
};

inline constexpr double noTime = std::numeric_limits<double>::quiet_NaN();

struct ProcessingResult : FileMetadata {
    std::vector<ColumnResult> dataC;
    std::vector<ColumnResult> dataK;
    std::vector<std::string> headers;
    std::vector<std::vector<double>> columns;
    // Per column the unit the file named (see ParsedData::units).
    std::vector<std::string> units;
    // Values in the first column, also when the values were not kept.
    std::size_t rowCount = 0;
    // Reader messages followed by analysis messages.
    std::vector<std::string> messages;
    // The column the rises are over once the analysis chose it (-1: none),
    // also when the choice was -1 (auto).
    std::int32_t ambientColumn = -1;
    // Seconds since the first scan, one per row; empty unless asked for.
    std::vector<double> timeAxis;
    TimeSource timeSource = TimeSource::None;
    // The criterion stableAtS was found with; None when not looked for.
    StabilityCriterion stability;
    // Per dataC record: seconds since the first scan from which the channel
    // stays steady; noTime when it never settles or is not judged (voltage,
    // ambient).
    std::vector<double> stableAtS;
    // Per dataC record: whether the channel was judged (a temperature channel other than the ambient).
    std::vector<bool> stabilityJudged;
    // The latest of the judged channels' stableAtS; noTime when any has none.
    double runStableAtS = noTime;
};

enum class ProcessingStage : std::int32_t {
    FileReading = 0,
    DataParsing = 1,
    DataAnalysis = 2,
    Completed = 3,
};

enum class ThreadMode : std::int32_t {
    Auto = 0,    // several threads when the data region is at least 1 MiB
    Single = 1,
    Multi = 2,   // at least two threads
};

// Called synchronously on the pipeline's thread, never from a parsing thread.
// May be empty; the engine tests it before every call.
using ProgressCallback = std::function<void(ProcessingStage stage, double fraction, const std::string& message)>;

// Picks the ambient column once the column titles are known: an index from 0,
// or -1 for the last column.
using AmbientColumnChooser = std::function<std::int32_t(const std::vector<std::string>& headers)>;

// The column a choice of ambient column stands for in this result: the
// choice itself, or for -1 (auto) the column the analysis took, else the
// last column (-1 when there is none).
inline std::int64_t ambientColumnFor(const ProcessingResult& result, std::int32_t choice) {
    if (choice >= 0) {
        return choice;
    }
    return result.ambientColumn >= 0 ? result.ambientColumn : static_cast<std::int64_t>(result.columns.size()) - 1;
}

// Engine messages are warnings, except notes that only tell what the
// engine chose by itself (an ambient column, a limit rule that matched
// nothing): those start with this and are logged as information.
inline constexpr std::string_view notePrefix = "Note: ";

inline bool isNoteMessage(std::string_view message) {
    return message.substr(0, notePrefix.size()) == notePrefix;
}

// The message of a job stopped through its cancel flag.
inline constexpr const char* cancelledMessage = "Processing cancelled";

// The message of a read that found other lines in the file than it had
// counted a moment before: the file was rewritten under it.
inline constexpr const char* fileChangedMessage = "File changed while being read";

inline bool isCancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}
