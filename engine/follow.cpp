// The reader and the analysis carried on from where they stood: new lines
// are parsed with the layout the whole read found, and the analysis is fed
// the new rows through the same running sums a streamed read uses.
#include "engine/follow.h"

#include "engine/byte_count.h"
#include "engine/column_analyzer.h"
#include "engine/layout_columns.h"
#include "engine/row_parser.h"
#include "engine/text_decoding.h"
#include "engine/time_axis.h"
#include "platform/file_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// How much of the file's start is remembered and compared on every update to notice that another
// file took its place. A change further in that leaves the size no smaller is not noticed.
constexpr std::size_t kHeadBytes = std::size_t{64} << 10;
// startFollowing recognises the whole read's message by this prefix and skippedMessage writes it
// again, so it has to match the reader's wording to the letter.
constexpr std::string_view kSkippedPrefix = "Skipped incomplete last row ";

std::size_t unitBytes(TextEncoding encoding) {
    return encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE ? 2 : 1;
}

// Reads a whole unit at bytes, two bytes for UTF-16, so callers make sure that many are there.
// Both bytes are compared because a lone 0x0A may be half of another character: U+010A is 0A 01 in
// little-endian order.
bool isLineFeedAt(const char* bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return bytes[0] == '\n' && bytes[1] == '\0';
    case TextEncoding::Utf16BE:
        return bytes[0] == '\0' && bytes[1] == '\n';
    default:
        return bytes[0] == '\n';
    }
}

// Bytes from offset to the end of the file, at most limit; empty on failure.
bool readRange(const FileHandle& file, std::uint64_t offset, std::size_t length, std::string& bytes) {
    // A file that ends sooner gives fewer bytes and still true. After false the content of bytes
    // means nothing.
    bytes.resize(length);
    const std::int64_t read = length == 0 ? 0 : file.readAt(bytes.data(), length, offset);
    if (read < 0) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(read));
    return true;
}

// Raw offset after the lineFeeds-th line feed of the file (its first unit after the byte order mark when 0).
std::uint64_t offsetAfterLineFeeds(const std::string& path, TextEncoding encoding, std::uint64_t lineFeeds) {
    FileHandle file = FileHandle::openRegular(path);
    const std::size_t unit = unitBytes(encoding);
    std::uint64_t offset = unit == 2 ? 2 : 0;
    if (!file.isOpen() || lineFeeds == 0) {
        return offset;
    }
    // An even size, so a UTF-16 unit never straddles two pieces.
    constexpr std::size_t piece = std::size_t{1} << 20;
    std::string bytes;
    std::uint64_t seen = 0;
    for (std::uint64_t at = offset;; at += piece) {
        if (!readRange(file, at, piece, bytes) || bytes.size() < unit) {
            return at;
        }
        for (std::size_t k = 0; k + unit <= bytes.size(); k += unit) {
            if (isLineFeedAt(bytes.data() + k, encoding) && ++seen == lineFeeds) {
                return at + k + unit;
            }
        }
    }
}

// Decodes complete lines of raw bytes to UTF-8 as the whole read does.
std::string decodeLines(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return std::string(bytes);
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        // Room for the longest possible result, cut afterwards to what was written. SIZE_MAX marks
        // a failed conversion, which for UTF-16 leaves the text empty.
        std::string text(maxDecodedLength(bytes.size(), encoding), '\0');
        const std::size_t written = decodeUtf16Into(bytes, encoding == TextEncoding::Utf16BE, text.data());
        text.resize(written == SIZE_MAX ? 0 : written);
        return text;
    }
    case TextEncoding::Gbk:
    case TextEncoding::ShiftJis:
    case TextEncoding::Windows1252: {
        std::string text(maxDecodedLength(bytes.size(), encoding), '\0');
        const std::size_t written = decodeCodePageTextInto(bytes, encoding, text.data());
        if (written == SIZE_MAX) {
            return std::string(bytes);  // no converter: the bytes as they are, as the whole read
        }
        text.resize(written);
        return text;
    }
    }
    return std::string(bytes);
}

// Start of the first line of text that starts with keyword (without its
// line end), or the text's size.
std::size_t findKeywordLine(std::string_view text, std::string_view keyword) {
    // An empty keyword means that the layout has no such end line, so the whole text is data.
    if (keyword.empty()) {
        return text.size();
    }
    for (std::size_t position = 0; position < text.size();) {
        const std::size_t lineFeed = text.find('\n', position);
        std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        const std::size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
        if (end > position && text[end - 1] == '\r') {
            --end;
        }
        if (startsWith(text.substr(position, end - position), keyword)) {
            return position;
        }
        position = next;
    }
    return text.size();
}

// The number of columns with at least one missing marker. startFollowing takes it as the number of
// messages about them when it sorts out the reader's message list.
std::size_t missingMessageCount(const std::vector<MissingCount>& missing, std::size_t headers) {
    std::size_t count = 0;
    for (std::size_t k = 0; k < missing.size() && k < headers; ++k) {
        count += missing[k].count > 0 ? 1 : 0;
    }
    return count;
}

// The message a whole read gives for a last line without its line end.
std::string skippedMessage(const FollowState& state, std::string_view partial, char delimiter) {
    if (!partial.empty() && partial.back() == '\r') {
        partial.remove_suffix(1);
    }
    // Fields are the delimiters plus one. With 5 title fields, the waiting text "3,2020" has 2 and
    // is reported under the number of the line after lastLine. Text that already has 5 lacks only
    // its line end and gives no message, and neither does empty text.
    const auto fields = static_cast<std::size_t>(std::count(partial.begin(), partial.end(), delimiter)) + 1;
    if (partial.empty() || fields >= state.place.titleFields) {
        return {};
    }
    return std::string(kSkippedPrefix) + std::to_string(state.place.lastLine + 1);
}

// The day/month order the whole read would take, and whether it says it cannot tell.
struct VoteOutcome {
    DateOrder order = DateOrder::Auto;
    bool ambiguous = false;
    bool operator==(const VoteOutcome& other) const { return order == other.order && ambiguous == other.ambiguous; }
};

// Without slash dates the order does not matter, so the outcome is the default one: Auto and not
// ambiguous.
VoteOutcome outcomeOf(const ReadPlace& place, bool noSlashDates) {
    if (noSlashDates) {
        return {};
    }
    return {place.vote.decided(place.preference), place.vote.ambiguous()};
}

