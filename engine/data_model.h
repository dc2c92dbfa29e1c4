// Records the data engine fills and hands to the application: the file
// description, the reader's output, per-column analysis and the pipeline's
// result, plus the small vocabulary types shared with the App.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

enum class TextEncoding : std::int32_t {
    Utf8 = 0,
    Utf16LE = 1,  // file starts with FF FE
    Utf16BE = 2,  // file starts with FE FF
    Gbk = 3,      // code page 936; also the value before any detection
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

    // Describes the file at path (UTF-8): absolute path, size, line and
    // separator counts, encoding. On failure leaves errorMessage and valid false.
    void setFileMetadata(const std::string& path);
    // Fills contentHash with the SHA-256 of the file at path; valid after a
    // successful setFileMetadata. On failure leaves errorMessage.
    void computeHash();
};

// Cells that stand for no reading (an open thermocouple, an over-range
// value): they become gaps like empty or unreadable cells, and are counted.
struct MissingValues {
    // Whole cells, after blanks around them are trimmed.
    std::vector<std::string> texts;
    // Numbers that mean no reading.
    std::vector<double> numbers;
    // Any value of at least this magnitude means no reading; infinity for none.
    double magnitudeAtLeast = std::numeric_limits<double>::infinity();
};

// What loggers write for no reading in any layout today: BURNOUT, and
// -9.9E+37 for an open thermocouple (any value of that magnitude).
inline MissingValues standardMissingValues() {
    MissingValues markers;
    markers.texts = {"BURNOUT"};
    markers.magnitudeAtLeast = 9.9e37;
    return markers;
}

// A gap in a value list: the channel had no reading on that data line.
inline constexpr double gapValue = std::numeric_limits<double>::quiet_NaN();

struct ParsedData : FileMetadata {
    std::vector<std::string> headers;
    // One value list per kept column, one place per data line: a cell with
    // no reading (empty, unreadable, a missing-value marker) is a gap (nan).
    std::vector<std::vector<double>> columns;
    // Per kept column the unit its title or the layout's unit row names, as
    // written ("C", "VDC", "%"); empty when none. Values of a column in
    // kelvin, °F or mV are converted to °C or volts as they are read.
    std::vector<std::string> units;
    // The markers the reader turned into gaps.
    MissingValues missingValues = standardMissingValues();
    std::vector<std::string> messages;
    // Title of the time column; empty when the layout names none or the file has none.
    std::string timeHeader;
    // One entry per data row: the time cell in seconds on its own clock
    // (see parseTimeCell), nan where it cannot be read. buildTimeAxis turns
    // it into seconds since the first scan.
    std::vector<double> timeAxis;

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

// The message of a job stopped through its cancel flag.
inline constexpr const char* cancelledMessage = "Processing cancelled";

inline bool isCancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}
