#include "engine/row_parser.h"

#include "engine/byte_count.h"
#include "platform/file_bytes.h"
#include "platform/mapped_file.h"
#include "engine/format_config.h"
#include "engine/channel_units.h"
#include "engine/time_axis.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include <fast_float/fast_float.h>

namespace {

constexpr std::size_t autoThreadingThreshold = 1048576;

// Bytes a chunk parses between two looks at its watch: rare enough to cost
// nothing, often enough to stop within a few milliseconds.
constexpr std::size_t watchStep = 1 << 20;

// Parses a number at [begin, end) after one optional '+'; returns the end of
// the number, or nullptr when the field does not start with one.
// fast_float reads the same syntax as std::from_chars, correctly rounded and
// about a third faster, but gives inf or zero where from_chars reports a
// value out of range; those two cases are turned back into failures here.
// Powers of ten a double holds exactly.
constexpr double exactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// Nearly every cell is a short plain decimal ("23.614", "-0.001208"). With
// at most 15 digits both the digits and the power of ten are exact doubles,
// so one division gives the correctly rounded value, the same bits as the
// general parser. Anything else (an exponent, a lone point, more digits)
// returns nullptr and goes the general way.
inline const char* parseShortDecimal(const char* p, const char* end, double& value, char point) {
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    std::uint64_t digits = 0;
    const char* first = p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
        digits = digits * 10 + static_cast<unsigned char>(*p - '0');
        ++p;
    }
    const auto whole = p - first;
    std::ptrdiff_t fraction = 0;
    if (p != end && *p == point) {
        const char* pointAt = ++p;
        while (p != end && static_cast<unsigned char>(*p - '0') < 10) {
            digits = digits * 10 + static_cast<unsigned char>(*p - '0');
            ++p;
        }
        fraction = p - pointAt;
        if (fraction == 0) {
            return nullptr;
        }
    }
    if (whole == 0 || whole + fraction > 15 || (p != end && (*p == 'e' || *p == 'E'))) {
        return nullptr;
    }
    const double magnitude = static_cast<double>(digits) / exactPowersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return p;
}

const char* parseNumberAt(const char* begin, const char* end, double& value, char point = '.') {
    if (begin != end && *begin == '+') {
        ++begin;
    }
    if (const char* shortEnd = parseShortDecimal(begin, end, value, point)) {
        return shortEnd;
    }
    const auto result = point == '.' ? fast_float::from_chars(begin, end, value)
                                     : fast_float::from_chars_advanced(
                                           begin, end, value,
                                           fast_float::parse_options{fast_float::chars_format::general, point});
    if (result.ec != std::errc{}) {
        return nullptr;
    }
    if (value == 0.0) {
        // Underflow: a numeral with a non-zero digit that rounds to zero.
        for (const char* p = begin; p != result.ptr && *p != 'e' && *p != 'E'; ++p) {
            if (*p >= '1' && *p <= '9') {
                return nullptr;
            }
        }
    } else if (std::isinf(value)) {
        // Overflow, unless the field spells inf or infinity.
        const char* first = *begin == '-' ? begin + 1 : begin;
        if (*first != 'i' && *first != 'I') {
            return nullptr;
        }
    }
    return result.ptr;
}

constexpr std::size_t releaseStep = std::size_t{16} << 20;
constexpr std::size_t parallelMergeThreshold = std::size_t{1} << 22;

// The reservation is an estimate: without the memory the list simply grows.
void reserveValues(std::vector<double>& values, std::size_t count) {
    try {
        values.reserve(count);
    } catch (const std::bad_alloc&) {
    }
}

// Room past count values that a list may keep: what a spare list for a
// file of about the same size brings along.
std::size_t spareSlack(std::size_t count) {
    return count / 4;
}

// Room a fresh list gets past its lines, so that its memory can take the
// next file even when that is a little longer. The room is never written
// unless a later file needs it, so it costs address space, not memory.
std::size_t freshHeadroom(std::size_t count) {
    return count / 16;
}

// Small lists with much more room than values are shrunk to fit. A large
// list keeps its spare capacity: the pages past its values were never
// written and hold no memory, while shrinking would write every value once
// more into fresh pages. So does a list with no more room than a spare list
// brings, which shrinking would move out of the memory it was given.
void releaseSpareCapacity(std::vector<double>& values) {
    constexpr std::size_t largeList = (std::size_t{8} << 20) / sizeof(double);
    if (values.capacity() - values.size() > spareSlack(values.size()) && values.size() < largeList) {
        try {
            values.shrink_to_fit();
        } catch (const std::bad_alloc&) {
        }
    }
}

// Whether the separator can occur inside a number, so that a number must be
// read from its field alone rather than from the rest of the line.
bool separatorInNumbers(char delimiter) {
    const auto c = static_cast<unsigned char>(delimiter);
    return std::isalnum(c) || c == '.' || c == '+' || c == '-' || c == '(' || c == ')' || c == '_';
}

}  // namespace