// Votes on the time cells of new lines; false when the order the whole read
// takes changed, so that the earlier rows must be read again.
bool continueVote(ReadPlace& place, std::string_view text, char delimiter) {
    // A closed vote cannot change any more, so the lines need not be looked at.
    if (!place.voteOpen) {
        return true;
    }
    const VoteOutcome before = outcomeOf(place, false);
    bool noSlashDates = false;
    for (std::size_t position = 0; position < text.size() && place.voteOpen;) {
        const std::size_t lineFeed = text.find('\n', position);
        std::size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
        const std::size_t next = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
        if (end > position && text[end - 1] == '\r') {
            --end;
        }
        std::string_view rest = text.substr(position, end - position);
        // Drops timePosition fields from the front: with position 1, "7,03/04/2021 10:00,21.5"
        // leaves the text from "03/04" on, and the vote takes it up to the next delimiter. A line
        // with too few fields gives an empty cell.
        for (std::int64_t field = 0; field < place.timePosition && !rest.empty(); ++field) {
            const std::size_t separator = rest.find(delimiter);
            rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
        }
        place.vote.add(rest.substr(0, std::min(rest.find(delimiter), rest.size())));
        ++place.votedLines;
        // The vote closes early in two cases: a cell shows that these are not slash dates, or both
        // orders have been seen. From then on later calls return at once.
        if (!place.vote.slashDates) {
            noSlashDates = true;
            place.voteOpen = false;
        } else if (place.vote.dayFirstSeen && place.vote.monthFirstSeen) {
            place.voteOpen = false;
        }
        position = next;
    }
    // Compares outcomes, not votes: more lines for the order already taken change nothing, while
    // the first line that settles an open question makes the caller read the file again.
    return outcomeOf(place, noSlashDates) == before;
}

// The failure's message last among the messages, once however often it recurs.
FollowStep failed(ParsedData& out, const std::string& message) {
    if (out.messages.empty() || out.messages.back() != message) {
        out.messages.push_back(message);
    }
    return FollowStep::Failed;
}

FollowStep readAgain(ParsedData& out, FollowState& state, const std::string& path, bool replaced,
                     std::size_t* newRows) {
    // Copied first because startFollowing begins by resetting state; references into it would hand
    // over emptied settings.
    const std::string formatConfigPath = state.formatConfigPath;
    const LayoutChoice layouts = state.layouts;
    const bool hasLayouts = state.hasLayouts;
    const ThreadMode threadMode = state.threadMode;
    const bool ok = startFollowing(out, state, path, formatConfigPath, hasLayouts ? &layouts : nullptr, threadMode);
    if (replaced) {
        // Counted among the head messages, as followFile cuts the list back to the head and error
        // messages on every update and would otherwise drop a parse error in its place.
        out.messages.insert(out.messages.begin(), fileReplacedMessage);
        ++state.headMessages;
    }
    if (newRows != nullptr) {
        *newRows = out.columns.empty() ? 0 : out.columns.front().size();
    }
    return ok ? FollowStep::ReadAgain : FollowStep::Failed;
}

}  // namespace

// Reads the whole file once and notes what followFile needs to go on: the layout, the raw offset
// of the first byte not parsed, the first bytes of the file and how the message list is made up.
// When it returns false, started stays false, and followFile tries a whole read again once the
// size differs from the one kept here.
bool startFollowing(ParsedData& out, FollowState& state, const std::string& path, const std::string& formatConfigPath,
                    const LayoutChoice* layouts, ThreadMode threadMode) {
    state = FollowState{};
    state.formatConfigPath = formatConfigPath;
    state.threadMode = threadMode;
    state.hasLayouts = layouts != nullptr;
    if (layouts != nullptr) {
        state.layouts = *layouts;
    }
    ReadPlace place;
    const bool ok = readDataFile(out, path, formatConfigPath, threadMode, {}, place, layouts);
    state.fileSize = out.fileSize;
    if (!ok || !place.found) {
        return false;
    }
    FileHandle file = FileHandle::openRegular(path);
    if (!file.isOpen() || !readRange(file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, out.fileSize)),
                                     state.headBytes)) {
        out.messages.push_back("Cannot open file: " + out.path);
        return false;
    }
    if (out.encoding == TextEncoding::Utf8) {
        // For UTF-8 the text and the raw bytes have the same length, so the offset is textEnd plus
        // the 3 bytes of a byte order mark. In the other encodings decoding changes lengths, and
        // the place is found by counting line feeds in the raw bytes instead.
        const bool bom = state.headBytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
        state.parsedBytes = place.textEnd + (bom ? 3 : 0);
    } else {
        state.parsedBytes = offsetAfterLineFeeds(path, out.encoding, place.lineFeeds);
    }
    state.columnMap = buildColumnMap(place.keptPositions, place.timePosition);
    state.headMessages = place.messagesBeforeParse;
    const std::size_t missing = missingMessageCount(place.missing, place.parseHeaders.size());
    const bool skipped = !out.messages.empty() && out.messages.back().compare(0, kSkippedPrefix.size(), kSkippedPrefix) == 0;
    // The list holds the head messages, the parse errors, the missing counts and perhaps the
    // skipped last line, in that order. Of 7 messages with 2 in the head, 1 missing count and 1
    // skipped line, 3 are parse errors. followFile keeps the first two groups and writes the
    // others anew.
    state.errorMessages = out.messages.size() - state.headMessages - missing - (skipped ? 1 : 0);
    state.ended = place.dataEnded;
    // Moved only now, because the lines above still read from place.
    state.place = std::move(place);
    state.started = true;
    return true;
}

