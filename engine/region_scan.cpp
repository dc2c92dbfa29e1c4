// Every thread takes the next block, parses it into its own reusable output,
// waits until the blocks before it are scanned, then scans its block: the
// scan keeps running sums, so it must see the values in file order, but it
// costs a fraction of the parse and runs while the other threads parse.
// Blocks are cut as they are taken, so no page past the parse is touched.
#include "engine/region_scan.h"

#include "engine/row_parser.h"
#include "platform/file_bytes.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iterator>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

class RegionScan {
public:
    RegionScan(ParsedData& parsed, const char* begin, const char* end, std::int64_t titleLine,
               const std::vector<std::size_t>& keptPositions, const std::string& keyword, bool release,
               std::size_t blockBytes, ColumnStreamScan& columnScan, ParseWatch* parseWatch, const MappedFile* textFile)
        : out(parsed), regionBegin(begin), regionEnd(end), columnMap(buildColumnMap(keptPositions)),
          dataEndKeyword(keyword), releaseText(release), block(std::max<std::size_t>(blockBytes, 1)),
          scan(columnScan), watch(parseWatch), file(textFile), cells(cellSyntaxFor(parsed)), cursor(begin),
          line(titleLine), releasedTo(begin) {}

    // Takes and scans blocks until none is left, a thread failed or the
    // watch says cancelled; output holds each block's values in turn.
    void work(ChunkOutput& output) {
        for (;;) {
            ParseChunk chunk;
            std::size_t index = 0;
            {
                const std::lock_guard lock(mutex);
                if (failure || stopped || cursor == regionEnd) {
                    return;
                }
                index = taken++;
                chunk.begin = cursor;
                chunk.end = nextBoundary(cursor);
                cursor = chunk.end;
            }
            // Numbered in scan(), once the blocks before have counted their lines.
            chunk.firstLine = ParseChunk::unknownLine;
            chunk.file = file;
            chunk.cells = &cells;
            try {
                parseRowsInto(output, chunk, columnMap, out.headers, out.delimiter, dataEndKeyword, watch);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            if (watch != nullptr && watch->cancelled()) {
                stop();  // the block may be cut short: the caller drops the whole scan
                return;
            }
            if (!waitForTurn(index)) {
                return;
            }
            // Only the thread whose turn it is gets here: the scan state is its own until it passes the turn on.
            try {
                scanBlock(output, chunk);
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            {
                const std::lock_guard lock(mutex);
                scanned = index + 1;
            }
            turn.notify_all();
        }
    }

    void rethrow() const {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    std::size_t rows = 0;
    // Marker cells per column, over the blocks scanned.
    std::vector<MissingCount> missing;

private:
    // End of the block that starts at from: the first line end past one block of text.
    const char* nextBoundary(const char* from) const {
        if (static_cast<std::size_t>(regionEnd - from) <= block) {
            return regionEnd;
        }
        const char* after = from + block;
        const auto* lineFeed = static_cast<const char*>(std::memchr(after, '\n', static_cast<std::size_t>(regionEnd - after)));
        return lineFeed != nullptr ? lineFeed + 1 : regionEnd;
    }

    void scanBlock(ChunkOutput& output, const ParseChunk& chunk) {
        numberFailures(output, line, out.headers);
        addMissingCounts(missing, output.missing);
        line += output.lineFeeds;
        std::move(output.messages.begin(), output.messages.end(), std::back_inserter(out.messages));
        // Every line gives every column a value or a gap: the rows stay paired.
        scan.add(output.columns, true);
        rows += output.columns.empty() ? 0 : output.columns.front().size();
        if (releaseText) {
            releasedTo = releaseParsedMemory(releasedTo, chunk.end);
        }
    }

    // Waits until the blocks before index are scanned; the reporting thread
    // reports progress meanwhile. False when the scan is to stop instead.
    bool waitForTurn(std::size_t index) {
        std::unique_lock lock(mutex);
        const auto due = [&] { return failure || stopped || scanned == index; };
        if (watch == nullptr) {
            turn.wait(lock, due);
        } else {
            while (!turn.wait_for(lock, watch->reportInterval, due)) {
                lock.unlock();
                watch->reportIfDue();
                lock.lock();
            }
        }
        return !failure && !stopped;
    }

    void stop() {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        turn.notify_all();
    }

    void fail(std::exception_ptr error) {
        {
            const std::lock_guard lock(mutex);
            if (!failure) {
                failure = error;
            }
        }
        turn.notify_all();
    }

    ParsedData& out;
    const char* const regionBegin;
    const char* const regionEnd;
    const std::vector<std::int32_t> columnMap;
    const std::string& dataEndKeyword;
    const bool releaseText;
    const std::size_t block;
    ColumnStreamScan& scan;
    ParseWatch* const watch;
    const MappedFile* const file;
    const CellSyntax cells;

    std::mutex mutex;
    std::condition_variable turn;
    // Under the mutex.
    const char* cursor;
    std::size_t taken = 0;
    std::size_t scanned = 0;
    std::exception_ptr failure;
    bool stopped = false;

    // Owned by the thread whose turn it is.
    std::int64_t line;
    const char* releasedTo;
};

}  // namespace

std::size_t scanDataRegion(ParsedData& out, const char* regionBegin, const char* regionEnd, std::int64_t titleLine,
                           const std::vector<std::size_t>& keptPositions, const std::string& dataEndKeyword,
                           ThreadMode threadMode, unsigned hardwareThreads, bool releaseParsedText,
                           std::size_t blockBytes, ColumnStreamScan& scan, ParseWatch* watch,
                           std::vector<ChunkOutput>* outputs, const MappedFile* file) {
    const unsigned threads = regionThreadCount(out.messages, threadMode,
                                               static_cast<std::size_t>(regionEnd - regionBegin), hardwareThreads);
    std::vector<ChunkOutput> own;
    std::vector<ChunkOutput>& perThread = outputs != nullptr ? *outputs : own;
    // Sized before any thread starts: the threads hold references into it.
    if (perThread.size() < threads) {
        perThread.resize(threads);
    }
    if (watch != nullptr) {
        watch->reportThread = std::this_thread::get_id();
        watch->lastReport = std::chrono::steady_clock::now();
    }
    RegionScan region(out, regionBegin, regionEnd, titleLine, keptPositions, dataEndKeyword, releaseParsedText,
                      blockBytes, scan, watch, file);
    std::vector<std::thread> helpers;
    try {
        while (helpers.size() + 1 < threads) {
            ChunkOutput& output = perThread[helpers.size() + 1];
            helpers.emplace_back([&region, &output] { region.work(output); });
        }
    } catch (const std::system_error&) {
        // No more threads: the ones there take every block.
    }
    region.work(perThread.front());
    for (auto& helper : helpers) {
        helper.join();
    }
    region.rethrow();
    appendMissingMessages(out.messages, out.headers, region.missing);
    return region.rows;
}
