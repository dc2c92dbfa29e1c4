#include "cli/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// Finite doubles as numbers (nlohmann writes the shortest round-trip form);
// JSON has no nan or infinity, so those become strings.
Json jsonNumber(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    return value;
}

Json columnResultsJson(const std::vector<ColumnResult>& records) {
    Json list = Json::array();
    for (const auto& r : records) {
        list.push_back(Json{{"name", r.name},
                            {"maxValue", jsonNumber(r.maxValue)},
                            {"average", jsonNumber(r.average)},
                            {"maxRow", r.maxRow},
                            {"isVoltage", r.isVoltage},
                            {"count", r.count}});
    }
    return list;
}

// Six significant digits: enough to read, short enough to scan down a column.
std::string readableNumber(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

void writeTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    for (const auto& row : rows) {
        std::string line = " ";
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += ' ';
            line += row[i];
            if (i + 1 < row.size()) {
                line.append(widths[i] - row[i].size() + 1, ' ');
            }
        }
        out << line << '\n';
    }
}

}  // namespace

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
    }
    return "Gbk";
}

bool isResultAvailable(const ProcessingResult& result) {
    return !result.headers.empty() && (!result.dataC.empty() || !result.dataK.empty());
}

std::size_t rowCount(const ProcessingResult& result) {
    return result.columns.empty() ? 0 : result.columns.front().size();
}

void writeResultJson(std::ostream& out, const std::string& argument, const ProcessingResult& result,
                     bool includeColumns) {
    Json file{{"path", result.path},
              {"contentHash", result.contentHash},
              {"lineCount", result.lineCount},
              {"fileSize", result.fileSize},
              {"delimiter", std::string(1, result.delimiter)},
              {"delimiterCount", result.delimiterCount},
              {"encoding", encodingName(result.encoding)},
              {"valid", result.valid},
              {"errorMessage", result.errorMessage}};
    const Json line{{"path", argument},
                    {"file", std::move(file)},
                    {"resultAvailable", isResultAvailable(result)},
                    {"headers", result.headers},
                    {"rowCount", rowCount(result)},
                    {"dataC", columnResultsJson(result.dataC)},
                    {"dataK", columnResultsJson(result.dataK)},
                    {"messages", result.messages}};
    // Titles and paths come from files and arguments and need not be valid UTF-8.
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (!includeColumns) {
        out << text;
        return;
    }
    // The values are streamed one by one: as one JSON tree they would take
    // many times the memory of the columns themselves.
    text.pop_back();  // the closing brace
    out << text << ",\"columns\":[";
    for (std::size_t c = 0; c < result.columns.size(); ++c) {
        out << (c > 0 ? ",[" : "[");
        const auto& column = result.columns[c];
        for (std::size_t k = 0; k < column.size(); ++k) {
            if (k > 0) {
                out << ',';
            }
            out << jsonNumber(column[k]).dump();
        }
        out << ']';
    }
    out << "]}";
}

std::string resultJsonLine(const std::string& argument, const ProcessingResult& result, bool includeColumns) {
    std::ostringstream out;
    writeResultJson(out, argument, result, includeColumns);
    return out.str();
}

void writeTextReport(std::ostream& out, const std::string& argument, const ProcessingResult& result) {
    out << "File: " << argument << '\n';
    std::vector<std::vector<std::string>> facts{
        {"Path:", result.path.empty() ? "(unknown)" : result.path},
        {"Size:", std::to_string(result.fileSize) + " bytes"},
        {"Lines:", std::to_string(result.lineCount)},
        {"Separator:", std::string(result.delimiter == '\t' ? "tab" : "comma") + " (" +
                           std::to_string(result.delimiterCount) + " in the file)"},
        {"Encoding:", encodingName(result.encoding)},
        {"Content hash:", result.contentHash.empty() ? "(none)" : result.contentHash},
        {"Columns:", std::to_string(result.headers.size())},
        {"Rows:", std::to_string(rowCount(result))},
    };
    writeTable(out, facts);

    if (!result.dataC.empty()) {
        out << "Celsius:\n";
        std::vector<std::vector<std::string>> rows{{"Name", "Max", "Average", "Row of max", "Voltage"}};
        for (const auto& r : result.dataC) {
            rows.push_back({r.name, readableNumber(r.maxValue), readableNumber(r.average), std::to_string(r.maxRow),
                            r.isVoltage ? "yes" : "no"});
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
    if (!result.messages.empty()) {
        out << "Messages:\n";
        for (const auto& message : result.messages) {
            out << "  " << message << '\n';
        }
    }
    out << "Result: " << (isResultAvailable(result) ? "available" : "not available") << '\n';
}