// Checks first whether this is still the same file, by size and first bytes, then reads only what
// lies past parsedBytes. The complete lines go through the end-of-data search, the date vote and
// the row parser, in this order, and are appended to out. newRows receives the number of rows
// appended, or of all rows after a read from the start.
FollowStep followFile(ParsedData& out, FollowState& state, const std::string& path, std::size_t* newRows) {
    if (newRows != nullptr) {
        *newRows = 0;
    }
    try {
        FileHandle file = FileHandle::openRegular(path);
        if (!file.isOpen()) {
            return failed(out, "Cannot open file: " + path);
        }
        const std::uint64_t size = file.size();
        if (!state.started) {
            // Nothing was read yet (the logger had written no titles): a whole read once it grows.
            return size == state.fileSize ? FollowStep::Unchanged : readAgain(out, state, path, false, newRows);
        }
        // A file that only grows never shrinks, so a smaller one is a new file under the same
        // name.
        if (size < state.fileSize) {
            return readAgain(out, state, path, true, newRows);
        }
        std::string head;
        const auto headLength = static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, size));
        if (!readRange(file, 0, headLength, head)) {
            return failed(out, "Cannot read file: " + path);
        }
        // Only the length remembered last time is compared. If the file had 10 KiB then and 200
        // KiB now, the first 10 KiB must match, and afterwards the first 64 KiB are remembered.
        if (head.compare(0, state.headBytes.size(), state.headBytes) != 0) {
            return readAgain(out, state, path, true, newRows);
        }
        state.headBytes = std::move(head);
        if (size == state.fileSize) {
            return FollowStep::Unchanged;
        }
        state.fileSize = size;
        out.fileSize = size;
        // The hash was of the file as first read; following does not hash it again.
        out.contentHash.clear();
        if (size <= state.parsedBytes) {
            return FollowStep::Unchanged;
        }

        const TextEncoding encoding = out.encoding;
        const std::size_t unit = unitBytes(encoding);
        std::string raw;
        if (!readRange(file, state.parsedBytes, static_cast<std::size_t>(size - state.parsedBytes), raw)) {
            return failed(out, "Cannot read file: " + path);
        }
        raw.resize(raw.size() - raw.size() % unit);  // half a UTF-16 unit waits
        // Complete lines end at the last line feed.
        std::size_t complete = 0;
        // Searches back from the end by whole units. For "a\nbc" it stops with complete at 2, and
        // "bc" waits as the partial line.
        for (std::size_t k = raw.size(); k >= unit; k -= unit) {
            if (isLineFeedAt(raw.data() + k - unit, encoding)) {
                complete = k;
                break;
            }
        }
        const std::string_view partialBytes = std::string_view(raw).substr(complete);
        std::string text = decodeLines(std::string_view(raw).substr(0, complete), encoding);
        // Counted before the text is cut at the data's end, since lineCount is that of the file;
        // lastLine further down counts only data lines.
        out.lineCount += static_cast<std::uint32_t>(countLineFeeds(text.data(), text.size()));
        // Stops after the last line feed, so the waiting line is read again from its start when
        // more of it has come.
        state.parsedBytes += complete;
        if (state.ended) {
            return FollowStep::Unchanged;  // lines past the data's end only count
        }

        const ReadPlace& place = state.place;
        // The search for the prefixes ends where the keyword was found, so the earlier of the two
        // ends the data.
        std::size_t dataEnd = findKeywordLine(text, place.dataEndKeyword);
        dataEnd = findLineStartingWith(text, 0, dataEnd, place.dataEndPrefixes);
        // ended is not taken back by later updates: new lines are then counted but no longer
        // parsed, until the file is read from the start.
        if (dataEnd < text.size()) {
            state.ended = true;
            text.resize(dataEnd);
        }
        // Comes before anything is appended to out. A changed outcome means that the rows already
        // held were read with another day and month order, and the new ones alone cannot repair
        // that.
        if (!continueVote(state.place, text, out.delimiter)) {
            return readAgain(out, state, path, false, newRows);
        }

        // The chunk only points into text, which must stay alive and unchanged until parseRows
        // returns. firstLine continues the line count of the earlier reads.
        ParseChunk chunk;
        chunk.begin = text.data();
        chunk.end = text.data() + text.size();
        chunk.firstLine = place.lastLine;
        chunk.cells = &place.cells;
        ChunkOutput output =
            parseRows(chunk, state.columnMap, place.parseHeaders, out.delimiter, place.dataEndKeyword);
        // Some layouts keep the fraction of a second in a column of its own. It is added to the
        // times, a cell of 250 with a scale of 0.001 giving 0.25 s, and a blank fraction leaves
        // the time as it is. The column is then removed, so that the remaining ones line up with
        // out.columns.
        if (place.fractionColumn >= 0 && static_cast<std::size_t>(place.fractionColumn) < output.columns.size()) {
            const auto column = static_cast<std::size_t>(place.fractionColumn);
            const std::vector<double>& fraction = output.columns[column];
            if (fraction.size() == output.times.size()) {
                for (std::size_t i = 0; i < fraction.size(); ++i) {
                    if (!std::isnan(fraction[i])) {
                        output.times[i] += fraction[i] * place.fractionScale;
                    }
                }
            }
            output.columns.erase(output.columns.begin() + place.fractionColumn);
        }
        const std::size_t rows = output.columns.empty() ? 0 : output.columns.front().size();
        if (out.columns.size() < output.columns.size()) {
            out.columns.resize(output.columns.size());
        }
        for (std::size_t k = 0; k < output.columns.size(); ++k) {
            out.columns[k].insert(out.columns[k].end(), output.columns[k].begin(), output.columns[k].end());
        }
        if (place.timePosition >= 0) {
            out.timeAxis.insert(out.timeAxis.end(), output.times.begin(), output.times.end());
        }

        // Messages: parse errors in line order, then the marker counts and the waiting line.
        out.messages.resize(std::min(out.messages.size(), state.headMessages + state.errorMessages));
        out.messages.insert(out.messages.end(), std::make_move_iterator(output.messages.begin()),
                            std::make_move_iterator(output.messages.end()));
        // Moving the strings out leaves the vector's size as it was, so this still counts the new
        // errors.
        state.errorMessages += output.messages.size();
        // The counts are totals over all rows so far. Their old messages were cut off above, so
        // the new ones replace them instead of piling up.
        addMissingCounts(state.place.missing, output.missing);
        appendMissingMessages(out.messages, place.parseHeaders, place.missing);

        // text now ends where the data does, so the lines after that are not in this count.
        const auto lineFeeds = static_cast<std::int64_t>(countLineFeeds(text.data(), text.size()));
        state.place.lastLine += lineFeeds;
        // The waiting line is decoded only for its message; none of its values are taken before
        // its line end arrives. Past the data's end there is no waiting row to report.
        if (!state.ended) {
            const std::string partial = decodeLines(partialBytes, encoding);
            std::string skipped = skippedMessage(state, partial, out.delimiter);
            if (!skipped.empty()) {
                out.messages.push_back(std::move(skipped));
            }
        }
        if (newRows != nullptr) {
            *newRows = rows;
        }
        // Unchanged speaks of rows only: messages and lineCount may still be new.
        return rows > 0 ? FollowStep::Appended : FollowStep::Unchanged;
    } catch (const std::bad_alloc&) {
        return failed(out, "Not enough memory to read file: " + path);
    }
}

namespace {

// buildTimeAxis's message for an axis from the scan interval.
std::string intervalMessage(const std::string& reason, double interval) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", interval);
    return reason + ", time axis from scan number x " + text + " s";
}

double scanInterval(const AnalysisOptions& options) {
    // An interval that is zero, negative or not finite would give a useless axis, so one second
    // per scan takes its place.
    const double interval = options.scanIntervalS;
    return std::isfinite(interval) && interval > 0 ? interval : 1.0;
}

// The axis from the scan interval from row `first` on, and its message.
void intervalAxis(FollowAnalysis& analysis, std::vector<double>& axis, std::size_t first, std::size_t rows) {
    const double interval = scanInterval(analysis.options);
    // Keeps the rows before first and writes the rest from the row number, so row 3 at 0.5 s lies
    // at 1.5 s. Called with first 0 it replaces the whole axis.
    axis.resize(first);
    for (std::size_t i = first; i < rows; ++i) {
        axis.push_back(static_cast<double>(i) * interval);
    }
    analysis.timeSource = TimeSource::Interval;
    analysis.axisMessages.clear();
    if (rows > 0) {
        analysis.axisMessages.push_back(intervalMessage(analysis.intervalReason, interval));
    }
}