CellSyntax cellSyntaxFor(const ParsedData& out) {
    CellSyntax cells = out.cellSyntax;
    addStandardMissingValues(cells);
    bool converts = false;
    std::vector<double> factors(out.headers.size(), 1.0);
    std::vector<double> offsets(out.headers.size(), 0.0);
    for (std::size_t k = 0; k < out.headers.size() && k < out.units.size(); ++k) {
        const UnitReading unit = readUnit(out.units[k]);
        factors[k] = unit.factor;
        offsets[k] = unit.offset;
        converts = converts || unit.converts();
    }
    if (converts) {
        cells.factors = std::move(factors);
        cells.offsets = std::move(offsets);
    }
    return cells;
}

void addMissingCounts(std::vector<MissingCount>& total, const std::vector<MissingCount>& more) {
    if (total.size() < more.size()) {
        total.resize(more.size());
    }
    for (std::size_t k = 0; k < more.size(); ++k) {
        total[k].count += more[k].count;
        for (const auto& marker : more[k].markers) {
            if (std::find(total[k].markers.begin(), total[k].markers.end(), marker) == total[k].markers.end()) {
                total[k].markers.push_back(marker);
            }
        }
    }
}

void appendMissingMessages(std::vector<std::string>& messages, const std::vector<std::string>& headers,
                           const std::vector<MissingCount>& missing) {
    for (std::size_t k = 0; k < missing.size() && k < headers.size(); ++k) {
        if (missing[k].count == 0) {
            continue;
        }
        std::string markers;
        for (const auto& marker : missing[k].markers) {
            markers += (markers.empty() ? "" : ", ") + marker;
        }
        messages.push_back("Column \"" + headers[k] + "\": " + std::to_string(missing[k].count) +
                           " readings missing (" + markers + ")");
    }
}

bool parseNumber(std::string_view field, double& value) {
    return parseNumberAt(field.data(), field.data() + field.size(), value) != nullptr;
}

bool parseNumber(std::string_view field, double& value, char decimalMark) {
    return parseNumberAt(field.data(), field.data() + field.size(), value, decimalMark) != nullptr;
}

unsigned parsingThreadCount(ThreadMode threadMode, std::size_t regionSize, unsigned hardwareThreads) {
    switch (threadMode) {
    case ThreadMode::Auto:
        if (regionSize < autoThreadingThreshold) {
            return 1;
        }
        return hardwareThreads == 0 ? 1 : hardwareThreads;
    case ThreadMode::Single:
        return 1;
    case ThreadMode::Multi:
        return std::max(hardwareThreads, 2u);
    }
    return 1;
}

unsigned regionThreadCount(std::vector<std::string>& messages, ThreadMode threadMode, std::size_t regionSize,
                           unsigned hardwareThreads) {
    if (threadMode != ThreadMode::Auto && threadMode != ThreadMode::Single && threadMode != ThreadMode::Multi) {
        messages.push_back("Unknown ThreadMode value: " + std::to_string(static_cast<std::int32_t>(threadMode)));
    }
    return parsingThreadCount(threadMode, regionSize, hardwareThreads);
}

std::vector<ParseChunk> splitIntoChunks(const char* begin, const char* end, std::int64_t titleLine,
                                        unsigned n) {
    if (n <= 1) {
        return {ParseChunk{begin, end, titleLine}};
    }
    std::vector<ParseChunk> chunks;
    const std::size_t step = static_cast<std::size_t>(end - begin) / n;
    const char* cursor = begin;
    for (unsigned i = 0; i < n; ++i) {
        const char* boundary = end;
        if (i != n - 1 && step <= static_cast<std::size_t>(end - cursor)) {
            const char* from = cursor + step;
            const auto* lineFeed = static_cast<const char*>(std::memchr(from, '\n', static_cast<std::size_t>(end - from)));
            boundary = lineFeed != nullptr ? lineFeed + 1 : end;
        }
        if (cursor < boundary) {
            chunks.push_back({cursor, boundary, chunks.empty() ? titleLine : ParseChunk::unknownLine});
        }
        cursor = boundary;
    }
    return chunks;
}

std::vector<std::int32_t> buildColumnMap(const std::vector<std::size_t>& keptPositions, std::int64_t timePosition) {
    if (keptPositions.empty()) {
        return {};
    }
    std::size_t size = *std::max_element(keptPositions.begin(), keptPositions.end()) + 1;
    if (timePosition >= 0) {
        size = std::max(size, static_cast<std::size_t>(timePosition) + 1);
    }
    std::vector<std::int32_t> map(size, -1);
    for (std::size_t k = 0; k < keptPositions.size(); ++k) {
        map[keptPositions[k]] = static_cast<std::int32_t>(k);
    }
    if (timePosition >= 0) {
        map[static_cast<std::size_t>(timePosition)] = timeColumnEntry;
    }
    return map;
}

bool ParseWatch::advance(std::uint64_t bytes) {
    bytesParsed.fetch_add(bytes, std::memory_order_relaxed);
    reportIfDue();
    return !cancelled();
}

void ParseWatch::reportIfDue() {
    if (!report || std::this_thread::get_id() != reportThread) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastReport >= reportInterval) {
        lastReport = now;
        report(bytesParsed.load(std::memory_order_relaxed));
    }
}

