// Scanning while parsing must give what analysing the kept values gives:
// the same records bit for bit, the same messages in the same order, in
// every thread mode and with blocks from one line to the whole file.
#include "engine/data_processor.h"
#include "engine/data_reader.h"
#include "engine/region_scan.h"
#include "stream_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Everything but the value lists.
void expectSameOutcome(const ProcessingResult& expected, const ProcessingResult& got) {
    EXPECT_EQ(expected.messages, got.messages);
    EXPECT_EQ(expected.headers, got.headers);
    EXPECT_EQ(expected.rowCount, got.rowCount);
    EXPECT_EQ(expected.contentHash, got.contentHash);
    EXPECT_EQ(expected.lineCount, got.lineCount);
    EXPECT_EQ(expected.encoding, got.encoding);
    EXPECT_EQ(expected.delimiter, got.delimiter);
    // The records are compared in full by the helper, for the Celsius and the Kelvin table alike.
    expectSameRecords(expected.dataC, got.dataC);
    expectSameRecords(expected.dataK, got.dataK);
}

TEST(RegionScan, GivesTheResultsOfTheKeptValues) {
    const TempDir dir;
    const ThreadMode modes[] = {ThreadMode::Single, ThreadMode::Multi, ThreadMode::Auto};
    // From a block of one byte, which still has to take a whole line, up to 4 MiB.
    const std::size_t blockSizes[] = {1, 100, 4096, std::size_t{4} << 20};
    const std::int32_t ambientColumns[] = {-1, 0, 99};
    for (const auto& fixture : streamFixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string path = dir.write("fixture.csv", fixture.bytes);
        for (const ThreadMode mode : modes) {
            for (const std::int32_t ambient : ambientColumns) {
                // The reference keeps its values and is made once per mode and ambient column; the
                // runs for all the block sizes are compared with it.
                const ProcessingResult kept = DataProcessor().process(path, ambient, "", mode, {});
                for (const std::size_t block : blockSizes) {
                    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", ambient " +
                                 std::to_string(ambient) + ", block " + std::to_string(block));
                    DataProcessor processor;
                    processor.scanBlockBytes = block;
                    ProgressLog log;
                    AnalysisOptions streaming;
                    // Without kept values the records must come from the scan made during parsing,
                    // as there are no lists to analyse afterwards.
                    streaming.keepValues = false;
                    const ProcessingResult streamed = processor.process(path, ambient, "", mode, log.callback(), streaming);
                    const auto reads = std::count_if(log.reports.begin(), log.reports.end(), [](const ProgressReport& r) {
                        return r.message == "Reading file...";
                    });
                    // Each pass over the file reports "Reading file..." once, so the count shows
                    // whether a second pass was needed. Some fixtures need one unless the ambient
                    // column is 99, others only when it is -1.
                    EXPECT_EQ(reads, (fixture.readTwice && ambient != 99) || (fixture.readTwiceAuto && ambient == -1) ? 2 : 1);
                    EXPECT_TRUE(streamed.columns.empty());
                    expectSameOutcome(kept, streamed);
                }
            }
        }
    }
}

// Buffers kept from file to file, as a batch worker keeps them, must carry
// nothing over: files of other shapes (more or fewer columns, failures, other
// encodings) in either order give what fresh buffers give.
TEST(RegionScan, BuffersKeptBetweenFilesCarryNothingOver) {
    const TempDir dir;
    std::vector<std::string> paths;
    std::vector<std::string> names;
    for (const auto& fixture : streamFixtures()) {
        paths.push_back(dir.write(std::to_string(paths.size()) + ".csv", fixture.bytes));
        names.push_back(fixture.name);
    }
    std::vector<std::size_t> order(paths.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    order.insert(order.end(), order.rbegin(), order.rend());
    for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi}) {
        for (const std::size_t block : {std::size_t{100}, std::size_t{4} << 20}) {
            SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", block " + std::to_string(block));
            DataProcessor processor;
            processor.scanBlockBytes = block;
            AnalysisOptions fresh;
            fresh.keepValues = false;
            // Declared outside the file loop on purpose: one set of buffers goes through all the
            // files of a mode and block size. The options hold only its address, so it must
            // outlive the calls.
            ScanBuffers buffers;
            AnalysisOptions reusing = fresh;
            reusing.buffers = &buffers;
            for (const std::size_t i : order) {
                SCOPED_TRACE(names[i]);
                // Both runs use the same processor and differ only in the buffers, so a difference
                // points to something left in them.
                const ProcessingResult expected = processor.process(paths[i], -1, "", mode, {}, fresh);
                const ProcessingResult got = processor.process(paths[i], -1, "", mode, {}, reusing);
                expectSameOutcome(expected, got);
            }
        }
    }
}

