// Texts put on the clipboard from the result table: LF between lines, no
// trailing LF, TAB between the two columns of the automatic copy.
#pragma once

#include "results/result_table.h"

#include <string>
#include <vector>

enum class ResultColumn {
    Average,
    Maximum,
};

std::string joinColumnText(const std::vector<DisplayRow>& rows, ResultColumn column);
std::string joinRowNames(const std::vector<DisplayRow>& rows);
// Empty when neither column is chosen or there are no rows.
std::string buildAutoCopyText(const std::vector<DisplayRow>& rows, bool withAverage, bool withMaximum);
