// The reader: describe the file, hash it on the side, decode the text, find
// the layout and the row of titles, and hand the data lines to the parser.
#include "engine/data_reader.h"

#include "engine/byte_count.h"
#include "engine/channel_units.h"
#include "platform/file_bytes.h"
#include "engine/file_scan.h"
#include "engine/format_config.h"
#include "engine/layout_columns.h"
#include "engine/layout_sniffer.h"
#include "engine/region_scan.h"
#include "platform/mapped_file.h"
#include "engine/row_parser.h"
#include "engine/sha256.h"
#include "engine/text_decoding.h"
#include "engine/time_axis.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>

namespace {

// The decoded text and the memory that holds it. UTF-8 files are parsed
// where they lie, in the mapped file; other encodings are converted into a
// buffer. A file read through read() instead (when it cannot be mapped)
// stays in the buffer it was read into.
struct DecodedText {
    MappedFile mapped;
    LargeBuffer storage;
    std::string_view text;
    bool cutShort = false;
    // The text is empty because memory for it could not be had.
    bool outOfMemory = false;

    // True when the mapped file shrank while it was being read.
    bool truncated() const { return cutShort || mapped.truncated(); }
    // Whether the text lies in memory that only this read uses.
    bool privateMemory() const { return mapped.data() != nullptr || storage.capacity() > 0; }

    void release() {
        cutShort = truncated();
        text = {};
        mapped = MappedFile();
        storage = LargeBuffer();
    }
};

// The mapping the text lies in, when it is the file's own bytes.
const MappedFile* textFile(const DecodedText& decoded) {
    return decoded.mapped.data() != nullptr ? &decoded.mapped : nullptr;
}

bool startsWithBytes(std::string_view bytes, const char* prefix) {
    return bytes.size() >= std::strlen(prefix) && std::memcmp(bytes.data(), prefix, std::strlen(prefix)) == 0;
}

bool isAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

DecodedText loadText(const FileMetadata& meta) {
    DecodedText decoded;
    std::string_view bytes;
    if (decoded.mapped.open(meta.path)) {
        bytes = std::string_view(decoded.mapped.data(), decoded.mapped.size());
    } else {
        std::size_t length = 0;
        errno = 0;
        if (!readWholeFile(meta.path, decoded.storage, length)) {
            decoded.outOfMemory = errno == ENOMEM;
            return decoded;
        }
        bytes = std::string_view(decoded.storage.data(), length);
    }
    const auto decodeInto = [&](auto&& decode) {
        LargeBuffer converted(maxDecodedLength(bytes.size(), meta.encoding));
        if (!converted.ok()) {
            decoded.outOfMemory = true;
            return false;
        }
        const std::size_t written = decode(converted.data());
        if (written == SIZE_MAX) {
            return false;
        }
        // The raw bytes are no longer needed once converted.
        const bool cutShort = decoded.truncated();
        decoded.release();
        decoded.cutShort = cutShort;
        decoded.storage = std::move(converted);
        decoded.text = std::string_view(decoded.storage.data(), written);
        return true;
    };
    switch (meta.encoding) {
    case TextEncoding::Utf8:
        if (startsWithBytes(bytes, "\xEF\xBB\xBF")) {
            bytes.remove_prefix(3);
        }
        break;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: {
        if (startsWithBytes(bytes, "\xFF\xFE") || startsWithBytes(bytes, "\xFE\xFF")) {
            bytes.remove_prefix(2);
        }
        const bool bigEndian = meta.encoding == TextEncoding::Utf16BE;
        if (!decodeInto([&](char* target) { return decodeUtf16Into(bytes, bigEndian, target); })) {
            decoded.release();
        }
        return decoded;
    }
    case TextEncoding::Gbk:
    case TextEncoding::ShiftJis:
    case TextEncoding::Windows1252:
        if (!isAscii(bytes) &&
            decodeInto([&](char* target) { return decodeCodePageTextInto(bytes, meta.encoding, target); })) {
            return decoded;
        }
        if (decoded.outOfMemory) {
            decoded.release();  // undecoded bytes would read as other text
            return decoded;
        }
        break;  // plain ASCII, or no converter: the bytes as they are
    }
    decoded.text = bytes;
    return decoded;
}

// One line of the text: [begin, end) without the line end; next is where
// the following line starts, or the text's size after the last line.
struct Line {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

Line lineAt(std::string_view text, std::size_t begin) {
    const auto* lineFeed = static_cast<const char*>(std::memchr(text.data() + begin, '\n', text.size() - begin));
    Line line;
    line.begin = begin;
    line.end = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - text.data()) : text.size();
    line.next = lineFeed != nullptr ? line.end + 1 : text.size();
    if (line.end > begin && text[line.end - 1] == '\r') {
        --line.end;
    }
    return line;
}

std::string_view contentOf(std::string_view text, const Line& line) {
    return text.substr(line.begin, line.end - line.begin);
}

// Start of the first line from begin on that starts with keyword, or the
// text's size when there is none (or no keyword).
std::size_t findDataEnd(std::string_view text, std::size_t begin, std::string_view keyword) {
    if (keyword.empty()) {
        return text.size();
    }
    for (std::size_t position = begin; position < text.size();) {
        const Line line = lineAt(text, position);
        if (startsWith(contentOf(text, line), keyword)) {
            return position;
        }
        position = line.next;
    }
    return text.size();
}

// Start of the data's last line when the logger is still writing it: the
// text ends without a line feed inside a line of fewer fields than the row
// of titles. Otherwise regionEnd: a complete last line is data.
std::size_t incompleteLastLine(std::string_view text, std::size_t regionBegin, std::size_t regionEnd,
                               char delimiter, std::size_t titleFields) {
    if (regionEnd != text.size() || regionEnd == regionBegin || text[regionEnd - 1] == '\n') {
        return regionEnd;
    }
    const std::string_view region = text.substr(regionBegin, regionEnd - regionBegin);
    const std::size_t lineFeed = region.rfind('\n');
    const std::size_t start = lineFeed == std::string_view::npos ? 0 : lineFeed + 1;
    std::string_view line = region.substr(start);
    if (line.back() == '\r') {
        line.remove_suffix(1);
    }
    const auto fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), delimiter)) + 1;
    return !line.empty() && fields < titleFields ? regionBegin + start : regionEnd;
}