ChunkOutput parseRows(const ParseChunk& chunk, const std::vector<std::int32_t>& columnMap,
                      const std::vector<std::string>& headers, char delimiter,
                      std::string_view dataEndKeyword, ParseWatch* watch, const ValuePlaces* places) {
    ChunkOutput output;
    parseRowsInto(output, chunk, columnMap, headers, delimiter, dataEndKeyword, watch, places);
    return output;
}

namespace {

// Values appended to the chunk's own lists.
struct AppendValues {
    ChunkOutput& output;

    void value(std::int32_t column, double v) { output.columns[static_cast<std::size_t>(column)].push_back(v); }
    void time(double seconds) { output.times.push_back(seconds); }
    std::size_t times() const { return output.times.size(); }
    // The lists grow: every line has room.
    static constexpr bool takeLine() { return true; }
};

// Values written straight into the final lists, which have a place for
// every line counted in the chunk. A line writes at most one value per list,
// so a line taken within the room never writes past it.
struct PlaceValues {
    std::vector<double*> next;
    double* firstTime = nullptr;
    double* nextTime = nullptr;
    std::size_t room = 0;
    std::size_t lines = 0;

    void value(std::int32_t column, double v) { *next[static_cast<std::size_t>(column)]++ = v; }
    void time(double seconds) { *nextTime++ = seconds; }
    std::size_t times() const { return static_cast<std::size_t>(nextTime - firstTime); }
    // False for a line past the lines counted: the file has changed since.
    bool takeLine() {
        if (lines == room) {
            return false;
        }
        ++lines;
        return true;
    }
};

// Size of the pieces a chunk read through its file is copied in: small
// enough to stay in the cache while it is parsed.
constexpr std::size_t filePieceBytes = std::size_t{256} << 10;

// Visits [chunk.begin, chunk.end) in pieces that end at a line feed (the
// last one at the chunk's end). A chunk with a file is copied into buffer
// piece by piece, and stops at a copy that comes back short; without a file
// the chunk is one piece where it lies. visit(begin, end, at) gets a piece and where it
// starts in the chunk's text, and returns false to stop.
template <class Visit>
void forEachPiece(const ParseChunk& chunk, std::vector<char>& buffer, Visit&& visit) {
    const char* at = chunk.begin;
    while (at < chunk.end && chunk.file != nullptr) {
        const auto left = static_cast<std::size_t>(chunk.end - at);
        std::size_t size = std::min(filePieceBytes, left);
        const char* pieceEnd = nullptr;
        for (;;) {
            if (buffer.size() < size) {
                buffer.resize(size);
            }
            if (!chunk.file->copyOut(buffer.data(), size, static_cast<std::size_t>(at - chunk.file->data()))) {
                break;
            }
            if (size == left) {
                pieceEnd = buffer.data() + size;
                break;
            }
            const char* p = buffer.data() + size;
            while (p != buffer.data() && p[-1] != '\n') {
                --p;
            }
            if (p != buffer.data()) {
                pieceEnd = p;
                break;
            }
            size = std::min(size * 2, left);  // a line longer than the piece
        }
        if (pieceEnd == nullptr) {
            return;  // the file gave less: it was cut short, which its mapping now says
        }
        if (!visit(static_cast<const char*>(buffer.data()), pieceEnd, at)) {
            return;
        }
        at += pieceEnd - buffer.data();
    }
    if (at < chunk.end) {
        visit(at, chunk.end, at);
    }
}

enum class LinesEnd { Done, DataEnd, Cancelled, Changed };

const CellSyntax plainCells;

// A cell that did not read as a number, read once more without the blanks
// and quotes around it. end is set past the whole cell. Only cells that fail
// the quick way come here; a marker text is left to isMarkerText.
bool readLooseCell(const char* field, const char* lineEnd, char delimiter, const CellSyntax& cells, double& value,
                   const char*& end) {
    const char* cellEnd = std::find(field, lineEnd, delimiter);
    const char* a = field;
    const char* b = cellEnd;
    while (a != b && (*a == ' ' || *a == '\t' || *a == '"')) {
        ++a;
    }
    while (b != a && (b[-1] == ' ' || b[-1] == '\t' || b[-1] == '"')) {
        --b;
    }
    if (a == b || parseNumberAt(a, b, value, cells.decimalMark) != b) {
        return false;
    }
    end = cellEnd;
    return true;
}

// The field at [field, lineEnd) up to its separator, without blanks around it.
std::string_view cellText(const char* field, const char* lineEnd, char delimiter) {
    std::string_view text(field, static_cast<std::size_t>(std::find(field, lineEnd, delimiter) - field));
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '"')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '"')) {
        text.remove_suffix(1);
    }
    return text;
}

void countMissing(ChunkOutput& output, std::int32_t column, std::string_view marker) {
    if (output.missing.size() <= static_cast<std::size_t>(column)) {
        output.missing.resize(static_cast<std::size_t>(column) + 1);
    }
    auto& count = output.missing[static_cast<std::size_t>(column)];
    ++count.count;
    if (std::find(count.markers.begin(), count.markers.end(), marker) == count.markers.end()) {
        count.markers.emplace_back(marker);
    }
}

