/*
 * Runs deletePartialData on small column sets and compares the columns, titles and ambient column
 * index, which it changes in place. Modes 0 to 2 cut rows before X, from X to Y or after X; mode 3
 * removes column X. The outcome carries a description for an applied edit or a refusal for one
 * turned down, and an unknown mode yields neither. X and Y count from 0, the row numbers in a
 * description from 1.
 */
#include "app/logic/data_editing.h"

#include <gtest/gtest.h>

namespace {

using Columns = std::vector<std::vector<double>>;

// Three columns of rows 0..4; the middle one is shorter (rows 0..2).
Columns unevenColumns() {
    // The uneven lengths show that the row count is that of the longest column, 5, and that a cut
    // stops at a column's own end: range 1..3 leaves {10} in the middle.
    return {{0, 1, 2, 3, 4}, {10, 11, 12}, {20, 21, 22, 23, 24}};
}

}  // namespace

TEST(DeletePartialData, RowModesAndTheirRefusals) {
    struct Case {
        const char* name;
        std::int32_t mode, x, y;
        const char* refusal;
        const char* description;
        Columns expected;
    };
    // Mode 0 with X = 2 removes rows 0 and 1 and keeps row 2; mode 2 with X = 3 keeps row 3 and
    // removes what follows. A limit past the end is clamped, so 3..99 becomes 3..4, described as
    // rows 4 to 5.
    const Case cases[] = {
        // name, mode, X, Y (from 0), refusal, description (rows from 1), columns after
        {"before row 2", 0, 2, 0, "", "删除前 2 行数据", {{2, 3, 4}, {12}, {22, 23, 24}}},
        {"before row beyond end", 0, 9, 0, "", "删除前 5 行数据", {{}, {}, {}}},
        {"before row 0 refused", 0, 0, 0, "删除部分数据：X 必须大于 1。", "", unevenColumns()},
        {"range 1..3", 1, 1, 3, "", "删除第 2 至 4 行数据", {{0, 4}, {10}, {20, 24}}},
        {"range one row", 1, 2, 2, "", "删除第 3 至 3 行数据", {{0, 1, 3, 4}, {10, 11}, {20, 21, 23, 24}}},
        {"range past the end", 1, 3, 99, "", "删除第 4 至 5 行数据", {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}}},
        {"range Y before X", 1, 3, 2, "删除部分数据：X 不能大于 Y。", "", unevenColumns()},
        {"range X beyond rows", 1, 5, 7, "删除部分数据：X 超出数据范围。", "", unevenColumns()},
        {"every row by range", 1, 0, 4, "", "删除第 1 至 5 行数据", {{}, {}, {}}},
        {"after row 3", 2, 3, 0, "", "删除第 4 行之后的数据", {{0, 1, 2, 3}, {10, 11, 12}, {20, 21, 22, 23}}},
        {"after row 1", 2, 1, 0, "", "删除第 2 行之后的数据", {{0, 1}, {10, 11}, {20, 21}}},
        {"after last row refused", 2, 4, 0, "删除部分数据：X 之后没有可删除的行。", "", unevenColumns()},
        {"unknown mode", 7, 1, 1, "", "", unevenColumns()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Columns columns = unevenColumns();
        std::vector<std::string> headers = {"A", "B", "C"};
        std::int32_t ambient = 1;
        const auto outcome = deletePartialData(columns, headers, ambient, c.mode, c.x, c.y);
        // The table has no column for applied: it is expected exactly where a description is, so
        // refused cases and the unknown mode must report false.
        EXPECT_EQ(outcome.applied, std::string(c.description) != "");
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_EQ(outcome.description, c.description);
        EXPECT_EQ(columns, c.expected);
        EXPECT_EQ(headers.size(), 3u);
        EXPECT_EQ(ambient, 1);
    }
}

TEST(DeletePartialData, ColumnModeKeepsTheAmbientColumnPointingAtItsColumn) {
    struct Case {
        const char* name;
        std::size_t titles;
        std::int32_t ambientBefore, x;
        bool applied;
        std::int32_t ambientAfter;
        std::vector<std::string> headersAfter;
        std::size_t columnsAfter;
    };
    // An ambient index of -1 means the default column. Deleting left of index 2 shifts it to 1,
    // while deleting the ambient column itself gives -1, since a kept 1 would point at the former
    // column C.
    const Case cases[] = {
        // name, titles, ambient before, X, applied, ambient after, titles after, column count after
        {"delete the ambient column", 3, 1, 1, true, -1, {"A", "C"}, 2},
        {"delete left of ambient", 3, 2, 0, true, 1, {"B", "C"}, 2},
        {"delete right of ambient", 3, 0, 2, true, 0, {"A", "B"}, 2},
        {"last column by default stays default", 3, -1, 2, true, -1, {"A", "B"}, 2},
        {"fewer titles than columns", 2, -1, 2, true, -1, {"A", "B"}, 2},
        {"index beyond columns", 3, 1, 3, false, 1, {"A", "B", "C"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Columns columns = unevenColumns();
        std::vector<std::string> headers = {"A", "B", "C"};
        // With 2 titles for 3 columns, removing column 2 must leave both titles alone instead of
        // erasing past the end of headers.
        headers.resize(c.titles);
        std::int32_t ambient = c.ambientBefore;
        const auto outcome = deletePartialData(columns, headers, ambient, 3, c.x, 0);
        EXPECT_EQ(outcome.applied, c.applied);
        if (c.applied) {
            EXPECT_EQ(outcome.description, "删除第 " + std::to_string(c.x) + " 列数据");
        } else {
            EXPECT_EQ(outcome.refusal, "删除部分数据：列索引超出范围。");
        }
        EXPECT_EQ(ambient, c.ambientAfter);
        EXPECT_EQ(headers, c.headersAfter);
        EXPECT_EQ(columns.size(), c.columnsAfter);
    }
}

TEST(DeletePartialData, EmptyDataRefusesRowModesAndEveryColumnCanGo) {
    Columns columns = {{1, 2}};
    std::vector<std::string> headers = {"A"};
    std::int32_t ambient = -1;
    // The single column goes first, so that the calls below meet an empty table.
    EXPECT_TRUE(deletePartialData(columns, headers, ambient, 3, 0, 0).applied);
    EXPECT_TRUE(columns.empty());
    EXPECT_TRUE(headers.empty());
    EXPECT_EQ(rowCountOf(columns), 0u);
    EXPECT_FALSE(deletePartialData(columns, headers, ambient, 1, 0, 0).applied);
    EXPECT_FALSE(deletePartialData(columns, headers, ambient, 2, 0, 0).applied);
    EXPECT_FALSE(deletePartialData(columns, headers, ambient, 3, 0, 0).applied);
    // Mode 0 on no rows is no refusal: it deletes nothing.
    EXPECT_EQ(deletePartialData(columns, headers, ambient, 0, 1, 0).description, "删除前 0 行数据");
}
