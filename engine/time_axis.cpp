/*
 * Turns the cells of a time column into seconds and then into an axis that starts at zero.
 * parseTimeCell reads a plain number, a clock time or a date with a clock time, while
 * DateOrderVote gathers from the cells whether slash dates put the day first. That order has to be
 * decided before the cells are parsed with it, because under DateOrder::Auto each cell is judged
 * alone. buildTimeAxis takes the parsed values, with NaN for an unreadable cell, and rewrites them
 * in place as elapsed seconds, or replaces them all by scan number times an interval.
 */
#include "engine/time_axis.h"

#include "engine/row_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr double secondsPerDay = 86400.0;

// Digits at text[pos...]: at least minDigits and at most maxDigits; advances pos.
bool readDigits(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits,
                std::int64_t& value, std::size_t* count = nullptr) {
    std::size_t n = 0;
    value = 0;
    // Stops after maxDigits even when more digits follow; the caller's test for the next separator
    // then fails. pos moves even when the result is false.
    while (pos < text.size() && n < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++n;
    }
    if (count != nullptr) {
        *count = n;
    }
    return n >= minDigits;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool take(std::string_view text, std::size_t& pos, char c) {
    if (pos < text.size() && text[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, so the leap day comes last and January and February belong to
    // the year before.
    y -= m <= 2 ? 1 : 0;
    // Division truncates toward zero, so a negative year is shifted by 399 to round down; yoe then
    // stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Days since 1 March, from 153 days in every five months. For 1 May, (153 * 2 + 2) / 5 = 61,
    // the 31 days of March and 30 of April.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 is the day number of 1970-01-01 counted from 1 March
    // of year 0.
    return era * 146097 + doe - 719468;
}

bool validDate(std::int64_t y, std::int64_t m, std::int64_t d) {
    static constexpr int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it serves as an index. February is allowed 29 days here, and the
    // leap rule below then refuses 29 February in 1900 but not in 2000.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > lengths[m - 1]) {
        return false;
    }
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m != 2 || d <= 28 || leap;
}

// "h:mm:ss" then ":mmm" or ".fff" when allowed; the whole rest of text.
// maxHours bounds the hour field (a time of day stops at 23).
bool readClock(std::string_view text, std::size_t pos, std::int64_t maxHours, double& seconds) {
    std::int64_t h = 0, m = 0, s = 0;
    // Minutes and seconds need exactly two digits: 1:05:09 is read, 1:5:9 is not.
    if (!readDigits(text, pos, 1, 9, h) || h > maxHours || !take(text, pos, ':') || !readDigits(text, pos, 2, 2, m) ||
        m > 59 || !take(text, pos, ':') || !readDigits(text, pos, 2, 2, s) || s > 59) {
        return false;
    }
    double fraction = 0.0;
    // ',' is the decimal comma of ISO 8601 and of decimal-comma exports.
    if (pos < text.size() && (text[pos] == ':' || text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        std::int64_t digits = 0;
        std::size_t count = 0;
        if (!readDigits(text, pos, 1, 9, digits, &count)) {
            return false;
        }
        // The number of digits sets the scale, so leading zeros count: ":050" is 50 / 1000 = 0.05
        // s, ":5" is 0.5 s. The limit of 9 digits keeps count inside the table.
        static constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        fraction = static_cast<double>(digits) / powersOfTen[count];
    }
    // Text left over refuses the cell, so "10:00:00 PM" is not taken for a morning time.
    if (pos != text.size()) {
        return false;
    }
    seconds = static_cast<double>(h * 3600 + m * 60 + s) + fraction;
    return true;
}

std::string_view trimCell(std::string_view cell) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) {
        cell.remove_prefix(1);
    }
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t' || cell.back() == '\r')) {
        cell.remove_suffix(1);
    }
    // One pair of quotes goes, after the outer blanks; blanks inside the quotes stay.
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') {
        cell = cell.substr(1, cell.size() - 2);
    }
    return cell;
}

