/*
 * Guides a user from an unknown text export to a FormatConfig that reads it. The start of the file
 * is decoded into a WizardHead, initialChoices derives a first set of WizardChoices from it, and
 * chooseTitleRow and refreshColumns keep rows and columns in step when a choice changes.
 * profileFromChoices turns the choices into a profile, which wizardPreview and checkChoices try
 * out on the same head. wizardStats reads the whole file with a profile, and WizardStatsJob runs
 * that on a worker thread, sharing one Run object per start with it.
 */
#include "app/logic/import_wizard.h"

#include "engine/channel_units.h"
#include "engine/data_reader.h"
#include "engine/layout_columns.h"
#include "engine/layout_sniffer.h"
#include "engine/row_parser.h"
#include "engine/text.h"
#include "engine/text_decoding.h"
#include "platform/file_bytes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>

namespace {

// Line numbers count from 1, and 0 stands for a row that was not chosen, which gives an empty view
// just like a number past the end. The result points into text and is valid only as long as text
// is.
std::string_view lineOf(std::string_view text, std::int32_t number) {
    if (number < 1) {
        return {};
    }
    const auto lines = textLines(text, static_cast<std::size_t>(number));
    return lines.size() == static_cast<std::size_t>(number) ? lines.back() : std::string_view();
}

std::string firstNonEmpty(std::string_view text) {
    for (const auto line : textLines(text, 1000)) {
        if (!trimWhitespace(line).empty()) {
            return std::string(line);
        }
    }
    return {};
}

bool asciiOnly(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Control bytes other than TAB and line ends: a binary file has many.
bool looksBinary(std::string_view text) {
    std::size_t control = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // The conditional binds more loosely than ||, so the whole test before the question mark
        // picks 1 or 0.
        control += (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f ? 1 : 0;
    }
    // More than one control byte in a hundred counts as binary: 1 in 100 bytes still passes (100 >
    // 100 fails), 2 in 100 do not. Multiplying instead of dividing keeps the fraction that integer
    // division would lose.
    return control > 0 && control * 100 > text.size();
}

// "[°C]" becomes "°C"; a unit without an opening bracket is just trimmed.
std::string stripBrackets(std::string unit) {
    if (unit.size() >= 2 && (unit.front() == '(' || unit.front() == '[')) {
        unit = unit.substr(1, unit.size() - 2);
    }
    return trimWhitespace(unit);
}

// Positions count from 1. A position past the end gives an empty string, so a unit or name row
// shorter than the title row reads as having no entry there.
std::string fieldAt(const std::vector<std::string>& fields, std::int32_t position) {
    return position >= 1 && static_cast<std::size_t>(position) <= fields.size()
               ? trimWhitespace(fields[static_cast<std::size_t>(position) - 1])
               : std::string();
}

// The separator most lines of the head use, among the usual ones and '|'.
char countedSeparator(std::string_view text) {
    char best = ',';
    std::size_t most = 0;
    for (const char separator : {',', ';', '\t', '|'}) {
        // Counts lines that hold the separator, not its occurrences, so a single line full of
        // commas cannot outvote many lines with one semicolon each. A tie keeps the earlier
        // separator of the list, and text with none of them gives ','.
        std::size_t count = 0;
        for (const auto line : textLines(text, wizardHeadLines)) {
            count += std::count(line.begin(), line.end(), separator) > 0 ? 1 : 0;
        }
        if (count > most) {
            most = count;
            best = separator;
        }
    }
    return best;
}

// Accepts more spellings than encodingKey writes: "cp936" is read as Gbk and goes back out as
// "gbk". A key not listed here, the empty one included, becomes Auto.
WizardEncoding encodingChoice(const std::string& key) {
    return key == "utf-8"                            ? WizardEncoding::Utf8
           : key == "utf-16le"                       ? WizardEncoding::Utf16LE
           : key == "utf-16be"                       ? WizardEncoding::Utf16BE
           : key == "gbk" || key == "cp936"          ? WizardEncoding::Gbk
           : key == "shift-jis" || key == "cp932"    ? WizardEncoding::ShiftJis
           : key == "windows-1252" || key == "cp1252" ? WizardEncoding::Windows1252
                                                     : WizardEncoding::Auto;
}

// The empty key for Auto reads back as Auto through encodingChoice, so a new encoding needs an
// entry in both functions.
const char* encodingKey(WizardEncoding encoding) {
    switch (encoding) {
    case WizardEncoding::Utf8: return "utf-8";
    case WizardEncoding::Utf16LE: return "utf-16le";
    case WizardEncoding::Utf16BE: return "utf-16be";
    case WizardEncoding::Gbk: return "gbk";
    case WizardEncoding::ShiftJis: return "shift-jis";
    case WizardEncoding::Windows1252: return "windows-1252";
    case WizardEncoding::Auto: break;
    }
    return "";
}

const char* timeFormatKey(WizardTimeFormat format) {
    switch (format) {
    case WizardTimeFormat::Dmy: return "dmy";
    case WizardTimeFormat::Mdy: return "mdy";
    case WizardTimeFormat::Ymd: return "ymd";
    case WizardTimeFormat::Elapsed: return "elapsed";
    case WizardTimeFormat::Seconds: return "seconds";
    case WizardTimeFormat::Auto: break;
    }
    return "";
}

// The inverse of timeFormatKey. It is also given a layout's dateOrder, whose "dmy" and "mdy" use
// the same words.
WizardTimeFormat timeFormatChoice(const std::string& key) {
    return key == "dmy"       ? WizardTimeFormat::Dmy
           : key == "mdy"     ? WizardTimeFormat::Mdy
           : key == "ymd"     ? WizardTimeFormat::Ymd
           : key == "elapsed" ? WizardTimeFormat::Elapsed
           : key == "seconds" ? WizardTimeFormat::Seconds
                              : WizardTimeFormat::Auto;
}

// The line whose first field is key, counting from 1; 0 when none.
std::int32_t keyedLine(std::string_view text, const std::string& key, char separator, bool quoted) {
    // Without this an empty key would match the first line whose first field is blank. The 0 means
    // "no such row", as it does in unitRow and nameRow.
    if (key.empty()) {
        return 0;
    }
    std::int32_t number = 0;
    for (const auto line : textLines(text, 100000)) {
        ++number;
        const auto fields = splitFields(line, separator, quoted);
        if (!fields.empty() && trimWhitespace(fields.front()) == key) {
            return number;
        }
    }
    return 0;
}

// A cell as the reader sees it: blanks and quotes around it removed.
std::string cellText(std::string_view cell) {
    std::string text = trimWhitespace(cell);
    // Trimmed again inside the quotes, so the cell "\" 12.5 \"" yields 12.5. One pair of quotes is
    // removed, and a lone quote character stays because of the size test.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text = trimWhitespace(std::string_view(text).substr(1, text.size() - 2));
    }
    return text;
}

bool isMarkerText(const std::string& text) {
    std::string upper;
    for (const char c : text) {
        // toupper is undefined for negative values, which a plain char holding a UTF-8 byte may
        // have; hence the cast.
        upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    // "---" is a marker while "--" is not. The two words are searched for inside the text, so
    // "+Over" matches as well.
    const bool dashes = text.size() >= 3 && text.find_first_not_of('-') == std::string::npos;
    return dashes || upper.find("BURNOUT") != std::string::npos || upper.find("OVER") != std::string::npos;
}

}  // namespace

WizardHead wizardHeadFromBytes(std::string path, std::string bytes, bool cut) {
    WizardHead head;
    head.path = std::move(path);
    // The undecoded bytes are kept so that decodeWizardHead can apply another encoding later
    // without reading the file again.
    head.raw = std::move(bytes);
    head.cut = cut;
    head.detected = detectEncoding(head.raw);
    bool bigEndian = false;
    // A second look for UTF-16 when detectEncoding did not report it; it overrides the other
    // answers. The code page is sniffed only when there are bytes from 0x80 up, since pure ASCII
    // gives nothing to tell one code page from another.
    if (head.detected != TextEncoding::Utf16LE && head.detected != TextEncoding::Utf16BE &&
        looksLikeUtf16(head.raw, bigEndian)) {
        head.detected = bigEndian ? TextEncoding::Utf16BE : TextEncoding::Utf16LE;
    } else if (isCodePage(head.detected) && !asciiOnly(head.raw)) {
        head.detected = sniffCodePage(head.raw);
    }
    decodeWizardHead(head, WizardEncoding::Auto);
    return head;
}

// Reads the start of the file and hands it to wizardHeadFromBytes. When the file cannot be opened
// the head carries just its path and a problem text, and that text makes wizardPreview and
// checkChoices stop at once.
WizardHead readWizardHead(const std::string& path) {
    FileHandle file = FileHandle::openRegular(path);
    if (!file.isOpen()) {
        WizardHead head;
        head.path = path;
        head.problem = "无法打开文件：" + path;
        return head;
    }
    // One byte more than the limit is requested: if it arrives, the file goes on past the head,
    // and the extra byte is dropped again below. A file of exactly wizardHeadBytes bytes is
    // therefore not marked as cut.
    std::string bytes(wizardHeadBytes + 1, '\0');
    const std::int64_t read = file.readSome(bytes.data(), bytes.size());
    bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
    const bool cut = bytes.size() > wizardHeadBytes;
    if (cut) {
        bytes.resize(wizardHeadBytes);
    }
    return wizardHeadFromBytes(path, std::move(bytes), cut);
}

// Works from head.raw each time, so it can be called again for another encoding and replaces text,
// lines and problem. Auto means the encoding found in wizardHeadFromBytes. Choices made from the
// earlier text are not touched here.
void decodeWizardHead(WizardHead& head, WizardEncoding encoding) {
    TextEncoding chosen = head.detected;
    switch (encoding) {
    case WizardEncoding::Utf8: chosen = TextEncoding::Utf8; break;
    case WizardEncoding::Utf16LE: chosen = TextEncoding::Utf16LE; break;
    case WizardEncoding::Utf16BE: chosen = TextEncoding::Utf16BE; break;
    case WizardEncoding::Gbk: chosen = TextEncoding::Gbk; break;
    case WizardEncoding::ShiftJis: chosen = TextEncoding::ShiftJis; break;
    case WizardEncoding::Windows1252: chosen = TextEncoding::Windows1252; break;
    case WizardEncoding::Auto: break;
    }
    head.text = decodeBlock(head.raw, chosen);
    if (head.cut) {
        // The last line is cut; it is neither shown nor read.
        const std::size_t lineFeed = head.text.rfind('\n');
        // A cut head without a single line feed has no complete line, so the text becomes empty
        // and the check below reports lines that are too long.
        head.text.resize(lineFeed == std::string::npos ? 0 : lineFeed + 1);
    }
    head.lines.clear();
    for (const auto line : textLines(head.text, wizardHeadLines)) {
        head.lines.emplace_back(line);
    }
    head.problem.clear();
    // Counted over the decoded text rather than head.lines, because the second row with content
    // may lie below the lines that are shown.
    std::size_t filled = 0;
    for (const auto& line : textLines(head.text, 100000)) {
        filled += trimWhitespace(line).empty() ? 0 : 1;
    }
    // The order picks the most telling message. A cut head with fewer than two filled lines has to
    // be tested before the plain case, or a file with huge lines would be reported as having just
    // one line.
    if (head.raw.empty()) {
        head.problem = "文件是空的。";
    } else if (looksBinary(head.text)) {
        head.problem = "文件不是文本导出（含二进制字节），无法按格式读取。";
    } else if (head.cut && filled < 2) {
        head.problem = "文件开头 256 KiB 内不足两行：行太长（列太多？），向导只读文件开头。";
    } else if (filled < 2) {
        head.problem = "文件只有一行，没有标题行和数据行可供选择。";
    }
}

// Takes the first field of the line as the text that later recognises such files. With ',' as
// separator, "Start 12.03.2024,x" gives the field "Start 12.03.2024"; its first digit is at index
// 6, which leaves "Start " and, once trimmed, "Start". "A1 log" has its digit at index 1 and stays
// whole.
std::string proposedIdentifier(std::string_view firstLine, char separator) {
    // find returns npos when the separator is absent; min turns that into the length, so the whole
    // line is the field.
    std::string_view field = firstLine.substr(0, std::min(firstLine.find(separator), firstLine.size()));
    // These three bytes are the UTF-8 byte order mark, which would otherwise become an invisible
    // part of the identifier.
    if (field.size() >= 3 && field.front() == '\xEF' && field[1] == '\xBB' && field[2] == '\xBF') {
        field.remove_prefix(3);
    }
    const std::size_t digit = field.find_first_of("0123456789");
    // A date or serial number changes from file to file; a short name keeps its digits.
    if (digit != std::string_view::npos && digit >= 3) {
        field = field.substr(0, digit);
    }
    std::string identifier(utf8Prefix(field, 60));
    // Blanks go from the end only. The identifier is compared with the start of the line, so
    // removing leading blanks would stop it from matching.
    while (!identifier.empty() && (identifier.back() == ' ' || identifier.back() == '\t')) {
        identifier.pop_back();
    }
    return identifier;
}

// Auto gives an empty unit, which profileFromChoices takes as "write no unit for this column".
std::string unitOfKind(WizardKind kind, const std::string& otherUnit) {
    switch (kind) {
    case WizardKind::Celsius: return "°C";
    case WizardKind::Fahrenheit: return "°F";
    case WizardKind::Kelvin: return "K";
    case WizardKind::Volt: return "V";
    case WizardKind::Millivolt: return "mV";
    case WizardKind::Other: return trimWhitespace(otherUnit);
    case WizardKind::Auto: break;
    }
    return {};
}

WizardKind kindOfUnit(const std::string& unit) {
    const UnitReading reading = readUnit(unit);
    if (!reading.known) {
        return WizardKind::Auto;
    }
    if (reading.kind == ChannelKind::Temperature) {
        // Fahrenheit is tested before the offset, so a Fahrenheit reading with an offset is not
        // taken for Kelvin. After that a non-zero offset means Kelvin and zero means Celsius.
        return reading.fahrenheit ? WizardKind::Fahrenheit : reading.offset != 0.0 ? WizardKind::Kelvin : WizardKind::Celsius;
    }
    if (reading.kind == ChannelKind::Voltage) {
        return reading.factor != 1.0 ? WizardKind::Millivolt : WizardKind::Volt;
    }
    return WizardKind::Other;
}

// Rebuilds the column list from the title, unit and name rows. It reads those row numbers, the
// separator, the quoting and the time columns, so it has to run after they are set. A column whose
// place, title and unit are unchanged keeps what the user chose for it; another one starts from
// defaults.
void refreshColumns(WizardChoices& choices, const WizardHead& head) {
    const std::string_view titleLine = lineOf(head.text, choices.titleRow);
    // A row of very many titles is counted, not split: the wizard refuses it.
    if (static_cast<std::size_t>(std::count(titleLine.begin(), titleLine.end(), choices.separator)) >= wizardMaxColumns) {
        // One column over the limit is the sign for "too many" that wizardPreview,
        // missingCandidates and checkChoices test for. N separators make N + 1 fields when none is
        // quoted, so the count already reaches the limit at wizardMaxColumns separators.
        choices.columns.assign(wizardMaxColumns + 1, WizardColumn{});
        return;
    }
    const auto titles = splitFields(titleLine, choices.separator, choices.quoted);
    const auto units = splitFields(lineOf(head.text, choices.unitRow), choices.separator, choices.quoted);
    const auto names = splitFields(lineOf(head.text, choices.nameRow), choices.separator, choices.quoted);
    std::vector<WizardColumn> columns;
    for (std::size_t p = 0; p < titles.size(); ++p) {
        const auto position = static_cast<std::int32_t>(p + 1);
        WizardColumn column;
        column.title = trimWhitespace(titles[p]);
        column.fileUnit = stripBrackets(fieldAt(units, position));
        // The unit row comes first; a unit inside the title counts only when that row has nothing
        // for the column.
        if (column.fileUnit.empty()) {
            column.fileUnit = unitFromTitle(column.title);
        }
        const std::string name = fieldAt(names, position);
        // Title "101" with name "Inlet" gives "101 Inlet"; a name equal to the title is not
        // repeated.
        column.defaultName = name.empty() || name == column.title ? column.title : column.title + " " + name;
        // Earlier choices for a column of the same title stay.
        if (p < choices.columns.size() && choices.columns[p].title == column.title &&
            choices.columns[p].fileUnit == column.fileUnit) {
            WizardColumn kept = choices.columns[p];
            // A name still at its default follows the new default, for example after another name
            // row is picked. A name the user typed stays.
            if (kept.name == kept.defaultName) {
                kept.name = column.defaultName;
            }
            kept.defaultName = column.defaultName;
            columns.push_back(std::move(kept));
            continue;
        }
        // A column with no title and no name is called "列 3" by its position. This differs from
        // its empty defaultName, so profileFromChoices writes it into the profile as an override.
        column.name = column.defaultName.empty() ? "列 " + std::to_string(position) : column.defaultName;
        column.kind = kindOfUnit(column.fileUnit);
        if (column.kind == WizardKind::Other) {
            column.unitText = column.fileUnit;
        }
        column.keep = position != choices.timeColumn && position != choices.fractionColumn;
        columns.push_back(std::move(column));
    }
    choices.columns = std::move(columns);
}

void chooseTitleRow(WizardChoices& choices, const WizardHead& head, std::int32_t line) {
    if (line < 1) {
        return;
    }
    // Rows below the titles (a unit row, the data) move with them; rows above
    // stay where they are while they are still above.
    const std::int32_t oldTitle = choices.titleRow;
    const auto follow = [&](std::int32_t row) {
        if (row == 0) {
            return 0;
        }
        const std::int32_t moved = row > oldTitle ? row - oldTitle + line : row;
        // A row that would coincide with the new title line, or lie more than 1000 lines from it,
        // is given up and becomes 0. checkChoices applies the same limit of 1000.
        return moved == line || std::abs(moved - line) > 1000 ? 0 : moved;
    };
    choices.unitRow = follow(choices.unitRow);
    choices.nameRow = follow(choices.nameRow);
    choices.firstDataRow = std::max({choices.firstDataRow > oldTitle ? choices.firstDataRow - oldTitle + line : line + 1,
                                     choices.unitRow + 1, choices.nameRow + 1, line + 1});
    choices.titleRow = line;
    refreshColumns(choices, head);
}

// Makes the first guess for a file: a layout recognised by the first line, else a sniffed one,
// else titles on the first non-empty line. When a layout is found, its rows, time columns, missing
// markers and channel names are carried over into the choices.
WizardChoices initialChoices(const WizardHead& head, const std::vector<FormatConfig>& userProfiles) {
    WizardChoices choices;
    const std::string firstLine = firstNonEmpty(head.text);
    choices.separator = countedSeparator(head.text);
    std::optional<FormatConfig> layout;
    const std::vector<FormatConfig> layouts = layoutsToTry(std::string(), userProfiles);
    // Two passes over the same list. The first takes layouts with headerContains words, and one of
    // those words must occur in the text; the second takes layouts without words on the first line
    // alone. The first match wins, and a layout whose words are absent is not accepted in either
    // pass.
    for (const bool withWords : {true, false}) {
        for (const auto& candidate : layouts) {
            if (layout || candidate.headerContains.empty() == withWords ||
                !startsWith(firstLine, candidate.firstLineIdentifier)) {
                continue;
            }
            const bool words = std::any_of(candidate.headerContains.begin(), candidate.headerContains.end(),
                                           [&](const std::string& word) { return head.text.find(word) != std::string::npos; });
            if (!withWords || words) {
                layout = candidate;
            }
        }
    }
    if (!layout) {
        if (auto sniffed = sniffLayout(head.text)) {
            layout = std::move(sniffed->layout);
        }
    }
    choices.firstLineIdentifier = proposedIdentifier(firstLine, choices.separator);
    if (!layout) {
        // Nothing reads it: titles on the first non-empty line, data below.
        std::int32_t line = 1;
        for (const auto text : textLines(head.text, wizardHeadLines)) {
            if (!trimWhitespace(text).empty()) {
                break;
            }
            ++line;
        }
        chooseTitleRow(choices, head, line);
        return choices;
    }
    const TitleRowSearch search = findLayoutTitleRow(head.text, *layout);
    if (!search.message.empty()) {
        chooseTitleRow(choices, head, 1);
        return choices;
    }
    const std::string_view titleRow = std::string_view(head.text).substr(search.titleBegin, search.titleEnd - search.titleBegin);
    choices.separator = layoutSeparator(titleRow, *layout, choices.separator);
    choices.firstLineIdentifier = !layout->firstLineIdentifier.empty() ? layout->firstLineIdentifier
                                                                       : proposedIdentifier(firstLine, choices.separator);
    if (std::any_of(userProfiles.begin(), userProfiles.end(),
                    [&](const FormatConfig& profile) { return profile.configName == layout->configName; })) {
        choices.profileName = layout->configName;  // saving again replaces it, after asking
    }
    choices.encoding = encodingChoice(layout->encoding);
    choices.decimalMark = layout->decimalMark;
    choices.quoted = layout->quoted;
    const LayoutColumns columns = layoutColumns(head.text, search.titleBegin, search.titleEnd, *layout, choices.separator, true);
    choices.titleRow = static_cast<std::int32_t>(search.lineNumber);
    // An offset counts from the title row: titles on 10 with offset 1 give 11. Offset 0 means the
    // layout names the row by its key instead, and keyedLine returns 0 if there is no such row.
    choices.unitRow = layout->unitRowOffset != 0 ? choices.titleRow + layout->unitRowOffset
                                                 : keyedLine(head.text, layout->unitRowKey, choices.separator, layout->quoted);
    choices.nameRow = layout->nameRowOffset != 0 ? choices.titleRow + layout->nameRowOffset
                                                 : keyedLine(head.text, layout->nameRowKey, choices.separator, layout->quoted);
    choices.firstDataRow = choices.titleRow + 1 + static_cast<std::int32_t>(columns.linesBeforeData);
    choices.dataEndPrefix = !layout->dataEndPrefixes.empty() ? layout->dataEndPrefixes.front() : layout->dataEndKeyword;
    // The engine counts positions from 0 and uses a negative value for "none"; the choices count
    // from 1.
    if (columns.timePosition >= 0) {
        choices.time = WizardTime::Column;
        choices.timeColumn = static_cast<std::int32_t>(columns.timePosition) + 1;
    }
    if (columns.fractionColumn >= 0) {
        choices.time = WizardTime::DateAndFraction;
        // fractionColumn is an index among the kept columns, not a place in the file, so it goes
        // through keptPositions. With kept positions 0, 2, 3 and fractionColumn 1, the place is 2
        // and the choice becomes column 3.
        choices.fractionColumn =
            static_cast<std::int32_t>(columns.keptPositions[static_cast<std::size_t>(columns.fractionColumn)]) + 1;
        choices.fractionScale = columns.fractionScale;
    }
    choices.timeFormat = timeFormatChoice(!layout->timeFormat.empty() ? layout->timeFormat : layout->dateOrder);
    choices.missingTexts = layout->missingTexts;
    choices.missingNumbers = layout->missingNumbers;
    choices.missingNumbers.insert(choices.missingNumbers.end(), columns.missingNumbers.begin(), columns.missingNumbers.end());
    // Needs the rows, separator and time columns set above. The loop below then overwrites names
    // and units, so this call cannot move after it.
    refreshColumns(choices, head);
    // The layout's own choice of channels, names and units.
    for (std::size_t p = 0; p < choices.columns.size() && choices.columns.size() <= wizardMaxColumns; ++p) {
        WizardColumn& column = choices.columns[p];
        // Finds where file position p sits among the kept columns; headers and units are indexed
        // by that place. A position that was not kept gives the end iterator, and column.keep is
        // then false before index is used on them.
        const auto at = std::find(columns.keptPositions.begin(), columns.keptPositions.end(), p);
        const auto index = static_cast<std::size_t>(at - columns.keptPositions.begin());
        column.keep = at != columns.keptPositions.end() && static_cast<std::int64_t>(index) != columns.fractionColumn &&
                      static_cast<std::int32_t>(p + 1) != choices.timeColumn;
        if (column.keep) {
            // A name the file's rows do not make (a profile's own, titles
            // joined from several rows) is written into the next profile.
            column.name = columns.headers[index];
            const std::string unit = !columns.units[index].empty() ? columns.units[index] : unitFromTitle(columns.headers[index]);
            column.fileUnit = unit;
            column.kind = kindOfUnit(unit);
            column.unitText = column.kind == WizardKind::Other ? unit : std::string();
        }
    }
    return choices;
}

// Labels the shown lines and columns for display. Once the end prefix is met, the lines after it
// are AfterEnd. Lines between the titles and the first data row that are neither unit nor name row
// stay Preamble.
WizardMarks wizardMarks(const WizardChoices& choices, const WizardHead& head) {
    WizardMarks marks;
    bool ended = false;
    for (std::size_t i = 0; i < head.lines.size(); ++i) {
        const auto number = static_cast<std::int32_t>(i + 1);
        LineMark mark = LineMark::Preamble;
        if (ended) {
            mark = LineMark::AfterEnd;
        } else if (number == choices.titleRow) {
            mark = LineMark::Title;
        } else if (number == choices.unitRow) {
            mark = LineMark::Unit;
        } else if (number == choices.nameRow) {
            mark = LineMark::Name;
        } else if (number >= choices.firstDataRow) {
            // Compared from the first data row on, so a preamble line with the same beginning does
            // not end the data.
            if (!choices.dataEndPrefix.empty() && startsWith(head.lines[i], choices.dataEndPrefix)) {
                mark = LineMark::End;
                ended = true;
            } else {
                mark = LineMark::Data;
            }
        }
        marks.lines.push_back(mark);
    }
    for (std::size_t p = 0; p < choices.columns.size() && p < wizardMaxColumns; ++p) {
        const auto position = static_cast<std::int32_t>(p + 1);
        using Column = WizardMarks::Column;
        // Time and fraction are tested before keep, in line with profileFromChoices, which also
        // skips those columns whatever their keep flag says.
        marks.columns.push_back(choices.time != WizardTime::None && position == choices.timeColumn ? Column::Time
                                : choices.time == WizardTime::DateAndFraction && position == choices.fractionColumn
                                    ? Column::Fraction
                                : choices.columns[p].keep ? Column::Channel
                                                          : Column::Dropped);
    }
    return marks;
}

// Translates the choices into the profile used by the preview, the checks and the saved text.
// Columns are handled by exception: time columns are set by position, unticked ones go to
// droppedPositions, and a kept one gets an override only if it has a unit or a name of its own.
FormatConfig profileFromChoices(const WizardChoices& choices) {
    FormatConfig profile;
    profile.named = true;
    profile.configName = choices.profileName;
    profile.firstLineIdentifier = choices.firstLineIdentifier;
    // Tried before the built-in layouts of the same first line.
    profile.headerContains = {choices.firstLineIdentifier};
    profile.encoding = encodingKey(choices.encoding);
    profile.separator = std::string(1, choices.separator);
    profile.decimalMark = choices.decimalMark;
    profile.quoted = choices.quoted;
    profile.titleRow = choices.titleRow;
    // Stored as a distance from the titles, negative for a row above them: units on 8 with titles
    // on 10 give -2. A row of 0 gives 0, meaning no such row, which is why a row equal to the
    // title row must not be chosen.
    profile.unitRowOffset = choices.unitRow > 0 ? choices.unitRow - choices.titleRow : 0;
    profile.nameRowOffset = choices.nameRow > 0 ? choices.nameRow - choices.titleRow : 0;
    profile.firstDataRow = choices.firstDataRow;
    if (!choices.dataEndPrefix.empty()) {
        profile.dataEndPrefixes = {choices.dataEndPrefix};
    }
    if (choices.time != WizardTime::None) {
        profile.timeColumnPosition = choices.timeColumn;
        profile.timeFormat = timeFormatKey(choices.timeFormat);
        if (choices.timeFormat == WizardTimeFormat::Dmy || choices.timeFormat == WizardTimeFormat::Mdy) {
            profile.dateOrder = profile.timeFormat;
        }
    }
    if (choices.time == WizardTime::DateAndFraction) {
        profile.fractionColumnPosition = choices.fractionColumn;
        profile.fractionScale = choices.fractionScale;
    }
    for (std::size_t p = 0; p < choices.columns.size(); ++p) {
        const WizardColumn& column = choices.columns[p];
        const auto position = static_cast<std::int32_t>(p + 1);
        const bool timeHere = choices.time != WizardTime::None &&
                              (position == choices.timeColumn ||
                               (choices.time == WizardTime::DateAndFraction && position == choices.fractionColumn));
        if (timeHere) {
            continue;
        }
        if (!column.keep) {
            profile.droppedPositions.push_back(position);
            continue;
        }
        FormatConfig::ColumnOverride given;
        given.position = position;
        given.unit = unitOfKind(column.kind, column.unitText);
        // An unchanged name is left out so that the profile takes the title from each file it
        // reads; writing it would fix this file's title.
        given.name = column.name != column.defaultName ? trimWhitespace(column.name) : std::string();
        if (!given.unit.empty() || !given.name.empty()) {
            profile.columnOverrides.push_back(std::move(given));
        }
    }
    profile.missingTexts = choices.missingTexts;
    profile.missingNumbers = choices.missingNumbers;
    return profile;
}

// Reads the first data rows of the head the way the profile would. The channels come from the
// engine's own layout functions, while the cells are parsed here with the same missing texts and
// numbers as the profile. For each channel the text of a cell is kept next to its value, and NaN
// marks a gap.
WizardPreview wizardPreview(const WizardChoices& choices, const WizardHead& head) {
    WizardPreview preview;
    if (!head.problem.empty()) {
        preview.problem = head.problem;
        return preview;
    }
    if (choices.columns.size() > wizardMaxColumns) {
        preview.problem = "标题行超过 " + std::to_string(wizardMaxColumns) + " 列，向导不显示预览。";
        return preview;
    }
    const FormatConfig profile = profileFromChoices(choices);
    const TitleRowSearch search = findLayoutTitleRow(head.text, profile);
    if (!search.message.empty()) {
        preview.problem = "标题行不在文件开头部分。";
        return preview;
    }
    const LayoutColumns columns =
        layoutColumns(head.text, search.titleBegin, search.titleEnd, profile, choices.separator, true);
    // Runs in step with preview.channels: entry i is the file position of channel i. The fraction
    // column is left out of both.
    std::vector<std::size_t> positions;
    for (std::size_t k = 0; k < columns.headers.size(); ++k) {
        if (static_cast<std::int64_t>(k) == columns.fractionColumn) {
            continue;
        }
        WizardPreview::Channel channel;
        channel.title = columns.headers[k];
        channel.unit = !columns.units[k].empty() ? columns.units[k] : unitFromTitle(channel.title);
        const UnitReading reading = readUnit(channel.unit);
        channel.kind = reading.kind;
        channel.kindFromUnit = reading.known;
        preview.channels.push_back(std::move(channel));
        positions.push_back(columns.keptPositions[k]);
    }
    CellSyntax cells;
    cells.missingTexts = profile.missingTexts;
    cells.missingNumbers = profile.missingNumbers;
    cells.missingNumbers.insert(cells.missingNumbers.end(), columns.missingNumbers.begin(), columns.missingNumbers.end());
    addStandardMissingValues(cells);
    std::int32_t number = 0;
    for (const auto line : textLines(head.text, 1000000)) {
        ++number;
        // The line number is counted before blank lines are skipped, since firstDataRow is a line
        // number of the file. Blank lines do not use up preview rows.
        if (number < choices.firstDataRow || trimWhitespace(line).empty()) {
            continue;
        }
        if (!choices.dataEndPrefix.empty() && startsWith(line, choices.dataEndPrefix)) {
            break;
        }
        if (preview.cells.size() >= wizardPreviewRows) {
            break;
        }
        const auto fields = splitFields(line, choices.separator, choices.quoted);
        // A data line may have fewer fields than the title row; the missing ones become empty text
        // instead of reading past the end.
        const auto field = [&fields](std::size_t p) { return p < fields.size() ? cellText(fields[p]) : std::string(); };
        preview.times.push_back(columns.timePosition >= 0 ? field(static_cast<std::size_t>(columns.timePosition))
                                                          : std::string());
        std::vector<std::string> texts;
        std::vector<double> values;
        for (const std::size_t p : positions) {
            std::string text = field(p);
            // Stays NaN unless the cell passes each test: not a missing text, a number under the
            // chosen decimal mark, not a missing number, and smaller in magnitude than
            // missingMagnitudeAtLeast. The text is stored either way.
            double value = std::numeric_limits<double>::quiet_NaN();
            const bool marker = std::find(cells.missingTexts.begin(), cells.missingTexts.end(), text) != cells.missingTexts.end();
            double parsed = 0.0;
            if (!marker && parseNumber(text, parsed, choices.decimalMark) &&
                std::find(cells.missingNumbers.begin(), cells.missingNumbers.end(), parsed) == cells.missingNumbers.end() &&
                std::fabs(parsed) < cells.missingMagnitudeAtLeast) {
                value = parsed;
            }
            texts.push_back(std::move(text));
            values.push_back(value);
        }
        preview.cells.push_back(std::move(texts));
        preview.values.push_back(std::move(values));
    }
    if (preview.channels.empty()) {
        preview.problem = "没有保留的通道。";
    } else if (preview.cells.empty()) {
        preview.problem = "数据起始行之后没有数据行。";
    }
    return preview;
}

// Collects cells that look like gap markers so that the user can be asked about them. It looks at
// every field of the data lines, dropped columns included, and leaves out what is already chosen
// or already found.
MissingCandidates missingCandidates(const WizardChoices& choices, const WizardHead& head) {
    MissingCandidates found;
    if (choices.columns.size() > wizardMaxColumns) {
        return found;
    }
    std::int32_t number = 0;
    for (const auto line : textLines(head.text, 100000)) {
        ++number;
        if (number < choices.firstDataRow) {
            continue;
        }
        if (!choices.dataEndPrefix.empty() && startsWith(line, choices.dataEndPrefix)) {
            break;
        }
        for (const auto& field : splitFields(line, choices.separator, choices.quoted)) {
            const std::string text = cellText(field);
            double value = 0.0;
            if (parseNumber(text, value, choices.decimalMark)) {
                if (std::fabs(value) > 1e30 &&
                    std::find(choices.missingNumbers.begin(), choices.missingNumbers.end(), value) == choices.missingNumbers.end() &&
                    std::find(found.numbers.begin(), found.numbers.end(), value) == found.numbers.end()) {
                    found.numbers.push_back(value);
                }
            } else if (isMarkerText(text) &&
                       std::find(choices.missingTexts.begin(), choices.missingTexts.end(), text) == choices.missingTexts.end() &&
                       std::find(found.texts.begin(), found.texts.end(), text) == found.texts.end()) {
                found.texts.push_back(text);
            }
        }
    }
    return found;
}

// Replaces both marker lists with what was typed. "-999; BURNOUT" gives the number -999 and the
// text BURNOUT. Repeated separators produce empty tokens, which are skipped.
void setMissingMarkers(WizardChoices& choices, std::string_view typed) {
    choices.missingTexts.clear();
    choices.missingNumbers.clear();
    std::string token;
    const auto take = [&]() {
        if (token.empty()) {
            return;
        }
        double value = 0.0;
        // Parsed without choices.decimalMark; a comma could not be a decimal mark here, as it
        // separates tokens.
        if (parseNumber(token, value)) {
            choices.missingNumbers.push_back(value);
        } else {
            choices.missingTexts.push_back(token);
        }
        token.clear();
    };
    for (const char c : typed) {
        if (c == ' ' || c == ',' || c == ';' || c == '\t') {
            take();
        } else {
            token.push_back(c);
        }
    }
    // The last token has no separator after it, so it is taken here.
    take();
}

std::string missingMarkersText(const WizardChoices& choices) {
    std::string text;
    for (const auto& marker : choices.missingTexts) {
        text += (text.empty() ? "" : " ") + marker;
    }
    for (const double number : choices.missingNumbers) {
        char buffer[32];
        // 17 significant digits bring back exactly the same double, so the text can go through
        // setMissingMarkers again; 0.1 shows as 0.10000000000000001. The longest such text has 24
        // characters and fits the buffer.
        std::snprintf(buffer, sizeof(buffer), "%.17g", number);
        text += (text.empty() ? "" : " ") + std::string(buffer);
    }
    return text;
}

// Returns the first reason why the choices cannot be saved, or an empty string. The head and the
// column count are tested first because the later checks rely on real text and a real column list;
// the preview and the trial write come last as the costliest.
std::string checkChoices(const WizardChoices& choices, const WizardHead& head) {
    if (!head.problem.empty()) {
        return head.problem;
    }
    if (choices.columns.size() > wizardMaxColumns) {
        return "标题行超过 " + std::to_string(wizardMaxColumns) + " 列：这不像一行标题，请选另一行或另一个分隔符。";
    }
    if (choices.titleRow < 1 || static_cast<std::size_t>(choices.titleRow) > head.lines.size()) {
        return "标题行须在显示的前 " + std::to_string(wizardHeadLines) + " 行之内。";
    }
    if (choices.firstDataRow <= choices.titleRow) {
        return "数据起始行须在标题行之下。";
    }
    for (const std::int32_t row : {choices.unitRow, choices.nameRow}) {
        // 0 means the row is not used and is accepted. Either row may lie above the titles or
        // between them and the data.
        if (row != 0 && (row == choices.titleRow || row >= choices.firstDataRow || std::abs(row - choices.titleRow) > 1000)) {
            return "单位行和名称行须在数据之上，且不是标题行。";
        }
    }
    const auto fields = static_cast<std::int32_t>(choices.columns.size());
    if (choices.time != WizardTime::None && (choices.timeColumn < 1 || choices.timeColumn > fields)) {
        return "时间列须是标题行的一列（1 到 " + std::to_string(fields) + "）。";
    }
    if (choices.time == WizardTime::DateAndFraction &&
        (choices.fractionColumn < 1 || choices.fractionColumn > fields || choices.fractionColumn == choices.timeColumn)) {
        return "秒的小数部分须是时间列以外的一列。";
    }
    if (choices.firstLineIdentifier.empty() || choices.firstLineIdentifier.find('\n') != std::string::npos) {
        return "首行标识不能为空。";
    }
    if (choices.dataEndPrefix.find('\n') != std::string::npos) {
        return "数据结束前缀须是一行之内的文字。";
    }
    for (std::size_t p = 0; p < choices.columns.size(); ++p) {
        const WizardColumn& column = choices.columns[p];
        if (column.keep && column.kind == WizardKind::Other && trimWhitespace(column.unitText).empty()) {
            return "第 " + std::to_string(p + 1) + " 列是“其他”类型，需要填写单位。";
        }
    }
    // Catches what the single checks cannot see, such as no channel left or no data line after the
    // first data row.
    const WizardPreview preview = wizardPreview(choices, head);
    if (!preview.problem.empty()) {
        return preview.problem;
    }
    // What is written must read back as the same profile.
    const FormatConfig profile = profileFromChoices(choices);
    const std::string json = formatProfileJson(profile);
    // The profile is written, parsed and written again, and both texts must be equal. A value that
    // the writer or the parser alters or refuses is thus reported before anything is saved.
    const auto back = parseFormatProfiles(json);
    if (back.size() != 1 || formatProfileJson(back.front()) != json) {
        return "这些选择无法写成有效的格式文件。";
    }
    return {};
}

// Reads the whole file with this one profile and sums up each channel. It returns when the reading
// ends or fails, so WizardStatsJob calls it on a worker thread; progress is then called on that
// thread too.
WizardStats wizardStats(const std::string& path, const FormatConfig& profile, const std::atomic<bool>* cancel,
                        const std::function<void(double)>& progress) {
    WizardStats stats;
    ParsedData data;
    LayoutChoice choice;
    choice.forced = {profile};
    const ProgressCallback report = [&progress](ProcessingStage stage, double fraction, const std::string&) {
        // Other stages are ignored, so the fraction passed on belongs to the parsing alone.
        if (progress && stage == ProcessingStage::DataParsing) {
            progress(fraction);
        }
    };
    stats.ok = readDataFile(data, path, std::string(), ThreadMode::Auto, report, cancel, nullptr, &choice);
    // Copied before the test of ok, so that a failed reading still brings its reasons along.
    stats.messages = data.messages;
    if (!stats.ok) {
        return stats;
    }
    for (std::size_t k = 0; k < data.columns.size() && k < data.headers.size(); ++k) {
        WizardChannelStats channel;
        channel.title = data.headers[k];
        // As the analysis takes them: voltages by magnitude (by their unit, or
        // without one when every reading is within 1), the rest signed.
        const std::vector<double>& values = data.columns[k];
        const UnitReading unit = readUnit(k < data.units.size() ? data.units[k] : std::string());
        // Without a known unit, readings -0.4 and 0.002 are taken by magnitude and the maximum is
        // 0.4; a single 25.0 in the column makes all of them signed. Gaps do not affect the
        // decision.
        const bool magnitudes =
            unit.known ? unit.kind == ChannelKind::Voltage
                       : std::all_of(values.begin(), values.end(), [](double v) { return std::isnan(v) || std::fabs(v) <= 1.0; });
        double sum = 0.0;
        // Starting from minus infinity gives the right maximum for a channel with only negative
        // readings. A channel without readings reports NaN for both figures instead of this start
        // value or a division by zero.
        double max = -std::numeric_limits<double>::infinity();
        for (const double read : values) {
            if (std::isnan(read)) {
                ++channel.gaps;
                continue;
            }
            const double value = magnitudes ? std::fabs(read) : read;
            ++channel.count;
            sum += value;
            max = std::max(max, value);
        }
        channel.max = channel.count > 0 ? max : std::numeric_limits<double>::quiet_NaN();
        channel.mean = channel.count > 0 ? sum / static_cast<double>(channel.count) : std::numeric_limits<double>::quiet_NaN();
        stats.rows = std::max(stats.rows, data.columns[k].size());
        stats.channels.push_back(std::move(channel));
    }
    if (progress) {
        progress(1.0);
    }
    return stats;
}

// Cancels all workers before joining the first, so they wind down side by side. The joins block
// until the last has stopped; destroying a std::thread that is still joinable would end the
// program.
WizardStatsJob::~WizardStatsJob() {
    for (auto& worker : workers_) {
        worker.run->cancel = true;
    }
    for (auto& worker : workers_) {
        worker.thread.join();
    }
}

// Does not wait for the worker. Dropping current_ makes running, progress and result answer as if
// nothing had been started, while the cancelled thread stays in workers_ until a later reap or the
// destructor joins it.
void WizardStatsJob::cancel() {
    if (current_) {
        current_->cancel = true;
        current_.reset();
    }
    reap();
}

void WizardStatsJob::reap() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        // done is the last thing a worker sets, so joining here does not hold up the caller
        // noticeably. Workers still busy are left for the next call.
        if (it->run->done) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void WizardStatsJob::start(const std::string& path, const FormatConfig& profile) {
    cancel();
    auto run = std::make_shared<Run>();
    Worker worker;
    worker.run = run;
    // The thread holds copies of path and profile and its own share of the Run, and it does not
    // use this. An earlier run that is still stopping writes to its own Run, so it cannot mix its
    // result into the new one.
    worker.thread = std::thread([run, path, profile]() {
        WizardStats stats;
        try {
            stats = wizardStats(path, profile, &run->cancel, [&run](double fraction) {
                std::lock_guard lock(run->mutex);
                run->progress = fraction;
            });
        } catch (const std::exception& e) {
            stats.ok = false;
            stats.messages.push_back(e.what());
        }
        {
            std::lock_guard lock(run->mutex);
            run->result = std::move(stats);
        }
        // Set after the result is stored, because result() tests done first and then reads the
        // result; the other order could hand out an empty one.
        run->done = true;
    });
    current_ = run;
    workers_.push_back(std::move(worker));
}

bool WizardStatsJob::running() const {
    return current_ && !current_->done;
}

double WizardStatsJob::progress() const {
    if (!current_) {
        return 0.0;
    }
    // The worker writes the fraction under the same mutex.
    std::lock_guard lock(current_->mutex);
    return current_->progress;
}

// Gives nothing until the current run is done, and then a copy, so it can be asked for again until
// the next start or cancel.
std::optional<WizardStats> WizardStatsJob::result() const {
    if (!current_ || !current_->done) {
        return std::nullopt;
    }
    std::lock_guard lock(current_->mutex);
    return current_->result;
}
