// Following a file while the logger writes it: the whole file is read once,
// then only the complete lines appended since are parsed and added to the
// value lists, and the analysis is brought up to date from the new rows.
#pragma once

#include "engine/column_scan.h"
#include "engine/data_model.h"
#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "engine/equilibrium.h"
#include "engine/forecast.h"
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
// new rows are appended to whatever the lists hold. Once the file grew,
// out.contentHash is empty: the hash was of the file as first read.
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
    // The readings criterion per judged column: samples before readingsFinal
    // are judged for good, the last unsteady among them readingsUnsteady
    // (past the samples: none). Only while the times never fall and the
    // judged series have no gaps; else they are judged whole every time.
    std::vector<std::size_t> readingsFinal;
    std::vector<std::size_t> readingsUnsteady;
    bool timesInOrder = true;
    std::size_t timesChecked = 0;
    bool gapSeen = false;
    bool started = false;
};

// Block means of the columns and the time axis for the forecast: at most
// kSummaryBlocks blocks of blockRows rows each, the block size doubling as
// the run grows, so that a forecast reads a few thousand points however
// long the run is. Sums and counts (gaps left out) are kept per block.
inline constexpr std::size_t kSummaryBlocks = 4096;
// Points a channel's fit runs on in a followed run.
inline constexpr std::size_t kForecastPoints = 200;
struct FollowSummary {
    std::size_t blockRows = 1;
    // Rows summed so far.
    std::size_t rows = 0;
    std::vector<std::vector<double>> sums;
    std::vector<std::vector<std::uint32_t>> counts;
    std::vector<double> timeSums;
    std::vector<std::uint32_t> timeCounts;
    TimeSource timeSource = TimeSource::None;
    // Per column its last fit, the rows its window [fitFrom, fitTo) held
    // then, and the ambient column it was over; fitTo 0: none yet.
    std::vector<ChannelForecast> fits;
    std::vector<std::size_t> fitFrom;
    std::vector<std::size_t> fitTo;
    std::vector<std::size_t> fitAmbient;
    // Where the next look for a channel to fit again starts.
    std::size_t nextFit = 0;
};

// A channel is fitted again once its window grew by this share since its
// last fit, at most kRefitsPerUpdate channels a call (the longest waiting
// first): the others keep their last forecast, which moves little while the
// window grows by a few percent.
inline constexpr std::size_t kRefitShare = 32;
inline constexpr std::size_t kRefitsPerUpdate = 2;

// The run's forecast as forecastRun makes it, each channel fitted on at most
// kForecastPoints means of the window since its heating began (found on the
// block means of the whole run): the rows added since the last call and,
// when the window is short, the window's rows are all it reads. The fit
// runs on fewer points than forecastRun's, so the figures differ a little;
// channels are fitted again as kRefitShare and kRefitsPerUpdate say.
// ambientChoice is resolved as the analysis resolved it. After a ReadAgain
// (startAnalysis anew) the summary starts empty: FollowSummary{}.
RunForecast followForecast(FollowSummary& summary, const ProcessingResult& result, std::int32_t ambientChoice,
                           const StabilityCriterion& criterion, const LimitProfile* profile);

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
