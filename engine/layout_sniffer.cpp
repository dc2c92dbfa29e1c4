/*
 * Works out how a delimited text table is laid out by trying separator and decimal mark pairs on
 * its first lines and keeping the pair that gives the longest run of numeric lines. sniffLayout
 * splits the head into lines, cuts each into fields, sorts the fields into numbers, times, text
 * and blanks, then looks upward from the winning run for titles and units. The columns of that run
 * are then judged by their values and titles, and the result goes into a FormatConfig with a log
 * line. Line indexes count from 0 inside and from 1 in the result. sniffCodePage is separate: it
 * takes raw bytes and picks the encoding whose decoded text looks least odd.
 */
#include "engine/layout_sniffer.h"

#include "engine/row_parser.h"
#include "engine/text_decoding.h"
#include "engine/time_axis.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>

namespace {

// Bounds the work, since sniffLayout splits these lines again for each of its five separator and
// mark pairs.
constexpr std::size_t maxLines = 4000;

// The views point into head, so they are good only as long as its storage is. Blank lines are
// kept, because an index here plus one later becomes the line number of the row of titles.
std::vector<std::string_view> headLines(std::string_view head) {
    std::vector<std::string_view> lines;
    std::size_t position = 0;
    while (position < head.size() && lines.size() < maxLines) {
        const std::size_t lineFeed = head.find('\n', position);
        if (lineFeed == std::string_view::npos) {
            break;  // a line the head cut, or the last line: looked at only when it is all there is
        }
        std::string_view line = head.substr(position, lineFeed - position);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        position = lineFeed + 1;
    }
    // Without any line feed the whole head is one line. Otherwise an unfinished last line stays
    // out, as its missing fields could break the block.
    if (lines.empty() && position < head.size()) {
        lines.push_back(head.substr(position));
    }
    return lines;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// mark is the decimal mark, and the other one is refused: with mark ',' the field "1.5" is no
// number, with '.' the field "1,5" is none. This is what lets the two marks be told apart by how
// many lines they read.
bool isNumber(std::string_view text, char mark) {
    text = trimmed(text);
    double value = 0.0;
    if (text.empty() || !parseNumber(text, value, mark)) {
        return false;
    }
    // The whole field, not a prefix: "12 V" or "3/04/2023" are no numbers.
    return text.find_first_not_of(mark == ',' ? "+-,0123456789eE" : "+-.0123456789eE") == std::string_view::npos;
}

// The colon is required, so a plain number or a date without a clock time does not pass as a time,
// whatever parseTimeCell makes of it.
bool isTimeText(std::string_view text) {
    text = trimmed(text);
    double seconds = 0.0;
    return text.find(':') != std::string_view::npos && parseTimeCell(text, seconds);
}

enum class CellKind { Empty, Number, Time, Text };

// Numbers are tried before times, and whatever is neither counts as text. The mark matters for
// numbers only.
CellKind kindOf(std::string_view cell, char mark) {
    cell = trimmed(cell);
    if (cell.empty()) {
        return CellKind::Empty;
    }
    if (isNumber(cell, mark)) {
        return CellKind::Number;
    }
    return isTimeText(cell) ? CellKind::Time : CellKind::Text;
}

// A run of consecutive data lines with the same number of fields: the index of its first line, its
// length in lines and its fields per line. A count of 0 means no run was found.
struct Block {
    std::size_t first = 0;
    std::size_t count = 0;
    std::size_t fields = 0;
};

// Whether a data line: most fields numbers or times.
bool dataLike(const std::vector<std::string>& fields, char mark) {
    std::size_t good = 0;
    std::size_t filled = 0;
    for (const auto& field : fields) {
        const CellKind kind = kindOf(field, mark);
        good += kind == CellKind::Number || kind == CellKind::Time ? 1 : 0;
        filled += kind != CellKind::Empty ? 1 : 0;
    }
    // Blank fields count neither way, so gaps in a data line do no harm. "1;2;;abc" has 3 filled
    // and 2 good fields, and 4 > 3 passes; "abc;1" gives 2 > 2 and fails, so exactly half is not
    // enough.
    return filled > 0 && good * 2 > filled && good >= 1;
}

// Walks the lines once, jumping from the end of one run to the start of the next. data must hold
// one entry per line of split. Of two runs with equal length and width the earlier stays.
Block longestBlock(const std::vector<std::vector<std::string>>& split, const std::vector<bool>& data) {
    Block best;
    std::size_t i = 0;
    while (i < split.size()) {
        // Lines of one field are passed over, since a separator that never occurs would otherwise
        // turn a plain list of numbers into a block.
        if (!data[i] || split[i].size() < 2) {
            ++i;
            continue;
        }
        std::size_t j = i;
        // The line at i passes this test itself, so j ends at least one past i and the outer loop
        // moves on.
        while (j < split.size() && data[j] && split[j].size() == split[i].size()) {
            ++j;
        }
        if (j - i > best.count || (j - i == best.count && split[i].size() > best.fields)) {
            best = {i, j - i, split[i].size()};
        }
        i = j;
    }
    return best;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Lowers ASCII letters only and leaves the bytes of UTF-8 characters alone, so Chinese and
// Japanese words compare byte for byte. part has to be in lower case already.
bool lowerContains(std::string_view text, std::string_view part) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(c < 0x80 ? std::tolower(c) : c); });
    return contains(lower, part);
}