// A date and a time of day: the first three fields and the separators decide the form.
bool readDateTime(std::string_view text, double& seconds, DateOrder order) {
    std::size_t pos = 0;
    std::int64_t a = 0, b = 0, c = 0;
    std::size_t aDigits = 0, cDigits = 0;
    if (!readDigits(text, pos, 1, 4, a, &aDigits)) {
        return false;
    }
    const char separator = pos < text.size() ? text[pos] : '\0';
    if (separator != '/' && separator != '-') {
        return false;
    }
    ++pos;
    // The second separator must equal the first, so 2024-01/05 is refused.
    if (!readDigits(text, pos, 1, 2, b) || !take(text, pos, separator) || !readDigits(text, pos, 1, 4, c, &cDigits)) {
        return false;
    }
    std::int64_t y = 0, m = 0, d = 0;
    if (aDigits == 4) {
        y = a, m = b, d = c;
    } else if (separator == '/' && cDigits == 4) {
        // Month first when it can be a month, else day first, unless the
        // column as a whole said otherwise.
        y = c;
        // Under Auto, 13/02/2024 is 13 February but 03/04/2024 is 4 March. An explicit MonthFirst
        // makes 13 the month, which validDate refuses.
        const bool dayFirst = order == DateOrder::DayFirst || (order == DateOrder::Auto && a > 12);
        m = dayFirst ? b : a;
        d = dayFirst ? a : b;
    } else {
        return false;
    }
    if (!validDate(y, m, d)) {
        return false;
    }
    // One 'T' or a run of blanks between the date and the time.
    if (separator == '-' && take(text, pos, 'T')) {
    } else if (pos < text.size() && text[pos] == ' ') {
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
    } else {
        return false;
    }
    double clock = 0.0;
    if (!readClock(text, pos, 23, clock)) {
        return false;
    }
    seconds = static_cast<double>(daysFromCivil(y, m, d)) * secondsPerDay + clock;
    return true;
}

}  // namespace

bool parseTimeCell(std::string_view cell, double& seconds, DateOrder order) {
    const std::string_view text = trimCell(cell);
    if (text.empty()) {
        return false;
    }
    // A logger's usual form, "YYYY/..." or "YYYY-...", straight to its reader;
    // what it refuses still gets every other reading below.
    if (text.size() > 5 && (text[4] == '/' || text[4] == '-') && isDigit(text[0]) && isDigit(text[1]) &&
        isDigit(text[2]) && isDigit(text[3]) && readDateTime(text, seconds, order)) {
        return true;
    }
    if (text.find(':') == std::string_view::npos) {
        double value = 0.0;
        if (!parseNumber(text, value) || !std::isfinite(value)) {
            return false;
        }
        // The whole field must be the number.
        seconds = value;
        // seconds is already written when this returns false, so the caller must go by the result.
        return text.find_first_not_of("+-.0123456789eE") == std::string_view::npos;
    }
    if (text.find_first_of("/-T ") != std::string_view::npos) {
        return readDateTime(text, seconds, order);
    }
    // Without a date the hours may pass 23, as in an elapsed time: 36:00:00 is 129600 s.
    return readClock(text, 0, 999999999, seconds);
}

void DateOrderVote::add(std::string_view cell) {
    const std::string_view text = trimCell(cell);
    std::size_t pos = 0;
    std::int64_t a = 0, b = 0;
    std::size_t aDigits = 0;
    // Only one or two digits before a slash get through, so dates that begin with a four-digit
    // year or use dashes cast no vote.
    if (!readDigits(text, pos, 1, 2, a, &aDigits) || !take(text, pos, '/') || !readDigits(text, pos, 1, 2, b) ||
        !take(text, pos, '/')) {
        return;
    }
    slashDates = true;
    // A field above 12 counts only if the other can be a month: 13/02 speaks for day first, 02/13
    // for month first, 03/04 for neither.
    dayFirstSeen = dayFirstSeen || (a > 12 && b <= 12);
    monthFirstSeen = monthFirstSeen || (b > 12 && a <= 12);
}