// Appends rows [axis.size(), rows) to the axis, their raw time cells in raw,
// as buildTimeAxis turns them, going on from the state the rows before
// left. A cell that cannot be read turns the whole axis into scan numbers.
void extendAxis(FollowAnalysis& analysis, std::vector<double>& axis, const std::vector<double>& raw,
                std::size_t rows) {
    // The rows already on the axis are counted by its size, so raw must hold exactly the cells of
    // the rows after them. Whether the axis comes from the column or from scan numbers is kept in
    // analysis.timeSource between calls.
    const std::size_t first = axis.size();
    if (axis.capacity() < rows) {
        // Room for a sixteenth more, as the value lists of a read have: the
        // axis is not moved on every doubling while the run grows.
        axis.reserve(std::max(rows + rows / 16, axis.capacity() * 2));
    }
    // Once the axis has fallen back to scan numbers it stays there; the time cells of later rows
    // are not looked at.
    if (analysis.timeSource == TimeSource::Interval) {
        intervalAxis(analysis, axis, first, rows);
        return;
    }
    const std::string& timeHeader = analysis.timeHeader;
    // Index of the first unreadable cell, or raw.size() when all can be read.
    const auto unreadable = static_cast<std::size_t>(
        std::find_if(raw.begin(), raw.end(), [](double t) { return std::isnan(t); }) - raw.begin());
    if (timeHeader.empty() || unreadable < raw.size() || raw.size() != rows - first) {
        analysis.intervalReason = timeHeader.empty() ? std::string("No time column")
                                  : unreadable < raw.size()
                                      ? "Time column " + timeHeader + " cannot be read at data row " +
                                            std::to_string(first + unreadable + 1)
                                      : "Time column " + timeHeader + " has fewer cells than rows";
        // Starts from row 0, as seconds from the column and scan numbers cannot be mixed on one
        // axis. The reason is set first because intervalAxis puts it in its message.
        intervalAxis(analysis, axis, 0, rows);
        return;
    }
    constexpr double secondsPerDay = 86400.0;
    for (std::size_t k = 0; k < raw.size(); ++k) {
        const std::size_t i = first + k;
        const double value = raw[k];
        // The first row is the origin, so the axis starts at 0.
        if (i == 0) {
            analysis.origin = value;
            analysis.previousRaw = value;
        }
        const double previous = analysis.previousRaw;
        // A fall of more than half a day between values below 86400 is a clock passing midnight.
        // From 86390 to 10 the offset grows by 86400, so the axis moves on by 20 s. A smaller
        // fall, or one between larger values such as full dates, counts as time going backwards
        // and stays visible on the axis.
        if (i > 0 && value < previous - secondsPerDay / 2 && previous < secondsPerDay && value >= 0) {
            analysis.dayOffset += secondsPerDay;
        } else if (i > 0 && value < previous) {
            // The old count is tested, so only the first backward row is remembered for the
            // message.
            if (analysis.backwards++ == 0) {
                analysis.firstBackward = i;
            }
        }
        // The raw value without the offset, so that the next midnight is recognised in the same
        // way.
        analysis.previousRaw = value;
        axis.push_back(value + analysis.dayOffset - analysis.origin);
    }
    // Written anew on each call because the number of backward steps may have grown.
    analysis.axisMessages.clear();
    if (analysis.backwards > 0) {
        analysis.axisMessages.push_back("Time goes backwards at data row " + std::to_string(analysis.firstBackward + 1) +
                                        " (" + std::to_string(analysis.backwards) + " time(s) in all) in column " +
                                        timeHeader);
    }
}

// The judged records as findStableTimes picks them, and the series each is judged on.
struct Judged {
    std::vector<std::size_t> records;
    std::vector<std::size_t> columns;
    bool rise = false;
    std::size_t ambient = 0;
};

Judged judgedOf(const ProcessingResult& result, std::int32_t ambientTempColumn) {
    Judged judged;
    const auto& columns = result.columns;
    if (columns.empty()) {
        return judged;
    }
    // Auto means the column the analysis took, which passes over a voltage column last.
    judged.ambient = static_cast<std::size_t>(ambientColumnFor(result, ambientTempColumn));
    // Rises are judged only when the Kelvin records exist and the ambient column is one of the
    // columns; otherwise the values themselves are.
    judged.rise = !result.dataK.empty() && judged.ambient < columns.size();
    for (std::size_t i = 0, record = 0; i < columns.size() && record < result.dataC.size(); ++i) {
        // Columns with fewer than two values have no record in dataC, so the record number stands
        // still for them. If column 0 is such a one, column 1 belongs to record 0.
        if (columns[i].size() < 2) {
            continue;
        }
        if (!result.dataC[record].isVoltage && result.dataC[record].kind != ChannelKind::Other &&
            !(judged.rise && i == judged.ambient)) {
            judged.records.push_back(record);
            judged.columns.push_back(i);
        }
        ++record;
    }
    return judged;
}

// The column that the analysis settled on comes first; the caller's choice counts only when there
// is none.
std::int32_t stabilityAmbient(const ProcessingResult& result, const FollowAnalysis& analysis) {
    return result.ambientColumn >= 0 ? result.ambientColumn : analysis.ambientChoice;
}

// Feeds rows [from, to) of the judged series to their streams, gaps left out.
void feedStreams(FollowAnalysis& analysis, const ProcessingResult& result, std::size_t from, std::size_t to) {
    // A stream cannot take a sample back, so each row may be fed to it only once. Callers pass
    // from as the first new row, or 0 with fresh streams.
    const auto& times = result.timeAxis;
    for (std::size_t j = 0; j < analysis.steadyColumns.size(); ++j) {
        const auto& column = result.columns[analysis.steadyColumns[j]];
        const double* ambient = analysis.steadyRise ? result.columns[analysis.steadyAmbient].data() : nullptr;
        SteadyStream& stream = analysis.steady[j];
        // A column or the axis may be shorter than the others; rows past the shortest are left
        // out.
        const std::size_t end = std::min({to, column.size(), times.size()});
        for (std::size_t i = from; i < end; ++i) {
            const double value = column[i];
            if (std::isnan(value) || (ambient != nullptr && std::isnan(ambient[i]))) {
                continue;
            }
            addSample(stream, times[i], ambient != nullptr ? value - ambient[i] : value);
        }
    }
}