bool isUnitText(std::string_view text) {
    text = trimmed(text);
    // One pair of outer brackets is taken off, so "(V)" and "[V]" both compare as "V". The
    // comparison after that is exact, including case: "v" is not a unit here.
    if (text.size() >= 2 && ((text.front() == '(' && text.back() == ')') || (text.front() == '[' && text.back() == ']'))) {
        text = text.substr(1, text.size() - 2);
    }
    static const char* const units[] = {"C", "°C", "℃", "degC", "K", "F", "°F", "V", "VDC", "VAC", "mV", "A",
                                        "ADC", "mA", "%", "Ω", "OHM", "Ohm", "Pa", "kPa", "s", "ms", "W", "Hz"};
    for (const char* unit : units) {
        if (text == unit) {
            return true;
        }
    }
    return false;
}

// A row of units: most of its filled fields name a unit.
bool unitRow(const std::vector<std::string>& fields) {
    std::size_t filled = 0;
    std::size_t units = 0;
    for (const auto& field : fields) {
        if (!trimmed(field).empty()) {
            ++filled;
            units += isUnitText(field) ? 1 : 0;
        }
    }
    // More than half is needed, so a row of titles with a stray unit-like name is not taken for
    // units: "Time" and "V" give 2 > 2, which fails.
    return filled > 0 && units * 2 > filled;
}

// Finds the words anywhere in the title and in any ASCII case, so "Alarm 101" counts. sniffLayout
// drops such a column even when it holds plain numbers.
bool bookkeepingTitle(std::string_view title) {
    static const char* const words[] = {"alarm", "status", "signature", "event", "报警", "状态", "警報"};
    for (const char* word : words) {
        if (lowerContains(title, word)) {
            return true;
        }
    }
    return false;
}

// A loose test by parts of words. sniffLayout asks it only about numeric columns whose values
// rise, which keeps a chance match in a title from being enough.
bool timeTitle(std::string_view title) {
    static const char* const words[] = {"time", "date", "时间", "時間", "日時", "sec"};
    for (const char* word : words) {
        if (lowerContains(title, word)) {
            return true;
        }
    }
    return false;
}

std::string separatorText(char separator) {
    return separator == '\t' ? std::string("TAB") : "'" + std::string(1, separator) + "'";
}

}  // namespace

