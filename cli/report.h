// What quarnel-cli prints for one processed file: a report for people, or
// one JSON line for programs.
#pragma once

#include "engine/data_model.h"

#include <ostream>
#include <string>

// Titles present and at least one Celsius or Kelvin record.
bool isResultAvailable(const ProcessingResult& result);

// Values in the first column, 0 when there is none.
std::size_t rowCount(const ProcessingResult& result);

// Writes one JSON object on one line (no line feed). `argument` is the path
// as the user gave it. Text that is not valid UTF-8 is written with U+FFFD.
void writeResultJson(std::ostream& out, const std::string& argument, const ProcessingResult& result,
                     bool includeColumns);

// writeResultJson into a string.
std::string resultJsonLine(const std::string& argument, const ProcessingResult& result, bool includeColumns);

void writeTextReport(std::ostream& out, const std::string& argument, const ProcessingResult& result);

// "Utf8", "Utf16LE", "Utf16BE" or "Gbk".
const char* encodingName(TextEncoding encoding);