// The stable times from the streams, as findStableTimes gives them.
void stableTimesFromStreams(ProcessingResult& result, const FollowAnalysis& analysis, const Judged& judged) {
    result.stability = analysis.options.stability;
    result.stableAtS.assign(result.dataC.size(), noTime);
    result.stabilityJudged.assign(result.dataC.size(), false);
    result.runStableAtS = noTime;
    double latest = 0.0;
    // The run is stable when its last channel is, so the largest time counts, and one channel that
    // is not steady leaves the run without a time.
    bool all = true;
    for (std::size_t j = 0; j < judged.records.size(); ++j) {
        const std::size_t record = judged.records[j];
        const SteadyStream& stream = analysis.steady[j];
        result.stabilityJudged[record] = true;
        const double since = streamStableAt(stream);
        // since counts from the stream's own first sample, which lies later than the run's start
        // when the channel begins with gaps. With a first sample at 30 s and since at 120 s, the
        // channel is stable at 150 s of the run.
        const double at = stream.samples == 0 || std::isnan(since) ? noTime : since + (stream.t0 - result.timeAxis[0]);
        result.stableAtS[record] = at;
        all = all && !std::isnan(at);
        if (!std::isnan(at)) {
            latest = std::max(latest, at);
        }
    }
    // With no judged channel, all is still true, so the list is tested too and the run keeps
    // noTime.
    if (!judged.records.empty() && all) {
        result.runStableAtS = latest;
    }
}

// Stands for no unsteady sample found, which index 0 could not express.
constexpr std::size_t kNoSample = static_cast<std::size_t>(-1);

// The readings criterion from the samples judged before: the new ones, and
// those that share the last time (a later sample of the same time may still
// come), are judged; false when the series do not allow it (times that fall,
// gaps), and the caller judges whole.
bool readingsFromTheEnd(ProcessingResult& result, FollowAnalysis& analysis, std::size_t from, bool whole) {
    const StabilityCriterion& criterion = analysis.options.stability;
    const auto& times = result.timeAxis;
    const std::size_t n = times.size();
    // A judgement from the start forgets what was found about the earlier rows, as the axis or the
    // judged series may be others now.
    if (whole) {
        analysis.timesInOrder = true;
        analysis.timesChecked = 0;
        analysis.gapSeen = false;
        from = 0;
    }
    // Only the times added since the last call are checked. One that is not finite or falls keeps
    // timesInOrder false until the next whole judgement.
    for (std::size_t i = analysis.timesChecked; i < n && analysis.timesInOrder; ++i) {
        analysis.timesInOrder = std::isfinite(times[i]) && (i == 0 || times[i - 1] <= times[i]);
    }
    analysis.timesChecked = n;
    const Judged judged = judgedOf(result, stabilityAmbient(result, analysis));
    const double* ambient = judged.rise ? result.columns[judged.ambient].data() : nullptr;
    for (std::size_t j = 0; j < judged.columns.size() && !analysis.gapSeen; ++j) {
        const auto& column = result.columns[judged.columns[j]];
        for (std::size_t i = from; i < n && !analysis.gapSeen; ++i) {
            analysis.gapSeen = i >= column.size() || std::isnan(column[i]) || (ambient != nullptr && std::isnan(ambient[i]));
        }
    }
    // Returns before result is touched, so the caller can judge the whole series instead.
    if (!analysis.timesInOrder || analysis.gapSeen || n == 0) {
        return false;
    }
    const bool same = !whole && judged.columns == analysis.steadyColumns && judged.rise == analysis.steadyRise &&
                      (!judged.rise || judged.ambient == analysis.steadyAmbient);
    if (!same) {
        analysis.steadyColumns = judged.columns;
        analysis.steadyRise = judged.rise;
        analysis.steadyAmbient = judged.ambient;
        // readingsFinal is the number of leading samples whose judgement can no longer change, and
        // readingsUnsteady the last unsteady one among them.
        analysis.readingsFinal.assign(judged.columns.size(), 0);
        analysis.readingsUnsteady.assign(judged.columns.size(), kNoSample);
    }
    // Samples of the last time are judged again on every update.
    std::size_t tied = n;
    // tied becomes the index of the first sample with the last time: for the times 0, 1, 2, 2 it
    // is 2, and samples 2 and 3 stay open.
    while (tied > 0 && times[tied - 1] == times[n - 1]) {
        --tied;
    }
    result.stability = criterion;
    result.stableAtS.assign(result.dataC.size(), noTime);
    result.stabilityJudged.assign(result.dataC.size(), false);
    result.runStableAtS = noTime;
    double latest = 0.0;
    bool all = true;
    for (std::size_t j = 0; j < judged.columns.size(); ++j) {
        const double* values = result.columns[judged.columns[j]].data();
        std::size_t& final = analysis.readingsFinal[j];
        std::size_t& unsteady = analysis.readingsUnsteady[j];
        if (final == 0 && tied > 0) {
            // The first time: back from the end in pieces, to the last unsteady sample.
            constexpr std::size_t piece = 4096;
            // Only the last unsteady sample matters, so the search runs backwards and stops at the
            // first piece that has one. A result equal to end means that the piece had none.
            for (std::size_t end = tied; end > 0 && unsteady == kNoSample;) {
                const std::size_t begin = end > piece ? end - piece : 0;
                const std::size_t found = lastUnsteadyReading(times.data(), values, ambient, n, begin, end, criterion);
                unsteady = found != end ? found : kNoSample;
                end = begin;
            }
        } else if (final < tied) {
            // Only samples that became final since the last update are judged. An unsteady one
            // among them lies later than the one remembered and replaces it; otherwise the old one
            // stands.
            const std::size_t found = lastUnsteadyReading(times.data(), values, ambient, n, final, tied, criterion);
            unsteady = found != tied ? found : unsteady;
        }
        final = std::max(final, tied);
        // The open samples are judged for this answer alone; the result is not stored, because the
        // next update may change it.
        const std::size_t tail = lastUnsteadyReading(times.data(), values, ambient, n, tied, n, criterion);
        const std::size_t last = tail != n ? tail : unsteady;
        // The channel is stable from the sample after the last unsteady one: with 100 samples and
        // the last unsteady one at 59, from times[60]. With none it is stable from the start, at
        // 0, and when the very last sample is unsteady there is no time.
        const double at = last == kNoSample ? times[0] - times[0] : last + 1 == n ? noTime : times[last + 1] - times[0];
        const std::size_t record = judged.records[j];
        result.stabilityJudged[record] = true;
        result.stableAtS[record] = at;
        all = all && !std::isnan(at);
        if (!std::isnan(at)) {
            latest = std::max(latest, at);
        }
    }
    if (!judged.records.empty() && all) {
        result.runStableAtS = latest;
    }
    return true;
}