// The cell at timePosition of a data line.
std::string_view timeField(std::string_view rest, char delimiter, std::int64_t timePosition) {
    for (std::int64_t field = 0; field < timePosition && !rest.empty(); ++field) {
        const std::size_t separator = rest.find(delimiter);
        rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
    }
    return rest.substr(0, std::min(rest.find(delimiter), rest.size()));
}

// The layout's cell syntax, and the order of day and month told from the
// whole time column when its dates are written D/M or M/D.
void setCellSyntax(ParsedData& out, const FormatConfig& layout, const LayoutColumns& columns, std::string_view region,
                   std::int64_t timePosition, ReadPlace* place) {
    CellSyntax& cells = out.cellSyntax;
    cells.decimalMark = layout.decimalMark;
    cells.loose = true;
    cells.missingTexts = layout.missingTexts;
    cells.missingNumbers = layout.missingNumbers;
    cells.missingNumbers.insert(cells.missingNumbers.end(), columns.missingNumbers.begin(), columns.missingNumbers.end());
    const DateOrder preference = layout.dateOrder == "dmy" ? DateOrder::DayFirst : DateOrder::MonthFirst;
    cells.dateOrder = layout.dateOrder == "dmy"   ? DateOrder::DayFirst
                      : layout.dateOrder == "mdy" ? DateOrder::MonthFirst
                                                  : DateOrder::Auto;
    if (timePosition < 0 || !layout.dateOrder.empty() || !layout.timeFormat.empty()) {
        return;  // no D/M dates to vote on, or the layout says how they are written
    }
    DateOrderVote vote;
    std::size_t voted = 0;
    bool open = true;
    for (std::size_t position = 0; position < region.size();) {
        const Line line = lineAt(region, position);
        vote.add(timeField(contentOf(region, line), out.delimiter, timePosition));
        ++voted;
        if (!vote.slashDates || (vote.dayFirstSeen && vote.monthFirstSeen)) {
            // No D/M dates at all, or both orders seen: nothing more to learn.
            open = false;
            if (!vote.slashDates) {
                if (place != nullptr) {
                    place->voteOpen = false;
                }
                return;
            }
            break;
        }
        position = line.next;
    }
    if (place != nullptr) {
        place->voteOpen = open;
        place->votedLines = voted;
        place->vote = vote;
        place->preference = preference;
    }
    cells.dateOrder = vote.decided(preference);
    if (vote.ambiguous()) {
        out.messages.push_back("Day and month of time column " + out.timeHeader + " cannot be told apart, read as " +
                               (preference == DateOrder::DayFirst ? "day/month" : "month/day"));
    }
}

// Adds the fraction column's seconds to the time cells and drops the column.
void addFractionToTime(ParsedData& out, std::size_t column, double scale) {
    if (column >= out.columns.size()) {
        return;
    }
    const std::vector<double>& fraction = out.columns[column];
    if (fraction.size() == out.timeAxis.size()) {
        for (std::size_t i = 0; i < fraction.size(); ++i) {
            if (!std::isnan(fraction[i])) {
                out.timeAxis[i] += fraction[i] * scale;
            }
        }
    }
    out.columns.erase(out.columns.begin() + static_cast<std::ptrdiff_t>(column));
    out.headers.erase(out.headers.begin() + static_cast<std::ptrdiff_t>(column));
    if (column < out.units.size()) {
        out.units.erase(out.units.begin() + static_cast<std::ptrdiff_t>(column));
    }
}

