// The run's time axis: reading the cells of a logger's time column and
// turning them into seconds since the first scan.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Reads one time cell into seconds on the cell's own clock. Accepted, with
// optional surrounding blanks and double quotes:
//   YYYY/M/D h:mm:ss[:mmm]       YYYY-MM-DD[T ]hh:mm:ss[.fff]
//   M/D/YYYY h:mm:ss[:mmm]       (D/M/YYYY when the first field is above 12)
//   hh:mm:ss[.fff]               elapsed or time of day; hours may exceed 23
//   a plain number of seconds
// A date gives seconds since 1970-01-01; the other forms their own value.
// Returns false when the text is none of these.
// order says how to read D/M or M/D; Auto is month first unless the first
// field is above 12.
bool parseTimeCell(std::string_view cell, double& seconds, DateOrder order = DateOrder::Auto);

// Day and month order of a time column from its cells: a first field above
// 12 means day first, a second field above 12 month first; ambiguous (every
// field up to 12, or no slash dates) gives Auto. Cells are given one by one.
struct DateOrderVote {
    bool dayFirstSeen = false;
    bool monthFirstSeen = false;
    bool slashDates = false;
    void add(std::string_view cell);
    DateOrder decided(DateOrder preference) const;
    bool ambiguous() const { return slashDates && !dayFirstSeen && !monthFirstSeen; }
};

// Turns reader time cells into seconds since the first scan, in place.
// `rows` is the number of data rows; a day lost at midnight by a time of
// day is added back. Without a time column, or when a cell could not be
// read, the axis becomes scan number x scanIntervalS (1 s when not a
// positive number) and one message says so; a time that goes backwards
// gives one message too. Returns the axis's source.
TimeSource buildTimeAxis(std::vector<double>& axis, const std::string& timeHeader, std::size_t rows,
                         double scanIntervalS, std::vector<std::string>& messages);

// Elapsed seconds as "h:mm" (minutes rounded down), for axes and tables.
std::string elapsedText(double seconds);