// A number that is a marker becomes a gap and is counted; any other is converted to its column's unit.
double readAgain(ChunkOutput& output, const CellSyntax& cells, std::int32_t column, double value, std::string_view text) {
    // Infinity is written as such, not as an over-range marker.
    if ((std::fabs(value) >= cells.missingMagnitudeAtLeast && !std::isinf(value)) ||
        std::find(cells.missingNumbers.begin(), cells.missingNumbers.end(), value) != cells.missingNumbers.end()) {
        countMissing(output, column, text);
        return gapValue;
    }
    const auto k = static_cast<std::size_t>(column);
    if (k < cells.factors.size() && (cells.factors[k] != 1.0 || cells.offsets[k] != 0.0)) {
        return value * cells.factors[k] + cells.offsets[k];
    }
    return value;
}

// Whether a cell that is not a number is a marker; counts it when it is.
bool isMarkerText(ChunkOutput& output, const CellSyntax& cells, std::int32_t column, std::string_view text) {
    for (const auto& marker : cells.missingTexts) {
        if (!marker.empty() && text == marker) {
            countMissing(output, column, marker);
            return true;
        }
    }
    return false;
}

// The line loop of parseRowsInto over one piece [begin, end) of a chunk, for
// either way of storing the values. line counts the lines read, from one
// piece to the next. At the data end keyword, stop is the start of its line.
template <class Values>
LinesEnd parseLines(ChunkOutput& output, Values& values, const char* begin, const char* end, bool releaseParsedText,
                    std::int64_t& line, bool numbered, const std::vector<std::int32_t>& columnMap,
                    const std::vector<std::string>& headers, char delimiter, std::string_view dataEndKeyword,
                    ParseWatch* watch, const char*& stop, const CellSyntax* cells) {
    const std::size_t lastPosition = columnMap.size() - 1;
    const auto keptColumns =
        static_cast<std::int32_t>(std::count_if(columnMap.begin(), columnMap.end(), [](std::int32_t c) { return c >= 0; }));
    // Numbers that need a second look: markers and conversions.
    // Without cells nothing compares (nan): not even an infinite value is looked at again.
    const double overRange = cells != nullptr ? cells->missingMagnitudeAtLeast : std::numeric_limits<double>::quiet_NaN();
    const bool lookAgain = cells != nullptr && (!cells->missingNumbers.empty() || !cells->factors.empty());
    const bool boundedFields = separatorInNumbers(delimiter);
    const bool timed = std::find(columnMap.begin(), columnMap.end(), timeColumnEntry) != columnMap.end();
    const CellSyntax& syntax = cells != nullptr ? *cells : plainCells;
    const char point = syntax.decimalMark;

    const char* cursor = begin;
    const char* released = begin;
    const char* watched = begin;
    while (cursor < end) {
        if (watch != nullptr && static_cast<std::size_t>(cursor - watched) >= watchStep) {
            const bool goOn = watch->advance(static_cast<std::uint64_t>(cursor - watched));
            watched = cursor;
            if (!goOn) {
                return LinesEnd::Cancelled;  // the output is dropped by the caller
            }
        }
        if (releaseParsedText && static_cast<std::size_t>(cursor - released) >= releaseStep) {
            releaseParsedMemory(begin, cursor);
            released = cursor;
        }
        const auto* lineFeed = static_cast<const char*>(std::memchr(cursor, '\n', static_cast<std::size_t>(end - cursor)));
        const char* lineEnd = lineFeed != nullptr ? lineFeed : end;
        const char* next = lineFeed != nullptr ? lineFeed + 1 : end;
        ++line;
        if (!values.takeLine()) {
            return LinesEnd::Changed;
        }
        if (lineEnd > cursor && lineEnd[-1] == '\r') {
            --lineEnd;
        }
        if (lineEnd == cursor) {
            cursor = next;
            continue;
        }
        const auto length = static_cast<std::size_t>(lineEnd - cursor);
        if (!dataEndKeyword.empty() && startsWith(std::string_view(cursor, length), dataEndKeyword)) {
            stop = cursor;
            return LinesEnd::DataEnd;
        }
        const char* field = cursor;
        const std::size_t timesBefore = values.times();
        std::int32_t written = 0;  // kept columns given a value, in order
        for (std::size_t position = 0;; ++position) {
            const char* scan = field;
            const std::int32_t column = columnMap[position];
            if (column == timeColumnEntry) {
                scan = std::find(field, lineEnd, delimiter);
                double seconds = 0.0;
                values.time(parseTimeCell(std::string_view(field, static_cast<std::size_t>(scan - field)), seconds,
                                          syntax.dateOrder)
                                ? seconds
                                : noTime);
            } else if (column >= 0) {
                const char* numberEnd = lineEnd;
                if (boundedFields) {
                    numberEnd = std::find(field, lineEnd, delimiter);
                }
                double value = 0.0;
                const char* parsed = parseNumberAt(field, numberEnd, value, point);
                ++written;
                if (parsed == nullptr && syntax.loose) {
                    readLooseCell(field, lineEnd, delimiter, syntax, value, parsed);
                }
                if (parsed != nullptr) {
                    if (std::fabs(value) >= overRange || lookAgain) [[unlikely]] {
                        value = readAgain(output, *cells, column, value, cellText(field, lineEnd, delimiter));
                    }
                    values.value(column, value);
                    scan = parsed;
                } else {
                    values.value(column, gapValue);
                    if (cells != nullptr && isMarkerText(output, *cells, column, cellText(field, lineEnd, delimiter))) {
                        // counted, not an error
                    } else if (numbered) {
                        output.messages.push_back("Parse error at row " + std::to_string(line) + ", column " +
                                                  headers[static_cast<std::size_t>(column)]);
                    } else {
                        output.failures.push_back({line, column});
                    }
                }
            }
            if (position == lastPosition) {
                break;
            }
            const char* separator = std::find(scan, lineEnd, delimiter);
            if (separator == lineEnd) {
                break;
            }
            field = separator + 1;
        }
        for (; written < keptColumns; ++written) {
            values.value(written, gapValue);  // the line ends before these cells
        }
        if (timed && values.times() == timesBefore) {
            values.time(noTime);  // the line ends before its time cell
        }
        cursor = next;
    }
    if (watch != nullptr && cursor > watched) {
        watch->advance(static_cast<std::uint64_t>(cursor - watched));  // small blocks add up
    }
    return LinesEnd::Done;
}