// Digest of a whole mapped file, and the count of the bytes the description
// left uncounted, read through the file in pieces small enough to stay in
// the cache from the hash to the count (see MappedFile::copyOut). False when
// the file gave fewer bytes than it had, or than it was described with: it
// was cut short, and neither hash nor count is set.
bool scanMappedFile(FileMetadata& meta, const MappedFile& mapped, PartialByteCounts* partial) {
    constexpr std::size_t piece = std::size_t{128} << 10;
    Sha256 hash;
    ByteCounts counts;
    std::vector<char> buffer(std::min(piece, mapped.size()));
    bool whole = true;
    for (std::size_t offset = 0; offset < mapped.size() && whole; offset += piece) {
        const std::size_t size = std::min(piece, mapped.size() - offset);
        whole = mapped.copyOut(buffer.data(), size, offset);
        if (whole) {
            hash.update(buffer.data(), size);
            if (partial != nullptr) {
                countBytesFrom(buffer.data(), offset, offset + size, partial->countedBytes, counts);
            }
        }
    }
    if (!whole || mapped.truncated() || mapped.size() < meta.fileSize) {
        return false;
    }
    const auto digest = hash.finish();
    if (digest) {
        meta.contentHash = hexDigits(*digest, digest->size(), true);
        if (partial != nullptr) {
            partial->counts += counts;
            partial->countedBytes = mapped.size();
            partial->complete = true;
        }
        return true;
    }
    return computeHashCounting(meta, partial);
}

// The content hash, and the count of the bytes past the first block, run
// beside the reader; whatever happens, the reader waits for them before it
// returns. A UTF-8 file is scanned through the file its mapping keeps open,
// the same file the parse reads; that start waits until the file is mapped.
// Other files are scanned through read() from the start, beside their
// decoding. The counts reach the description only in wait(), on the
// reader's thread.
class ScanTask {
public:
    ScanTask(FileMetadata& file, PartialByteCounts& counts) : meta(file), partial(counts) {
        if (!meta.contentHash.empty()) {
            // Nothing to hash: count the rest here and now.
            countRestOfFile(meta, partial);
            return;
        }
        pending = true;
        if (meta.encoding != TextEncoding::Utf8) {
            start(nullptr);
        }
    }
    ~ScanTask() { wait(); }
    ScanTask(const ScanTask&) = delete;
    ScanTask& operator=(const ScanTask&) = delete;

    // Starts the scan when it waits for the text; the mapping, when given,
    // must outlive the scan (wait() before it goes).
    void start(const MappedFile* mapped) {
        if (!pending) {
            return;
        }
        pending = false;
        FileMetadata& target = meta;
        PartialByteCounts* counts = partial.complete ? nullptr : &partial;
        bool& whole = wholeFile;
        const auto work = [&target, mapped, counts, &whole] {
            if (mapped != nullptr && mapped->data() != nullptr) {
                whole = scanMappedFile(target, *mapped, counts);
            } else {
                whole = computeHashCounting(target, counts);
            }
        };
        try {
            worker = std::thread(work);
        } catch (const std::system_error&) {
            work();  // no thread to spare
        }
    }

    void wait() {
        start(nullptr);
        if (worker.joinable()) {
            worker.join();
        }
        if (partial.complete) {
            applyByteCounts(meta, partial.counts);
        }
    }

    // After wait(): the file gave the hash fewer bytes than it had.
    bool cutShort() const { return !wholeFile; }

private:
    FileMetadata& meta;
    PartialByteCounts& partial;
    bool pending = false;
    bool wholeFile = true;
    std::thread worker;
};

void report(const ProgressCallback& progress, ProcessingStage stage, double fraction, const std::string& message) {
    if (progress) {
        progress(stage, fraction, message);
    }
}

