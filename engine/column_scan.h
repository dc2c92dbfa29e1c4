// The one scan per column that both analysis passes need: magnitudes for the
// Celsius pass, rises over the ambient column and steps between adjacent
// samples for the Kelvin pass. The same running state serves whole value
// lists and values that arrive piece by piece while a file is parsed.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

inline constexpr double kJumpThreshold = 3.0;

struct Jump {
    std::size_t row = 0;
    double from = 0.0;
    double to = 0.0;
};

// What both passes need from one column. Gaps (nan) are passed over: they
// count in no statistic, and a step is taken from the previous value present.
struct ColumnScan {
    double maxMagnitude = 0.0;
    std::uint32_t maxMagnitudeRow = 0;
    double magnitudeSum = 0.0;
    // The signed maximum and sum, for temperatures.
    double maxSigned = -std::numeric_limits<double>::infinity();
    std::uint32_t maxSignedRow = 0;
    double signedSum = 0.0;
    // Values present.
    std::size_t present = 0;
    // Rises over the ambient column, for the rows that have an ambient value.
    double maxRise = -std::numeric_limits<double>::max();
    std::uint32_t maxRiseRow = 0;
    double riseSum = 0.0;
    // Rows paired with an ambient row, and of those the rows where neither is a gap.
    std::size_t compared = 0;
    std::size_t risen = 0;
    // Steps of more than kJumpThreshold between adjacent samples.
    std::size_t jumps = 0;
    Jump first, last, largest;
};

// Running state of one column's scan. Values are visited in list order,
// k being the value's 0-based position in its column; sums are plain
// running sums in that order.
class ColumnScanner {
public:
    explicit ColumnScanner(double first) : previous(first) {}

    void visit(std::size_t k, double x) {
        if (std::isnan(x)) [[unlikely]] {
            return;  // a gap
        }
        ++present;
        if (x > maxSigned) {
            maxSigned = x;
            maxSignedRow = k + 1;
        }
        signedSum += x;
        const double magnitude = std::fabs(x);
        // Strictly greater: the first position reaching the maximum wins, and nan never wins.
        if (magnitude > maxMagnitude) {
            maxMagnitude = magnitude;
            maxMagnitudeRow = k + 1;
        }
        magnitudeSum += magnitude;
        // The first sample steps from itself, so it is never a jump; nor is
        // the first after leading gaps (a step from nan).
        const double step = std::fabs(x - previous);
        if (step > kJumpThreshold) [[unlikely]] {
            noteJump(Jump{k + 1, previous, x}, step);
        }
        previous = x;
    }

    void compare(std::size_t k, double x, double ambient) {
        const double rise = x - ambient;
        if (std::isnan(rise)) [[unlikely]] {
            return;  // a gap in the channel or the ambient
        }
        ++risen;
        if (rise > maxRise) {
            maxRise = rise;
            maxRiseRow = k + 1;
        }
        riseSum += rise;
    }

    ColumnScan finish(std::size_t compared) const {
        ColumnScan s = jumps;
        s.maxMagnitude = maxMagnitude;
        s.maxMagnitudeRow = static_cast<std::uint32_t>(maxMagnitudeRow);
        s.magnitudeSum = magnitudeSum;
        s.maxSigned = maxSigned;
        s.maxSignedRow = static_cast<std::uint32_t>(maxSignedRow);
        s.signedSum = signedSum;
        s.present = present;
        s.risen = risen;
        s.maxRise = maxRise;
        s.maxRiseRow = static_cast<std::uint32_t>(maxRiseRow);
        s.riseSum = riseSum;
        s.compared = compared;
        return s;
    }

private:
    void noteJump(const Jump& here, double step) {
        if (jumps.jumps == 0) {
            jumps.first = here;
        }
        jumps.last = here;
        if (step > largestStep) {
            jumps.largest = here;
            largestStep = step;
        }
        ++jumps.jumps;
    }

    double maxMagnitude = 0.0, magnitudeSum = 0.0;
    double maxSigned = -std::numeric_limits<double>::infinity(), signedSum = 0.0;
    std::size_t maxSignedRow = 0, present = 0, risen = 0;
    double maxRise = -std::numeric_limits<double>::max(), riseSum = 0.0;
    std::size_t maxMagnitudeRow = 0, maxRiseRow = 0;
    double largestStep = 0.0;
    double previous;
    ColumnScan jumps;  // only its jump fields
};

// The scan of columns whose values arrive in pieces, in file order: the
// outcome equals scanning the whole lists, bit for bit. A value is compared
// with the ambient value at the same position of the ambient list; that
// pairing is kept only while every piece gives every column the same rows.
class ColumnStreamScan {
public:
    // ambientIndex: the ambient column, or an index past the columns for none.
    void start(std::size_t columnCount, std::size_t ambientIndex);

    // Scans the next piece: per column, the values that follow the ones
    // before. wholeRows: no line of the piece failed in some columns only.
    // With that and equally many values per column, every line gave a value
    // to every column or to none, so the rises stay paired by row.
    void add(const std::vector<std::vector<double>>& piece, bool wholeRows);

    // One scan per column; columns with fewer than 2 values stay default.
    std::vector<ColumnScan> finish() const;

    // Values seen per column.
    const std::vector<std::size_t>& lengths() const { return counts; }
    // False once the rises may pair a value with another row's ambient value.
    bool aligned() const { return pairsAligned; }
    // The column the rises are over (past the columns for none).
    std::size_t ambientIndex() const { return ambient; }

private:
    std::vector<std::optional<ColumnScanner>> scanners;
    std::vector<std::size_t> counts;
    std::size_t ambient = 0;
    bool pairsAligned = true;
};