// The stable times after rows [from, ...) came: from the streams when the
// rate criterion judges the same series as before, else judged whole.
void updateStableTimes(ProcessingResult& result, FollowAnalysis& analysis, std::size_t from, bool whole) {
    // Takes one of three ways: the readings criterion from its remembered samples, the rate
    // criterion from the streams, and everything else by judging whole.
    const StabilityCriterion& criterion = analysis.options.stability;
    const std::int32_t ambient = stabilityAmbient(result, analysis);
    if (criterion.kind == StabilityKind::Readings && !result.columns.empty() &&
        readingsFromTheEnd(result, analysis, from, whole)) {
        return;
    }
    if (criterion.kind != StabilityKind::Rate || result.columns.empty()) {
        findStableTimes(result, ambient, criterion, {});
        // The remembered columns go as well, so the next update finds another series than before
        // and starts its streams or sample marks afresh.
        analysis.steady.clear();
        analysis.steadyColumns.clear();
        return;
    }
    const Judged judged = judgedOf(result, ambient);
    const bool same = !whole && judged.columns == analysis.steadyColumns && judged.rise == analysis.steadyRise &&
                      (!judged.rise || judged.ambient == analysis.steadyAmbient);
    if (!same) {
        analysis.steadyColumns = judged.columns;
        analysis.steadyRise = judged.rise;
        analysis.steadyAmbient = judged.ambient;
        analysis.steady.assign(judged.columns.size(), SteadyStream{});
        for (auto& stream : analysis.steady) {
            stream.criterion = criterion;
        }
        // Fresh streams know nothing of the earlier rows, so these are fed again with the new
        // ones.
        from = 0;
    }
    feedStreams(analysis, result, from, result.timeAxis.size());
    // Needs the streams in the order of judged.columns, which the comparison above ensures.
    stableTimesFromStreams(result, analysis, judged);
}

// Puts the list together from its three sources on each update, so messages that no longer hold
// disappear. The axis messages are left out when the result has no axis.
void assembleMessages(ProcessingResult& result, const FollowAnalysis& analysis, const ParsedData& data) {
    result.messages = data.messages;
    result.messages.insert(result.messages.end(), analysis.analysisMessages.begin(), analysis.analysisMessages.end());
    if (result.timeSource != TimeSource::None) {
        result.messages.insert(result.messages.end(), analysis.axisMessages.begin(), analysis.axisMessages.end());
    }
}

// Celsius and Kelvin records from the running sums.
void recordsFromScan(ProcessingResult& result, FollowAnalysis& analysis) {
    // Works from the sums in analysis.scan without reading the values again, so an update costs
    // the same however long the run is. The sums must already include the new rows.
    ColumnAnalyzer analyzer;
    analyzer.analyzeScanned(analysis.scan.finish(), analysis.scan.lengths(), result.headers, analysis.ambientChoice, {},
                            &result.units, static_cast<std::int64_t>(analysis.scan.ambientIndex()));
    result.dataC = std::move(analyzer.dataC);
    result.dataK = std::move(analyzer.dataK);
    result.ambientColumn = analyzer.ambientColumn;
    analysis.analysisMessages = std::move(analyzer.messages);
}

// The records from the values the result holds, and the sums to go on from.
void recordsWhole(ProcessingResult& result, FollowAnalysis& analysis) {
    const std::size_t columnCount = result.columns.size();
    ColumnAnalyzer analyzer;
    analyzer.bind(result.columns, result.headers, &result.units);
    analyzer.analyzeCelsius(analysis.ambientChoice, {});
    // The sums compare with the ambient column the analysis settled on.
    const std::int32_t resolved = analyzer.ambientColumn;
    // columnCount, one past the last column, stands for no ambient column. The column found by the
    // analysis is taken first, then for a choice of -1 the last one, index 4 of 5, and else the
    // index chosen by the caller.
    std::size_t scanned = columnCount;
    if (resolved >= 0 && static_cast<std::size_t>(resolved) < columnCount) {
        scanned = static_cast<std::size_t>(resolved);
    } else if (analysis.ambientChoice == -1 && columnCount > 0) {
        scanned = columnCount - 1;
    } else if (analysis.ambientChoice >= 0) {
        scanned = static_cast<std::size_t>(analysis.ambientChoice);
    }
    // Starts the sums again and adds all rows held so far; appendAnalysis then adds only new rows
    // to them.
    analysis.scan.start(columnCount, scanned);
    analysis.scan.add(result.columns, true);
    result.dataC = std::move(analyzer.dataC);
    result.dataK = std::move(analyzer.dataK);
    result.ambientColumn = analyzer.ambientColumn;
    analysis.analysisMessages = std::move(analyzer.messages);
}

// The time axis and the stable times, once the rows before `from` had theirs.
void timeAnalysis(ProcessingResult& result, FollowAnalysis& analysis, const std::vector<double>& raw,
                  std::size_t from, bool whole) {
    // The records must be up to date before this runs, because the stable times are judged by the
    // kinds, the Kelvin records and the ambient column found there.
    if (!analysis.options.timeAxis) {
        return;
    }
    if (analysis.timeSource == TimeSource::None) {
        return;  // no axis from the time column, and none asked for otherwise
    }
    extendAxis(analysis, result.timeAxis, raw, result.rowCount);
    if (analysis.timeSource != TimeSource::Column && analysis.options.timeColumnOnly) {
        // As a whole read of a file whose time column fails somewhere.
        result.timeAxis.clear();
        // Clears the axis and all that was judged on it. With analysis.timeSource at None too,
        // later updates return at the test above and do not try the column again.
        result.timeSource = TimeSource::None;
        result.stableAtS.clear();
        result.stabilityJudged.clear();
        result.stability = StabilityCriterion{};
        result.runStableAtS = noTime;
        analysis.timeSource = TimeSource::None;
        analysis.axisMessages.clear();
        return;
    }
    // Another time source means that all the times changed, so nothing judged on the old axis can
    // be kept.
    whole = whole || result.timeSource != analysis.timeSource;
    result.timeSource = analysis.timeSource;
    updateStableTimes(result, analysis, from, whole);
}

}  // namespace

// Moves the values out of data into result and leaves data with empty columns, so that the next
// followFile fills it with new rows only. Later updates go through appendAnalysis, which relies on
// the state set up here.
void startAnalysis(ProcessingResult& result, FollowAnalysis& analysis, ParsedData& data, std::int32_t ambientChoice,
                   const AnalysisOptions& options) {
    analysis = FollowAnalysis{};
    analysis.ambientChoice = ambientChoice;
    analysis.options = options;
    analysis.timeHeader = data.timeHeader;
    // The time column is assumed to work; extendAxis changes this to the scan interval when it
    // does not.
    analysis.timeSource = TimeSource::Column;
    result = ProcessingResult{};
    static_cast<FileMetadata&>(result) = static_cast<const FileMetadata&>(data);
    result.headers = data.headers;
    result.units = data.units;
    result.columns = std::move(data.columns);
    // Keeps the number of columns, so followFile can append to each and appendAnalysis can match
    // them by index.
    data.columns.assign(result.columns.size(), {});
    const std::vector<double> raw = std::move(data.timeAxis);
    data.timeAxis.clear();
    result.rowCount = result.columns.empty() ? 0 : result.columns.front().size();
    // Comes before the time analysis, which reads the records made here.
    recordsWhole(result, analysis);
    timeAnalysis(result, analysis, raw, 0, true);
    assembleMessages(result, analysis, data);
    analysis.started = true;
}

