/*
 * Renders one processed run either as a single JSON object or as a plain-text report, from the
 * same result, table rows and optional verdict and forecast. The JSON side builds small trees,
 * turns each into text through dumpJson and streams the pieces in a fixed key order, so that long
 * lists never exist as one tree. The text side collects rows of strings and leaves their alignment
 * to writeTable, which measures cells with terminalWidth. The inputs are only read, and no state
 * is kept between calls.
 */
#include "cli/report.h"

#include "engine/layout_sniffer.h"

#include "engine/time_axis.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <sstream>
#include <string_view>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Finite doubles as numbers (nlohmann writes the shortest round-trip form);
// JSON has no nan or infinity, so those become strings.
Json jsonNumber(double value) {
    // The spellings match those writeJsonNumber gives the column values, so a reader meets one
    // form of each special value.
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    return value;
}

// A number, or null where there is none (nan, or an infinite rise that
// only a broken cell can give).
Json numberOrNull(double value) {
    // Both branches are wrapped in Json because a double and nullptr have no common type for the
    // conditional.
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// The result's messages, then the verdict's.
std::vector<std::string> allMessages(const ProcessingResult& result, const RunVerdict* verdict) {
    // Works on a copy: the verdict's messages are appended without touching the result's own list.
    std::vector<std::string> messages = result.messages;
    if (verdict != nullptr) {
        messages.insert(messages.end(), verdict->messages.begin(), verdict->messages.end());
    }
    return messages;
}

// A channel whose values are all gaps has no maximum nor mean: null.
Json columnResultJson(const ColumnResult& r) {
    // Only nan becomes null here; an infinite statistic still goes through jsonNumber and comes
    // out as a string.
    const auto statistic = [](double value) { return std::isnan(value) ? Json(nullptr) : jsonNumber(value); };
    Json line{{"name", r.name},
              {"maxValue", statistic(r.maxValue)},
              {"average", statistic(r.average)},
              {"maxRow", r.maxRow},
              {"isVoltage", r.isVoltage},
              {"count", r.count}};
    // The two extra keys appear for Other channels only; temperatures and voltages are already
    // told apart by isVoltage.
    if (r.kind == ChannelKind::Other) {
        line["kind"] = "other";
        line["unit"] = r.unit;
    }
    return line;
}

// No rule gives null, while a rule that sets no bound gives an object with "channels" alone, so
// the two cases stay distinguishable. Bounds that are not set are left out rather than written as
// null.
Json limitJson(const std::optional<LimitRule>& rule) {
    if (!rule) {
        return nullptr;
    }
    Json limit{{"channels", rule->channels}};
    if (rule->riseK) {
        limit["riseK"] = *rule->riseK;
    }
    if (rule->maxC) {
        limit["maxC"] = *rule->maxC;
    }
    if (rule->milliohm) {
        limit["milliohm"] = *rule->milliohm;
    }
    return limit;
}

// Json is the ordered variant, so the order of the assignments here is the order in which
// writeResultJson later prints the keys.
void addVerdictJson(Json& line, const ProcessingResult& result, const RunVerdict& verdict) {
    line["time"] = Json{{"source", result.timeSource == TimeSource::Column ? "column" : "interval"},
                        {"durationS", runDurationS(result)}};
    Json channels = Json::array();
    for (const auto& channel : verdict.channels) {
        // One entry per verdict channel, in the verdict's order and without skipping any:
        // addForecastJson finds its channels in this array by position.
        channels.push_back(Json{{"name", channel.name},
                                {"riseMaxK", numberOrNull(channel.riseMaxK)},
                                {"stableAtS", numberOrNull(channel.stableAtS)},
                                {"limit", limitJson(channel.limit)},
                                {"verdict", verdictName(channel.verdict)}});
    }
    line["verdicts"] = std::move(channels);
    line["verdict"] = verdictName(verdict.verdict);
    line["stableAtS"] = numberOrNull(verdict.stableAtS);
}

// The verdict's entries each gain the channel's forecast; the run its
// forecast verdict. Numbers that are not finite are null.
void addForecastJson(Json& line, const RunForecast& forecast) {
    const auto finiteOrNull = [](double value) { return std::isfinite(value) ? Json(value) : Json(nullptr); };
    // addVerdictJson must have run on the same object before. Without its "verdicts" array this
    // access would create a null of size 0, and the loop would add no forecast at all.
    Json& channels = line["verdicts"];
    // Entries are matched by index, not by name, up to the shorter list: with 3 verdict entries
    // and 2 forecasts the third entry gets no "forecast" key.
    for (std::size_t i = 0; i < channels.size() && i < forecast.channels.size(); ++i) {
        const ChannelForecast& channel = forecast.channels[i];
        Json object{{"finalRiseK", finiteOrNull(channel.finalRiseK)},
                    {"finalRiseSdK", finiteOrNull(channel.finalRiseSdK)},
                    {"tauS", finiteOrNull(channel.tauS)},
                    {"stableAtS", finiteOrNull(channel.stableAtS)}};
        // The key is present only when there is a reason to tell; the numbers are written either
        // way, as null where they are not finite.
        if (channel.reason != ForecastReason::None) {
            object["reason"] = forecastReasonName(channel.reason);
        }
        channels[i]["forecast"] = std::move(object);
    }
    line["forecastVerdict"] = forecastVerdictName(forecast.verdict);
}

// Six significant digits: enough to read, short enough to scan down a column.
std::string readableNumber(double value) {
    if (std::isnan(value)) {
        return "-";  // a channel with no reading
    }
    char buffer[64];
    // With precision 6 the general format gives 23.4568 for 23.456789 and 1.23457e+06 for 1234567.
    // Such text stays far below the buffer's 64 characters.
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// Cells are padded by their width on a terminal, not by their bytes: sample
// names and column titles are often Chinese.
void writeTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    // The first pass finds the widest cell of each column. Rows may differ in length, so the list
    // of widths only grows, and new columns start at 0.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], terminalWidth(row[i]));
        }
    }
    for (const auto& row : rows) {
        // This blank and the one put before each cell indent the table by two.
        std::string line = " ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += ' ';
            line += row[i];
            // The last cell of a row is not padded, so lines carry no trailing blanks. For the
            // others, a column 6 wide pads "Name" with 6 - 4 + 1 = 3 blanks, and the next cell
            // brings one more. The subtraction cannot wrap below zero, because widths[i] is the
            // maximum over these same cells.
            if (i + 1 < row.size()) {
                line.append(widths[i] - terminalWidth(row[i]) + 1, ' ');
            }
        }
        out << line << '\n';
    }
}

