// Scanning while parsing must give what analysing the kept values gives:
// the same records bit for bit, the same messages in the same order, in
// every thread mode and with blocks from one line to the whole file.
#include "engine/data_processor.h"
#include "stream_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectSameRecords(const std::vector<ColumnResult>& kept, const std::vector<ColumnResult>& streamed) {
    ASSERT_EQ(kept.size(), streamed.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(kept[i].name);
        EXPECT_EQ(kept[i].name, streamed[i].name);
        EXPECT_TRUE(sameBits(kept[i].maxValue, streamed[i].maxValue)) << kept[i].maxValue << " " << streamed[i].maxValue;
        EXPECT_TRUE(sameBits(kept[i].average, streamed[i].average)) << kept[i].average << " " << streamed[i].average;
        EXPECT_EQ(kept[i].maxRow, streamed[i].maxRow);
        EXPECT_EQ(kept[i].isVoltage, streamed[i].isVoltage);
        EXPECT_EQ(kept[i].count, streamed[i].count);
    }
}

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

}  // namespace
