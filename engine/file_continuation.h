// Runs a logger splits over several files: the DAQ970A's front-panel logging
// writes files of 65,535 records and continues in the next one it numbers.
#pragma once

#include <cstdint>
#include <string>

// The path with the trailing number of its name (before the extension) one
// higher, in the same width ("dat00009.csv" -> "dat00010.csv"); empty when
// the name ends in no digit or the number would need one more.
std::string nextNumberedPath(const std::string& path);

// The first line of a file (the row of titles), and the first fields of its
// first and last data lines read as record numbers.
struct RecordSpan {
    bool ok = false;
    std::string titleRow;
    std::int64_t firstRecord = 0;
    std::int64_t lastRecord = 0;
};
RecordSpan recordSpan(const std::string& path);

// True when the file at next continues the one at current: it has the same
// row of titles and its first record follows current's last.
bool continuesRun(const std::string& current, const std::string& next);
