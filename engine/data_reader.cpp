// The reader: describe the file, hash it on the side, decode the text, find
// the layout and the row of titles, and hand the data lines to the parser.
#include "engine/data_reader.h"

#include "engine/file_bytes.h"
#include "engine/format_config.h"
#include "engine/mapped_file.h"
#include "engine/row_parser.h"
#include "engine/sha256.h"
#include "engine/text_decoding.h"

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
        if (!readWholeFile(meta.path, decoded.storage, length)) {
            return decoded;
        }
        bytes = std::string_view(decoded.storage.data(), length);
    }
    const auto decodeInto = [&](auto&& decode) {
        LargeBuffer converted(maxDecodedLength(bytes.size(), meta.encoding));
        if (!converted.ok()) {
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

// Digest of a whole mapped file, read where it lies. A file cut short under
// the mapping would hash zero pages past its new end, so it is then hashed
// through read() as any other file, which sees the end.
void hashMappedFile(FileMetadata& meta, const MappedFile& mapped) {
    Sha256 hash;
    hash.update(mapped.data(), mapped.size());
    const auto digest = hash.finish();
    if (digest && !mapped.truncated()) {
        meta.contentHash = hexDigits(*digest, digest->size(), true);
        return;
    }
    meta.computeHash();
}

// The content hash runs beside the reader; whatever happens, the reader
// waits for it before it returns. A UTF-8 file is hashed from the reader's
// own mapping, which spares read() copying every byte and maps each page
// once for both; that start waits until the file is mapped. Other files are
// hashed through read() from the start, beside their decoding.
class HashTask {
public:
    explicit HashTask(FileMetadata& file) : meta(file) {
        if (!meta.contentHash.empty()) {
            return;
        }
        pending = true;
        if (meta.encoding != TextEncoding::Utf8) {
            start(nullptr);
        }
    }
    ~HashTask() { wait(); }
    HashTask(const HashTask&) = delete;
    HashTask& operator=(const HashTask&) = delete;

    // Starts the hash when it waits for the text; the mapping, when given,
    // must outlive the hash (wait() before it goes).
    void start(const MappedFile* mapped) {
        if (!pending) {
            return;
        }
        pending = false;
        FileMetadata& target = meta;
        const auto work = [&target, mapped] {
            if (mapped != nullptr && mapped->data() != nullptr) {
                hashMappedFile(target, *mapped);
            } else {
                target.computeHash();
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
    }

private:
    FileMetadata& meta;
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
                  const ProgressCallback& progress, HashTask& hash, DecodedText& decoded) {
    const std::string_view text = decoded.text;
    const std::vector<FormatConfig> configs =
        formatConfigPath.empty() ? defaultFormatConfigs() : loadFormatConfigs(formatConfigPath);

    // Find the layout from the first non-empty line, then the row of titles.
    const FormatConfig* chosen = nullptr;
    const FormatConfig noLayout;
    const FormatConfig* current = &noLayout;
    std::int64_t lineNumber = 0;
    bool titleFound = false;
    Line title;
    for (std::size_t position = 0; position < text.size();) {
        const Line line = lineAt(text, position);
        ++lineNumber;
        const std::string_view content = contentOf(text, line);
        if (content.empty()) {
            position = line.next;
            continue;
        }
        if (chosen == nullptr) {
            for (const auto& config : configs) {
                if (startsWith(content, config.firstLineIdentifier)) {
                    chosen = &config;
                    current = &config;
                    break;
                }
            }
        }
        if (startsWith(content, current->headerStartKeyword)) {
            title = line;
            for (std::int32_t move = 0; move < current->linesToSkipForHeader; ++move) {
                if (title.next >= text.size()) {
                    out.messages.push_back("Unexpected end of file while skipping header lines");
                    return false;
                }
                title = lineAt(text, title.next);
                ++lineNumber;
            }
            titleFound = true;
            break;
        }
        position = line.next;
    }
    if (chosen == nullptr) {
        out.messages.push_back("No matching format configuration detected");
        return false;
    }
    if (!titleFound) {
        out.messages.push_back("Header row not found");
        return false;
    }

    // Split the titles and drop the bookkeeping columns.
    const auto& excluded = chosen->excludedSubstringsInColumnHeaders;
    std::vector<std::size_t> keptPositions;
    const std::string_view titleRow = contentOf(text, title);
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
        }
        if (separator == std::string_view::npos) {
            break;
        }
        fieldStart = separator + 1;
    }

    if (title.next >= text.size() || keptPositions.empty()) {
        out.columns.assign(out.headers.size(), {});
        hash.wait();
        return true;
    }
    const std::size_t regionBegin = title.next;
    const std::size_t regionEnd = findDataEnd(text, regionBegin, chosen->dataEndKeyword);

    report(progress, ProcessingStage::DataParsing, 0, "Parsing CSV data...");
    auto outputs = parseDataRegionChunks(out, text.data() + regionBegin, text.data() + regionEnd, lineNumber,
                                         keptPositions, chosen->dataEndKeyword, threadMode,
                                         std::thread::hardware_concurrency(), decoded.privateMemory());
    // The values are parsed; the text is no longer needed while they merge
    // once the hash, which may read the same mapping, is done.
    hash.wait();
    decoded.release();
    if (decoded.truncated()) {
        return false;
    }
    const std::size_t rows = mergeChunkOutputs(out, std::move(outputs), progress);

    if (out.columns.size() != out.headers.size()) {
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

// Steps after the description, with the hash task running: they write none
// of contentHash, errorMessage, path and valid, which the task uses.
bool readDescribedFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                       ThreadMode threadMode, const ProgressCallback& progress, HashTask& hash) {
    if (out.lineCount == 0) {
        out.messages.push_back("File has too few lines: " + path);
        return false;
    }
    DecodedText decoded = loadText(out);
    hash.start(&decoded.mapped);
    // The hash may read the mapping: it ends before the text goes, on every path.
    struct WaitForHash {
        HashTask& hash;
        ~WaitForHash() { hash.wait(); }
    } waitForHash{hash};
    if (decoded.text.empty()) {
        out.messages.push_back("Cannot open file: " + out.path);
        return false;
    }
    report(progress, ProcessingStage::FileReading, 1,
           "File read complete (" + std::to_string(out.fileSize) + " bytes)");
    const bool ok = readFromText(out, formatConfigPath, threadMode, progress, hash, decoded);
    if (decoded.truncated()) {
        // Whatever was found came from a file that changed under the reader.
        hash.wait();
        out.headers.clear();
        out.columns.clear();
        out.messages.assign(1, "Cannot read file: " + out.path + " (it was cut short while being read)");
        return false;
    }
    return ok;
}

}  // namespace

std::string readTextContent(const FileMetadata& meta) {
    try {
        const DecodedText decoded = loadText(meta);
        std::string text(decoded.text);
        return decoded.truncated() ? std::string() : text;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool readDataFile(ParsedData& out, const std::string& path, const std::string& formatConfigPath,
                  ThreadMode threadMode, const ProgressCallback& progress) {
    out.reset();
    out.setFileMetadata(path);
    if (!out.errorMessage.empty()) {
        out.messages.push_back(out.errorMessage);
        return false;
    }
    report(progress, ProcessingStage::FileReading, 0, "Reading file...");
    HashTask hash(out);
    try {
        return readDescribedFile(out, path, formatConfigPath, threadMode, progress, hash);
    } catch (const std::bad_alloc&) {
        hash.wait();
        out.messages.push_back("Not enough memory to read file: " + path);
        return false;
    }
}
