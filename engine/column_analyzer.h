// The two analysis passes over parsed columns: the Celsius pass (maximum
// and mean per column, of magnitudes for voltages; the channel's kind) and the Kelvin pass (rise
// over an ambient column, with a warning for implausible steps).
#pragma once

#include "engine/column_scan.h"
#include "engine/data_model.h"

#include <cstdint>
#include <string>
#include <vector>

class ColumnAnalyzer {
public:
    // Points the analyser at caller-owned data and empties the results.
    // Both lists must outlive every pass run on them; they are never changed.
    // units, when given, holds a unit per column (see ParsedData::units) and must outlive the passes too.
    void bind(const std::vector<std::vector<double>>& columns, const std::vector<std::string>& headers,
              const std::vector<std::string>* units = nullptr);

    // Celsius pass, then the Kelvin pass when every column has the same length.
    // ambientTempColumn: column index, -1 meaning the last column, or when
    // that is a voltage or "other" channel a temperature column whose title holds 环境,
    // 环温 or ambient (any case), else the last temperature column (with a
    // note). The ambient's records are marked isAmbient.
    void analyzeCelsius(std::int32_t ambientTempColumn, const ProgressCallback& progress);

    // What analyzeCelsius gives for lists of these lengths with these scans
    // (from a ColumnStreamScan over the same ambient column), without any
    // values. Empties the results and forgets the bound data first.
    // scannedAmbient: the column the scans compared with, when not the one
    // ambientTempColumn names before it is resolved (-1).
    void analyzeScanned(const std::vector<ColumnScan>& scans, const std::vector<std::size_t>& lengths,
                        const std::vector<std::string>& headers, std::int32_t ambientTempColumn,
                        const ProgressCallback& progress, const std::vector<std::string>* units = nullptr,
                        std::int64_t scannedAmbient = -1);

    // Kelvin pass over the bound data; needs the Celsius results in dataC.
    void analyzeKelvin(std::int32_t ambientTempColumn, const ProgressCallback& progress);

    // Empties the results and forgets both sources.
    void reset();

    std::vector<ColumnResult> dataC;
    std::vector<ColumnResult> dataK;
    // Messages of both passes, in the order they arose.
    std::vector<std::string> messages;
    // The column the rises are over, the choice -1 resolved (see
    // analyzeCelsius); -1 before a pass or when the choice is out of range.
    std::int32_t ambientColumn = -1;
    // Set by analyzeScanned when the ambient resolved is not the column the
    // scans compared with: the Kelvin pass then needs the values.
    bool ambientNeedsValues = false;

private:
    const std::vector<std::vector<double>>* columns_ = nullptr;
    const std::vector<std::string>* headers_ = nullptr;
    const std::vector<std::string>* units_ = nullptr;
};
