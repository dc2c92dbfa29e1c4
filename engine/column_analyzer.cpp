// Both passes read every column once, in one scan that gathers what each
// pass needs (magnitudes for the Celsius pass, rises and steps for the
// Kelvin pass). Large data is scanned on several threads, a few columns at
// a time; records, messages and progress reports are then produced in column
// order on the calling thread, so the outcome never depends on timing.
#include "engine/column_analyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

namespace {

constexpr double kJumpThreshold = 3.0;
// Below this many values a second thread costs more than it saves.
constexpr std::size_t kParallelValues = std::size_t{1} << 20;
// Scanning is bound by memory bandwidth; more threads stop helping early.
constexpr unsigned kMaxScanThreads = 4;

using Columns = std::vector<std::vector<double>>;

struct Jump {
    std::size_t row = 0;
    double from = 0.0;
    double to = 0.0;
};

// What both passes need from one column.
struct ColumnScan {
    double maxMagnitude = 0.0;
    std::uint32_t maxMagnitudeRow = 0;
    double magnitudeSum = 0.0;
    // Rises over the ambient column, for the rows that have an ambient value.
    double maxRise = -std::numeric_limits<double>::max();
    std::uint32_t maxRiseRow = 0;
    double riseSum = 0.0;
    std::size_t compared = 0;
    // Steps of more than kJumpThreshold between adjacent samples.
    std::size_t jumps = 0;
    Jump first, last, largest;
};

// Running state of one column's scan.
class ColumnScanner {
public:
    explicit ColumnScanner(double first) : previous(first) {}

    void visit(std::size_t k, double x) {
        const double magnitude = std::fabs(x);
        // Strictly greater: the first position reaching the maximum wins, and nan never wins.
        if (magnitude > maxMagnitude) {
            maxMagnitude = magnitude;
            maxMagnitudeRow = k + 1;
        }
        magnitudeSum += magnitude;
        // The first sample steps from itself, so it is never a jump.
        const double step = std::fabs(x - previous);
        if (step > kJumpThreshold) [[unlikely]] {
            noteJump(Jump{k + 1, previous, x}, step);
        }
        previous = x;
    }

    void compare(std::size_t k, double x, double ambient) {
        const double rise = x - ambient;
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
    double maxRise = -std::numeric_limits<double>::max(), riseSum = 0.0;
    std::size_t maxMagnitudeRow = 0, maxRiseRow = 0;
    double largestStep = 0.0;
    double previous;
    ColumnScan jumps;  // only its jump fields
};

// Scans G columns side by side, so that the ambient column is read once for
// all of them and the running sums of several columns overlap. Each column
// is still summed in its own row order, so the sums do not depend on G.
template <std::size_t G>
void scanGroup(const Columns& columns, const std::size_t* group, const std::vector<double>& ambient,
               std::vector<ColumnScan>& scans) {
    const double* values[G];
    std::size_t compared[G];
    std::size_t common = ambient.size();
    std::optional<ColumnScanner> scanners[G];
    for (std::size_t g = 0; g < G; ++g) {
        const auto& column = columns[group[g]];
        values[g] = column.data();
        compared[g] = std::min(column.size(), ambient.size());
        common = std::min(common, compared[g]);
        scanners[g].emplace(column.front());
    }
    const double* ambientValues = ambient.data();
    for (std::size_t k = 0; k < common; ++k) {
        const double a = ambientValues[k];
        for (std::size_t g = 0; g < G; ++g) {
            const double x = values[g][k];
            scanners[g]->visit(k, x);
            scanners[g]->compare(k, x, a);
        }
    }
    for (std::size_t g = 0; g < G; ++g) {
        const auto& column = columns[group[g]];
        for (std::size_t k = common; k < compared[g]; ++k) {
            scanners[g]->visit(k, column[k]);
            scanners[g]->compare(k, column[k], ambientValues[k]);
        }
        // Only when a caller broke the equal-length rule: no ambient values left.
        for (std::size_t k = compared[g]; k < column.size(); ++k) {
            scanners[g]->visit(k, column[k]);
        }
        scans[group[g]] = scanners[g]->finish(compared[g]);
    }
}

constexpr std::size_t kGroupSize = 4;

// Scans every column that holds at least 2 values; other entries stay default.
std::vector<ColumnScan> scanColumns(const Columns& columns, std::size_t ambientIndex) {
    std::vector<ColumnScan> scans(columns.size());
    std::vector<std::size_t> scanned;
    std::size_t totalValues = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        totalValues += columns[i].size();
        if (columns[i].size() >= 2) {
            scanned.push_back(i);
        }
    }
    const std::size_t groups = (scanned.size() + kGroupSize - 1) / kGroupSize;
    const auto& ambient = columns[ambientIndex];
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (std::size_t i = next++; i < groups; i = next++) {
            const std::size_t* group = scanned.data() + i * kGroupSize;
            switch (std::min(kGroupSize, scanned.size() - i * kGroupSize)) {
            case 1: scanGroup<1>(columns, group, ambient, scans); break;
            case 2: scanGroup<2>(columns, group, ambient, scans); break;
            case 3: scanGroup<3>(columns, group, ambient, scans); break;
            default: scanGroup<4>(columns, group, ambient, scans); break;
            }
        }
    };
    std::vector<std::thread> helpers;
    if (totalValues >= kParallelValues && groups > 1) {
        const unsigned hardware = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxScanThreads));
        const std::size_t wanted = std::min<std::size_t>(hardware, groups) - 1;
        try {
            while (helpers.size() < wanted) {
                helpers.emplace_back(drain);
            }
        } catch (const std::system_error&) {
            // No more threads: the calling thread scans what is left.
        }
    }
    drain();
    for (auto& helper : helpers) {
        helper.join();
    }
    return scans;
}

