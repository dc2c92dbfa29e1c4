// Turns a data file into titles and one value list per channel column.
#pragma once

#include "engine/column_scan.h"
#include "engine/data_model.h"
#include "engine/format_config.h"
#include "engine/row_parser.h"
#include "engine/time_axis.h"
#include "platform/file_bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A row of titles with more fields than this fails the read ("Too many
// columns: "): memory per column would outgrow the file many times over.
inline constexpr std::size_t maxColumnCount = 100000;

// Reads the file at path (UTF-8) into out, discarding out's previous content.
// formatConfigPath names a JSON layout file; empty means the built-in layouts.
// Returns true when titles and values were read. Every problem is appended to
// out.messages; nothing is thrown. Computes the content hash on a background
// task and returns only after it has finished.
// cancel, when given and set by another thread, stops the parse early: the
// result is then false with the message cancelledMessage.
// spare, when given, offers value lists of an earlier result to write the
// values into (see placeValues); the read takes those that fit.
// layouts, when given, adds the user's profiles or forces a layout.
bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress,
                  const std::atomic<bool>* cancel = nullptr, SpareValues* spare = nullptr,
                  const LayoutChoice* layouts = nullptr);

// Memory a caller that reads many files one after another keeps from one
// file to the next, so that small files do not each pay for fresh pages:
// the first block read to describe the file, and the block lists of the
// scan's threads. Used by one read at a time.
struct ScanBuffers {
    LargeBuffer firstBlock;
    std::vector<ChunkOutput> blockOutputs;
};

// Where the values go when nobody needs the lists: into the analysis scan,
// block by block as the file is parsed.
struct ScanWhileParsing {
    // -1 means the last column; an index out of range compares nothing.
    // When a chooser is given, the reader sets it from the titles.
    std::int32_t ambientTempColumn = -1;
    AmbientColumnChooser chooseAmbientColumn;
    // Text per block.
    std::size_t blockBytes = std::size_t{4} << 20;
    // Started by the reader once the titles are known.
    ColumnStreamScan scan;
    // Values in the first column.
    std::size_t rows = 0;
    // Kept by the caller between files; null: the read's own.
    ScanBuffers* buffers = nullptr;
};

// readDataFile, but the values are scanned into streamed instead of being
// kept: out.columns stays empty, and memory stays a few blocks of the file.
bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, ScanWhileParsing& streamed,
                  const std::atomic<bool>* cancel = nullptr, const LayoutChoice* layouts = nullptr);

// Where a read of the data stopped, for a caller that goes on parsing the
// lines appended to the file later (engine/follow.h).
struct ReadPlace {
    // The layout that read the file, and how its lines are parsed.
    FormatConfig layout;
    std::vector<std::size_t> keptPositions;
    std::int64_t timePosition = -1;
    // The titles as parsed, the fraction column still among them.
    std::vector<std::string> parseHeaders;
    CellSyntax cells;
    std::int64_t fractionColumn = -1;
    double fractionScale = 0.0;
    std::size_t titleFields = 0;
    std::string dataEndKeyword;
    std::vector<std::string> dataEndPrefixes;
    // Number of the last line parsed (lines counted from 1).
    std::int64_t lastLine = 0;
    // Offset in the decoded text after the last complete line parsed, and
    // the line feeds before it.
    std::size_t textEnd = 0;
    std::uint64_t lineFeeds = 0;
    // A data end line was met: nothing after it is data.
    bool dataEnded = false;
    // Messages before the parse's own, and the marker cells counted.
    std::size_t messagesBeforeParse = 0;
    std::vector<MissingCount> missing;
    // The day/month vote over the time column, while later lines can change it.
    bool voteOpen = false;
    std::size_t votedLines = 0;
    DateOrderVote vote;
    DateOrder preference = DateOrder::MonthFirst;
    // The values were read: the fields above are set.
    bool found = false;
};

// readDataFile, remembering in place where the data stopped. A last line
// without a line end is left for later whatever its fields (a whole read
// takes it when it has every field).
bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, ReadPlace& place,
                  const LayoutChoice* layouts = nullptr);

// The whole file named by meta.path decoded to UTF-8 by meta.encoding;
// empty when the file cannot be read.
std::string readTextContent(const FileMetadata& meta);

// Where the row of titles of a decoded text is: the layout its first
// non-empty line names, then that layout's title block.
struct TitleRowSearch {
    // The layout chosen; null when none matched. Points into the configs given.
    const FormatConfig* layout = nullptr;
    // The row of titles: [titleBegin, titleEnd) without its line end; titleNext
    // starts the line after it.
    std::size_t titleBegin = 0;
    std::size_t titleEnd = 0;
    std::size_t titleNext = 0;
    // Number of the row of titles, counting every line from 1.
    std::int64_t lineNumber = 0;
    // The reader's failure message; empty when the row was found.
    std::string message;
};
TitleRowSearch findTitleRow(std::string_view text, const std::vector<FormatConfig>& configs);

// The row of titles of the one layout given, with its optional keys
// (titleRow, headerStartFieldEnd).
TitleRowSearch findLayoutTitleRow(std::string_view text, const FormatConfig& layout);

// The layout's name and the non-empty lines above the row of titles (the
// instrument's settings), for reports.
struct FilePreamble {
    std::string layoutName;
    std::vector<std::string> lines;
};
// Reads the first MiB of a described file (meta.path, meta.encoding); nothing
// when the file cannot be read or its row of titles does not lie within it.
std::optional<FilePreamble> readFilePreamble(const FileMetadata& meta, const std::string& formatConfigPath,
                                             const LayoutChoice* layouts = nullptr);