// data must hold just the rows that came since the last call, as they are added both to the sums
// and to the columns. After a read from the start, data holds every row again and startAnalysis is
// the one to call.
void appendAnalysis(ProcessingResult& result, FollowAnalysis& analysis, ParsedData& data) {
    static_cast<FileMetadata&>(result) = static_cast<const FileMetadata&>(data);
    const std::size_t before = result.rowCount;
    const std::size_t added = data.columns.empty() ? 0 : data.columns.front().size();
    // The sums take the new rows before the loop below empties the columns of data.
    analysis.scan.add(data.columns, true);
    for (std::size_t k = 0; k < data.columns.size() && k < result.columns.size(); ++k) {
        result.columns[k].insert(result.columns[k].end(), data.columns[k].begin(), data.columns[k].end());
        data.columns[k].clear();
    }
    result.rowCount = before + added;
    const std::vector<double> raw = std::move(data.timeAxis);
    data.timeAxis.clear();
    // A channel's kind may change as values come (magnitudes that stayed at
    // most 1 made it a voltage), and with it the ambient column the sums
    // compared with: then the records are made from the values again.
    const std::vector<ColumnResult> earlier = result.dataC;
    recordsFromScan(result, analysis);
    // Compares each channel's kind and ambient mark with those before the update; a different
    // number of records counts as a change too.
    bool sameKinds = earlier.size() == result.dataC.size();
    for (std::size_t i = 0; i < earlier.size() && sameKinds; ++i) {
        sameKinds = earlier[i].kind == result.dataC[i].kind && earlier[i].isAmbient == result.dataC[i].isAmbient;
    }
    // The sums were compared with the scan's ambient column. If the analysis now settles on
    // another, they do not fit it and have to be made again.
    const bool sameAmbient = result.ambientColumn < 0 ||
                             static_cast<std::size_t>(result.ambientColumn) == analysis.scan.ambientIndex();
    if (!sameKinds || !sameAmbient) {
        recordsWhole(result, analysis);
    }
    // After a change of kinds or of the ambient column the judged series are others, so the stable
    // times start again from the first row.
    timeAnalysis(result, analysis, raw, before, !sameKinds || !sameAmbient);
    assembleMessages(result, analysis, data);
}

namespace {

// Halves the blocks: each pair becomes one block of twice the rows.
void mergePairs(std::vector<double>& sums, std::vector<std::uint32_t>& counts) {
    // Works in place, because block b is written from blocks 2b and 2b + 1, which have not been
    // overwritten yet. An odd last block moves down alone: five blocks a to e become a+b, c+d and
    // e.
    const std::size_t half = sums.size() / 2;
    for (std::size_t b = 0; b < half; ++b) {
        sums[b] = sums[2 * b] + sums[2 * b + 1];
        counts[b] = counts[2 * b] + counts[2 * b + 1];
    }
    if (sums.size() % 2 != 0) {
        sums[half] = sums.back();
        counts[half] = counts.back();
    }
    sums.resize((sums.size() + 1) / 2);
    counts.resize(sums.size());
}

void addToBlock(std::vector<double>& sums, std::vector<std::uint32_t>& counts, std::size_t block, double value) {
    // The block is made even when the value is a gap, so all columns keep the same number of
    // blocks. Its count stays 0, and meansOf turns that into a gap instead of dividing by zero.
    if (block >= sums.size()) {
        sums.resize(block + 1, 0.0);
        counts.resize(block + 1, 0);
    }
    if (!std::isnan(value)) {
        sums[block] += value;
        ++counts[block];
    }
}

std::vector<double> meansOf(const std::vector<double>& sums, const std::vector<std::uint32_t>& counts) {
    std::vector<double> means(sums.size());
    for (std::size_t b = 0; b < sums.size(); ++b) {
        means[b] = counts[b] == 0 ? gapValue : sums[b] / counts[b];
    }
    return means;
}

}  // namespace