// The values go out as the text already prepared for display, not as numbers. "unit" appears only
// for rows that carry their own.
Json tableRowJson(const DisplayRow& row) {
    Json line{{"name", row.name},
              {"aveText", row.aveText},
              {"maxText", row.maxText},
              {"aveHighlighted", row.aveHighlighted},
              {"maxHighlighted", row.maxHighlighted},
              {"isVoltage", row.isVoltage}};
    if (!row.unit.empty()) {
        line["unit"] = row.unit;
    }
    return line;
}

// A value of the table, marked when it lies outside the highlight range.
std::string markedValue(const std::string& text, bool highlighted) {
    // The mark becomes part of the cell, so writeTable counts it in the column's width.
    return highlighted ? text + " *" : text;
}

void writeResultTable(std::ostream& out, const std::vector<DisplayRow>& table, DataUnit unit) {
    const bool kelvin = unit == DataUnit::Kelvin;
    out << (kelvin ? "Result table (Kelvin):" : "Result table (Celsius):");
    // An empty table finishes the heading's line and prints no column titles.
    if (table.empty()) {
        out << " (empty)\n";
        return;
    }
    out << '\n';
    std::vector<std::vector<std::string>> rows{{"Name", "Average", "Maximum", "Unit"}};
    bool anyHighlighted = false;
    for (const auto& row : table) {
        // The unit is chosen in this order: the row's own unit, then mOhm for a voltage row, then
        // K or C after the table's unit.
        rows.push_back({row.name, markedValue(row.aveText, row.aveHighlighted),
                        markedValue(row.maxText, row.maxHighlighted),
                        !row.unit.empty() ? row.unit : row.isVoltage ? "mOhm" : (kelvin ? "K" : "C")});
        anyHighlighted = anyHighlighted || row.aveHighlighted || row.maxHighlighted;
    }
    writeTable(out, rows);
    // The legend is printed only when at least one cell carries the mark.
    if (anyHighlighted) {
        out << "  * outside the highlight range\n";
    }
}