// Steps from the layout on, over the loaded text. Stops early when the file
// turns out to have been cut short, or to hold other lines than counted
// (changed), which the caller reports.
bool readFromText(ParsedData& out, const FormatConfig& layout, ThreadMode threadMode,
                  const ProgressCallback& progress, const std::atomic<bool>* cancel, ScanTask& hash,
                  DecodedText& decoded, ScanWhileParsing* streamed, SpareValues* spare, char& usedSeparator,
                  bool& changed, ReadPlace* place) {
    const std::string_view text = decoded.text;

    const TitleRowSearch search = findLayoutTitleRow(text, layout);
    if (!search.message.empty()) {
        out.messages.push_back(search.message);
        return false;
    }
    const FormatConfig* chosen = search.layout;
    const std::int64_t lineNumber = search.lineNumber;
    const Line title{search.titleBegin, search.titleEnd, search.titleNext};

    // Split the titles and drop the bookkeeping columns.
    const auto& excluded = chosen->excludedSubstringsInColumnHeaders;
    std::vector<std::size_t> keptPositions;
    std::int64_t timePosition = -1;
    const std::string_view titleRow = contentOf(text, title);
    LayoutColumns named;
    if (layout.named) {
        out.delimiter = layoutSeparator(titleRow, layout, out.delimiter);
        named = layoutColumns(text, title.begin, title.end, layout, out.delimiter, streamed == nullptr);
    }
    usedSeparator = out.delimiter;
    const auto titleFields =
        layout.named ? named.titleFields
                     : static_cast<std::size_t>(std::count(titleRow.begin(), titleRow.end(), out.delimiter)) + 1;
    if (titleFields > maxColumnCount) {
        // Each column costs memory of its own, so a row of very many titles
        // would take many times the file's size.
        out.messages.push_back("Too many columns: " + std::to_string(titleFields) + " (at most " +
                               std::to_string(maxColumnCount) + ")");
        return false;
    }
    std::size_t fieldStart = 0;
    if (layout.named) {
        out.headers = std::move(named.headers);
        out.units = std::move(named.units);
        keptPositions = std::move(named.keptPositions);
        timePosition = named.timePosition;
        out.timeHeader = named.timeHeader;
        fieldStart = titleRow.size() + 1;  // no title loop
    }
    for (std::size_t position = 0; fieldStart <= titleRow.size(); ++position) {
        const std::size_t separator = titleRow.find(out.delimiter, fieldStart);
        const std::size_t fieldEnd = separator == std::string_view::npos ? titleRow.size() : separator;
        const std::string_view name = titleRow.substr(fieldStart, fieldEnd - fieldStart);
        bool drop = false;
        if (!excluded.empty()) {
            drop = name.empty();
            for (std::size_t i = 0; i < excluded.size() && !drop; ++i) {
                drop = name.find(excluded[i]) != std::string_view::npos;
            }
        }
        if (!drop) {
            out.headers.emplace_back(name);
            keptPositions.push_back(position);
        } else if (timePosition < 0 && !chosen->timeColumnKeyword.empty() &&
                   name.find(chosen->timeColumnKeyword) != std::string_view::npos) {
            timePosition = static_cast<std::int64_t>(position);
            out.timeHeader = std::string(name);
        }
        if (separator == std::string_view::npos) {
            break;
        }
        fieldStart = separator + 1;
    }

    out.units.resize(out.headers.size());
    for (std::size_t k = 0; k < out.headers.size(); ++k) {
        if (out.units[k].empty()) {
            out.units[k] = unitFromTitle(out.headers[k]);
        }
    }
    if (std::string converted = fahrenheitMessage(out.headers, out.units); !converted.empty()) {
        out.messages.push_back(std::move(converted));
    }

    if (streamed != nullptr) {
        if (streamed->chooseAmbientColumn) {
            streamed->ambientTempColumn = streamed->chooseAmbientColumn(out.headers);
        }
        const std::size_t columns = out.headers.size();
        const std::int32_t ambient = streamed->ambientTempColumn;
        const bool inRange = ambient >= -1 && ambient < static_cast<long long>(columns);
        streamed->scan.start(columns, !inRange ? columns : ambient == -1 ? columns - 1 : static_cast<std::size_t>(ambient));
        streamed->rows = 0;
    }
    // A followed file with only its titles so far still needs its cell syntax
    // and place, unless the row of titles itself may still be being written.
    if ((title.next >= text.size() && (place == nullptr || title.end == text.size())) || keptPositions.empty()) {
        if (streamed == nullptr) {
            out.columns.assign(out.headers.size(), {});
        }
        hash.wait();
        return true;
    }
    std::size_t regionBegin = title.next;
    for (std::size_t skip = 0; skip < named.linesBeforeData && regionBegin < text.size(); ++skip) {
        regionBegin = lineAt(text, regionBegin).next;
    }
    std::size_t regionEnd = findDataEnd(text, regionBegin, chosen->dataEndKeyword);
    if (layout.named) {
        regionEnd = findLineStartingWith(text, regionBegin, regionEnd, layout.dataEndPrefixes);
        setCellSyntax(out, layout, named, text.substr(regionBegin, regionEnd - regionBegin), timePosition, place);
    }
    const bool dataEnded = regionEnd < text.size();
    std::string skippedLine;
    if (const std::size_t cut = incompleteLastLine(text, regionBegin, regionEnd, out.delimiter, titleFields);
        cut != regionEnd) {
        // Counted only in this rare case, so files that end well are read once.
        const auto before = countLineFeeds(text.data() + regionBegin, cut - regionBegin);
        const auto line = lineNumber + 1 + static_cast<std::int64_t>(named.linesBeforeData + before);
        skippedLine = "Skipped incomplete last row " + std::to_string(line);
        regionEnd = cut;
    } else if (place != nullptr && regionEnd == text.size() && regionEnd > regionBegin && text[regionEnd - 1] != '\n') {
        // Followed: the logger may still be writing the last line.
        const std::size_t lineFeed = text.substr(regionBegin, regionEnd - regionBegin).rfind('\n');
        regionEnd = lineFeed == std::string_view::npos ? regionBegin : regionBegin + lineFeed + 1;
    }

    // Parsing is most of a job's time: its share of the stage, up to the
    // merge at 0.8, follows the bytes parsed. The values kept are counted
    // first; their parse says so once the count is done.
    if (streamed != nullptr) {
        report(progress, ProcessingStage::DataParsing, 0, "Parsing CSV data...");
    }
    ParseWatch watch;
    watch.cancel = cancel;
    const double regionBytes = static_cast<double>(std::max<std::size_t>(regionEnd - regionBegin, 1));
    if (progress) {
        watch.report = [&](std::uint64_t bytes) {
            progress(ProcessingStage::DataParsing, std::min(static_cast<double>(bytes) / regionBytes, 1.0) * 0.8,
                     "Parsing CSV data...");
        };
    }
    std::size_t rows = 0;
    std::vector<ChunkOutput> outputs;
    const std::int64_t dataLine = lineNumber + static_cast<std::int64_t>(named.linesBeforeData);
    if (place != nullptr) {
        place->layout = *chosen;
        place->keptPositions = keptPositions;
        place->timePosition = timePosition;
        place->parseHeaders = out.headers;
        place->cells = cellSyntaxFor(out);
        place->fractionColumn = named.fractionColumn;
        place->fractionScale = named.fractionScale;
        place->titleFields = titleFields;
        place->dataEndKeyword = chosen->dataEndKeyword;
        place->dataEndPrefixes = layout.named ? layout.dataEndPrefixes : std::vector<std::string>{};
        place->lastLine = dataLine + static_cast<std::int64_t>(countLineFeeds(text.data() + regionBegin, regionEnd - regionBegin));
        place->textEnd = regionEnd;
        place->lineFeeds = out.encoding == TextEncoding::Utf8 ? 0 : countLineFeeds(text.data(), regionEnd);
        place->dataEnded = dataEnded;
        place->messagesBeforeParse = out.messages.size();
        place->missing.clear();
    }
    if (streamed != nullptr) {
        rows = streamed->rows = scanDataRegion(out, text.data() + regionBegin, text.data() + regionEnd, dataLine,
                                               keptPositions, chosen->dataEndKeyword, threadMode,
                                               std::thread::hardware_concurrency(), decoded.privateMemory(),
                                               streamed->blockBytes, streamed->scan, &watch,
                                               streamed->buffers != nullptr ? &streamed->buffers->blockOutputs : nullptr,
                                               textFile(decoded));
    } else {
        outputs = parseDataRegionChunks(out, text.data() + regionBegin, text.data() + regionEnd, dataLine,
                                        keptPositions, chosen->dataEndKeyword, threadMode,
                                        std::thread::hardware_concurrency(), decoded.privateMemory(), timePosition,
                                        &watch, spare, textFile(decoded));
    }
    // The values are parsed; the text is no longer needed while they merge
    // once the hash, which may read the same mapping, is done.
    hash.wait();
    decoded.release();
    if (decoded.truncated()) {
        return false;
    }
    if (watch.cancelled()) {
        out.messages.push_back(cancelledMessage);
        return false;
    }
    changed = std::any_of(outputs.begin(), outputs.end(), [](const ChunkOutput& output) { return output.changed; });
    if (changed) {
        return false;
    }
    if (streamed == nullptr) {
        if (place != nullptr) {
            for (const auto& output : outputs) {
                addMissingCounts(place->missing, output.missing);
            }
            place->found = true;
        }
        rows = mergeChunkOutputs(out, std::move(outputs), progress);
        if (named.fractionColumn >= 0) {
            addFractionToTime(out, static_cast<std::size_t>(named.fractionColumn), named.fractionScale);
        }
    }
    if (!skippedLine.empty()) {
        out.messages.push_back(std::move(skippedLine));
    }

    if (streamed == nullptr && out.columns.size() != out.headers.size()) {
        out.messages.push_back("Header count mismatch: headers=" + std::to_string(out.headers.size()) +
                               ", data columns=" + std::to_string(out.columns.size()));
        hash.wait();
        return false;
    }
    hash.wait();
    report(progress, ProcessingStage::DataParsing, 1,
           "Parsing complete (" + std::to_string(rows) + " rows, " + std::to_string(out.headers.size()) +
               " columns)");
    return true;
}

