// A read into the lists of an earlier result must give what a read into
// fresh memory gives, whatever those lists still hold.
#include "engine/data_processor.h"
#include "engine/row_parser.h"
#include "stream_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The four-iterator form of equal also compares lengths, so a missing column or value fails.
// Comparing bits lets a NaN match the same NaN, which == would not, and tells 0.0 from -0.0.
bool sameLists(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), sameBits);
    });
}

}  // namespace

TEST(SpareValues, ARunIntoAnEarlierRunsListsGivesTheResultOfAFreshRun) {
    const TempDir dir;
    AnalysisOptions options;
    options.timeAxis = true;
    // Lists of every earlier run, full of their values: first another file's,
    // then on the second round the same file's, which fit.
    SpareValues spare;
    // spare lives outside both loops, so the multi-threaded pass starts with lists left by the
    // single-threaded one.
    for (const ThreadMode mode : {ThreadMode::Single, ThreadMode::Multi}) {
        for (const auto& fixture : streamFixtures()) {
            SCOPED_TRACE(fixture.name);
            const std::string path = dir.write("fixture.csv", fixture.bytes);
            // The reference run gets options without spareValues, so it cannot draw on the lists
            // kept so far.
            const ProcessingResult fresh = DataProcessor().process(path, -1, "", mode, {}, options);
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(round);
                // Addresses are noted before the run, which may take lists out of spare. A moved
                // vector keeps its buffer, so finding the same address in the result shows that
                // the storage was reused, not copied.
                std::vector<const double*> offered;
                for (const auto& list : spare.lists) {
                    offered.push_back(list.data());
                }
                AnalysisOptions reusing = options;
                reusing.spareValues = &spare;
                ProcessingResult again = DataProcessor().process(path, -1, "", mode, {}, reusing);
                EXPECT_EQ(again.messages, fresh.messages);
                EXPECT_EQ(again.headers, fresh.headers);
                EXPECT_EQ(again.rowCount, fresh.rowCount);
                EXPECT_TRUE(sameLists(again.columns, fresh.columns));
                EXPECT_EQ(again.timeSource, fresh.timeSource);
                EXPECT_TRUE(sameLists({again.timeAxis}, {fresh.timeAxis}));
                expectSameRecords(fresh.dataC, again.dataC);
                expectSameRecords(fresh.dataK, again.dataK);
                // A list of a few values is cut to fit once read, leaving no
                // room for its file's blank or failed lines the next time.
                if (round == 1 && fresh.rowCount >= 100) {
                    for (const auto& values : again.columns) {
                        if (!values.empty()) {
                            // Round 0 handed this file's own columns to spare, so in round 1 each
                            // non-empty column is expected in one of the offered buffers.
                            EXPECT_NE(std::find(offered.begin(), offered.end(), values.data()), offered.end());
                        }
                    }
                }
                // Handing over comes last because it moves the lists out of again, which the
                // checks above still read.
                keepSpareLists(spare, std::move(again.columns));
                keepSpareList(spare, std::move(again.timeAxis));
            }
        }
    }
}

TEST(SpareValues, FilesOfAboutTheSameLengthTakeTheListsOfTheOneBefore) {
    const TempDir dir;
    struct Case {
        const char* name;
        int rowsBefore;
        int rows;
        bool taken;
    };
    // With 2000 rows before, 2100 (5% more) and 1800 (10% fewer) must still take the lists, while
    // 2400 (20% more) and 1000 (half) must not. The exact limits between these are left open.
    const Case cases[] = {
        {"the same length", 2000, 2000, true},
        {"a few rows longer", 2000, 2100, true},
        {"a tenth shorter", 2000, 1800, true},
        {"much longer", 2000, 2400, false},
        {"much shorter", 2000, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = dir.write("before.csv", generatedExport(c.rowsBefore, true));
        const std::string path = dir.write("file.csv", generatedExport(c.rows, true));
        SpareValues spare;
        ProcessingResult earlier = DataProcessor().process(before, -1, "", ThreadMode::Multi, {});
        // Counted before the move, since a moved-from vector's size is not to be relied on.
        const std::size_t lists = earlier.columns.size();
        keepSpareLists(spare, std::move(earlier.columns));
        AnalysisOptions reusing;
        reusing.spareValues = &spare;
        const ProcessingResult fresh = DataProcessor().process(path, -1, "", ThreadMode::Multi, {});
        const ProcessingResult again = DataProcessor().process(path, -1, "", ThreadMode::Multi, {}, reusing);
        // It is all or nothing: taken must equal the number of earlier columns or 0. spare is new
        // for each case, so no count carries over.
        EXPECT_EQ(spare.taken, c.taken ? lists : 0);
        EXPECT_TRUE(sameLists(again.columns, fresh.columns));
        EXPECT_EQ(again.messages, fresh.messages);
        expectSameRecords(fresh.dataC, again.dataC);
        expectSameRecords(fresh.dataK, again.dataK);
    }
}
