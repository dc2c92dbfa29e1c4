// Parses the data lines of a file into one value list per kept column, on
// one thread or on several chunks whose outputs are merged in chunk order.
#pragma once

#include "engine/data_model.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class MappedFile;

// How the parse reads out's cells: its layout's syntax with the standard
// missing-value markers added, and the conversions its units ask for.
CellSyntax cellSyntaxFor(const ParsedData& out);

// Per kept column, the marker cells read as gaps.
struct MissingCount {
    std::size_t count = 0;
    // The markers met, in the order first met.
    std::vector<std::string> markers;
};

// Adds more's counts to total (per kept column); either may be empty.
void addMissingCounts(std::vector<MissingCount>& total, const std::vector<MissingCount>& more);

// One message per column with marker cells: "Column \"102 (C)\": 195 readings missing (BURNOUT)".
void appendMissingMessages(std::vector<std::string>& messages, const std::vector<std::string>& headers,
                           const std::vector<MissingCount>& missing);

// One piece of the data region, always starting at a line start.
struct ParseChunk {
    const char* begin = nullptr;
    const char* end = nullptr;
    // Line number of the line just before the chunk, or unknownLine. Only
    // the first chunk knows it from the start: counting the lines ahead of
    // the others would read half the region once more, so a later chunk
    // numbers its lines after the chunks before it have counted theirs.
    std::int64_t firstLine = 0;
    // The text lies in a LargeBuffer that is read by this chunk's parse only:
    // its parsed pages may be released on the way, keeping peak memory near
    // the file's size instead of file plus values.
    bool releaseParsedText = false;
    // When set, [begin, end) lies in this mapping of the file, and is read
    // through the file piece by piece into the output's buffer instead of
    // where it lies: nothing of the file is then held beside the values,
    // and walking the mapping's pages costs more than the copy.
    const MappedFile* file = nullptr;
    // How the layout writes its cells, its markers and conversions; null: plain numbers.
    const CellSyntax* cells = nullptr;

    static constexpr std::int64_t unknownLine = -1;
};

// Progress and cancellation of one parse, shared by the threads of its chunks.
struct ParseWatch {
    // Bytes of the region parsed so far, over all chunks.
    std::atomic<std::uint64_t> bytesParsed{0};
    // When set, every chunk stops at its next step; may be null.
    const std::atomic<bool>* cancel = nullptr;
    // Called with bytesParsed about every reportInterval, only on the thread
    // that called parseChunks, which is the one allowed to report progress.
    std::function<void(std::uint64_t bytesParsed)> report;
    std::chrono::milliseconds reportInterval{100};

    bool cancelled() const { return isCancelled(cancel); }
    // Adds bytes parsed by the calling thread; reports when that is the
    // reporting thread and the interval has passed. False once cancelled.
    bool advance(std::uint64_t bytes);
    // Reports now, when on the reporting thread and the interval has passed.
    void reportIfDue();

    // Set by parseChunks.
    std::thread::id reportThread;
    std::chrono::steady_clock::time_point lastReport;
};

// A cell that is not a number, in a chunk whose lines are not numbered yet.
struct CellFailure {
    std::int64_t line = 0;    // 1 for the chunk's first line
    std::int32_t column = 0;  // kept column
};

// columnMap entry of the time column: its cells go to ChunkOutput::times.
inline constexpr std::int32_t timeColumnEntry = -2;

// Where a chunk writes its values when they go straight into the final
// lists: per kept column (and for the time cells) the place of the chunk's
// first line, with room for one value per line of the chunk.
struct ValuePlaces {
    std::vector<double*> columns;
    double* times = nullptr;
    // Index of those places in the final lists.
    std::size_t firstRow = 0;
    // Lines counted in the chunk: the room per list, never written past.
    std::size_t rows = 0;
};

struct ChunkOutput {
    // Empty when the values were placed.
    std::vector<std::vector<double>> columns;
    // One time cell per data line (nan when unreadable), when the map has a time column.
    std::vector<double> times;
    // With places: the values written per kept column and the time cells
    // written, from firstRow on.
    bool placed = false;
    std::vector<std::size_t> placedCounts;
    std::size_t placedTimes = 0;
    std::size_t firstRow = 0;
    // With places: the chunk held other lines than were counted for them, so
    // the file changed under the read. The chunk stopped before writing past
    // its room; its values mean nothing.
    bool changed = false;
    std::vector<std::string> messages;
    // Line feeds in the chunk, whether read or not.
    std::int64_t lineFeeds = 0;
    // The failures of a chunk with an unknown first line, until
    // numberFailures() turns them into messages.
    std::vector<CellFailure> failures;
    // Marker cells per kept column; empty when there were none.
    std::vector<MissingCount> missing;
    // Where a chunk read through its file lands piece by piece; kept for
    // the next chunk the output parses.
    std::vector<char> text;
};

// Parses the region [regionBegin, regionEnd) of data lines following the row
// of titles at titleLine. Every non-empty line gives every kept column one
// value: a cell that is empty, not a number or a marker (out.cellSyntax and the standard ones)
// gives a gap, as do the cells past the end of a short line. keptPositions are the increasing source positions of
// out.headers. Sets out.columns (and out.timeAxis from the cells at
// timePosition, -1 for none), appends messages, reports the merge through
// progress, and returns the row count (values in the first kept column).
std::size_t parseDataRegion(ParsedData& out, const char* regionBegin, const char* regionEnd,
                            std::int64_t titleLine, const std::vector<std::size_t>& keptPositions,
                            const std::string& dataEndKeyword, ThreadMode threadMode,
                            const ProgressCallback& progress, std::int64_t timePosition = -1);