std::string notEnoughMemory(const std::string& path) {
    return "Not enough memory to read file: " + path;
}

// Why the text could not be had: short of memory, or the file itself.
std::string cannotLoadMessage(const DecodedText& decoded, const std::string& path, const std::string& absolutePath) {
    return decoded.outOfMemory ? notEnoughMemory(path) : "Cannot open file: " + absolutePath;
}

// Which layout reads the text: a forced one; one whose header words its
// code page shows; the first whose first line matches; else the sniffer's.
struct LayoutPick {
    FormatConfig layout;
    bool found = false;
    bool detected = false;
    std::string summary;
    std::string message;
};

constexpr std::size_t headBytes = std::size_t{256} << 10;

std::string noLayoutMessage(const std::vector<FormatConfig>& layouts) {
    std::string message = "No matching format configuration detected; tried:";
    for (const auto& layout : layouts) {
        message += " " + layout.configName + " (\"" + layout.firstLineIdentifier + "\"),";
    }
    return message + " and reading the file's own layout";
}

std::string firstNonEmptyLine(std::string_view text) {
    for (std::size_t position = 0; position < text.size();) {
        const Line line = lineAt(text, position);
        if (line.end > line.begin) {
            return std::string(contentOf(text, line));
        }
        position = line.next;
    }
    return {};
}