// Parses a whole chunk piece by piece and sets output.lineFeeds. Returns
// how the last piece parsed ended.
template <class Values>
LinesEnd parseChunkLines(ChunkOutput& output, Values& values, const ParseChunk& chunk,
                         const std::vector<std::int32_t>& columnMap, const std::vector<std::string>& headers,
                         char delimiter, std::string_view dataEndKeyword, ParseWatch* watch) {
    // Lines are counted from 0 when the line before the chunk is not known.
    const bool numbered = chunk.firstLine != ParseChunk::unknownLine;
    const std::int64_t firstLine = numbered ? chunk.firstLine : 0;
    std::int64_t line = firstLine;
    bool openLastLine = false;
    bool dataEnd = false;
    LinesEnd ended = LinesEnd::Done;
    forEachPiece(chunk, output.text, [&](const char* begin, const char* end, const char* at) {
        const char* stop = end;
        const bool inPlace = begin == at;
        const LinesEnd how = parseLines(output, values, begin, end, inPlace && chunk.releaseParsedText, line, numbered,
                                        columnMap, headers, delimiter, dataEndKeyword, watch, stop, chunk.cells);
        ended = how;
        if (how == LinesEnd::DataEnd) {
            // Later chunks still count on this one's line feeds.
            const char* rest = at + (stop - begin);
            output.lineFeeds = line - firstLine - 1 +
                               static_cast<std::int64_t>(countLineFeeds(rest, static_cast<std::size_t>(chunk.end - rest)));
            dataEnd = true;
            return false;
        }
        openLastLine = end > begin && end[-1] != '\n';
        return how == LinesEnd::Done;
    });
    if (!dataEnd) {
        output.lineFeeds = line - firstLine - (openLastLine ? 1 : 0);
    }
    return ended;
}

// Lines in a chunk: its line feeds, and one more for an open last line.
std::size_t countChunkLines(const ParseChunk& chunk, std::vector<char>& buffer) {
    std::size_t lineFeeds = 0;
    bool openLastLine = false;
    forEachPiece(chunk, buffer, [&](const char* begin, const char* end, const char*) {
        lineFeeds += static_cast<std::size_t>(countLineFeeds(begin, static_cast<std::size_t>(end - begin)));
        openLastLine = end > begin && end[-1] != '\n';
        return true;
    });
    return lineFeeds + (openLastLine ? 1 : 0);
}

}  // namespace

void parseRowsInto(ChunkOutput& output, const ParseChunk& chunk, const std::vector<std::int32_t>& columnMap,
                   const std::vector<std::string>& headers, char delimiter, std::string_view dataEndKeyword,
                   ParseWatch* watch, const ValuePlaces* places) {
    output.columns.resize(places != nullptr ? 0 : headers.size());
    for (auto& values : output.columns) {
        values.clear();
    }
    output.messages.clear();
    output.failures.clear();
    output.missing.clear();
    output.times.clear();
    output.lineFeeds = 0;
    output.placed = places != nullptr;
    output.placedCounts.clear();
    output.placedTimes = 0;
    output.changed = false;
    const auto chunkSize = static_cast<std::size_t>(chunk.end - chunk.begin);
    if (places != nullptr) {
        output.firstRow = places->firstRow;
        output.placedCounts.assign(headers.size(), 0);
        if (columnMap.empty()) {
            output.lineFeeds = static_cast<std::int64_t>(countLineFeeds(chunk.begin, chunkSize));
            return;
        }
        PlaceValues values{places->columns, places->times, places->times, places->rows};
        const LinesEnd ended = parseChunkLines(output, values, chunk, columnMap, headers, delimiter, dataEndKeyword, watch);
        // Fewer lines than counted tell of a change as much as more do.
        output.changed = ended == LinesEnd::Changed || (ended == LinesEnd::Done && values.lines != places->rows);
        for (std::size_t k = 0; k < headers.size(); ++k) {
            output.placedCounts[k] = static_cast<std::size_t>(values.next[k] - places->columns[k]);
        }
        output.placedTimes = values.times();
        return;
    }
    // About 20 bytes per row, but never more values than the bytes can hold
    // in total: each value needs at least a digit and a separator.
    const std::size_t perColumn =
        std::min(chunkSize / 20, chunkSize / (2 * std::max<std::size_t>(headers.size(), 1))) + 1;
    for (auto& values : output.columns) {
        reserveValues(values, perColumn);
    }
    if (columnMap.empty()) {
        output.lineFeeds = static_cast<std::int64_t>(countLineFeeds(chunk.begin, chunkSize));
        return;
    }
    if (std::find(columnMap.begin(), columnMap.end(), timeColumnEntry) != columnMap.end()) {
        reserveValues(output.times, perColumn);
    }
    AppendValues values{output};
    parseChunkLines(output, values, chunk, columnMap, headers, delimiter, dataEndKeyword, watch);
}