TEST(RegionScan, WatchHearsTheBytesOnTheCallingThreadAndStopsWhenCancelled) {
    const std::string text = generatedExport(20000, true);
    // The data region starts after the line feed of the title line. The title is left out of the
    // line count and of the expected byte count too.
    const std::size_t titleEnd = text.find('\n') + 1;
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin() + titleEnd, text.end(), '\n'));
    // Columns: thread mode, cancelled before the start.
    const struct {
        ThreadMode mode;
        bool cancelled;
    } cases[] = {{ThreadMode::Single, false}, {ThreadMode::Multi, false}, {ThreadMode::Single, true}, {ThreadMode::Multi, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + (c.cancelled ? " cancelled" : ""));
        WatchRecorder recorder(c.cancelled);
        ParseWatch& watch = recorder.watch;
        const auto& reports = recorder.reports;
        ParsedData out;
        out.headers = {"101 (C)", "102 (C)", "103 (C)", "201 (VDC)", "199 (C)"};
        out.delimiter = ',';
        ColumnStreamScan scan;
        scan.start(out.headers.size(), out.headers.size() - 1);
        // The 1 is the number of lines before the region, here the title, and 2 to 6 are the
        // source positions of the five headers. Blocks of 4096 bytes split the text into many, so
        // there are many points at which to report or stop.
        const std::size_t rows = scanDataRegion(out, text.data() + titleEnd, text.data() + text.size(), 1, {2, 3, 4, 5, 6},
                                                "", c.mode, 2, false, 4096, scan, &watch);
        // Reports may drive a user interface, so none may come from a worker thread.
        EXPECT_FALSE(recorder.reportedElsewhere);
        // The byte counts may repeat but must not go back, although several threads add to them.
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        if (c.cancelled) {
            EXPECT_TRUE(watch.cancelled());
            // Cancelling need not mean zero rows, only that the scan ends before the last line.
            EXPECT_LT(rows, lines);
        } else {
            if (c.mode == ThreadMode::Single) {
                EXPECT_FALSE(reports.empty());  // with two threads the other may take every block
            }
            EXPECT_EQ(rows, lines);
            // Every byte of the region is counted once, whichever thread parsed it.
            EXPECT_EQ(watch.bytesParsed.load(), text.size() - titleEnd);
        }
    }
}

TEST(RegionScan, CancelledAndChosenAmbientColumnAsWithTheValuesKept) {
    const TempDir dir;
    const std::string path = dir.write("fixture.csv", generatedExport(3000, true));
    AnalysisOptions streaming;
    streaming.keepValues = false;
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "kept" : "streamed");
        AnalysisOptions options;
        options.keepValues = keep;
        // Set before the call, so the run is cancelled from the start and the outcome does not
        // depend on timing.
        std::atomic<bool> cancel{true};
        const ProcessingResult cancelled = DataProcessor().process(path, -1, "", ThreadMode::Multi, {}, options, &cancel);
        ASSERT_FALSE(cancelled.messages.empty());
        // The cancel message comes last, after any others, and no records of a half-read file are
        // given out.
        EXPECT_EQ(cancelled.messages.back(), cancelledMessage);
        EXPECT_TRUE(cancelled.dataC.empty());

        // The chooser sees the titles the file has, and its pick is the ambient column.
        std::vector<std::string> seen;
        const AmbientColumnChooser chooser = [&](const std::vector<std::string>& headers) {
            // Copies the titles, since the reference need not stay valid after the chooser
            // returns.
            seen = headers;
            return 1;
        };
        const ProcessingResult chosen = DataProcessor().process(path, chooser, "", ThreadMode::Multi, {}, options);
        // This reference is streamed in both rounds, so the first round also compares kept values
        // with streamed ones.
        const ProcessingResult fixed = DataProcessor().process(path, 1, "", ThreadMode::Multi, {}, streaming);
        EXPECT_EQ(seen, fixed.headers);
        EXPECT_EQ(chosen.messages, fixed.messages);
        // The rises depend on the ambient column, so equal Kelvin records show that the chooser's
        // pick was really used.
        expectSameRecords(chosen.dataK, fixed.dataK);
    }
}

}  // namespace
