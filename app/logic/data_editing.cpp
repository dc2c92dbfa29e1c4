/*
 * Deletes rows or a column from the loaded data and keeps the ambient column choice pointing at
 * the right column. A deletion reports either a refusal line or a description of what was removed.
 * The ambient choice is an index plus an optional title, resolved against a file's headers; -1
 * stands for the last column. The label functions word that choice for display and for the log.
 */
#include "app/logic/data_editing.h"

#include <algorithm>

namespace {

DeletionOutcome refused(std::string line) {
    return {false, std::move(line), {}};
}

DeletionOutcome applied(std::string description) {
    return {true, {}, std::move(description)};
}

}  // namespace

// The longest column sets the count, since columns may differ in length; deletions therefore clamp
// to each column's own size.
std::size_t rowCountOf(const std::vector<std::vector<double>>& columns) {
    std::size_t rows = 0;
    for (const auto& column : columns) {
        rows = std::max(rows, column.size());
    }
    return rows;
}

// Changes the lists in place. Each refusal is returned before anything is touched, so a refused
// call leaves columns, headers and the ambient index as they were.
DeletionOutcome deletePartialData(std::vector<std::vector<double>>& columns, std::vector<std::string>& headers,
                                  std::int32_t& ambientTempColumn, std::int32_t mode, std::int32_t x,
                                  std::int32_t y) {
    // Negative inputs never reach here from the popup; treat them as 0 all the same.
    const std::size_t xs = x < 0 ? 0 : static_cast<std::size_t>(x);
    const std::size_t ys = y < 0 ? 0 : static_cast<std::size_t>(y);
    const std::size_t rowCount = rowCountOf(columns);
    switch (static_cast<DeleteMode>(mode)) {
    case DeleteMode::BeforeRow: {
        if (x < 1) {
            return refused("删除部分数据：X 必须大于 1。");
        }
        // Here x is a count, not an index: 3 removes rows 0 to 2, and a count beyond the data
        // empties every column.
        const std::size_t n = std::min(rowCount, xs);
        for (auto& column : columns) {
            column.erase(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(std::min(column.size(), n)));
        }
        return applied("删除前 " + std::to_string(n) + " 行数据");
    }
    case DeleteMode::RowRange: {
        if (y < x) {
            return refused("删除部分数据：X 不能大于 Y。");
        }
        // Also refuses an empty table, so rowCount - 1 below cannot wrap around.
        if (xs >= rowCount) {
            return refused("删除部分数据：X 超出数据范围。");
        }
        // Both ends are zero-based and inclusive, while the description counts from 1. With 10
        // rows, x 2 and y 4 erase indices 2 to 4, reported as rows 3 to 5; y 99 is cut to 9.
        const std::size_t e = std::min(rowCount - 1, ys);
        for (auto& column : columns) {
            const std::size_t from = std::min(column.size(), xs);
            const std::size_t to = std::min(column.size(), e + 1);
            if (from < to) {
                column.erase(column.begin() + static_cast<std::ptrdiff_t>(from),
                             column.begin() + static_cast<std::ptrdiff_t>(to));
            }
        }
        return applied("删除第 " + std::to_string(xs + 1) + " 至 " + std::to_string(e + 1) + " 行数据");
    }
    case DeleteMode::AfterRow: {
        // With no rows at all there is nothing after any row either.
        if (rowCount == 0 || xs >= rowCount - 1) {
            return refused("删除部分数据：X 之后没有可删除的行。");
        }
        for (auto& column : columns) {
            // Row x itself stays: x 3 keeps four rows. The min stops resize from padding a shorter
            // column with zeros.
            column.resize(std::min(column.size(), xs + 1));
        }
        return applied("删除第 " + std::to_string(xs + 1) + " 行之后的数据");
    }
    case DeleteMode::Column: {
        if (xs >= columns.size()) {
            return refused("删除部分数据：列索引超出范围。");
        }
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(xs));
        if (xs < headers.size()) {
            headers.erase(headers.begin() + static_cast<std::ptrdiff_t>(xs));
        }
        // Follows the shift of the columns: with ambient 5, deleting column 2 makes it 4, deleting
        // 5 resets it to -1, and deleting 7 leaves it alone.
        if (ambientTempColumn == x) {
            ambientTempColumn = -1;
        } else if (ambientTempColumn > x) {
            --ambientTempColumn;
        }
        return applied("删除第 " + std::to_string(xs) + " 列数据");
    }
    }
    // Reached when mode matches no DeleteMode case; the refusal then carries an empty line.
    return refused({});
}

std::string columnChoiceLabel(const std::vector<std::string>& headers, std::int32_t column) {
    const auto index = static_cast<std::size_t>(column < 0 ? 0 : column);
    return std::to_string(column) + ": " + (index < headers.size() ? headers[index] : std::string());
}

namespace {

std::string columnName(std::int32_t column, const std::string& title) {
    return title.empty() ? "第 " + std::to_string(column) + " 列" : title;
}

}  // namespace

// A title outranks the index: column 3 titled "Ambient" resolves to 5 if that header now stands at
// 5. The index is tried first, so among duplicate titles the chosen column is kept; otherwise the
// first match wins. The flag is true only when a choice was made but not found.
AmbientResolution resolveAmbientColumn(std::int32_t column, const std::string& title,
                                       const std::vector<std::string>& headers) {
    // Without headers there is nothing to check against, so a chosen index is passed through
    // unverified.
    if (headers.empty() || (column < 0 && title.empty())) {
        return {column < 0 ? -1 : column, false};
    }
    // Negative after a fall-back: the title is still the choice.
    const std::size_t index = column < 0 ? headers.size() : static_cast<std::size_t>(column);
    // With no title, the index alone decides and only has to lie within the headers.
    if (title.empty()) {
        return index < headers.size() ? AmbientResolution{column, false} : AmbientResolution{-1, true};
    }
    if (index < headers.size() && headers[index] == title) {
        return {column, false};
    }
    const auto found = std::find(headers.begin(), headers.end(), title);
    if (found != headers.end()) {
        return {static_cast<std::int32_t>(found - headers.begin()), false};
    }
    return {-1, true};
}

std::string ambientFallbackLine(std::int32_t column, const std::string& title) {
    return "环温列 " + columnName(column, title) + " 不在此文件中，改用最后一列。";
}

// A chosen column whose header is absent or empty is named by its saved title, or by its number if
// that is empty too.
std::string ambientColumnLabel(std::int32_t column, const std::string& title,
                               const std::vector<std::string>& headers) {
    std::string name;
    if (column < 0) {
        name = headers.empty() || headers.back().empty() ? "最后一列" : headers.back();
    } else if (static_cast<std::size_t>(column) < headers.size() && !headers[static_cast<std::size_t>(column)].empty()) {
        name = headers[static_cast<std::size_t>(column)];
    } else {
        name = columnName(column, title);
    }
    return "环温列: " + name;
}