std::string limitText(const std::optional<LimitRule>& rule) {
    // A dash means that no rule applies to the channel; a rule that sets none of the three bounds
    // reads "(no limit)" instead.
    if (!rule) {
        return "-";
    }
    std::string text;
    // Appends one bound if it is set, with a comma before every part but the first: riseK 50 and
    // maxC 105 give "rise <= 50 K, max <= 105 C".
    const auto add = [&](const char* label, const std::optional<double>& value, const char* unit) {
        if (value) {
            text += (text.empty() ? "" : ", ") + std::string(label) + readableNumber(*value) + unit;
        }
    };
    add("rise <= ", rule->riseK, " K");
    add("max <= ", rule->maxC, " C");
    add("R <= ", rule->milliohm, " mOhm");
    return text.empty() ? "(no limit)" : text;
}

void writeVerdictTable(std::ostream& out, const ProcessingResult& result, const RunVerdict& verdict) {
    out << "Verdict: " << verdictName(verdict.verdict) << " (equilibrium at "
        << elapsedText(verdict.stableAtS) << ", run of " << elapsedText(runDurationS(result)) << " h:mm, time from "
        << (result.timeSource == TimeSource::Column ? "the time column" : "the scan interval") << ")\n";
    std::vector<std::vector<std::string>> rows{{"Name", "Max rise K", "Stable at", "Limit", "Verdict"}};
    for (const auto& channel : verdict.channels) {
        // An infinite rise is printed as inf here, whereas numberOrNull turns it into null in the
        // JSON.
        rows.push_back({channel.name, std::isnan(channel.riseMaxK) ? "-" : readableNumber(channel.riseMaxK),
                        elapsedText(channel.stableAtS), limitText(channel.limit), verdictName(channel.verdict)});
    }
    writeTable(out, rows);
}

void writeForecastTable(std::ostream& out, const RunForecast& forecast) {
    out << "Forecast: " << forecastVerdictName(forecast.verdict) << " (equilibrium at "
        << elapsedText(forecast.stableAtS) << " h:mm)\n";
    std::vector<std::vector<std::string>> rows{{"Name", "Final rise K", "+/- K", "Tau min", "Stable at", "Verdict"}};
    for (std::size_t i = 0; i < forecast.channels.size(); ++i) {
        const ChannelForecast& channel = forecast.channels[i];
        // Infinity becomes a dash as well, which readableNumber alone does for nan only.
        const auto number = [](double value) { return std::isfinite(value) ? readableNumber(value) : std::string("-"); };
        // The verdicts are a list of their own, parallel to the channels; a channel beyond its end
        // counts as None instead of being read out of bounds.
        const ForecastVerdict verdict = i < forecast.verdicts.size() ? forecast.verdicts[i] : ForecastVerdict::None;
        // A channel with a reason shows dashes whatever numbers it holds, and the reason follows
        // the verdict in the last cell.
        if (channel.reason != ForecastReason::None) {
            rows.push_back({channel.name, "-", "-", "-", "-",
                            std::string(forecastVerdictName(verdict)) + " (" + forecastReasonText(channel.reason) + ")"});
            continue;
        }
        // tauS is in seconds and the column in minutes: 1800 s prints as 30. A nan stays nan
        // through the division and ends as a dash.
        rows.push_back({channel.name, number(channel.finalRiseK), number(channel.finalRiseSdK),
                        number(channel.tauS / 60.0), elapsedText(channel.stableAtS), forecastVerdictName(verdict)});
    }
    writeTable(out, rows);
}

