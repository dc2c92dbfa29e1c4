#include "engine/column_analyzer.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr double kJumpThreshold = 3.0;

void report(const ProgressCallback& progress, double fraction, const std::string& message) {
    if (progress) {
        progress(ProcessingStage::DataAnalysis, fraction, message);
    }
}

std::string stepText(std::size_t i, std::size_t n) {
    return " (" + std::to_string(i + 1) + "/" + std::to_string(n) + ")";
}

ColumnResult celsiusRecord(const std::string& name, const std::vector<double>& values) {
    ColumnResult r;
    r.name = name;
    r.count = static_cast<std::int32_t>(values.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double magnitude = std::fabs(values[k]);
        // Strictly greater: the first position reaching the maximum wins, and nan never wins.
        if (magnitude > r.maxValue) {
            r.maxValue = magnitude;
            r.maxRow = static_cast<std::uint32_t>(k + 1);
        }
        sum += magnitude;
    }
    r.average = sum / static_cast<double>(values.size());
    r.isVoltage = r.maxValue <= 1.0;
    return r;
}

struct Jump {
    std::size_t row = 0;
    double from = 0.0;
    double to = 0.0;
};

std::string jumpText(const Jump& jump) {
    // std::to_string(double) writes fixed notation with six decimals.
    return std::to_string(jump.row) + " (" + std::to_string(jump.from) + " -> " + std::to_string(jump.to) + ")";
}

// Kelvin record of `column` against `ambient`; warnings go to `messages`.
ColumnResult kelvinRecord(const std::string& name, const std::vector<double>& column,
                          const std::string& ambientName, const std::vector<double>& ambient,
                          std::vector<std::string>& messages) {
    ColumnResult r;
    r.name = name;
    r.maxValue = -std::numeric_limits<double>::max();
    double sum = 0.0;
    std::size_t jumps = 0;
    double largest = 0.0;
    Jump first, last, biggest;
    double previous = column.empty() ? 0.0 : column.front();
    for (std::size_t k = 0; k < column.size(); ++k) {
        const double x = column[k];
        if (k >= 1) {
            const double step = std::fabs(x - previous);
            if (step > kJumpThreshold) {
                const Jump here{k + 1, previous, x};
                if (jumps == 0) {
                    first = here;
                }
                last = here;
                if (step > largest) {
                    biggest = here;
                    largest = step;
                }
                ++jumps;
            }
        }
        // Only reachable when a caller breaks the equal-length precondition:
        // rows without an ambient value take no part in the comparison.
        if (k < ambient.size()) {
            const double rise = x - ambient[k];
            ++r.count;
            if (rise > r.maxValue) {
                r.maxValue = rise;
                r.maxRow = static_cast<std::uint32_t>(k + 1);
            }
            sum += rise;
        }
        previous = x;
    }
    r.average = sum / static_cast<double>(column.size());
    r.isVoltage = false;

    if (column.size() > ambient.size()) {
        messages.push_back("Data length mismatch, cannot compute Kelvin data! Data column: " + name +
                           ", Ambient temperature column: " + ambientName);
    }
    if (jumps >= 1) {
        std::string text = "Column \"" + name + "\" has " + std::to_string(jumps) +
                           " adjacent sample jump(s) exceeding 3K, please check for anomalous data! first row " +
                           jumpText(first);
        if (jumps >= 2) {
            text += "; last row " + jumpText(last) + "; max jump row " + jumpText(biggest);
        }
        messages.push_back(std::move(text));
    }
    return r;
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
    const auto& columns = *columns_;
    const auto& headers = *headers_;
    const auto columnCount = static_cast<long long>(columns.size());
    if (ambientTempColumn < -1 || ambientTempColumn >= columnCount) {
        messages.push_back("Invalid ambientTempColumn index: " + std::to_string(ambientTempColumn) +
                           ". Must be -1 (auto) or 0~" + std::to_string(columnCount - 1));
        return;
    }

    dataC.clear();
    report(progress, 0.0, "Analyzing Celsius data...");
    const std::size_t n = headers.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& title = headers[i];
        if (i < columns.size() && columns[i].size() >= 2) {
            dataC.push_back(celsiusRecord(title, columns[i]));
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
    analyzeKelvin(ambientTempColumn, progress);
}

void ColumnAnalyzer::analyzeKelvin(std::int32_t ambientTempColumn, const ProgressCallback& progress) {
    if (columns_ == nullptr) {
        messages.emplace_back("Data not set, cannot process!");
        return;
    }
    if (headers_ == nullptr) {
        messages.emplace_back("Headers not set, cannot process!");
        return;
    }
    if (dataC.empty()) {
        messages.emplace_back("Celsius data not processed, cannot process Kelvin!");
        return;
    }
    dataK.clear();
    const auto& columns = *columns_;
    const auto& headers = *headers_;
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

    const std::size_t ambientIndex =
        ambientTempColumn == -1 ? columns.size() - 1 : static_cast<std::size_t>(ambientTempColumn);
    const auto& ambient = columns[ambientIndex];
    const std::size_t n = headers.size();
    // dataC holds records only for columns with at least 2 values, in column order.
    std::size_t celsiusIndex = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& title = headers[i];
        const auto& column = columns[i];
        if (column.size() < 2) {
            messages.push_back("Column " + title + " has too few data points, skipping");
            continue;
        }
        const bool isVoltage = celsiusIndex < dataC.size() && dataC[celsiusIndex].isVoltage;
        ++celsiusIndex;
        if (!isVoltage) {
            dataK.push_back(kelvinRecord(title, column, headers[ambientIndex], ambient, messages));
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