// The first bytes of the file as they are, for layouts that read a code page.
std::string rawHead(const std::string& path) {
    std::string bytes(headBytes, '\0');
    FileHandle file = FileHandle::openRegular(path);
    const std::int64_t read = file.isOpen() ? file.readSome(bytes.data(), bytes.size()) : 0;
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    return bytes;
}

// A layout's encoding key; a file with a BOM or in UTF-8 keeps its own.
TextEncoding encodingFromKey(const std::string& key, TextEncoding detected) {
    if (!isCodePage(detected)) {
        return detected;
    }
    if (key == "shift-jis" || key == "cp932") {
        return TextEncoding::ShiftJis;
    }
    if (key == "windows-1252" || key == "cp1252") {
        return TextEncoding::Windows1252;
    }
    if (key == "gbk" || key == "cp936") {
        return TextEncoding::Gbk;
    }
    return detected;
}

LayoutPick pickLayout(const FileMetadata& meta, std::string_view text, const std::vector<FormatConfig>& layouts,
                      const LayoutChoice* choice) {
    LayoutPick pick;
    const std::string_view head = text.substr(0, headBytes);
    if (choice != nullptr && !choice->forced.empty()) {
        pick.layout = choice->forced.front();
        pick.found = true;
        return pick;
    }
    const std::string firstLine = firstNonEmptyLine(head);
    const bool codePage = isCodePage(meta.encoding);
    // Read only when a code page other than the guessed one is to be tried.
    std::optional<std::string> rawBytes;
    const auto raw = [&]() -> const std::string& {
        if (!rawBytes) {
            rawBytes = rawHead(meta.path);
        }
        return *rawBytes;
    };
    const auto matches = [&](const FormatConfig& layout) {
        if (layout.headerContains.empty() || !startsWith(firstLine, layout.firstLineIdentifier)) {
            return startsWith(firstLine, layout.firstLineIdentifier) && layout.headerContains.empty();
        }
        const TextEncoding encoding = encodingFromKey(layout.encoding, meta.encoding);
        const std::string own = codePage && encoding != meta.encoding ? decodeBlock(raw(), encoding) : std::string(head);
        if (!startsWith(firstNonEmptyLine(own), layout.firstLineIdentifier)) {
            return false;
        }
        for (const auto& word : layout.headerContains) {
            if (own.find(word) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    // Header words tell a layout apart from others of the same first line.
    for (const bool withWords : {true, false}) {
        for (const auto& layout : layouts) {
            if (layout.headerContains.empty() != withWords && matches(layout)) {
                pick.layout = layout;
                pick.found = true;
                return pick;
            }
        }
    }
    TextEncoding encoding = meta.encoding;
    std::string sniffText(head);
    if (codePage && !isAscii(raw())) {
        encoding = sniffCodePage(raw());
        sniffText = decodeBlock(raw(), encoding);
    }
    if (auto sniffed = sniffLayout(sniffText)) {
        pick.layout = std::move(sniffed->layout);
        pick.layout.encoding = encoding == TextEncoding::ShiftJis      ? "shift-jis"
                               : encoding == TextEncoding::Windows1252 ? "windows-1252"
                                                                       : "";
        pick.summary = std::move(sniffed->summary);
        pick.found = true;
        pick.detected = true;
        return pick;
    }
    pick.message = noLayoutMessage(layouts);
    return pick;
}

// Steps after the description, with the scan task running: they write none
// of contentHash, errorMessage, path and valid, which the task uses.
bool readDescribedFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                       ThreadMode threadMode, const ProgressCallback& progress, const std::atomic<bool>* cancel,
                       ScanTask& hash, ScanWhileParsing* streamed, SpareValues* spare, const LayoutChoice* choice,
                       ReadPlace* place) {
    if (out.lineCount == 0) {
        out.messages.push_back("File has too few lines: " + path);
        return false;
    }
    DecodedText decoded = loadText(out);
    hash.start(&decoded.mapped);
    // The hash may read the mapping: it ends before the text goes, on every path.
    struct WaitForHash {
        ScanTask& hash;
        ~WaitForHash() { hash.wait(); }
    } waitForHash{hash};
    if (decoded.text.empty()) {
        out.messages.push_back(cannotLoadMessage(decoded, path, out.path));
        return false;
    }
    report(progress, ProcessingStage::FileReading, 1,
           "File read complete (" + std::to_string(out.fileSize) + " bytes)");
    const std::vector<FormatConfig> layouts =
        layoutsToTry(formatConfigPath, choice != nullptr ? choice->userProfiles : std::vector<FormatConfig>{});
    const LayoutPick pick = pickLayout(out, decoded.text, layouts, choice);
    if (!pick.found) {
        out.messages.push_back(pick.message);
        return false;
    }
    const FormatConfig& layout = pick.layout;
    if (layout.named) {
        out.layoutName = layout.configName;
        out.layoutDetected = pick.detected;
    }
    if (!pick.summary.empty()) {
        out.messages.push_back(pick.summary);
    }
    if (const TextEncoding wanted = encodingFromKey(layout.encoding, out.encoding); wanted != out.encoding) {
        // A code page the layout or the sniffer names instead of the one guessed.
        out.encoding = wanted;
        decoded = loadText(out);
        if (decoded.text.empty()) {
            out.messages.push_back(cannotLoadMessage(decoded, path, out.path));
            return false;
        }
    }
    const std::size_t earlierMessages = out.messages.size();
    for (bool again = false;; again = true) {
        // Until the scan is done the separator is the first block's.
        const char separator = out.delimiter;
        bool changed = false;
        char usedSeparator = separator;
        if (place != nullptr) {
            place->found = false;
        }
        const bool ok = readFromText(out, layout, threadMode, progress, cancel, hash, decoded, streamed, spare,
                                     usedSeparator, changed, place);
        hash.wait();
        if (decoded.truncated() || hash.cutShort() || changed) {
            // Whatever was found came from a file that changed under the reader.
            out.headers.clear();
            out.units.clear();
            if (spare != nullptr) {
                keepSpareLists(*spare, std::move(out.columns));
                keepSpareList(*spare, std::move(out.timeAxis));
            }
            out.columns.clear();
            out.timeHeader.clear();
            out.timeAxis.clear();
            out.contentHash.clear();
            out.messages.assign(1, changed && !decoded.truncated() && !hash.cutShort()
                                       ? std::string(fileChangedMessage)
                                       : "Cannot read file: " + out.path + " (it was cut short while being read)");
            return false;
        }
        if (layout.named) {
            out.cellSyntax.separator = usedSeparator;  // the layout's, not the count's
            out.delimiter = usedSeparator;
            return ok;
        }
        if (out.delimiter == separator || again || isCancelled(cancel)) {
            return ok;
        }
        // The whole file has more of the other separator than its first
        // block: read it once more with that one.
        out.headers.clear();
        out.units.clear();
        if (spare != nullptr) {
            keepSpareLists(*spare, std::move(out.columns));
            keepSpareList(*spare, std::move(out.timeAxis));
        }
        out.columns.clear();
        out.timeHeader.clear();
        out.timeAxis.clear();
        out.messages.resize(earlierMessages);
        decoded = loadText(out);
        if (decoded.text.empty()) {
            out.messages.push_back(cannotLoadMessage(decoded, path, out.path));
            return false;
        }
    }
}

}  // namespace

TitleRowSearch findTitleRow(std::string_view text, const std::vector<FormatConfig>& configs) {
    TitleRowSearch search;
    const FormatConfig noLayout;
    const FormatConfig* current = &noLayout;
    bool titleFound = false;
    Line title;
    for (std::size_t position = 0; position < text.size();) {
        const Line line = lineAt(text, position);
        ++search.lineNumber;
        const std::string_view content = contentOf(text, line);
        if (content.empty()) {
            position = line.next;
            continue;
        }
        if (search.layout == nullptr) {
            for (const auto& config : configs) {
                if (startsWith(content, config.firstLineIdentifier)) {
                    search.layout = &config;
                    current = &config;
                    break;
                }
            }
        }
        if (startsWith(content, current->headerStartKeyword)) {
            title = line;
            for (std::int32_t move = 0; move < current->linesToSkipForHeader; ++move) {
                if (title.next >= text.size()) {
                    search.message = "Unexpected end of file while skipping header lines";
                    return search;
                }
                title = lineAt(text, title.next);
                ++search.lineNumber;
            }
            titleFound = true;
            break;
        }
        position = line.next;
    }
    if (search.layout == nullptr) {
        search.message = "No matching format configuration detected";
    } else if (!titleFound) {
        search.message = "Header row not found";
    }
    search.titleBegin = title.begin;
    search.titleEnd = title.end;
    search.titleNext = title.next;
    return search;
}

TitleRowSearch findLayoutTitleRow(std::string_view text, const FormatConfig& layout) {
    if (!layout.named) {
        TitleRowSearch search = findTitleRow(text, std::vector<FormatConfig>{layout});
        search.layout = search.layout != nullptr ? &layout : nullptr;  // not the copy's
        return search;
    }
    TitleRowSearch search;
    search.layout = &layout;
    for (std::size_t position = 0; position < text.size();) {
        const Line line = lineAt(text, position);
        ++search.lineNumber;
        const std::string_view content = contentOf(text, line);
        bool found = false;
        if (layout.titleRow > 0) {
            found = search.lineNumber == layout.titleRow;
        } else if (!content.empty() && startsWith(content, layout.headerStartKeyword)) {
            const std::string_view first = content.substr(0, std::min(content.find_first_of(",;\t"), content.size()));
            found = first.size() >= layout.headerStartFieldEnd.size() &&
                    first.substr(first.size() - layout.headerStartFieldEnd.size()) == layout.headerStartFieldEnd;
        }
        if (found) {
            Line title = line;
            for (std::int32_t move = 0; move < layout.linesToSkipForHeader; ++move) {
                if (title.next >= text.size()) {
                    search.message = "Unexpected end of file while skipping header lines";
                    return search;
                }
                title = lineAt(text, title.next);
                ++search.lineNumber;
            }
            search.titleBegin = title.begin;
            search.titleEnd = title.end;
            search.titleNext = title.next;
            return search;
        }
        position = line.next;
    }
    search.message = "Header row not found";
    return search;
}

std::optional<FilePreamble> readFilePreamble(const FileMetadata& meta, const std::string& formatConfigPath,
                                             const LayoutChoice* choice) {
    constexpr std::size_t kPreambleBytes = std::size_t{1} << 20;
    try {
        FileHandle file = FileHandle::openRegular(meta.path);
        if (!file.isOpen()) {
            return std::nullopt;
        }
        std::string bytes(kPreambleBytes, '\0');
        const std::int64_t read = file.readSome(bytes.data(), bytes.size());
        if (read <= 0) {
            return std::nullopt;
        }
        bytes.resize(static_cast<std::size_t>(read));
        const std::string decoded = decodeBlock(bytes, meta.encoding);
        const std::vector<FormatConfig> layouts =
            layoutsToTry(formatConfigPath, choice != nullptr ? choice->userProfiles : std::vector<FormatConfig>{});
        const LayoutPick pick = pickLayout(meta, decoded, layouts, choice);
        if (!pick.found) {
            return std::nullopt;
        }
        const TitleRowSearch search = findLayoutTitleRow(decoded, pick.layout);
        if (!search.message.empty() || search.titleNext > decoded.size() ||
            (search.titleEnd == decoded.size() && static_cast<std::uint64_t>(read) < meta.fileSize)) {
            return std::nullopt;  // no title row within the first block
        }
        FilePreamble preamble;
        preamble.layoutName = pick.layout.configName;
        for (std::size_t position = 0; position < search.titleBegin;) {
            const Line line = lineAt(decoded, position);
            if (line.end > line.begin) {
                preamble.lines.emplace_back(contentOf(decoded, line));
            }
            position = line.next;
        }
        return preamble;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string readTextContent(const FileMetadata& meta) {
    try {
        const DecodedText decoded = loadText(meta);
        std::string text(decoded.text);
        return decoded.truncated() ? std::string() : text;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

namespace {

// Once the scan of the whole file has set its counted separator, a layout's
// own separator is put back: the count does not decide it.
void keepLayoutSeparator(ParsedData& out) {
    if (out.cellSyntax.separator != 0) {
        out.delimiter = out.cellSyntax.separator;
    }
}

bool readDataFileInto(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                      ThreadMode threadMode, const ProgressCallback& progress, const std::atomic<bool>* cancel,
                      ScanWhileParsing* streamed, SpareValues* spare, const LayoutChoice* layouts,
                      ReadPlace* place = nullptr) {
    out.reset();
    ScanBuffers* buffers = streamed != nullptr ? streamed->buffers : nullptr;
    PartialByteCounts counts = describeFileStart(out, path, buffers != nullptr ? &buffers->firstBlock : nullptr);
    if (out.valid && out.lineCount == 0) {
        countRestOfFile(out, counts);  // too few lines is a fact of the whole file
    }
    if (!out.errorMessage.empty()) {
        out.messages.push_back(out.errorMessage);
        return false;
    }
    report(progress, ProcessingStage::FileReading, 0, "Reading file...");
    ScanTask hash(out, counts);
    try {
        return readDescribedFile(out, path, formatConfigPath, threadMode, progress, cancel, hash, streamed, spare,
                                 layouts, place);
    } catch (const std::bad_alloc&) {
        hash.wait();
        out.messages.push_back(notEnoughMemory(path));
        return false;
    }
}

}  // namespace

bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, const std::atomic<bool>* cancel,
                  SpareValues* spare, const LayoutChoice* layouts) {
    const bool ok = readDataFileInto(out, path, formatConfigPath, threadMode, progress, cancel, nullptr, spare, layouts);
    keepLayoutSeparator(out);
    return ok;
}

bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, ScanWhileParsing& streamed,
                  const std::atomic<bool>* cancel, const LayoutChoice* layouts) {
    const bool ok = readDataFileInto(out, path, formatConfigPath, threadMode, progress, cancel, &streamed, nullptr,
                                     layouts);
    keepLayoutSeparator(out);
    return ok;
}

bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, ReadPlace& place,
                  const LayoutChoice* layouts) {
    place = ReadPlace{};
    const bool ok = readDataFileInto(out, path, formatConfigPath, threadMode, progress, nullptr, nullptr, nullptr,
                                     layouts, &place);
    keepLayoutSeparator(out);
    return ok;
}
