// The import wizard's logic: the head of a file, the user's choices about
// its layout, the marks they put on its first lines, the preview of its
// first rows, the profile they make, and the statistics of the whole file
// read with that profile on a worker of its own.
#pragma once

#include "engine/data_model.h"
#include "engine/format_config.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// Lines of the head shown with their marks, and rows of the preview.
inline constexpr std::size_t wizardHeadLines = 60;
inline constexpr std::size_t wizardPreviewRows = 20;
// Bytes of the file the wizard reads for its marks and preview.
inline constexpr std::size_t wizardHeadBytes = std::size_t{256} << 10;
// Columns the wizard offers one by one; a wider file is refused with a message.
inline constexpr std::size_t wizardMaxColumns = 1000;

enum class WizardEncoding : std::int32_t { Auto, Utf8, Utf16LE, Utf16BE, Gbk, ShiftJis, Windows1252 };
enum class WizardTime : std::int32_t { None, Column, DateAndFraction };
enum class WizardTimeFormat : std::int32_t { Auto, Dmy, Mdy, Ymd, Elapsed, Seconds };
// Auto: the unit the file gives, else the magnitude rule.
enum class WizardKind : std::int32_t { Auto, Celsius, Fahrenheit, Kelvin, Volt, Millivolt, Other };

struct WizardColumn {
    // The field of the row of titles, as the file has it.
    std::string title;
    // The unit the file gives (unit row or title); empty when none.
    std::string fileUnit;
    bool keep = true;
    WizardKind kind = WizardKind::Auto;
    // The unit of an Other channel.
    std::string unitText;
    // Defaults from the title, or the name row.
    std::string name;
    // The name the file gives, to tell a user's name from the default.
    std::string defaultName;
};

struct WizardChoices {
    WizardEncoding encoding = WizardEncoding::Auto;
    // Any one byte that cannot be part of a number.
    char separator = ',';
    char decimalMark = '.';
    bool quoted = false;
    // Lines counted from 1; 0 for no unit or name row.
    std::int32_t titleRow = 1;
    std::int32_t unitRow = 0;
    std::int32_t nameRow = 0;
    std::int32_t firstDataRow = 2;
    // Empty: the data runs to the end of the file.
    std::string dataEndPrefix;
    WizardTime time = WizardTime::None;
    // Positions from 1 in the row of titles.
    std::int32_t timeColumn = 0;
    std::int32_t fractionColumn = 0;
    double fractionScale = 1e-3;
    WizardTimeFormat timeFormat = WizardTimeFormat::Auto;
    // One per field of the row of titles.
    std::vector<WizardColumn> columns;
    std::vector<std::string> missingTexts;
    std::vector<double> missingNumbers;
    // The start of the first non-empty line that names the logger.
    std::string firstLineIdentifier;
    std::string profileName;
};

// The head of a file: its bytes, decoded by the detected encoding or the
// one chosen, and cut into its first lines.
struct WizardHead {
    std::string path;
    std::string raw;
    // The file is longer than raw.
    bool cut = false;
    TextEncoding detected = TextEncoding::Utf8;
    // The decoded head, and its first wizardHeadLines lines (no line ends).
    std::string text;
    std::vector<std::string> lines;
    // Why the file cannot be read as a text export; empty when it can.
    std::string problem;
};

// Reads the head of the file at path (UTF-8), decoded by its detected encoding.
WizardHead readWizardHead(const std::string& path);
// The same from bytes already in memory.
WizardHead wizardHeadFromBytes(std::string path, std::string bytes, bool cut);
// Decodes the head again by encoding (Auto: the detected one).
void decodeWizardHead(WizardHead& head, WizardEncoding encoding);

// The choices of what the engine reads from the head: the layout whose first
// line matches (among the built-ins and userProfiles), else the sniffer's,
// else a row of titles on the first line. A user's profile also gives its
// name; a layout its first-line identifier.
WizardChoices initialChoices(const WizardHead& head, const std::vector<FormatConfig>& userProfiles);

// After a change of the row of titles, the separator or the quotes: the
// columns again from that row, with the unit and name rows.
void refreshColumns(WizardChoices& choices, const WizardHead& head);

// Clicking a line: it becomes the row of titles, the data starts below it,
// unit and name rows above or at it are dropped, and the columns follow.
void chooseTitleRow(WizardChoices& choices, const WizardHead& head, std::int32_t line);