std::size_t ambientColumnIndex(const Columns& columns, std::int32_t ambientTempColumn) {
    return ambientTempColumn == -1 ? columns.size() - 1 : static_cast<std::size_t>(ambientTempColumn);
}

void report(const ProgressCallback& progress, double fraction, const std::string& message) {
    if (progress) {
        progress(ProcessingStage::DataAnalysis, fraction, message);
    }
}

std::string stepText(std::size_t i, std::size_t n) {
    return " (" + std::to_string(i + 1) + "/" + std::to_string(n) + ")";
}

std::string jumpText(const Jump& jump) {
    // std::to_string(double) writes fixed notation with six decimals.
    return std::to_string(jump.row) + " (" + std::to_string(jump.from) + " -> " + std::to_string(jump.to) + ")";
}

ColumnResult celsiusRecord(const std::string& name, const std::vector<double>& column, const ColumnScan& scan) {
    ColumnResult r;
    r.name = name;
    r.count = static_cast<std::int32_t>(column.size());
    r.maxValue = scan.maxMagnitude;
    r.maxRow = scan.maxMagnitudeRow;
    r.average = scan.magnitudeSum / static_cast<double>(column.size());
    r.isVoltage = r.maxValue <= 1.0;
    return r;
}

// The Kelvin record of one column; its warnings go to `messages`.
ColumnResult kelvinRecord(const std::string& name, const std::vector<double>& column, const ColumnScan& scan,
                          const std::string& ambientName, std::vector<std::string>& messages) {
    ColumnResult r;
    r.name = name;
    r.maxValue = scan.maxRise;
    r.maxRow = scan.maxRiseRow;
    r.average = scan.riseSum / static_cast<double>(column.size());
    r.isVoltage = false;
    r.count = static_cast<std::int32_t>(scan.compared);

    if (scan.compared < column.size()) {
        messages.push_back("Data length mismatch, cannot compute Kelvin data! Data column: " + name +
                           ", Ambient temperature column: " + ambientName);
    }
    if (scan.jumps >= 1) {
        std::string text = "Column \"" + name + "\" has " + std::to_string(scan.jumps) +
                           " adjacent sample jump(s) exceeding 3K, please check for anomalous data! first row " +
                           jumpText(scan.first);
        if (scan.jumps >= 2) {
            text += "; last row " + jumpText(scan.last) + "; max jump row " + jumpText(scan.largest);
        }
        messages.push_back(std::move(text));
    }
    return r;
}