DateOrder DateOrderVote::decided(DateOrder preference) const {
    // Evidence for one order alone beats the preference. With conflicting or no evidence, the
    // preference decides if slash dates were seen.
    if (dayFirstSeen != monthFirstSeen) {
        return dayFirstSeen ? DateOrder::DayFirst : DateOrder::MonthFirst;
    }
    return slashDates ? preference : DateOrder::Auto;
}

TimeSource buildTimeAxis(std::vector<double>& axis, const std::string& timeHeader, std::size_t rows,
                         double scanIntervalS, std::vector<std::string>& messages) {
    // rows grows to cover a longer column, so the size test below fails only for a column that is
    // too short.
    rows = std::max(rows, axis.size());
    // axis.size() stands for "no unreadable cell"; the loop stops at the first NaN.
    std::size_t unreadable = axis.size();
    for (std::size_t i = 0; i < axis.size() && unreadable == axis.size(); ++i) {
        if (std::isnan(axis[i])) {
            unreadable = i;
        }
    }
    const bool usable = !timeHeader.empty() && unreadable == axis.size() && axis.size() == rows;
    if (!usable) {
        // A missing, zero or negative interval becomes 1 s, so the axis still rises.
        const double interval = std::isfinite(scanIntervalS) && scanIntervalS > 0 ? scanIntervalS : 1.0;
        std::string reason = timeHeader.empty() ? std::string("No time column")
                             : unreadable < axis.size()
                                 ? "Time column " + timeHeader + " cannot be read at data row " + std::to_string(unreadable + 1)
                                 : "Time column " + timeHeader + " has fewer cells than rows";
        if (rows > 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", interval);
            messages.push_back(reason + ", time axis from scan number x " + text + " s");
        }
        axis.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            axis[i] = static_cast<double>(i) * interval;
        }
        return TimeSource::Interval;
    }
    if (axis.empty()) {
        return TimeSource::Column;
    }
    // A time of day falling by more than half a day crossed midnight.
    const double origin = axis[0];
    double dayOffset = 0.0;
    double previous = axis[0];
    std::size_t backwards = 0;
    std::size_t firstBackward = 0;
    for (std::size_t i = 0; i < axis.size(); ++i) {
        const double raw = axis[i];
        // previous is the raw value before any offset. From 86390 to 5 the drop exceeds 43200,
        // dayOffset becomes 86400 and the step is 15 s. Values of a day or more are not times of
        // day and get no such offset.
        if (i > 0 && raw < previous - secondsPerDay / 2 && previous < secondsPerDay && raw >= 0) {
            dayOffset += secondsPerDay;
        } else if (i > 0 && raw < previous) {
            // A smaller drop is counted for the message but left in the axis, which therefore need
            // not rise throughout.
            if (backwards++ == 0) {
                firstBackward = i;
            }
        }
        previous = raw;
        // The first round overwrites axis[0], which is why origin was copied before the loop.
        axis[i] = raw + dayOffset - origin;
    }
    if (backwards > 0) {
        messages.push_back("Time goes backwards at data row " + std::to_string(firstBackward + 1) + " (" +
                           std::to_string(backwards) + " time(s) in all) in column " + timeHeader);
    }
    return TimeSource::Column;
}

std::string elapsedText(double seconds) {
    if (!std::isfinite(seconds)) {
        return "-";
    }
    const bool negative = seconds < 0;
    // Whole minutes, rounded down: 3725 s is 62 minutes and gives 1:02. The sign is printed
    // separately because an hour count of 0 would lose it: -90 s gives -0:01.
    const auto minutes = static_cast<std::int64_t>(std::floor(std::fabs(seconds) / 60.0));
    char text[32];
    std::snprintf(text, sizeof text, "%s%lld:%02lld", negative ? "-" : "", static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60));
    return text;
}