// The JSON library writes a few doubles with more digits than they need
// (6527.724999999999 comes out as 6527.7249999999995). Rewrites every
// floating-point number outside the strings of `json` in its shortest form
// that reads back the same; integers are left as they are.
std::string withShortestFloats(const std::string& json) {
    const auto isNumberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    std::string out;
    out.reserve(json.size());
    std::size_t i = 0;
    while (i < json.size()) {
        // Strings are copied whole, quotes included, so that digits inside a title or path are
        // never taken for a number.
        if (json[i] == '"') {
            std::size_t end = i + 1;
            while (end < json.size() && json[end] != '"') {
                // A backslash takes the next character with it, so an escaped quote does not end
                // the string. The step of 2 may land beyond the end of the text, which the min
                // below brings back.
                end += json[end] == '\\' ? 2 : 1;
            }
            end = std::min(end + 1, json.size());
            out.append(json, i, end - i);
            i = end;
            continue;
        }
        // Outside strings a number starts with a digit or a minus sign.
        if (json[i] != '-' && (json[i] < '0' || json[i] > '9')) {
            // Punctuation and the words true, false and null pass through here one character at a
            // time; their e never reaches the number scan below.
            out += json[i++];
            continue;
        }
        std::size_t end = i;
        bool isFloat = false;
        while (end < json.size() && isNumberChar(json[end])) {
            // A point or an exponent is what tells a floating-point number from an integer in the
            // text.
            isFloat = isFloat || json[end] == '.' || json[end] == 'e' || json[end] == 'E';
            ++end;
        }
        double value = 0.0;
        char buffer[32];
        const auto parsed = std::from_chars(json.data() + i, json.data() + end, value);
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        // The original text is kept for integers and whenever the number did not parse completely
        // or was out of range. Large integers therefore never pass through a double, where digits
        // could be lost.
        if (!isFloat || parsed.ec != std::errc{} || parsed.ptr != json.data() + end || written.ec != std::errc{}) {
            out.append(json, i, end - i);
        } else {
            const std::string_view shortest(buffer, static_cast<std::size_t>(written.ptr - buffer));
            out += shortest;
            // The shortest form of 30.0 is "30", which a reader would take for an integer, so it
            // becomes "30.0"; "1e+20" has an e and stays.
            if (shortest.find_first_of(".e") == std::string_view::npos) {
                out += ".0";  // still a floating-point number, as the library writes it
            }
        }
        i = end;
    }
    return out;
}

// Titles and paths come from files and arguments and need not be valid UTF-8.
std::string dumpJson(const Json& value) {
    // An indent of -1 keeps the dump free of line breaks, and the false leaves non-ASCII
    // characters as UTF-8 instead of escapes. With the replace handler, invalid bytes do not make
    // dump throw.
    return withShortestFloats(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A list written element by element, as one dump of the whole list would
// write it: as one JSON tree a file of many columns would take many times
// its own size.
template <typename List, typename ToJson>
void writeJsonArray(std::ostream& out, const List& list, ToJson&& toJson) {
    out << '[';
    // Each element's tree is gone before the next is built. The comma comes before every element
    // but the first, so an empty list gives [] and no comma trails.
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) {
            out << ',';
        }
        out << dumpJson(toJson(list[i]));
    }
    out << ']';
}

// One value of --columns, written like withShortestFloats would write it,
// without building a JSON value per number.
void writeJsonNumber(std::ostream& out, double value) {
    // to_chars would write these as bare words, which are not JSON, so they are handled first and
    // with their quotes.
    if (!std::isfinite(value)) {
        out << (std::isnan(value) ? "\"nan\"" : value > 0 ? "\"inf\"" : "\"-inf\"");
        return;
    }
    char buffer[32];
    // The shortest form of a finite double has at most 24 characters, so the buffer always
    // suffices and the error code need not be tested.
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view shortest(buffer, static_cast<std::size_t>(written.ptr - buffer));
    out << shortest;
    // Same rule as in withShortestFloats, which these values bypass: 25 is written as 25.0.
    if (shortest.find_first_of(".e") == std::string_view::npos) {
        out << ".0";
    }
}

}  // namespace

// Decodes one UTF-8 sequence per round and adds 1 or 2 columns for its code point. The width comes
// from fixed ranges, not from the locale, and everything outside them counts one, combining marks
// included.
std::size_t terminalWidth(std::string_view text) {
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        std::uint32_t cp = lead;
        // The lead byte gives the sequence length and the top bits of the code point. The branch
        // from 0xE0 on also catches 0xF5 to 0xFF; the test after the loop rejects those.
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            cp = lead & 0x07u;
        } else if (lead >= 0xE0) {
            length = 3;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            cp = lead & 0x1Fu;
        }
        // The length is checked before any following byte is read, so a sequence cut off at the
        // end of the text does not read past it.
        bool complete = i + length <= text.size();
        for (std::size_t k = 1; complete && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            complete = (next & 0xC0u) == 0x80u;
            // Each continuation byte adds six bits: E4 B8 AD starts as 4, becomes 0x138 and then
            // 0x4E2D, a wide character of two columns.
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (!complete || lead > 0xF4 || (lead >= 0x80 && lead < 0xC2)) {
            // A broken sequence: the terminal shows one replacement mark per byte.
            width += 1;
            // Only the one byte is skipped, so the following bytes are tried as new starts: a lone
            // 0xE4 before the letter A gives 1 + 1 = 2 columns.
            i += 1;
            continue;
        }
        // The ranges hold Hangul, CJK and fullwidth forms. Halfwidth forms from 0xFF61 on are left
        // out because they take one column, as does 0x303F.
        const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
                          (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                          (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                          (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
        width += wide ? 2 : 1;
        i += length;
    }
    return width;
}

const char* encodingName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Utf8:
        return "Utf8";
    case TextEncoding::Utf16LE:
        return "Utf16LE";
    case TextEncoding::Utf16BE:
        return "Utf16BE";
    case TextEncoding::Gbk:
        return "Gbk";
    case TextEncoding::ShiftJis:
        return "ShiftJis";
    case TextEncoding::Windows1252:
        return "Windows1252";
    }
    return "Gbk";
}

