// The reader: describe the file, hash it on the side, decode the text, find
// the layout and the row of titles, and hand the data lines to the parser.
#include "engine/data_reader.h"

#include "engine/byte_count.h"
#include "engine/channel_units.h"
#include "platform/file_bytes.h"
#include "engine/file_scan.h"
#include "engine/format_config.h"
#include "engine/region_scan.h"
#include "platform/mapped_file.h"
#include "engine/row_parser.h"
#include "engine/sha256.h"
#include "engine/text_decoding.h"

#include <algorithm>
#include <cerrno>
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
        if (!isAscii(bytes) && decodeInto([&](char* target) { return decodeGbkInto(bytes, target); })) {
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

// Digest of a whole mapped file, and the count of the bytes the description
// left uncounted, read through the file in pieces small enough to stay in
// the cache from the hash to the count (see MappedFile::copyOut). A file
// that gives fewer bytes than it had is hashed and counted through read()
// as any other file, which sees the end.
void scanMappedFile(FileMetadata& meta, const MappedFile& mapped, PartialByteCounts* partial) {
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
    const auto digest = hash.finish();
    if (whole && digest && !mapped.truncated()) {
        meta.contentHash = hexDigits(*digest, digest->size(), true);
        if (partial != nullptr) {
            partial->counts += counts;
            partial->countedBytes = mapped.size();
            partial->complete = true;
        }
        return;
    }
    computeHashCounting(meta, partial);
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
        const auto work = [&target, mapped, counts] {
            if (mapped != nullptr && mapped->data() != nullptr) {
                scanMappedFile(target, *mapped, counts);
            } else {
                computeHashCounting(target, counts);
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

private:
    FileMetadata& meta;
    PartialByteCounts& partial;
    bool pending = false;
    std::thread worker;
};

void report(const ProgressCallback& progress, ProcessingStage stage, double fraction, const std::string& message) {
    if (progress) {
        progress(stage, fraction, message);
    }
}

// Steps from the layout on, over the loaded text. Stops early when the file
// turns out to have been cut short, which the caller reports.
bool readFromText(ParsedData& out, const std::string& formatConfigPath, ThreadMode threadMode,
                  const ProgressCallback& progress, const std::atomic<bool>* cancel, ScanTask& hash,
                  DecodedText& decoded, ScanWhileParsing* streamed, SpareValues* spare) {
    const std::string_view text = decoded.text;
    const std::vector<FormatConfig> configs =
        formatConfigPath.empty() ? defaultFormatConfigs() : loadFormatConfigs(formatConfigPath);

    const TitleRowSearch search = findTitleRow(text, configs);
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
    const auto titleFields = static_cast<std::size_t>(std::count(titleRow.begin(), titleRow.end(), out.delimiter)) + 1;
    if (titleFields > maxColumnCount) {
        // Each column costs memory of its own, so a row of very many titles
        // would take many times the file's size.
        out.messages.push_back("Too many columns: " + std::to_string(titleFields) + " (at most " +
                               std::to_string(maxColumnCount) + ")");
        return false;
    }
    std::size_t fieldStart = 0;
    for (std::size_t position = 0;; ++position) {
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

    out.missingValues = chosen->missingValues;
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
    if (title.next >= text.size() || keptPositions.empty()) {
        if (streamed == nullptr) {
            out.columns.assign(out.headers.size(), {});
        }
        hash.wait();
        return true;
    }
    const std::size_t regionBegin = title.next;
    std::size_t regionEnd = findDataEnd(text, regionBegin, chosen->dataEndKeyword);
    std::string skippedLine;
    if (const std::size_t cut = incompleteLastLine(text, regionBegin, regionEnd, out.delimiter, titleFields);
        cut != regionEnd) {
        // Counted only in this rare case, so files that end well are read once.
        const auto before = countLineFeeds(text.data() + regionBegin, cut - regionBegin);
        const auto line = lineNumber + 1 + static_cast<std::int64_t>(before);
        skippedLine = "Skipped incomplete last row " + std::to_string(line);
        regionEnd = cut;
    }

    report(progress, ProcessingStage::DataParsing, 0, "Parsing CSV data...");
    // Parsing is most of a job's time: its share of the stage, up to the
    // merge at 0.8, follows the bytes parsed.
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
    if (streamed != nullptr) {
        rows = streamed->rows = scanDataRegion(out, text.data() + regionBegin, text.data() + regionEnd, lineNumber,
                                               keptPositions, chosen->dataEndKeyword, threadMode,
                                               std::thread::hardware_concurrency(), decoded.privateMemory(),
                                               streamed->blockBytes, streamed->scan, &watch,
                                               streamed->buffers != nullptr ? &streamed->buffers->blockOutputs : nullptr,
                                               textFile(decoded));
    } else {
        outputs = parseDataRegionChunks(out, text.data() + regionBegin, text.data() + regionEnd, lineNumber,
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
    if (streamed == nullptr) {
        rows = mergeChunkOutputs(out, std::move(outputs), progress);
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

// Steps after the description, with the scan task running: they write none
// of contentHash, errorMessage, path and valid, which the task uses.
bool readDescribedFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                       ThreadMode threadMode, const ProgressCallback& progress, const std::atomic<bool>* cancel,
                       ScanTask& hash, ScanWhileParsing* streamed, SpareValues* spare) {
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
    const std::size_t earlierMessages = out.messages.size();
    for (bool again = false;; again = true) {
        // Until the scan is done the separator is the first block's.
        const char separator = out.delimiter;
        const bool ok =
            readFromText(out, formatConfigPath, threadMode, progress, cancel, hash, decoded, streamed, spare);
        hash.wait();
        if (decoded.truncated()) {
            // Whatever was found came from a file that changed under the reader.
            out.headers.clear();
            out.units.clear();
            out.columns.clear();
            out.timeHeader.clear();
            out.timeAxis.clear();
            out.messages.assign(1, "Cannot read file: " + out.path + " (it was cut short while being read)");
            return false;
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

std::optional<FilePreamble> readFilePreamble(const FileMetadata& meta, const std::string& formatConfigPath) {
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
        std::string_view raw(bytes);
        std::string decoded;
        switch (meta.encoding) {
        case TextEncoding::Utf8:
            if (startsWithBytes(raw, "\xEF\xBB\xBF")) {
                raw.remove_prefix(3);
            }
            decoded = raw;
            break;
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            if (startsWithBytes(raw, "\xFF\xFE") || startsWithBytes(raw, "\xFE\xFF")) {
                raw.remove_prefix(2);
            }
            decoded.resize(maxDecodedLength(raw.size(), meta.encoding));
            decoded.resize(decodeUtf16Into(raw, meta.encoding == TextEncoding::Utf16BE, decoded.data()));
            break;
        case TextEncoding::Gbk:
            decoded = raw;
            if (!isAscii(raw)) {
                std::string converted(maxDecodedLength(raw.size(), meta.encoding), '\0');
                const std::size_t written = decodeGbkInto(raw, converted.data());
                if (written != SIZE_MAX) {
                    converted.resize(written);
                    decoded = std::move(converted);
                }
            }
            break;
        }
        const std::vector<FormatConfig> configs =
            formatConfigPath.empty() ? defaultFormatConfigs() : loadFormatConfigs(formatConfigPath);
        const TitleRowSearch search = findTitleRow(decoded, configs);
        if (!search.message.empty() || search.titleNext > decoded.size() ||
            (search.titleEnd == decoded.size() && static_cast<std::uint64_t>(read) < meta.fileSize)) {
            return std::nullopt;  // no title row within the first block
        }
        FilePreamble preamble;
        preamble.layoutName = search.layout->configName;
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

bool readDataFileInto(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                      ThreadMode threadMode, const ProgressCallback& progress, const std::atomic<bool>* cancel,
                      ScanWhileParsing* streamed, SpareValues* spare) {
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
        return readDescribedFile(out, path, formatConfigPath, threadMode, progress, cancel, hash, streamed, spare);
    } catch (const std::bad_alloc&) {
        hash.wait();
        out.messages.push_back(notEnoughMemory(path));
        return false;
    }
}

}  // namespace

bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, const std::atomic<bool>* cancel,
                  SpareValues* spare) {
    return readDataFileInto(out, path, formatConfigPath, threadMode, progress, cancel, nullptr, spare);
}

bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress, ScanWhileParsing& streamed,
                  const std::atomic<bool>* cancel) {
    return readDataFileInto(out, path, formatConfigPath, threadMode, progress, cancel, &streamed, nullptr);
}