// Gives at least one field: an empty line yields one empty field, and a separator at the end
// yields an empty last one. Blanks around fields stay, so callers trim. A quote left open makes
// the rest of the line one field.
std::vector<std::string> splitFields(std::string_view line, char separator, bool quoted) {
    std::vector<std::string> fields;
    std::string field;
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"') {
            // Inside quotes a doubled quote is text and both characters are used up, so the field
            // "a""b" in quotes becomes a"b. Any other quote switches the grouping and is dropped.
            if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (c == separator && !inQuotes) {
            fields.push_back(std::move(field));
            // A moved-from string has an unspecified value, so it is emptied before the next field
            // is gathered.
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(std::move(field));
    return fields;
}

// brackets is the opening and closing character in that order; any other length gives no unit.
// Searching backward finds the last pair: "Temp (ch1) (°C)" with "()" gives "°C". Text after the
// closing bracket is allowed.
std::string unitInTitle(std::string_view title, std::string_view brackets) {
    if (brackets.size() != 2) {
        return {};
    }
    const std::size_t close = title.rfind(brackets[1]);
    if (close == std::string_view::npos) {
        return {};
    }
    const std::size_t open = title.rfind(brackets[0], close);
    if (open == std::string_view::npos) {
        return {};
    }
    return std::string(trimmed(title.substr(open + 1, close - open - 1)));
}

std::optional<SniffedLayout> sniffLayout(std::string_view head) {
    const std::vector<std::string_view> lines = headLines(head);
    if (lines.size() < 2) {
        return std::nullopt;
    }
    bool quoted = false;
    // One decision for the whole head, made before any splitting so that all candidates are cut
    // the same way. It takes a line that begins with a quote among the first 50; quotes further
    // inside a line do not count.
    for (std::size_t i = 0; i < lines.size() && i < 50 && !quoted; ++i) {
        quoted = !lines[i].empty() && lines[i].front() == '"';
    }
    // One trial reading of the head. The split lines are kept with it so that the winner's titles
    // and columns can be read without splitting again.
    struct Candidate {
        char separator = ',';
        char mark = '.';
        Block block;
        std::vector<std::vector<std::string>> split;
    };
    std::optional<Candidate> best;
    // The order settles ties: a later pair must score strictly higher, so ',' goes before ';' and
    // TAB, and '.' before ','. A comma cannot be both separator and mark, which leaves five pairs.
    for (const char separator : {',', ';', '\t'}) {
        for (const char mark : {'.', ','}) {
            if (mark == separator) {
                continue;
            }
            Candidate candidate{separator, mark, {}, {}};
            candidate.split.reserve(lines.size());
            std::vector<bool> data(lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                candidate.split.push_back(splitFields(lines[i], separator, quoted));
                data[i] = dataLike(candidate.split.back(), mark);
            }
            candidate.block = longestBlock(candidate.split, data);
            if (candidate.block.count == 0) {
                continue;
            }
            // More lines, then more fields; a decimal comma only when it reads more.
            const auto score = [](const Block& b) { return b.count * 1000 + b.fields; };
            // The factor 1000 puts lines first while rows have fewer than 1000 fields: 20 lines of
            // 5 fields score 20005 and beat 19 lines of 40 with 19040.
            if (!best || score(candidate.block) > score(best->block)) {
                best = std::move(candidate);
            }
        }
    }
    // A single numeric line may just as well belong to the header, so two in a row are the least
    // that counts as data.
    if (!best || best->block.count < 2) {
        return std::nullopt;
    }
    // This reference and titles below point into best, so best must not be moved from or reset in
    // the rest of the function.
    const auto& split = best->split;
    const Block block = best->block;
    // The row of titles: the nearest line above the block with its field
    // count; a unit row between them is taken as such.
    std::int64_t titleIndex = -1;
    std::int64_t unitIndex = -1;
    // Counts down to 0 without wrapping the unsigned index. Lines with another field count, such
    // as blank or descriptive ones, are stepped over. With titles at index 10, units at 11 and
    // data from 12, index 11 is set aside as units and 10 becomes the titles. One unit row at most
    // is set aside.
    for (std::size_t i = block.first; i-- > 0;) {
        if (split[i].size() != block.fields) {
            continue;
        }
        if (unitIndex < 0 && titleIndex < 0 && unitRow(split[i])) {
            unitIndex = static_cast<std::int64_t>(i);
            continue;
        }
        titleIndex = static_cast<std::int64_t>(i);
        break;
    }
    if (titleIndex < 0 && unitIndex >= 0) {
        titleIndex = unitIndex;  // not units after all: the only row of titles
        unitIndex = -1;
    }
    if (titleIndex < 0) {
        return std::nullopt;
    }
    const auto& titles = split[static_cast<std::size_t>(titleIndex)];
    if (unitIndex < 0 && static_cast<std::size_t>(titleIndex) + 1 < block.first &&
        split[static_cast<std::size_t>(titleIndex) + 1].size() == block.fields &&
        unitRow(split[static_cast<std::size_t>(titleIndex) + 1])) {
        unitIndex = titleIndex + 1;
    }

    // Columns: time, bookkeeping, channels.
    const std::size_t fields = block.fields;
    std::vector<CellKind> kinds(fields, CellKind::Empty);
    // counting and increasing start true and can only be disproved by comparing two values, so a
    // column with a single filled cell keeps both.
    std::vector<bool> counting(fields, true);
    std::vector<bool> increasing(fields, true);
    std::vector<bool> anyText(fields, false);
    std::vector<bool> anyFilled(fields, false);
    // NaN stands for no earlier value, so the first value of a column is compared with nothing.
    std::vector<double> previous(fields, std::nan(""));
    for (std::size_t i = block.first; i < block.first + block.count; ++i) {
        for (std::size_t k = 0; k < fields; ++k) {
            const std::string& cell = split[i][k];
            const CellKind kind = kindOf(cell, best->mark);
            // A blank leaves previous as it was, so 1, blank, 2 still counts up by one.
            if (kind == CellKind::Empty) {
                continue;
            }
            anyFilled[k] = true;
            // The kind of a column is that of its first filled cell. Later text is caught by
            // anyText.
            if (kinds[k] == CellKind::Empty) {
                kinds[k] = kind;
            }
            anyText[k] = anyText[k] || kind == CellKind::Text;
            // Stays NaN for text. That fails both comparisons against an earlier number and leaves
            // the next cell nothing to compare with.
            double value = std::nan("");
            if (kind == CellKind::Number) {
                parseNumber(trimmed(cell), value, best->mark);
            } else if (kind == CellKind::Time) {
                parseTimeCell(cell, value);
            }
            if (!std::isnan(previous[k])) {
                // 1, 2, 3 is counting and increasing; 0.5, 1.5, 2.5 is increasing only, as scan
                // numbers are whole. Equal neighbours end both.
                counting[k] = counting[k] && kind == CellKind::Number && value == previous[k] + 1 &&
                              value == std::floor(value);
                increasing[k] = increasing[k] && value > previous[k];
            }
            previous[k] = value;
        }
    }
    std::int64_t timeColumn = -1;
    // Clock times win over numeric columns wherever they stand, and the leftmost is taken. The
    // second loop runs only when this one finds none.
    for (std::size_t k = 0; k < fields && timeColumn < 0; ++k) {
        if (kinds[k] == CellKind::Time && !anyText[k]) {
            timeColumn = static_cast<std::int64_t>(k);
        }
    }
    for (std::size_t k = 0; k < fields && timeColumn < 0; ++k) {
        // Elapsed seconds at a one-second interval count like a scan number: the title tells.
        if (kinds[k] == CellKind::Number && increasing[k] && timeTitle(titles[k])) {
            timeColumn = static_cast<std::int64_t>(k);
        }
    }
    FormatConfig layout;
    layout.configName = sniffedLayoutName;
    layout.named = true;
    // Positions in the layout start at 1, so index 9 is stored as row 10. The same holds for the
    // time column and the dropped positions, where 0 is free to mean no time column.
    layout.titleRow = static_cast<std::int32_t>(titleIndex + 1);
    layout.separator = std::string(1, best->separator);
    layout.decimalMark = best->mark;
    layout.quoted = quoted;
    layout.titleUnits = "()";
    // Lines from the titles down to the units, 1 when directly below; 0 means there is no unit
    // row.
    layout.unitRowOffset = unitIndex >= 0 ? static_cast<std::int32_t>(unitIndex - titleIndex) : 0;
    layout.timeColumnPosition = timeColumn >= 0 ? static_cast<std::int32_t>(timeColumn + 1) : 0;
    std::size_t channels = 0;
    for (std::size_t k = 0; k < fields; ++k) {
        if (static_cast<std::int64_t>(k) == timeColumn) {
            continue;
        }
        // The chosen time column was skipped above, so elapsed seconds 1, 2, 3 are kept although
        // they count like a scan number. Any further time column is dropped here, as are columns
        // that are blank throughout or hold text.
        const bool bookkeeping = !anyFilled[k] || anyText[k] || kinds[k] == CellKind::Time ||
                                 (counting[k] && block.count > 1) || bookkeepingTitle(titles[k]);
        if (bookkeeping) {
            layout.droppedPositions.push_back(static_cast<std::int32_t>(k + 1));
        } else {
            ++channels;
        }
    }
    // With each column either time or bookkeeping there is nothing to plot or measure, so the
    // table is not accepted as a layout.
    if (channels == 0) {
        return std::nullopt;
    }
    SniffedLayout sniffed;
    sniffed.summary = "格式：自动识别（分隔符 " + separatorText(best->separator);
    if (best->mark == ',') {
        sniffed.summary += "，小数逗号";
    }
    if (quoted) {
        sniffed.summary += "，引号";
    }
    sniffed.summary += "，标题行 " + std::to_string(titleIndex + 1);
    if (unitIndex >= 0) {
        sniffed.summary += "，单位行 " + std::to_string(unitIndex + 1);
    }
    sniffed.summary += timeColumn >= 0 ? "，时间列 " + std::string(trimmed(titles[static_cast<std::size_t>(timeColumn)]))
                                       : std::string("，无时间列");
    sniffed.summary += "，" + std::to_string(channels) + " 个通道）";
    sniffed.layout = std::move(layout);
    return sniffed;
}

// The lowest score wins and a tie goes to the earlier encoding. Bytes that are all ASCII score 0
// as GBK, which nothing can beat, so they give GBK.
TextEncoding sniffCodePage(std::string_view rawHead) {
    TextEncoding best = TextEncoding::Gbk;
    std::size_t bestScore = SIZE_MAX;
    for (const TextEncoding encoding : {TextEncoding::Gbk, TextEncoding::ShiftJis, TextEncoding::Windows1252}) {
        const std::string text = decodeBlock(rawHead, encoding);
        // Replacement characters, half-width katakana, private use and C1
        // controls are what a wrong code page makes of text.
        std::size_t score = 0;
        // Walks the decoded text as UTF-8, one code point at a time: EF BF BD gives 0xFFFD. The
        // length tests keep reads inside the text, and a sequence cut at the end is taken as
        // single bytes.
        for (std::size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            std::uint32_t cp = lead;
            std::size_t length = 1;
            if (lead >= 0xF0 && i + 3 < text.size()) {
                cp = (lead & 0x07u) << 18 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 12 |
                     (static_cast<unsigned char>(text[i + 2]) & 0x3Fu) << 6 | (static_cast<unsigned char>(text[i + 3]) & 0x3Fu);
                length = 4;
            } else if (lead >= 0xE0 && i + 2 < text.size()) {
                cp = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                     (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
                length = 3;
            } else if (lead >= 0xC0 && i + 1 < text.size()) {
                cp = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
                length = 2;
            }
            const bool unlikely = cp == 0xFFFD || (cp >= 0xFF61 && cp <= 0xFF9F) || (cp >= 0xE000 && cp <= 0xF8FF) ||
                                  (cp >= 0x80 && cp < 0xA0);
            // Accented Latin letters stand alone among ASCII; a run of them is a double-byte text misread.
            const bool latinRun = cp >= 0xC0 && cp < 0x250 && i + length < text.size() &&
                                  static_cast<unsigned char>(text[i + length]) >= 0xC3;
            // An unlikely character weighs four times a run of accented letters, which real text
            // can contain. The next byte must be 0xC3 or more, so an accented letter followed by a
            // sign such as ° (lead byte C2) is no run.
            score += unlikely ? 4 : latinRun ? 1 : 0;
            i += length;
        }
        if (encoding == TextEncoding::Gbk) {
            // Chinese text pairs two high bytes; a high byte before an ASCII
            // one is a single-byte code page read as GBK.
            for (std::size_t i = 0; i + 1 < rawHead.size(); ++i) {
                const auto lead = static_cast<unsigned char>(rawHead[i]);
                const auto trail = static_cast<unsigned char>(rawHead[i + 1]);
                // Looks at the raw bytes because GBK allows some ASCII values as second bytes, so
                // such a pair may decode without a replacement character. The bytes B0 43, "°C" in
                // Windows-1252, add 2.
                if (lead >= 0x81) {
                    score += trail < 0x80 ? 2 : 0;
                    // Steps over the second byte of the pair; taken as a lead itself, it would put
                    // all following pairs out of step.
                    ++i;
                }
            }
        }
        if (score < bestScore) {
            bestScore = score;
            best = encoding;
        }
    }
    return best;
}
