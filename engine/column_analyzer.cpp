// Both passes read every column once, in one scan that gathers what each
// pass needs (magnitudes for the Celsius pass, rises and steps for the
// Kelvin pass). Large data is scanned on several threads, one column at a
// time; records, messages and progress reports are then produced in column
// order on the calling thread, so the outcome never depends on timing.
#include "engine/column_analyzer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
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

ColumnScan scanColumn(const std::vector<double>& column, const std::vector<double>& ambient) {
    ColumnScan s;
    // Locals keep the running values in registers.
    double maxMagnitude = 0.0, magnitudeSum = 0.0;
    double maxRise = s.maxRise, riseSum = 0.0;
    std::size_t maxMagnitudeRow = 0, maxRiseRow = 0;
    double largestStep = 0.0;
    double previous = column.empty() ? 0.0 : column.front();
    const std::size_t compared = std::min(column.size(), ambient.size());

    auto visit = [&](std::size_t k, double x) {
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
            const Jump here{k + 1, previous, x};
            if (s.jumps == 0) {
                s.first = here;
            }
            s.last = here;
            if (step > largestStep) {
                s.largest = here;
                largestStep = step;
            }
            ++s.jumps;
        }
        previous = x;
    };
    for (std::size_t k = 0; k < compared; ++k) {
        const double x = column[k];
        visit(k, x);
        const double rise = x - ambient[k];
        if (rise > maxRise) {
            maxRise = rise;
            maxRiseRow = k + 1;
        }
        riseSum += rise;
    }
    // Only when a caller broke the equal-length rule: no ambient values left.
    for (std::size_t k = compared; k < column.size(); ++k) {
        visit(k, column[k]);
    }

    s.maxMagnitude = maxMagnitude;
    s.maxMagnitudeRow = static_cast<std::uint32_t>(maxMagnitudeRow);
    s.magnitudeSum = magnitudeSum;
    s.maxRise = maxRise;
    s.maxRiseRow = static_cast<std::uint32_t>(maxRiseRow);
    s.riseSum = riseSum;
    s.compared = compared;
    return s;
}

// Scans every column that holds at least 2 values; other entries stay default.
std::vector<ColumnScan> scanColumns(const Columns& columns, std::size_t ambientIndex) {
    std::vector<ColumnScan> scans(columns.size());
    std::size_t totalValues = 0;
    for (const auto& column : columns) {
        totalValues += column.size();
    }
    std::atomic<std::size_t> next{0};
    auto drain = [&] {
        for (std::size_t i = next++; i < columns.size(); i = next++) {
            if (columns[i].size() >= 2) {
                scans[i] = scanColumn(columns[i], columns[ambientIndex]);
            }
        }
    };
    std::vector<std::thread> helpers;
    if (totalValues >= kParallelValues && columns.size() > 1) {
        const unsigned hardware = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxScanThreads));
        const std::size_t wanted = std::min<std::size_t>(hardware, columns.size()) - 1;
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