// Both output formats ask here, so they cannot disagree about the same result.
bool isResultAvailable(const ProcessingResult& result) {
    return computeResultAvailable(result);
}

std::size_t rowCount(const ProcessingResult& result) {
    // When the columns were not kept, the count stored in the result stands in. Otherwise the
    // first column's length is taken, even if others differ.
    return result.columns.empty() ? result.rowCount : result.columns.front().size();
}

void writeResultJson(std::ostream& out, const std::string& argument, const ProcessingResult& result,
                     const std::vector<DisplayRow>& table, bool includeColumns, const RunVerdict* verdict,
                     const RunForecast* forecast) {
    // The delimiter is a char and is turned into a string of one character, because a bare char
    // would be written as a number.
    Json file{{"path", result.path},
              {"contentHash", result.contentHash},
              {"lineCount", result.lineCount},
              {"fileSize", result.fileSize},
              {"delimiter", std::string(1, result.delimiter)},
              {"delimiterCount", result.delimiterCount},
              {"encoding", encodingName(result.encoding)},
              {"valid", result.valid},
              {"errorMessage", result.errorMessage}};
    const auto text = [](const std::string& item) { return Json(item); };
    // The braces, commas and keys of the outer object are written by hand, so each new key must
    // bring its own leading comma.
    out << "{\"path\":" << dumpJson(argument) << ",\"file\":" << dumpJson(file)
        << ",\"resultAvailable\":" << (isResultAvailable(result) ? "true" : "false") << ",\"headers\":";
    writeJsonArray(out, result.headers, text);
    out << ",\"rowCount\":" << rowCount(result) << ",\"dataC\":";
    writeJsonArray(out, result.dataC, columnResultJson);
    out << ",\"dataK\":";
    writeJsonArray(out, result.dataK, columnResultJson);
    out << ",\"messages\":";
    writeJsonArray(out, allMessages(result, verdict), text);
    out << ",\"table\":";
    writeJsonArray(out, table, tableRowJson);
    if (verdict != nullptr) {
        // The verdict keys are collected in a scratch object and then copied out one by one, which
        // makes them neighbours of "table" instead of nesting them.
        Json extra = Json::object();
        addVerdictJson(extra, result, *verdict);
        // The forecast hangs on the verdict's entries, so without a verdict it is left out here;
        // writeTextReport prints it in either case.
        if (forecast != nullptr) {
            addForecastJson(extra, *forecast);
        }
        for (const auto& [key, value] : extra.items()) {
            out << ',' << dumpJson(key) << ':' << dumpJson(value);
        }
    }
    // Only files read by a layout beyond the first three carry it, last,
    // so that the output of the others stays as it was.
    const auto layoutKey = [&] {
        if (!result.layoutName.empty()) {
            out << ",\"layout\":"
                << dumpJson(Json{{"name", result.layoutName}, {"detected", result.layoutDetected}});
        }
    };
    // Without the option there is no "columns" key at all, rather than an empty array. Both ways
    // out call layoutKey just before the closing brace.
    if (!includeColumns) {
        layoutKey();
        out << '}';
        return;
    }
    // The values are streamed one by one, without a JSON value per number.
    out << ",\"columns\":[";
    // One inner array per column, not per row: two columns of two values give
    // [[1.0,2.0],[3.0,4.0]].
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        out << (c > 0 ? ",[" : "[");
        const auto& column = result.columns[c];
        for (std::size_t k = 0; k < column.size(); ++k) {
            if (k > 0) {
                out << ',';
            }
            writeJsonNumber(out, column[k]);
        }
        out << ']';
    }
    out << ']';
    layoutKey();
    out << '}';
}

