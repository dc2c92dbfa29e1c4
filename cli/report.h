// What quarnel-cli prints for one processed file: a report for people, or
// one JSON line for programs.
#pragma once

#include "engine/format_config.h"
#include "results/result_table.h"
#include "engine/data_model.h"
#include "engine/verdict.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Titles present and at least one Celsius or Kelvin record.
bool isResultAvailable(const ProcessingResult& result);

// Values in the first column (kept or not), 0 when there is none.
std::size_t rowCount(const ProcessingResult& result);

// Writes one JSON object on one line (no line feed). `argument` is the path
// as the user gave it; `table` the result table's rows. Text that is not
// valid UTF-8 is written with U+FFFD. With a verdict, the keys "time",
// "verdicts", "verdict" and "stableAtS" follow "table".
void writeResultJson(std::ostream& out, const std::string& argument, const ProcessingResult& result,
                     const std::vector<DisplayRow>& table, bool includeColumns, const RunVerdict* verdict = nullptr);

// writeResultJson into a string.
std::string resultJsonLine(const std::string& argument, const ProcessingResult& result,
                           const std::vector<DisplayRow>& table, bool includeColumns,
                           const RunVerdict* verdict = nullptr);

// The result table as the main page shows it, the verdict table when
// given, then the file's details.
void writeTextReport(std::ostream& out, const std::string& argument, const ProcessingResult& result,
                     const std::vector<DisplayRow>& table, DataUnit unit, const RunVerdict* verdict = nullptr);


// Columns the UTF-8 text takes on a terminal: East Asian wide characters
// count two, every other character one, a byte of a broken sequence one.
std::size_t terminalWidth(std::string_view text);

// "Utf8", "Utf16LE", "Utf16BE" or "Gbk".
const char* encodingName(TextEncoding encoding);

// --list-layouts: per layout in matching order its name and the first line
// it expects, then the sniffer that is tried last.
std::string layoutListText(const std::vector<FormatConfig>& layouts);