// Parses one chunk. columnMap gives, per source position, the kept column it
// feeds or -1; headers name the kept columns in messages. A chunk with an
// unknown first line leaves its failures to numberFailures().
// A watch, when given, hears of the bytes parsed and may stop the chunk early
// (its output is then incomplete). With places the values are written there
// instead of into the output's lists, at most places->rows per list; a
// chunk whose lines do not match that count is marked changed.
ChunkOutput parseRows(const ParseChunk& chunk, const std::vector<std::int32_t>& columnMap,
                      const std::vector<std::string>& headers, char delimiter,
                      std::string_view dataEndKeyword, ParseWatch* watch = nullptr,
                      const ValuePlaces* places = nullptr);

// parseRows into an output whose lists keep their memory from the chunk
// before: parsing many chunks one after another writes no fresh pages.
void parseRowsInto(ChunkOutput& output, const ParseChunk& chunk, const std::vector<std::int32_t>& columnMap,
                   const std::vector<std::string>& headers, char delimiter, std::string_view dataEndKeyword,
                   ParseWatch* watch = nullptr, const ValuePlaces* places = nullptr);

// Counts the lines of every chunk and sizes out.columns (one list per title)
// and, when timed, out.timeAxis for all of them, on a thread per chunk.
// Returns each chunk's places, the first line's after the lines of the chunks
// before. The lists hold exactly what the lines can give: no estimate, and
// no list is written twice on the way to its final place. Lists that fit
// are taken from spare, when given, instead of fresh memory; fresh lists
// get room for a sixteenth more lines, never written unless needed, so that
// a slightly longer next file fits them too.
std::vector<ValuePlaces> placeValues(ParsedData& out, const std::vector<ParseChunk>& chunks, bool timed,
                                     SpareValues* spare = nullptr);

// The spare list with room for count values and not much more (a list of a
// much larger file would keep memory nobody uses), or an empty list when
// none fits. The list keeps its values: the caller sizes it.
std::vector<double> takeSpareList(SpareValues& spare, std::size_t count);

// Adds lists nobody needs any more to spare; empty ones are dropped.
void keepSpareLists(SpareValues& spare, std::vector<std::vector<double>>&& lists);
void keepSpareList(SpareValues& spare, std::vector<double>&& list);

// Parses a field as a number: an optional single '+', then the longest prefix
// that forms a decimal numeral, inf, infinity or nan(...). Out-of-range
// values fail. Returns false on failure.
bool parseNumber(std::string_view field, double& value);

// parseNumber with another decimal mark (',' for a decimal comma).
bool parseNumber(std::string_view field, double& value, char decimalMark);

// Number of parsing threads for a mode, a region size and the machine's
// hardware thread count (0 when unknown). Unknown modes give 1.
unsigned parsingThreadCount(ThreadMode threadMode, std::size_t regionSize, unsigned hardwareThreads);

// parsingThreadCount for a region, appending the message of an unknown mode.
unsigned regionThreadCount(std::vector<std::string>& messages, ThreadMode threadMode, std::size_t regionSize,
                           unsigned hardwareThreads);

// Appends the messages of output's failures, its chunk's first line now
// being known, and clears them.
void numberFailures(ChunkOutput& output, std::int64_t firstLine, const std::vector<std::string>& headers);

// Cuts [begin, end) into at most n chunks at line boundaries. The first
// chunk starts after titleLine; the others have an unknown first line.
std::vector<ParseChunk> splitIntoChunks(const char* begin, const char* end, std::int64_t titleLine,
                                        unsigned n);

// The parsing half of parseDataRegion: appends the message of an unknown
// mode, picks the thread count from hardwareThreads, cuts the region and
// parses the chunks straight into out.columns (see placeValues, which takes
// lists from spare when given). file: the mapping the region lies in, read
// through the file (see ParseChunk), or null. A watch, when given, hears of
// 0 bytes once the lines are counted, before any is parsed. The outputs point
// nowhere into the text, so the caller may release the text before
// mergeChunkOutputs; when one is changed (see ChunkOutput), the caller drops
// the lot.
std::vector<ChunkOutput> parseDataRegionChunks(ParsedData& out, const char* regionBegin, const char* regionEnd,
                                               std::int64_t titleLine,
                                               const std::vector<std::size_t>& keptPositions,
                                               const std::string& dataEndKeyword, ThreadMode threadMode,
                                               unsigned hardwareThreads, bool releaseParsedText = false,
                                               std::int64_t timePosition = -1, ParseWatch* watch = nullptr,
                                               SpareValues* spare = nullptr, const MappedFile* file = nullptr);

// Column map for kept source positions: per position up to the largest
// kept one (or the time position), the index of the kept column it feeds,
// timeColumnEntry for the time column (timePosition; -1 none), or -1.
std::vector<std::int32_t> buildColumnMap(const std::vector<std::size_t>& keptPositions,
                                         std::int64_t timePosition = -1);

// Parses every chunk into its own output, each on its own thread when there
// are several; the outputs come back in chunk order. With a watch, the calling
// thread reports progress while it waits for the chunks. With places (one per
// chunk, from placeValues) the values go there.
std::vector<ChunkOutput> parseChunks(const std::vector<ParseChunk>& chunks,
                                     const std::vector<std::int32_t>& columnMap,
                                     const std::vector<std::string>& headers, char delimiter,
                                     std::string_view dataEndKeyword, ParseWatch* watch = nullptr,
                                     const std::vector<ValuePlaces>* places = nullptr);

// Reports the merge, then appends the outputs in chunk order to one list per
// title in out.columns and their messages to out.messages. Placed outputs
// are in out.columns already: only the places lines left empty are closed
// up. Returns the row count. Outputs of a changed file are not to be merged.
std::size_t mergeChunkOutputs(ParsedData& out, std::vector<ChunkOutput>&& outputs,
                              const ProgressCallback& progress);
