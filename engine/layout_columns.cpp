/*
 * Turns the title lines of a logger export into the list of columns to read, with their headers,
 * units and positions in the file, and finds the line where the data end. The separator has to be
 * settled first, as layoutColumns splits title, unit and name rows with it; layoutSeparator
 * chooses one. Rows around the titles are gathered before the columns are walked, since each kept
 * column looks up its unit and name by its position in the file. In the result, headers, units and
 * keptPositions grow together, so one index means the same column in all three.
 */
#include "engine/layout_columns.h"

#include "engine/layout_sniffer.h"
#include "engine/row_parser.h"
#include "engine/text.h"

#include <algorithm>
#include <cstring>

namespace {

std::string trimmedText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Fields of the line whose first field is key, among lines; empty when none.
std::vector<std::string> keyedRow(const std::vector<std::string_view>& lines, const std::string& key, char separator,
                                  bool quoted) {
    // An empty key means that the layout has no such row; without this test a line with an empty
    // first field would match it.
    if (key.empty()) {
        return {};
    }
    for (const auto line : lines) {
        auto fields = splitFields(line, separator, quoted);
        // The first matching line wins. The key is compared without surrounding blanks, but the
        // fields are returned untrimmed; fieldAt trims them when they are read.
        if (!fields.empty() && trimmedText(fields.front()) == key) {
            return fields;
        }
    }
    return {};
}

std::string fieldAt(const std::vector<std::string>& fields, std::size_t position) {
    // A row may be shorter than the titles; the columns past its end read as empty text.
    return position < fields.size() ? trimmedText(fields[position]) : std::string();
}

bool containsAny(std::string_view text, const std::vector<std::string>& parts) {
    for (const auto& part : parts) {
        // Empty parts are passed over because find reports an empty string as present in any text.
        if (!part.empty() && text.find(part) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

double fractionScaleOf(std::string_view title, double fallback) {
    // Greek mu and the micro sign look alike but differ in bytes, so both are tried.
    if (title.find("μs") != std::string_view::npos || title.find("us") != std::string_view::npos ||
        title.find("µs") != std::string_view::npos) {
        return 1e-6;
    }
    if (title.find("ms") != std::string_view::npos) {
        return 1e-3;
    }
    return fallback;
}

// Numbers after the header's gap words: "PlusOver 999999999".
void declaredGaps(const std::vector<std::string_view>& lines, const std::vector<std::string>& keys,
                  std::vector<double>& numbers) {
    for (const auto line : lines) {
        for (const auto& key : keys) {
            // Goes on after each hit, so a word that occurs several times in a line can declare
            // several gaps.
            for (std::size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
                std::size_t p = at + key.size();
                // Passes over what may stand between the word and its number, including the quotes
                // and comma of a quoted row.
                while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '=' || line[p] == ':' ||
                                           line[p] == '"' || line[p] == ',')) {
                    ++p;
                }
                std::size_t q = p;
                while (q < line.size() && std::strchr("+-.0123456789eE", line[q]) != nullptr) {
                    ++q;
                }
                double value = 0.0;
                // The run of number characters is a candidate that parseNumber must accept. For
                // "PlusOver 999999999" p is 9 and q is 18. A value already listed is not added
                // twice.
                if (q > p && parseNumber(line.substr(p, q - p), value) &&
                    std::find(numbers.begin(), numbers.end(), value) == numbers.end()) {
                    numbers.push_back(value);
                }
            }
        }
    }
}

}  // namespace

char layoutSeparator(std::string_view titleRow, const FormatConfig& layout, char counted) {
    if (!layout.separator.empty()) {
        return layout.separator.front();
    }
    // counted stands when the title row holds none of the three separators.
    char best = counted;
    std::size_t most = 0;
    for (const char separator : {',', ';', '\t'}) {
        const auto count = static_cast<std::size_t>(std::count(titleRow.begin(), titleRow.end(), separator));
        // A tie keeps the earlier candidate, in the order comma, semicolon, TAB. "Time;T1, C;T2"
        // has one comma and two semicolons, so the semicolon is taken.
        if (count > most) {
            most = count;
            best = separator;
        }
    }
    return best;
}

LayoutColumns layoutColumns(std::string_view text, std::size_t titleBegin, std::size_t titleEnd,
                            const FormatConfig& layout, char separator, bool keepFraction) {
    LayoutColumns columns;
    const std::vector<std::string_view> above = textLines(text.substr(0, titleBegin));
    const std::string_view titleRow = text.substr(titleBegin, titleEnd - titleBegin);

    std::vector<std::string> titles;
    if (!layout.titleRowKeys.empty()) {
        std::vector<std::vector<std::string>> rows;
        for (const auto& key : layout.titleRowKeys) {
            rows.push_back(keyedRow(above, key, separator, layout.quoted));
            // The widest keyed row sets the number of columns; a key with no line adds an empty
            // row and no text.
            columns.titleFields = std::max(columns.titleFields, rows.back().size());
        }
        titles.assign(columns.titleFields, std::string());
        // Starts at 1 because field 0 holds the key itself, so the first title stays empty. Rows
        // "Channel,1,2" and "Tag,Oven," give the titles "", "1 Oven" and "2".
        for (std::size_t p = 1; p < titles.size(); ++p) {
            for (const auto& row : rows) {
                const std::string part = fieldAt(row, p);
                if (!part.empty()) {
                    titles[p] += (titles[p].empty() ? "" : " ") + part;
                }
            }
        }
    } else {
        titles = splitFields(titleRow, separator, layout.quoted);
        for (auto& title : titles) {
            title = trimmedText(title);
        }
        columns.titleFields = titles.size();
    }

    std::vector<std::string> unitRow = keyedRow(above, layout.unitRowKey, separator, layout.quoted);
    std::vector<std::string> nameRow = keyedRow(above, layout.nameRowKey, separator, layout.quoted);
    // The lines below are split when an offset points there, and at most 1 MiB of them, so that a
    // long file is not cut into lines for one or two rows. The min keeps substr within the text
    // when the row of titles is its end.
    const std::vector<std::string_view> below =
        layout.unitRowOffset > 0 || layout.nameRowOffset > 0
            ? textLines(text.substr(std::min(text.size(), titleEnd + 1))
                          .substr(0, std::min<std::size_t>(text.size() - std::min(text.size(), titleEnd + 1), 1 << 20)))
            : std::vector<std::string_view>{};
    // The row offset lines away from the row of titles; false when there is none.
    const auto rowAt = [&](std::int32_t offset, std::vector<std::string>& row) {
        if (offset < 0 && static_cast<std::size_t>(-offset) <= above.size()) {
            // Offset -1 is the last line above the titles.
            row = splitFields(above[above.size() - static_cast<std::size_t>(-offset)], separator, layout.quoted);
        } else if (offset > 0 && static_cast<std::size_t>(offset) <= below.size()) {
            row = splitFields(below[static_cast<std::size_t>(offset) - 1], separator, layout.quoted);
            // Unit and name rows below the titles must not be read as data, so the farther one
            // counts: offsets 1 and 2 give two lines to skip.
            columns.linesBeforeData = std::max(columns.linesBeforeData, static_cast<std::size_t>(offset));
        }
    };
    // Runs after the keyed lookups, so a row found by offset replaces one found by key; an offset
    // of 0 or one outside the lines leaves the keyed row in place.
    rowAt(layout.unitRowOffset, unitRow);
    rowAt(layout.nameRowOffset, nameRow);
    if (layout.firstDataRow > 0) {
        const auto titleLine =
            layout.titleRow > 0 ? static_cast<std::size_t>(layout.titleRow)
                                : static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(titleBegin), '\n')) + 1;
        const auto first = static_cast<std::size_t>(layout.firstDataRow);
        if (first > titleLine) {
            columns.linesBeforeData = first - titleLine - 1;
        }
    }
    declaredGaps(above, layout.missingNumberKeys, columns.missingNumbers);

    const auto& excluded = layout.excludedSubstringsInColumnHeaders;
    for (std::size_t p = 0; p < titles.size(); ++p) {
        const std::string& title = titles[p];
        const auto position = static_cast<std::int32_t>(p + 1);
        // A given position decides alone. By keyword, the first title that contains it is taken,
        // unless it is also a fraction title, which may well contain the same word. The time
        // column goes into its own members and not into headers, units or keptPositions.
        if (layout.timeColumnPosition == position ||
            (layout.timeColumnPosition == 0 && columns.timePosition < 0 && !layout.timeColumnKeyword.empty() &&
             title.find(layout.timeColumnKeyword) != std::string::npos &&
             !containsAny(title, layout.fractionColumnKeywords))) {
            columns.timePosition = static_cast<std::int64_t>(p);
            // A title can be empty when the column was given by position, for instance the first
            // one under titleRowKeys.
            columns.timeHeader = title.empty() ? std::string("Time") : title;
            continue;
        }
        const bool fractionHere = layout.fractionColumnPosition > 0 ? layout.fractionColumnPosition == position
                                                                    : containsAny(title, layout.fractionColumnKeywords);
        // After one fraction column is kept, a further match is treated as an ordinary column.
        // Without keepFraction the index stays negative, so each match is left out.
        if (columns.fractionColumn < 0 && fractionHere) {
            if (keepFraction) {
                // This is an index into the kept columns, unlike timePosition, which is a position
                // in the file. With the time first and the fraction second, it is 0 while
                // keptPositions holds 1.
                columns.fractionColumn = static_cast<std::int64_t>(columns.headers.size());
                columns.fractionScale = layout.fractionColumnPosition > 0 ? layout.fractionScale
                                                                          : fractionScaleOf(title, layout.fractionScale);
                columns.headers.push_back(title);
                // An empty unit keeps the three lists in step.
                columns.units.emplace_back();
                columns.keptPositions.push_back(p);
            }
            continue;
        }
        // Where neither exclusions nor titleRowKeys are set, a column without a title is kept
        // under an empty header.
        bool drop = title.empty() && (!excluded.empty() || !layout.titleRowKeys.empty());
        for (std::size_t i = 0; i < excluded.size() && !drop; ++i) {
            drop = title.find(excluded[i]) != std::string::npos;
        }
        // Positions refer to the file's columns, so dropping one does not shift the others.
        drop = drop || std::find(layout.droppedPositions.begin(), layout.droppedPositions.end(), position) !=
                           layout.droppedPositions.end();
        if (drop) {
            continue;
        }
        std::string unit = fieldAt(unitRow, p);
        // The unit row goes before the title, which is asked when that row has nothing for this
        // column.
        if (unit.empty()) {
            unit = unitInTitle(title, layout.titleUnits);
        }
        // Takes off the first and last characters of a bracketed unit: "[C]" becomes "C" and "()"
        // becomes empty.
        if (unit.size() >= 2 && (unit.front() == '(' || unit.front() == '[')) {
            unit = unit.substr(1, unit.size() - 2);
        }
        std::string name = fieldAt(nameRow, p);
        // Title "T1" with name "Oven" gives "T1 Oven"; a name equal to the title is not repeated.
        std::string header = name.empty() || name == title ? title : title + " " + name;
        // Applied last, so that the user's values beat the file's. An empty one changes nothing,
        // and of several entries for one position the later wins.
        for (const auto& given : layout.columnOverrides) {
            if (given.position == position) {
                unit = given.unit.empty() ? unit : given.unit;
                header = given.name.empty() ? header : given.name;
            }
        }
        columns.headers.push_back(std::move(header));
        columns.units.push_back(unit);
        columns.keptPositions.push_back(p);
    }
    return columns;
}

std::size_t findLineStartingWith(std::string_view text, std::size_t begin, std::size_t end,
                                 const std::vector<std::string>& prefixes) {
    if (prefixes.empty()) {
        return end;
    }
    // begin must be the start of a line, as the first comparison is made right there; later
    // positions follow a line feed.
    for (std::size_t position = begin; position < end;) {
        for (const auto& prefix : prefixes) {
            // An empty prefix would match at once and end the data at begin.
            if (!prefix.empty() && text.compare(position, prefix.size(), prefix) == 0) {
                return position;
            }
        }
        const std::size_t lineFeed = text.find('\n', position);
        if (lineFeed == std::string_view::npos || lineFeed >= end) {
            break;
        }
        position = lineFeed + 1;
    }
    // No line matched, so the data run to end. A match gives the offset of the line's first byte,
    // which leaves that line out of the data.
    return end;
}