// The Kelvin pass; `scans` come from the Celsius pass over the same data and
// ambient column, or are computed here when it is null.
void kelvinPass(const Columns* columnSource, const std::vector<std::string>* headerSource,
                const std::vector<ColumnResult>& dataC, std::vector<ColumnResult>& dataK,
                std::vector<std::string>& messages, std::int32_t ambientTempColumn, const ProgressCallback& progress,
                const std::vector<ColumnScan>* scans) {
    if (columnSource == nullptr) {
        messages.emplace_back("Data not set, cannot process!");
        return;
    }
    if (headerSource == nullptr) {
        messages.emplace_back("Headers not set, cannot process!");
        return;
    }
    if (dataC.empty()) {
        messages.emplace_back("Celsius data not processed, cannot process Kelvin!");
        return;
    }
    dataK.clear();
    const Columns& columns = *columnSource;
    const auto& headers = *headerSource;
    if (ambientTempColumn < -1 || ambientTempColumn >= static_cast<long long>(columns.size())) {
        messages.push_back("Ambient temperature column index out of valid range! Index: " +
                           std::to_string(ambientTempColumn));
        return;
    }
    if (headers.size() != columns.size()) {
        messages.push_back("Data column count does not match header count! Data columns: " +
                           std::to_string(columns.size()) + ", Header columns: " + std::to_string(headers.size()));
        return;
    }

    const std::size_t ambientIndex = ambientColumnIndex(columns, ambientTempColumn);
    std::vector<ColumnScan> ownScans;
    if (scans == nullptr) {
        ownScans = scanColumns(columns, ambientIndex);
        scans = &ownScans;
    }
    const std::size_t n = headers.size();
    // dataC holds records only for columns with at least 2 values, in column order.
    std::size_t celsiusIndex = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& title = headers[i];
        if (columns[i].size() < 2) {
            messages.push_back("Column " + title + " has too few data points, skipping");
            continue;
        }
        const bool isVoltage = celsiusIndex < dataC.size() && dataC[celsiusIndex].isVoltage;
        ++celsiusIndex;
        if (!isVoltage) {
            dataK.push_back(kelvinRecord(title, columns[i], (*scans)[i], headers[ambientIndex], messages));
        }
        report(progress, 0.5 + static_cast<double>(i + 1) / static_cast<double>(n) * 0.5,
               "Kelvin: " + title + stepText(i, n));
    }

    if (!dataK.empty()) {
        const std::int32_t reference = dataK.back().count;
        for (const auto& record : dataK) {
            if (record.count != reference) {
                messages.push_back("Column " + record.name + " has inconsistent process count! " +
                                   std::to_string(record.count) + " != " + std::to_string(reference));
            }
        }
    }
}

}  // namespace

void ColumnAnalyzer::bind(const std::vector<std::vector<double>>& columns, const std::vector<std::string>& headers) {
    columns_ = &columns;
    headers_ = &headers;
    dataC.clear();
    dataK.clear();
    messages.clear();
}

void ColumnAnalyzer::reset() {
    columns_ = nullptr;
    headers_ = nullptr;
    dataC.clear();
    dataK.clear();
    messages.clear();
}

void ColumnAnalyzer::analyzeCelsius(std::int32_t ambientTempColumn, const ProgressCallback& progress) {
    if (columns_ == nullptr || headers_ == nullptr) {
        messages.emplace_back("Data or headers not set, cannot process!");
        return;
    }
    const Columns& columns = *columns_;
    const auto& headers = *headers_;
    const auto columnCount = static_cast<long long>(columns.size());
    if (ambientTempColumn < -1 || ambientTempColumn >= columnCount) {
        messages.push_back("Invalid ambientTempColumn index: " + std::to_string(ambientTempColumn) +
                           ". Must be -1 (auto) or 0~" + std::to_string(columnCount - 1));
        return;
    }

    dataC.clear();
    report(progress, 0.0, "Analyzing Celsius data...");
    const std::vector<ColumnScan> scans =
        columns.empty() ? std::vector<ColumnScan>{} : scanColumns(columns, ambientColumnIndex(columns, ambientTempColumn));
    const std::size_t n = headers.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& title = headers[i];
        if (i < columns.size() && columns[i].size() >= 2) {
            dataC.push_back(celsiusRecord(title, columns[i], scans[i]));
            report(progress, static_cast<double>(i + 1) / static_cast<double>(n) * 0.5,
                   "Celsius: " + title + stepText(i, n));
        } else {
            messages.push_back("Column " + title + " has too few data points, skipping");
        }
    }

    if (!columns.empty()) {
        const std::size_t lastLength = columns.back().size();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].size() != lastLength) {
                // More columns than titles is a caller's mistake; name the column by its number then.
                const std::string title = i < headers.size() ? headers[i] : std::to_string(i + 1);
                messages.push_back("Column " + title + " has inconsistent data length with the last column, cannot process!");
                return;
            }
        }
    }
    kelvinPass(columns_, headers_, dataC, dataK, messages, ambientTempColumn, progress, &scans);
}

void ColumnAnalyzer::analyzeKelvin(std::int32_t ambientTempColumn, const ProgressCallback& progress) {
    kelvinPass(columns_, headers_, dataC, dataK, messages, ambientTempColumn, progress, nullptr);
}
