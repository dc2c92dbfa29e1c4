// Cutting rows or a column out of the column values held in memory. The file
// on disk is never touched; processing it again restores everything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DeleteMode : std::int32_t {
    BeforeRow = 0,  // rows 0 .. X-1
    RowRange = 1,   // rows X .. Y
    AfterRow = 2,   // rows X+1 .. end
    Column = 3,     // column X
};

struct DeletionOutcome {
    bool applied = false;
    // The Warn line of a refusal; empty when applied.
    std::string refusal;
    // What was deleted, for the log and the refresh reason; empty when refused.
    std::string description;
};

// R: the length of the longest column.
std::size_t rowCountOf(const std::vector<std::vector<double>>& columns);

// Applies one deletion mode (0 to 3) with the inputs X and Y, row and column
// indices from 0; the texts it returns number rows from 1, as the popup
// shows them. On a refusal
// nothing changes. A column deletion also drops its title and keeps
// ambientTempColumn naming the same column (-1 when that column went).
DeletionOutcome deletePartialData(std::vector<std::vector<double>>& columns, std::vector<std::string>& headers,
                                  std::int32_t& ambientTempColumn, std::int32_t mode, std::int32_t x,
                                  std::int32_t y);

// A column as both popups list it: its index from 0, ": " and its title.
std::string columnChoiceLabel(const std::vector<std::string>& headers, std::int32_t column);

// Where the ambient column chosen as (column, title) lies in a file with these
// titles. The choice follows its title from file to file: the chosen index while
// it still carries the title, else the first column with that title, else the
// last column (fellBack). A choice without a title keeps its index while it fits.
// No titles (nothing was read) leave the index as it is.
struct AmbientResolution {
    std::int32_t column = -1;
    bool fellBack = false;
};
AmbientResolution resolveAmbientColumn(std::int32_t column, const std::string& title,
                                       const std::vector<std::string>& headers);

// The Info line of a fall-back to the last column.
std::string ambientFallbackLine(std::int32_t column, const std::string& title);

// What the main page shows as the ambient column, e.g. "环温列: 199 (C)".
std::string ambientColumnLabel(std::int32_t column, const std::string& title,
                               const std::vector<std::string>& headers);
