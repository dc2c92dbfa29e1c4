// Scanning while parsing must give what analysing the kept values gives:
// the same records bit for bit, the same messages in the same order, in
// every thread mode and with blocks from one line to the whole file.
#include "engine/data_processor.h"
#include "engine/region_scan.h"
#include "stream_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

TEST(RegionScan, GivesTheResultsOfTheKeptValues) {
    const TempDir dir;
    const ThreadMode modes[] = {ThreadMode::Single, ThreadMode::Multi, ThreadMode::Auto};
    const std::size_t blockSizes[] = {1, 100, 4096, std::size_t{4} << 20};
    const std::int32_t ambientColumns[] = {-1, 0, 99};
    for (const auto& fixture : streamFixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string path = dir.write("fixture.csv", fixture.bytes);
        for (const ThreadMode mode : modes) {
            for (const std::int32_t ambient : ambientColumns) {
                const ProcessingResult kept = DataProcessor().process(path, ambient, "", mode, {});
                for (const std::size_t block : blockSizes) {
                    SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + ", ambient " +
                                 std::to_string(ambient) + ", block " + std::to_string(block));
                    DataProcessor processor;
                    processor.scanBlockBytes = block;
                    ProgressLog log;
                    AnalysisOptions streaming;
                    streaming.keepValues = false;
                    const ProcessingResult streamed = processor.process(path, ambient, "", mode, log.callback(), streaming);
                    const auto reads = std::count_if(log.reports.begin(), log.reports.end(), [](const ProgressReport& r) {
                        return r.message == "Reading file...";
                    });
                    EXPECT_EQ(reads, fixture.readTwice && ambient != 99 ? 2 : 1);
                    EXPECT_TRUE(streamed.columns.empty());
                    EXPECT_EQ(kept.messages, streamed.messages);
                    EXPECT_EQ(kept.headers, streamed.headers);
                    EXPECT_EQ(kept.rowCount, streamed.rowCount);
                    EXPECT_EQ(kept.contentHash, streamed.contentHash);
                    EXPECT_EQ(kept.lineCount, streamed.lineCount);
                    expectSameRecords(kept.dataC, streamed.dataC);
                    expectSameRecords(kept.dataK, streamed.dataK);
                }
            }
        }
    }
}

TEST(RegionScan, WatchHearsTheBytesOnTheCallingThreadAndStopsWhenCancelled) {
    const std::string text = generatedExport(20000, true);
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
        const std::size_t rows = scanDataRegion(out, text.data() + titleEnd, text.data() + text.size(), 1, {2, 3, 4, 5, 6},
                                                "", c.mode, 2, false, 4096, scan, &watch);
        EXPECT_FALSE(recorder.reportedElsewhere);
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        if (c.cancelled) {
            EXPECT_TRUE(watch.cancelled());
            EXPECT_LT(rows, lines);
        } else {
            if (c.mode == ThreadMode::Single) {
                EXPECT_FALSE(reports.empty());  // with two threads the other may take every block
            }
            EXPECT_EQ(rows, lines);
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
        std::atomic<bool> cancel{true};
        const ProcessingResult cancelled = DataProcessor().process(path, -1, "", ThreadMode::Multi, {}, options, &cancel);
        ASSERT_FALSE(cancelled.messages.empty());
        EXPECT_EQ(cancelled.messages.back(), cancelledMessage);
        EXPECT_TRUE(cancelled.dataC.empty());

        // The chooser sees the titles the file has, and its pick is the ambient column.
        std::vector<std::string> seen;
        const AmbientColumnChooser chooser = [&](const std::vector<std::string>& headers) {
            seen = headers;
            return 1;
        };
        const ProcessingResult chosen = DataProcessor().process(path, chooser, "", ThreadMode::Multi, {}, options);
        const ProcessingResult fixed = DataProcessor().process(path, 1, "", ThreadMode::Multi, {}, streaming);
        EXPECT_EQ(seen, fixed.headers);
        EXPECT_EQ(chosen.messages, fixed.messages);
        expectSameRecords(chosen.dataK, fixed.dataK);
    }
}

}  // namespace
