// Following a file while the logger writes it: the whole file is read once,
// then only the complete lines appended since are parsed and added to the
// value lists, and the analysis is brought up to date from the new rows.
#pragma once

#include "engine/column_scan.h"
#include "engine/data_model.h"
#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "engine/equilibrium.h"
#include "engine/format_config.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The Info line of a file read again whole because it was replaced or cut.
inline constexpr const char* fileReplacedMessage = "Note: the file was replaced or cut; read again";

// Where a followed file's read stands: enough to parse only what the logger appended.
struct FollowState {
    // Raw file offset after the last complete line parsed.
    std::uint64_t parsedBytes = 0;
    // Size seen at the last look.
    std::uint64_t fileSize = 0;
    // The file's first bytes (up to 64 KiB) as read, to see a replaced file.
    std::string headBytes;
    // How the file is read again when it was replaced.
    std::string formatConfigPath;
    ThreadMode threadMode = ThreadMode::Auto;
    bool hasLayouts = false;
    LayoutChoice layouts;
    // Layout, kept positions, cell syntax, line number, marker counts and the date vote.
    ReadPlace place;
    std::vector<std::int32_t> columnMap;
    // out.messages: the reader's before the parse, then the parse errors;
    // the marker counts and the incomplete last line follow them.
    std::size_t headMessages = 0;
    std::size_t errorMessages = 0;
    // A data end line was met: later lines are no data.
    bool ended = false;
    // startFollowing succeeded.
    bool started = false;
};

enum class FollowStep { Unchanged, Appended, ReadAgain, Failed };

// Reads the whole file once (as readDataFile, except that a last line
// without a line end waits whatever its fields) and remembers where the
// read stands. layouts may be null (the built-in layouts).
bool startFollowing(ParsedData& out, FollowState& state, const std::string& path,
                    const std::string& formatConfigPath = {}, const LayoutChoice* layouts = nullptr,
                    ThreadMode threadMode = ThreadMode::Auto);

// Looks at the file again: nothing new -> Unchanged; new complete lines ->
// parsed and appended to out.columns / out.timeAxis (and the messages
// brought up to date), Appended with the count of new rows in *newRows;
// a file replaced or cut (shorter, or its first bytes changed) -> read whole
// again with fileReplacedMessage first among the messages, ReadAgain; unreadable -> Failed with
// a message in out.messages. The last line without a line end waits. A
// data end line ends the data as in a whole read: nothing later is parsed.
// out.columns may have been emptied by the caller (see appendAnalysis): the
// new rows are appended to whatever the lists hold.
FollowStep followFile(ParsedData& out, FollowState& state, const std::string& path, std::size_t* newRows = nullptr);

// What the analysis of a followed file keeps between updates.
struct FollowAnalysis {
    std::int32_t ambientChoice = -1;
    AnalysisOptions options;
    // The reader's messages and the analysis's, as the result holds them.
    std::vector<std::string> analysisMessages;
    // Max, mean, rise and jumps, fed row by row.
    ColumnStreamScan scan;
    // The time axis as buildTimeAxis makes it, continued.
    TimeSource timeSource = TimeSource::None;
    std::string timeHeader;
    // Why the axis comes from the scan interval.
    std::string intervalReason;
    double origin = 0.0;
    double dayOffset = 0.0;
    double previousRaw = 0.0;
    std::size_t backwards = 0;
    std::size_t firstBackward = 0;
    std::vector<std::string> axisMessages;
    // Per dataC record, its equilibrium fed sample by sample (judged records only).
    std::vector<SteadyStream> steady;
    std::vector<std::size_t> steadyColumns;
    bool steadyRise = false;
    std::size_t steadyAmbient = 0;
    bool started = false;
};

// The analysis of data as DataProcessor::process gives it with these
// options (ambientChoice: -1 the last column), taking data's values into
// the result: data keeps one empty list per column, to which followFile
// appends the next rows.
void startAnalysis(ProcessingResult& result, FollowAnalysis& analysis, ParsedData& data,
                   std::int32_t ambientChoice, const AnalysisOptions& options);

// Moves the rows data holds (appended by followFile since the last call)
// into the result, and updates max, mean, rise, jumps, the time axis and
// the stable times from those rows only. The result is what a whole
// analysis of all rows gives.
void appendAnalysis(ProcessingResult& result, FollowAnalysis& analysis, ParsedData& data);