// Works in four steps: new rows are added to the block sums, the channels due for a new fit are
// chosen, forecastRun asks for each channel's fit through forecaster, and the fits made are kept
// in summary. The caller must pass the same summary on each update, or all is computed again.
RunForecast followForecast(FollowSummary& summary, const ProcessingResult& result, std::int32_t ambientChoice,
                           const StabilityCriterion& criterion, const LimitProfile* profile) {
    const std::size_t rows = std::min(result.rowCount, result.timeAxis.size());
    // The sums can only be continued when the result still holds the same rows on the same axis.
    // Fewer rows, another number of columns or another time source shows that it does not, and the
    // summary starts again from row 0.
    if (summary.rows > rows || summary.sums.size() != result.columns.size() || summary.timeSource != result.timeSource ||
        (summary.rows > 0 && rows > 0 && summary.timeSums.empty())) {
        summary = FollowSummary{};  // read again, or the axis was made anew
        summary.sums.resize(result.columns.size());
        summary.counts.resize(result.columns.size());
        summary.timeSource = result.timeSource;
    }
    for (std::size_t i = summary.rows; i < rows; ++i) {
        // The blocks are full: all columns and the times are halved together, so block b covers
        // the same rows in each of them. With one row per block, row kSummaryBlocks makes the
        // blocks two rows wide and then falls into block kSummaryBlocks / 2.
        if (i / summary.blockRows >= kSummaryBlocks) {
            for (std::size_t k = 0; k < summary.sums.size(); ++k) {
                mergePairs(summary.sums[k], summary.counts[k]);
            }
            mergePairs(summary.timeSums, summary.timeCounts);
            summary.blockRows *= 2;
        }
        const std::size_t block = i / summary.blockRows;
        for (std::size_t k = 0; k < result.columns.size(); ++k) {
            // A column shorter than the axis adds gaps, which keeps its blocks in step with the
            // others.
            addToBlock(summary.sums[k], summary.counts[k], block, i < result.columns[k].size() ? result.columns[k][i] : gapValue);
        }
        addToBlock(summary.timeSums, summary.timeCounts, block, result.timeAxis[i]);
    }
    summary.rows = rows;
    const std::size_t m = summary.timeSums.size();
    const std::vector<double> times = meansOf(summary.timeSums, summary.timeCounts);
    std::vector<std::vector<double>> means(summary.sums.size());
    // Means are computed when a channel is first asked for and kept for this call, since several
    // channels may share the ambient column. The outer vector is not resized afterwards, so the
    // references given out stay valid.
    const auto meansOfColumn = [&](std::size_t k) -> const std::vector<double>& {
        if (means[k].empty() && m > 0) {
            means[k] = meansOf(summary.sums[k], summary.counts[k]);
        }
        return means[k];
    };
    // Per channel: where its heating began, from the block means of the
    // whole run; then the fit on at most kForecastPoints means of that window,
    // from the blocks when it holds enough of them, else from its rows.
    std::size_t fitFromRow = 0;
    // Returns the forecast and also leaves the first row of its window in fitFromRow, which
    // forecaster reads right after the call.
    const auto fitWindow = [&](std::size_t column, std::size_t ambientColumn) {
        const bool rise = ambientColumn < result.columns.size();
        fitFromRow = 0;
        const std::vector<double>& values = meansOfColumn(column);
        const double* ambient = rise ? meansOfColumn(ambientColumn).data() : nullptr;
        const double start = heatingStartS(times.data(), values.data(), ambient, m);
        // No start of heating was found: the fit takes the block means of the whole run, and
        // fitFromRow stays 0.
        if (std::isnan(start)) {
            return forecastChannel(times.data(), values.data(), ambient, m, criterion);
        }
        // Takes the last block whose mean time is not after the start. For block times 5, 15, 25
        // and a start of 17, upper_bound gives 2 and first is 1. A start before the first block
        // gives block 0.
        const auto after = static_cast<std::size_t>(std::upper_bound(times.begin(), times.end(), start) - times.begin());
        const std::size_t first = after > 0 ? after - 1 : 0;
        fitFromRow = first * summary.blockRows;
        std::vector<double> pointTimes, pointValues, pointAmbient;
        const auto addPoint = [&](double t, double tn, double v, double vn, double a, double an) {
            // A point without any value becomes a gap, not a division by zero.
            pointTimes.push_back(tn > 0 ? t / tn : gapValue);
            pointValues.push_back(vn > 0 ? v / vn : gapValue);
            if (rise) {
                pointAmbient.push_back(an > 0 ? a / an : gapValue);
            }
        };
        const std::size_t blocks = m - first;
        // With one row per block the blocks already are the rows, so reading the rows again would
        // add no detail.
        if (blocks >= kForecastPoints || summary.blockRows == 1) {
            // Rounded up, so there are never more than kForecastPoints points. Sums and counts are
            // added before dividing, which gives the mean over all rows of the group, also when
            // its blocks hold different numbers of values.
            const std::size_t group = (blocks + kForecastPoints - 1) / kForecastPoints;
            for (std::size_t b = first; b < m; b += group) {
                double t = 0, tn = 0, v = 0, vn = 0, a = 0, an = 0;
                for (std::size_t j = b; j < std::min(b + group, m); ++j) {
                    t += summary.timeSums[j], tn += summary.timeCounts[j];
                    v += summary.sums[column][j], vn += summary.counts[column][j];
                    if (rise) {
                        a += summary.sums[ambientColumn][j], an += summary.counts[ambientColumn][j];
                    }
                }
                addPoint(t, tn, v, vn, a, an);
            }
        } else {
            // Too few blocks lie in the window for a good fit, so the points are averaged from its
            // rows instead, beginning with the first row of block first.
            const std::vector<double>& column_ = result.columns[column];
            const double* ambientRows = rise ? result.columns[ambientColumn].data() : nullptr;
            const std::size_t from = first * summary.blockRows;
            const std::size_t group = (rows - from + kForecastPoints - 1) / kForecastPoints;
            for (std::size_t r = from; r < rows; r += group) {
                double t = 0, tn = 0, v = 0, vn = 0, a = 0, an = 0;
                for (std::size_t j = r; j < std::min(r + group, rows); ++j) {
                    t += result.timeAxis[j], ++tn;
                    // Gaps are left out of both the sum and the count, so they do not pull the
                    // mean towards zero.
                    if (!std::isnan(column_[j])) {
                        v += column_[j], ++vn;
                    }
                    if (rise && !std::isnan(ambientRows[j])) {
                        a += ambientRows[j], ++an;
                    }
                }
                addPoint(t, tn, v, vn, a, an);
            }
        }
        return forecastChannel(pointTimes.data(), pointValues.data(), rise ? pointAmbient.data() : nullptr,
                               pointTimes.size(), criterion);
    };
    const std::size_t columnCount = result.columns.size();
    // Also true after the summary was reset, as its fits are empty then. A fitTo of 0 marks a
    // channel never fitted.
    if (summary.fits.size() != columnCount) {
        summary.fits.assign(columnCount, ChannelForecast{});
        summary.fitFrom.assign(columnCount, 0);
        summary.fitTo.assign(columnCount, 0);
        summary.fitAmbient.assign(columnCount, columnCount);
    }
    // The channels to fit now: every one never fitted (or over another
    // ambient), then up to kRefitsPerUpdate whose window grew enough, in turn.
    std::vector<bool> refit(columnCount, false);
    std::size_t budget = kRefitsPerUpdate;
    // The round starts where the last one left off; otherwise the first channels could use up the
    // budget on every update and the later ones would keep old fits.
    const std::size_t firstLook = summary.nextFit;
    for (std::size_t step = 0; step < columnCount; ++step) {
        const std::size_t k = (firstLook + step) % columnCount;
        const std::size_t window = summary.fitTo[k] - summary.fitFrom[k];
        if (summary.fitTo[k] == 0 || summary.fitTo[k] > rows) {
            // A first fit does not use up the budget, because there is no earlier forecast to show
            // instead.
            refit[k] = true;
        } else if (budget > 0 && (rows - summary.fitTo[k]) * kRefitShare >= std::max<std::size_t>(window, 1)) {
            // Due when the new rows times kRefitShare reach the size of the fitted window. Were
            // the share 8, a window of 800 rows would be fitted again after 100 new ones. Long
            // windows, whose fit changes slowly, are thus fitted less often.
            refit[k] = true;
            --budget;
            summary.nextFit = (k + 1) % columnCount;
        }
    }
    const auto forecaster = [&](std::size_t column, std::size_t ambientColumn) {
        // A kept fit serves only for the ambient column it was made over; with another it is made
        // again, whatever the budget.
        if (!refit[column] && summary.fitAmbient[column] == ambientColumn) {
            return summary.fits[column];
        }
        ChannelForecast made = fitWindow(column, ambientColumn);
        summary.fits[column] = made;
        // At least 1, even without rows, as 0 means never fitted. fitFrom is kept below it, so the
        // window computed from the two on the next update cannot wrap around.
        summary.fitTo[column] = std::max<std::size_t>(rows, 1);
        summary.fitFrom[column] = std::min(fitFromRow, summary.fitTo[column] - 1);
        summary.fitAmbient[column] = ambientColumn;
        return made;
    };
    return forecastRun(result, static_cast<std::int32_t>(ambientColumnFor(result, ambientChoice)), profile, forecaster);
}