void numberFailures(ChunkOutput& output, std::int64_t firstLine, const std::vector<std::string>& headers) {
    for (const auto& failure : output.failures) {
        output.messages.push_back("Parse error at row " + std::to_string(firstLine + failure.line) + ", column " +
                                  headers[static_cast<std::size_t>(failure.column)]);
    }
    output.failures.clear();
}

namespace {

// Merges columns [first, last) of the chunk outputs into merged, column by
// column, so that each chunk list is released once copied.
void mergeColumns(std::vector<std::vector<double>>& merged, std::vector<ChunkOutput>& outputs, std::size_t first,
                  std::size_t last) {
    for (std::size_t k = first; k < last; ++k) {
        std::size_t total = 0;
        for (const auto& output : outputs) {
            total += k < output.columns.size() ? output.columns[k].size() : 0;
        }
        auto& values = merged[k];
        std::size_t taken = 0;
        if (!outputs.empty() && k < outputs[0].columns.size() && outputs[0].columns[k].capacity() >= total) {
            // The first chunk's list was reserved from the size estimate and
            // has room for all: keep it instead of writing every value anew.
            values = std::move(outputs[0].columns[k]);
            taken = 1;
        } else {
            reserveValues(values, total);
        }
        for (std::size_t i = taken; i < outputs.size(); ++i) {
            auto& output = outputs[i];
            if (k < output.columns.size()) {
                values.insert(values.end(), output.columns[k].begin(), output.columns[k].end());
                std::vector<double>().swap(output.columns[k]);
            }
        }
        releaseSpareCapacity(values);
    }
}

// Appends the chunks' time cells in chunk order, keeping the first chunk's list.
void mergeTimes(std::vector<double>& merged, std::vector<ChunkOutput>& outputs) {
    merged.clear();
    for (auto& output : outputs) {
        if (merged.empty()) {
            merged = std::move(output.times);
        } else {
            merged.insert(merged.end(), output.times.begin(), output.times.end());
        }
        std::vector<double>().swap(output.times);
    }
    releaseSpareCapacity(merged);
}

// Runs task(0) .. task(count - 1), each on its own thread when there are
// several (on this one when no thread is to be had), and rethrows the first
// failure once all have ended.
void runTasks(std::size_t count, const std::function<void(std::size_t)>& task) {
    std::vector<std::exception_ptr> failures(count);
    const auto guarded = [&](std::size_t i) {
        try {
            task(i);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < count; ++i) {
        try {
            threads.emplace_back(guarded, i);
        } catch (const std::system_error&) {
            guarded(i);
        }
    }
    if (count > 0) {
        guarded(0);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// The marker counts of all chunks, one message per column.
void appendMissing(ParsedData& out, const std::vector<ChunkOutput>& outputs) {
    std::vector<MissingCount> total;
    for (const auto& output : outputs) {
        addMissingCounts(total, output.missing);
    }
    appendMissingMessages(out.messages, out.headers, total);
}

// Moves every chunk's placed values down behind the chunk before's, in
// chunk order, and cuts the list to the values it holds. Nothing moves
// unless a chunk left places empty (a failed cell, a blank or short line).
void closePlaceGaps(std::vector<double>& values, const std::vector<ChunkOutput>& outputs,
                    std::size_t (*count)(const ChunkOutput&, std::size_t), std::size_t k) {
    std::size_t end = 0;
    for (const auto& output : outputs) {
        const std::size_t n = count(output, k);
        if (output.firstRow != end && n > 0) {
            std::memmove(values.data() + end, values.data() + output.firstRow, n * sizeof(double));
        }
        end += n;
    }
    values.resize(end);
    releaseSpareCapacity(values);
}

}  // namespace

std::vector<double> takeSpareList(SpareValues& spare, std::size_t count) {
    if (count == 0) {
        return {};
    }
    auto best = spare.lists.end();
    for (auto it = spare.lists.begin(); it != spare.lists.end(); ++it) {
        const std::size_t capacity = it->capacity();
        if (capacity >= count && capacity - count <= spareSlack(count) &&
            (best == spare.lists.end() || capacity < best->capacity())) {
            best = it;
        }
    }
    if (best == spare.lists.end()) {
        return {};
    }
    std::vector<double> values = std::move(*best);
    spare.lists.erase(best);
    ++spare.taken;
    return values;
}

void keepSpareList(SpareValues& spare, std::vector<double>&& list) {
    if (list.capacity() > 0) {
        spare.lists.push_back(std::move(list));
    }
}

void keepSpareLists(SpareValues& spare, std::vector<std::vector<double>>&& lists) {
    for (auto& list : lists) {
        keepSpareList(spare, std::move(list));
    }
    lists.clear();
}

std::vector<ValuePlaces> placeValues(ParsedData& out, const std::vector<ParseChunk>& chunks, bool timed,
                                     SpareValues* spare) {
    std::vector<std::size_t> lines(chunks.size());
    runTasks(chunks.size(), [&](std::size_t i) {
        std::vector<char> buffer;
        lines[i] = countChunkLines(chunks[i], buffer);
    });
    std::size_t total = 0;
    for (const std::size_t n : lines) {
        total += n;
    }
    const std::size_t columnCount = out.headers.size();
    out.columns.assign(columnCount, {});
    out.timeAxis.clear();
    if (spare != nullptr) {
        for (auto& values : out.columns) {
            values = takeSpareList(*spare, total);
        }
        if (timed) {
            out.timeAxis = takeSpareList(*spare, total);
        }
    }
    // Sized, not reserved: each page is written first by the thread that
    // sizes its list, so the cost of fresh memory is shared by the threads.
    // A spare list keeps the values it holds, as every place is either
    // written by its line or cut off by closePlaceGaps: only what lies past
    // its old size is written here.
    const std::size_t sizers = std::max<std::size_t>(std::min(chunks.size(), columnCount + 1), 1);
    runTasks(sizers, [&](std::size_t t) {
        for (std::size_t k = t; k < columnCount; k += sizers) {
            if (out.columns[k].capacity() < total) {
                out.columns[k].reserve(total + freshHeadroom(total));
                adviseHugePages(out.columns[k].data(), out.columns[k].capacity() * sizeof(double));
            }
            out.columns[k].resize(total);
        }
        if (timed && t == sizers - 1) {
            if (out.timeAxis.capacity() < total) {
                out.timeAxis.reserve(total + freshHeadroom(total));
            }
            out.timeAxis.resize(total);
        }
    });
    std::vector<ValuePlaces> places(chunks.size());
    std::size_t firstRow = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        places[i].firstRow = firstRow;
        places[i].columns.resize(columnCount);
        for (std::size_t k = 0; k < columnCount; ++k) {
            places[i].columns[k] = out.columns[k].data() + firstRow;
        }
        places[i].times = timed ? out.timeAxis.data() + firstRow : nullptr;
        places[i].rows = lines[i];
        firstRow += lines[i];
    }
    return places;
}

namespace {

// A latch opened once, on a mutex and a condition variable: std::latch waits
// through libstdc++'s atomic wait, whose fallback where there is no futex
// (MinGW) can miss the wake-up and leave a parse waiting for ever.
class OpenOnce {
public:
    void open() {
        {
            std::lock_guard lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return opened; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

}  // namespace

std::vector<ChunkOutput> parseChunks(const std::vector<ParseChunk>& chunks,
                                     const std::vector<std::int32_t>& columnMap,
                                     const std::vector<std::string>& headers, char delimiter,
                                     std::string_view dataEndKeyword, ParseWatch* watch,
                                     const std::vector<ValuePlaces>* places) {
    std::vector<ChunkOutput> outputs(chunks.size());
    if (watch != nullptr) {
        watch->reportThread = std::this_thread::get_id();
        watch->lastReport = std::chrono::steady_clock::now();
    }
    // Chunks finished, so that the waiting thread can report in between.
    std::mutex finishedMutex;
    std::condition_variable finishedChanged;
    std::size_t finished = 0;
    // Each thread writes only its own output and failure slot, and reads an
    // earlier chunk's output only once that chunk's latch is open.
    std::vector<std::exception_ptr> failures(chunks.size());
    std::deque<OpenOnce> parsed;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        parsed.emplace_back();
    }
    const auto parseOne = [&](std::size_t i) {
        try {
            outputs[i] = parseRows(chunks[i], columnMap, headers, delimiter, dataEndKeyword, watch,
                                   places != nullptr ? &(*places)[i] : nullptr);
        } catch (...) {
            failures[i] = std::current_exception();
        }
        parsed[i].open();
        if (failures[i] || outputs[i].failures.empty()) {
            return;
        }
        // Number the failures from the nearest chunk before that knows its first line.
        std::size_t known = i;
        std::int64_t lines = 0;
        while (chunks[known].firstLine == ParseChunk::unknownLine && known > 0) {
            --known;
            parsed[known].wait();
            lines += outputs[known].lineFeeds;
        }
        const std::int64_t start = chunks[known].firstLine == ParseChunk::unknownLine ? 0 : chunks[known].firstLine;
        try {
            numberFailures(outputs[i], start + lines, headers);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    const auto work = [&](std::size_t i) {
        parseOne(i);
        {
            std::lock_guard lock(finishedMutex);
            ++finished;
        }
        finishedChanged.notify_all();
    };
    if (chunks.size() == 1) {
        work(0);
    } else {
        std::vector<std::thread> threads;
        threads.reserve(chunks.size());
        std::vector<std::size_t> unstarted;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            try {
                threads.emplace_back(work, i);
            } catch (const std::system_error&) {
                unstarted.push_back(i);  // no thread to spare: parse it here instead
            }
        }
        // In chunk order, so that a chunk waits only for chunks already under way.
        for (const std::size_t i : unstarted) {
            work(i);
        }
        if (watch != nullptr) {
            std::unique_lock lock(finishedMutex);
            while (finished < chunks.size()) {
                finishedChanged.wait_for(lock, watch->reportInterval);
                lock.unlock();
                watch->reportIfDue();
                lock.lock();
            }
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    return outputs;
}

std::size_t mergeChunkOutputs(ParsedData& out, std::vector<ChunkOutput>&& outputs,
                              const ProgressCallback& progress) {
    if (progress) {
        progress(ProcessingStage::DataParsing, 0.8, "Merging parsed data...");
    }
    const std::size_t columnCount = out.headers.size();
    if (!outputs.empty() && outputs.front().placed) {
        // The values are in their lists already.
        runTasks(std::min<std::size_t>(outputs.size(), 2), [&](std::size_t t) {
            for (std::size_t k = t; k < columnCount; k += std::min<std::size_t>(outputs.size(), 2)) {
                closePlaceGaps(out.columns[k], outputs, [](const ChunkOutput& o, std::size_t c) { return o.placedCounts[c]; }, k);
            }
        });
        if (!out.timeAxis.empty()) {
            closePlaceGaps(out.timeAxis, outputs, [](const ChunkOutput& o, std::size_t) { return o.placedTimes; }, 0);
        }
        for (auto& output : outputs) {
            std::move(output.messages.begin(), output.messages.end(), std::back_inserter(out.messages));
        }
        appendMissing(out, outputs);
        return columnCount == 0 ? 0 : out.columns.front().size();
    }
    out.columns.assign(columnCount, {});
    std::size_t rows = 0;
    for (const auto& output : outputs) {
        if (!output.columns.empty()) {
            rows += output.columns[0].size();
        }
    }
    // Columns are independent: with many values the copying, which is
    // bound by writes to fresh pages, is shared with a second thread.
    std::size_t later = 0;
    for (std::size_t i = 1; i < outputs.size(); ++i) {
        for (const auto& values : outputs[i].columns) {
            later += values.size();
        }
    }
    const std::size_t split = later >= parallelMergeThreshold && columnCount >= 2 ? columnCount / 2 : columnCount;
    std::thread helper;
    std::exception_ptr helperFailure;
    if (split < columnCount) {
        try {
            helper = std::thread([&] {
                try {
                    mergeColumns(out.columns, outputs, split, columnCount);
                } catch (...) {
                    helperFailure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            mergeColumns(out.columns, outputs, split, columnCount);
        }
    }
    try {
        mergeColumns(out.columns, outputs, 0, split);
    } catch (...) {
        if (helper.joinable()) {
            helper.join();
        }
        throw;
    }
    if (helper.joinable()) {
        helper.join();
    }
    if (helperFailure) {
        std::rethrow_exception(helperFailure);
    }
    for (auto& output : outputs) {
        std::move(output.messages.begin(), output.messages.end(), std::back_inserter(out.messages));
    }
    appendMissing(out, outputs);
    mergeTimes(out.timeAxis, outputs);
    return rows;
}

std::vector<ChunkOutput> parseDataRegionChunks(ParsedData& out, const char* regionBegin, const char* regionEnd,
                                               std::int64_t titleLine,
                                               const std::vector<std::size_t>& keptPositions,
                                               const std::string& dataEndKeyword, ThreadMode threadMode,
                                               unsigned hardwareThreads, bool releaseParsedText,
                                               std::int64_t timePosition, ParseWatch* watch, SpareValues* spare,
                                               const MappedFile* file) {
    const unsigned n = regionThreadCount(out.messages, threadMode,
                                         static_cast<std::size_t>(regionEnd - regionBegin), hardwareThreads);
    auto chunks = splitIntoChunks(regionBegin, regionEnd, titleLine, n);
    const CellSyntax cells = cellSyntaxFor(out);
    for (auto& chunk : chunks) {
        chunk.releaseParsedText = releaseParsedText;
        chunk.file = file;
        chunk.cells = &cells;
    }
    const auto places = placeValues(out, chunks, timePosition >= 0, spare);
    if (watch != nullptr && watch->report) {
        watch->report(0);  // counted: the parse starts
    }
    return parseChunks(chunks, buildColumnMap(keptPositions, timePosition), out.headers, out.delimiter,
                       dataEndKeyword, watch, &places);
}

std::size_t parseDataRegion(ParsedData& out, const char* regionBegin, const char* regionEnd,
                            std::int64_t titleLine, const std::vector<std::size_t>& keptPositions,
                            const std::string& dataEndKeyword, ThreadMode threadMode,
                            const ProgressCallback& progress, std::int64_t timePosition) {
    auto outputs = parseDataRegionChunks(out, regionBegin, regionEnd, titleLine, keptPositions, dataEndKeyword,
                                         threadMode, std::thread::hardware_concurrency(), false, timePosition);
    return mergeChunkOutputs(out, std::move(outputs), progress);
}