// The part of the first non-empty line that names the logger: its first
// field, up to the first digit or separator (an identifier must not hold a
// file's own date or serial number).
std::string proposedIdentifier(std::string_view firstLine, char separator);

// What a line of the head is, for its marks.
enum class LineMark : std::int32_t { Preamble, Title, Unit, Name, Data, End, AfterEnd };
struct WizardMarks {
    // One per head line.
    std::vector<LineMark> lines;
    // Per field of the row of titles: Channel, Time, Fraction or Dropped.
    enum class Column : std::int32_t { Channel, Time, Fraction, Dropped };
    std::vector<Column> columns;
};
WizardMarks wizardMarks(const WizardChoices& choices, const WizardHead& head);

// Empty when the choices make a valid profile; else why not (shown in the wizard).
std::string checkChoices(const WizardChoices& choices, const WizardHead& head);

// The profile of the choices; named (a user's profile).
FormatConfig profileFromChoices(const WizardChoices& choices);

// The unit a kind writes into the profile; empty for Auto.
std::string unitOfKind(WizardKind kind, const std::string& otherUnit);
// The kind a unit text names (Auto for none).
WizardKind kindOfUnit(const std::string& unit);

// The first rows of the data, parsed from the head by the profile.
struct WizardPreview {
    struct Channel {
        std::string title;
        std::string unit;
        ChannelKind kind = ChannelKind::Temperature;
        // The unit decides the kind; false: the magnitude rule will.
        bool kindFromUnit = false;
    };
    std::vector<Channel> channels;
    // Per row: the time cell, and per channel its text as read (empty
    // when the row is short).
    std::vector<std::string> times;
    std::vector<std::vector<std::string>> cells;
    // Per row and channel: the value, NaN for a gap.
    std::vector<std::vector<double>> values;
    // Why nothing can be shown; empty when rows were read.
    std::string problem;
};
WizardPreview wizardPreview(const WizardChoices& choices, const WizardHead& head);

// Cells of the head's data that look like missing-value markers, not yet
// among the choices': values above 1e30, BURNOUT, OVER, -----.
struct MissingCandidates {
    std::vector<std::string> texts;
    std::vector<double> numbers;
};
MissingCandidates missingCandidates(const WizardChoices& choices, const WizardHead& head);

// Markers typed by the user, separated by blanks or commas: numbers become
// numbers, anything else text.
void setMissingMarkers(WizardChoices& choices, std::string_view typed);
std::string missingMarkersText(const WizardChoices& choices);

// Per channel of the whole file read with the profile.
struct WizardChannelStats {
    std::string title;
    std::size_t count = 0;
    std::size_t gaps = 0;
    double max = 0.0;
    double mean = 0.0;
};
struct WizardStats {
    std::vector<WizardChannelStats> channels;
    std::size_t rows = 0;
    // The read's messages; the last one says why when it failed.
    std::vector<std::string> messages;
    bool ok = false;
};
// Reads the file at path with profile forced and sums each channel: voltages
// by magnitude, temperatures and other units signed, as the analysis does.
WizardStats wizardStats(const std::string& path, const FormatConfig& profile, const std::atomic<bool>* cancel,
                        const std::function<void(double)>& progress);

// The statistics on a worker: started again at each change of the choices,
// the earlier read cancelled but never waited for (a large file's hash may
// still run): it is joined once it has ended. Owned by the UI thread.
class WizardStatsJob {
public:
    WizardStatsJob() = default;
    // Cancels and waits for every read.
    ~WizardStatsJob();
    WizardStatsJob(const WizardStatsJob&) = delete;
    WizardStatsJob& operator=(const WizardStatsJob&) = delete;

    void start(const std::string& path, const FormatConfig& profile);
    void cancel();
    bool running() const;
    double progress() const;
    // The result of the current read once it has finished.
    std::optional<WizardStats> result() const;
    // Joins the cancelled reads that have ended; called once per frame.
    void reap();

private:
    struct Run {
        std::atomic<bool> cancel{false};
        std::atomic<bool> done{false};
        std::mutex mutex;
        double progress = 0.0;
        std::optional<WizardStats> result;
    };
    struct Worker {
        std::shared_ptr<Run> run;
        std::thread thread;
    };
    std::shared_ptr<Run> current_;
    std::vector<Worker> workers_;
};