std::string resultJsonLine(const std::string& argument, const ProcessingResult& result,
                           const std::vector<DisplayRow>& table, bool includeColumns, const RunVerdict* verdict,
                           const RunForecast* forecast) {
    // The whole line is held in memory here; with many columns, writing straight to the stream
    // through writeResultJson avoids that.
    std::ostringstream out;
    writeResultJson(out, argument, result, table, includeColumns, verdict, forecast);
    return out.str();
}

void writeTextReport(std::ostream& out, const std::string& argument, const ProcessingResult& result,
                     const std::vector<DisplayRow>& table, DataUnit unit, const RunVerdict* verdict,
                     const RunForecast* forecast) {
    out << "File: " << argument << '\n';
    writeResultTable(out, table, unit);
    if (verdict != nullptr) {
        writeVerdictTable(out, result, *verdict);
    }
    if (forecast != nullptr) {
        writeForecastTable(out, *forecast);
    }
    std::vector<std::vector<std::string>> facts{
        {"Path:", result.path.empty() ? "(unknown)" : result.path},
        {"Size:", std::to_string(result.fileSize) + " bytes"},
        {"Lines:", std::to_string(result.lineCount)},
        {"Separator:", std::string(result.delimiter == '\t' ? "tab" : result.delimiter == ';' ? "semicolon" : "comma") +
                           " (" + std::to_string(result.delimiterCount) + " in the file)"},
        {"Encoding:", encodingName(result.encoding)},
        {"Content hash:", result.contentHash.empty() ? "(none)" : result.contentHash},
        {"Columns:", std::to_string(result.headers.size())},
        {"Rows:", std::to_string(rowCount(result))},
    };
    if (!result.layoutName.empty()) {
        // Position 5 puts the layout between the encoding and the content hash. The offset must
        // follow when facts are added or removed above that place.
        facts.insert(facts.begin() + 5, {"Layout:", result.layoutName + (result.layoutDetected ? " (detected)" : "")});
    }
    writeTable(out, facts);

    // A section without records is dropped together with its heading.
    if (!result.dataC.empty()) {
        out << "Celsius:\n";
        std::vector<std::vector<std::string>> rows{{"Name", "Max", "Average", "Row of max", "Voltage"}};
        for (const auto& r : result.dataC) {
            // For an Other channel the last cell also names the unit, such as "no (A)".
            rows.push_back({r.name, readableNumber(r.maxValue), readableNumber(r.average), std::to_string(r.maxRow),
                            r.kind == ChannelKind::Other ? "no (" + r.unit + ")" : r.isVoltage ? "yes" : "no"});
        }
        writeTable(out, rows);
    }
    if (!result.dataK.empty()) {
        out << "Kelvin (rise over the ambient column):\n";
        std::vector<std::vector<std::string>> rows{{"Name", "Max rise", "Average rise", "Row of max"}};
        for (const auto& r : result.dataK) {
            rows.push_back({r.name, readableNumber(r.maxValue), readableNumber(r.average), std::to_string(r.maxRow)});
        }
        writeTable(out, rows);
    }
    // The same merged list as in the JSON, with the verdict's messages last.
    const std::vector<std::string> messages = allMessages(result, verdict);
    if (!messages.empty()) {
        out << "Messages:\n";
        for (const auto& message : messages) {
            out << "  " << message << '\n';
        }
    }
    out << "Result: " << (isResultAvailable(result) ? "available" : "not available") << '\n';
}

std::string layoutListText(const std::vector<FormatConfig>& layouts) {
    std::vector<std::vector<std::string>> rows{{"Layout", "First line"}};
    for (const auto& layout : layouts) {
        // An empty identifier is shown as "(any)", since such a layout names no first line.
        rows.push_back({layout.configName, layout.firstLineIdentifier.empty() ? "(any)" : layout.firstLineIdentifier});
    }
    // The sniffer is not an entry of the given list, so its row is added by hand after the loop.
    rows.push_back({sniffedLayoutName, "(any: found from the file)"});
    std::ostringstream out;
    writeTable(out, rows);
    return out.str();
}
