/*
 * Turns result rows into clipboard text, one line per row in table order. Line feeds go before
 * each row but the first, so an empty cell still keeps its line and pasted lines stay matched to
 * rows.
 */
#include "app/logic/clipboard_text.h"

std::string joinColumnText(const std::vector<DisplayRow>& rows, ResultColumn column) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += column == ResultColumn::Average ? rows[i].aveText : rows[i].maxText;
    }
    return text;
}

std::string joinRowNames(const std::vector<DisplayRow>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        text += rows[i].name;
    }
    return text;
}

std::string buildAutoCopyText(const std::vector<DisplayRow>& rows, bool withAverage, bool withMaximum) {
    std::string text;
    // Without this return, three rows with no column chosen would give two bare line feeds instead
    // of an empty text.
    if (!withAverage && !withMaximum) {
        return text;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            text += '\n';
        }
        if (withAverage) {
            text += rows[i].aveText;
        }
        if (withMaximum) {
            if (withAverage) {
                text += '\t';
            }
            text += rows[i].maxText;
        }
    }
    return text;
}
