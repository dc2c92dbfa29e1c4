// Both passes read every column once, in one scan that gathers what each
// pass needs (magnitudes for the Celsius pass, rises and steps for the
// Kelvin pass). Large data is scanned on several threads, a few columns at
// a time; records, messages and progress reports are then produced in column
// order on the calling thread, so the outcome never depends on timing.
#include "engine/column_analyzer.h"

#include "engine/channel_units.h"
#include "engine/column_scan.h"
#include "engine/text.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// Below this many values a second thread costs more than it saves.
constexpr std::size_t kParallelValues = std::size_t{1} << 20;
// Scanning is bound by memory bandwidth; more threads stop helping early.
constexpr unsigned kMaxScanThreads = 4;

using Columns = std::vector<std::vector<double>>;

// Visits rows [0, rows) of G columns side by side, reading the ambient
// value of each row once for all of them; row k is value offset + k of
// every column. Each column is still summed in its own row order.
template <std::size_t G>
void scanRows(std::optional<ColumnScanner> (&scanners)[G], const double* const* values,
              const double* ambientValues, std::size_t offset, std::size_t rows) {
    for (std::size_t k = 0; k < rows; ++k) {
        const double a = ambientValues[k];
        for (std::size_t g = 0; g < G; ++g) {
            const double x = values[g][k];
            scanners[g]->visit(offset + k, x);
            scanners[g]->compare(offset + k, x, a);
        }
    }
}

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
    scanRows<G>(scanners, values, ambientValues, 0, common);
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

std::size_t ambientColumnIndex(std::size_t columnCount, std::int32_t ambientTempColumn) {
    return ambientTempColumn == -1 ? columnCount - 1 : static_cast<std::size_t>(ambientTempColumn);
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

ColumnResult celsiusRecord(const std::string& name, const std::string& unitText, const ColumnScan& scan) {
    ColumnResult r;
    r.name = name;
    r.count = static_cast<std::int32_t>(scan.present);
    const UnitReading unit = readUnit(unitText);
    r.kind = unit.known ? unit.kind : scan.present > 0 && scan.maxMagnitude <= 1.0 ? ChannelKind::Voltage
                                                                                    : ChannelKind::Temperature;
    r.isVoltage = r.kind == ChannelKind::Voltage;
    if (r.kind == ChannelKind::Other) {
        r.unit = trimWhitespace(unitText);
    }
    if (scan.present == 0) {
        r.maxValue = r.average = std::numeric_limits<double>::quiet_NaN();
        return r;
    }
    const auto present = static_cast<double>(scan.present);
    if (r.isVoltage) {
        // The sign of a voltage drop is its polarity: its size is what counts.
        r.maxValue = scan.maxMagnitude;
        r.maxRow = scan.maxMagnitudeRow;
        r.average = scan.magnitudeSum / present;
    } else {
        r.maxValue = scan.maxSigned;
        r.maxRow = scan.maxSignedRow;
        r.average = scan.signedSum / present;
    }
    return r;
}

// The Kelvin record of one column of `length` values; its warnings go to `messages`.
ColumnResult kelvinRecord(const std::string& name, std::size_t length, const ColumnScan& scan,
                          const std::string& ambientName, std::vector<std::string>& messages) {
    ColumnResult r;
    r.name = name;
    if (scan.risen > 0) {
        r.maxValue = scan.maxRise;
        r.maxRow = scan.maxRiseRow;
        r.average = scan.riseSum / static_cast<double>(scan.risen);
    } else {
        r.maxValue = r.average = std::numeric_limits<double>::quiet_NaN();
    }
    r.isVoltage = false;
    r.count = static_cast<std::int32_t>(scan.risen);

    if (scan.compared < length) {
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

std::vector<std::size_t> lengthsOf(const Columns& columns) {
    std::vector<std::size_t> lengths;
    lengths.reserve(columns.size());
    for (const auto& column : columns) {
        lengths.push_back(column.size());
    }
    return lengths;
}

// What the passes read: values per column and, once made, the scans.
struct ScannedData {
    const std::vector<std::size_t>* lengths = nullptr;
    const std::vector<std::string>* headers = nullptr;
    // The values themselves, to scan when no scans are given.
    const Columns* columns = nullptr;
    const std::vector<ColumnScan>* scans = nullptr;
    // Per column its unit, or null for none.
    const std::vector<std::string>* units = nullptr;
};

const std::string& unitOf(const ScannedData& data, std::size_t i) {
    static const std::string none;
    return data.units != nullptr && i < data.units->size() ? (*data.units)[i] : none;
}

bool titleNamesAmbient(const std::string& title) {
    std::string lower = title;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return title.find("环境") != std::string::npos || title.find("环温") != std::string::npos ||
           lower.find("ambient") != std::string::npos;
}

// The column the rises are over. -1 (auto) is the last column unless that
// is a voltage or an "other" channel: a rise over volts or amperes is meaningless, so a temperature
// column named as the ambient is taken, else the last temperature column,
// with a note naming it. Marks the ambient's Celsius record. Returns the
// choice unchanged when it is out of range (the passes report that).
std::int32_t resolveAmbient(std::int32_t choice, const std::vector<std::size_t>& lengths,
                            const std::vector<std::string>& headers, std::vector<ColumnResult>& dataC,
                            std::vector<std::string>& messages) {
    const std::size_t n = lengths.size();
    if (n == 0 || choice < -1 || choice >= static_cast<long long>(n)) {
        return choice;
    }
    // dataC holds records only for columns with at least 2 values, in column order.
    std::vector<std::size_t> recordOf(n, dataC.size());
    for (std::size_t c = 0, r = 0; c < n && r < dataC.size(); ++c) {
        if (lengths[c] >= 2) {
            recordOf[c] = r++;
        }
    }
    const auto isTemperature = [&](std::size_t c) {
        return recordOf[c] < dataC.size() && !dataC[recordOf[c]].isVoltage &&
               dataC[recordOf[c]].kind != ChannelKind::Other;
    };
    const auto titleOf = [&](std::size_t c) { return c < headers.size() ? headers[c] : std::to_string(c + 1); };
    std::size_t ambient = choice == -1 ? n - 1 : static_cast<std::size_t>(choice);
    // An "other" channel (amperes, percent, ...) is no ambient either.
    const bool lastIsVoltage = recordOf[n - 1] < dataC.size() && dataC[recordOf[n - 1]].isVoltage;
    const bool lastIsOther = recordOf[n - 1] < dataC.size() && dataC[recordOf[n - 1]].kind == ChannelKind::Other;
    if (choice == -1 && (lastIsVoltage || lastIsOther)) {
        std::size_t named = n, lastTemperature = n;
        for (std::size_t c = 0; c < n; ++c) {
            if (isTemperature(c)) {
                lastTemperature = c;
                if (named == n && titleNamesAmbient(titleOf(c))) {
                    named = c;
                }
            }
        }
        const std::size_t found = named < n ? named : lastTemperature;
        if (found < n) {
            ambient = found;
            messages.push_back(std::string(notePrefix) + "the last column \"" + titleOf(n - 1) +
                               (lastIsVoltage ? "\" is a voltage channel" : "\" is not a temperature channel") +
                               "; the ambient temperature column is \"" + titleOf(ambient) + "\" (column " +
                               std::to_string(ambient) + " from 0)");
        }
    }
    if (recordOf[ambient] < dataC.size()) {
        dataC[recordOf[ambient]].isAmbient = true;
    }
    return static_cast<std::int32_t>(ambient);
}

// The Kelvin pass over the resolved ambient column; the scans come from the
// Celsius pass over the same data and ambient column, or are made here from
// the values.
void kelvinPass(const ScannedData& data, const std::vector<ColumnResult>& dataC, std::vector<ColumnResult>& dataK,
                std::vector<std::string>& messages, std::int32_t ambientTempColumn,
                const ProgressCallback& progress) {
    if (data.lengths == nullptr) {
        messages.emplace_back("Data not set, cannot process!");
        return;
    }
    if (data.headers == nullptr) {
        messages.emplace_back("Headers not set, cannot process!");
        return;
    }
    if (dataC.empty()) {
        messages.emplace_back("Celsius data not processed, cannot process Kelvin!");
        return;
    }
    dataK.clear();
    const auto& lengths = *data.lengths;
    const auto& headers = *data.headers;
    if (ambientTempColumn < -1 || ambientTempColumn >= static_cast<long long>(lengths.size())) {
        messages.push_back("Ambient temperature column index out of valid range! Index: " +
                           std::to_string(ambientTempColumn));
        return;
    }
    if (headers.size() != lengths.size()) {
        messages.push_back("Data column count does not match header count! Data columns: " +
                           std::to_string(lengths.size()) + ", Header columns: " + std::to_string(headers.size()));
        return;
    }

    const std::size_t ambientIndex = ambientColumnIndex(lengths.size(), ambientTempColumn);
    const std::vector<ColumnScan>* scans = data.scans;
    std::vector<ColumnScan> ownScans;
    if (scans == nullptr) {
        ownScans = scanColumns(*data.columns, ambientIndex);
        scans = &ownScans;
    }
    const std::size_t n = headers.size();
    // dataC holds records only for columns with at least 2 values, in column order.
    std::size_t celsiusIndex = 0;
    // Per dataK record, the rows paired with the ambient column.
    std::vector<std::size_t> paired;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& title = headers[i];
        if (lengths[i] < 2) {
            messages.push_back("Column " + title + " has too few data points, skipping");
            continue;
        }
        // Voltages and other units have no rise.
        const bool temperature = celsiusIndex >= dataC.size() ||
                                 (!dataC[celsiusIndex].isVoltage && dataC[celsiusIndex].kind != ChannelKind::Other);
        ++celsiusIndex;
        if (temperature) {
            dataK.push_back(kelvinRecord(title, lengths[i], (*scans)[i], headers[ambientIndex], messages));
            paired.push_back((*scans)[i].compared);
            dataK.back().isAmbient = i == ambientIndex;
        }
        report(progress, 0.5 + static_cast<double>(i + 1) / static_cast<double>(n) * 0.5,
               "Kelvin: " + title + stepText(i, n));
    }

    if (!dataK.empty()) {
        // Gaps make counts differ; the rows compared must not.
        const std::size_t reference = paired.back();
        for (std::size_t k = 0; k < dataK.size(); ++k) {
            if (paired[k] != reference) {
                messages.push_back("Column " + dataK[k].name + " has inconsistent process count! " +
                                   std::to_string(paired[k]) + " != " + std::to_string(reference));
            }
        }
    }
}

bool ambientInRange(std::int32_t ambientTempColumn, std::size_t columnCount, std::vector<std::string>& messages) {
    const auto count = static_cast<long long>(columnCount);
    if (ambientTempColumn < -1 || ambientTempColumn >= count) {
        messages.push_back("Invalid ambientTempColumn index: " + std::to_string(ambientTempColumn) +
                           ". Must be -1 (auto) or 0~" + std::to_string(count - 1));
        return false;
    }
    return true;
}

// The Celsius records from the scans, then the Kelvin pass when every
// column has the same length.
// scannedAmbient: the column the scans compared with. ambientColumn gets the
// resolved ambient; needsValues is set when it differs from scannedAmbient
// and there are no values to compare with it anew.
void celsiusPass(const ScannedData& data, std::vector<ColumnResult>& dataC, std::vector<ColumnResult>& dataK,
                 std::vector<std::string>& messages, std::int32_t ambientTempColumn, std::size_t scannedAmbient,
                 std::int32_t& ambientColumn, bool& needsValues, const ProgressCallback& progress) {
    const auto& lengths = *data.lengths;
    const auto& headers = *data.headers;
    const auto& scans = *data.scans;
    const std::size_t n = headers.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& title = headers[i];
        if (i < lengths.size() && lengths[i] >= 2) {
            dataC.push_back(celsiusRecord(title, unitOf(data, i), scans[i]));
            report(progress, static_cast<double>(i + 1) / static_cast<double>(n) * 0.5,
                   "Celsius: " + title + stepText(i, n));
        } else {
            messages.push_back("Column " + title + " has too few data points, skipping");
        }
    }

    const std::int32_t ambient = resolveAmbient(ambientTempColumn, lengths, headers, dataC, messages);
    ambientColumn = ambient;
    if (!lengths.empty()) {
        const std::size_t lastLength = lengths.back();
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            if (lengths[i] != lastLength) {
                // More columns than titles is a caller's mistake; name the column by its number then.
                const std::string title = i < headers.size() ? headers[i] : std::to_string(i + 1);
                messages.push_back("Column " + title + " has inconsistent data length with the last column, cannot process!");
                return;
            }
        }
    }
    ScannedData kelvinData = data;
    if (ambient >= 0 && static_cast<std::size_t>(ambient) != scannedAmbient) {
        if (data.columns == nullptr) {
            needsValues = true;
            return;
        }
        kelvinData.scans = nullptr;  // compared with another column: scan again
    }
    kelvinPass(kelvinData, dataC, dataK, messages, ambient, progress);
}

}  // namespace

void ColumnStreamScan::start(std::size_t columnCount, std::size_t ambientIndex) {
    scanners.assign(columnCount, std::nullopt);
    counts.assign(columnCount, 0);
    ambient = ambientIndex;
    pairsAligned = true;
}

namespace {

// The next `rows` values of G columns, compared with the ambient values of the same rows.
template <std::size_t G>
void addRows(std::vector<std::optional<ColumnScanner>>& stored, const std::vector<std::vector<double>>& piece,
             std::size_t first, const double* ambientValues, std::size_t offset, std::size_t rows) {
    std::optional<ColumnScanner> scanners[G];
    const double* values[G];
    for (std::size_t g = 0; g < G; ++g) {
        scanners[g] = stored[first + g];
        values[g] = piece[first + g].data();
    }
    scanRows<G>(scanners, values, ambientValues, offset, rows);
    for (std::size_t g = 0; g < G; ++g) {
        stored[first + g] = scanners[g];
    }
}

}  // namespace

void ColumnStreamScan::add(const std::vector<std::vector<double>>& piece, bool wholeRows) {
    const std::size_t n = std::min(piece.size(), counts.size());
    for (std::size_t c = 0; c < n; ++c) {
        if (!scanners[c] && !piece[c].empty()) {
            scanners[c].emplace(piece[c].front());
        }
    }
    const bool paired = ambient < n;
    if (paired && pairsAligned) {
        const std::size_t rows = piece[ambient].size();
        for (std::size_t c = 0; c < n && wholeRows; ++c) {
            wholeRows = piece[c].size() == rows;
        }
        pairsAligned = wholeRows;
        if (pairsAligned && rows > 0) {
            // Every column has seen as many values as the ambient one.
            const std::size_t offset = counts[ambient];
            const double* ambientValues = piece[ambient].data();
            for (std::size_t c = 0; c < n; c += kGroupSize) {
                switch (std::min(kGroupSize, n - c)) {
                case 1: addRows<1>(scanners, piece, c, ambientValues, offset, rows); break;
                case 2: addRows<2>(scanners, piece, c, ambientValues, offset, rows); break;
                case 3: addRows<3>(scanners, piece, c, ambientValues, offset, rows); break;
                default: addRows<4>(scanners, piece, c, ambientValues, offset, rows); break;
                }
            }
            for (std::size_t c = 0; c < n; ++c) {
                counts[c] += rows;
            }
            return;
        }
    }
    // Rises need rows that line up; without them only the Celsius fields and the steps count.
    for (std::size_t c = 0; c < n; ++c) {
        const auto& values = piece[c];
        for (std::size_t k = 0; k < values.size(); ++k) {
            scanners[c]->visit(counts[c] + k, values[k]);
        }
        counts[c] += values.size();
    }
}

std::vector<ColumnScan> ColumnStreamScan::finish() const {
    std::vector<ColumnScan> scans(counts.size());
    const bool paired = ambient < counts.size() && pairsAligned;
    for (std::size_t c = 0; c < counts.size(); ++c) {
        if (counts[c] >= 2) {
            scans[c] = scanners[c]->finish(paired ? std::min(counts[c], counts[ambient]) : 0);
        }
    }
    return scans;
}

void ColumnAnalyzer::bind(const std::vector<std::vector<double>>& columns, const std::vector<std::string>& headers,
                          const std::vector<std::string>* units) {
    columns_ = &columns;
    headers_ = &headers;
    units_ = units;
    dataC.clear();
    dataK.clear();
    messages.clear();
    ambientColumn = -1;
    ambientNeedsValues = false;
}

void ColumnAnalyzer::reset() {
    columns_ = nullptr;
    headers_ = nullptr;
    units_ = nullptr;
    dataC.clear();
    dataK.clear();
    messages.clear();
    ambientColumn = -1;
    ambientNeedsValues = false;
}

void ColumnAnalyzer::analyzeCelsius(std::int32_t ambientTempColumn, const ProgressCallback& progress) {
    if (columns_ == nullptr || headers_ == nullptr) {
        messages.emplace_back("Data or headers not set, cannot process!");
        return;
    }
    const Columns& columns = *columns_;
    if (!ambientInRange(ambientTempColumn, columns.size(), messages)) {
        return;
    }
    dataC.clear();
    report(progress, 0.0, "Analyzing Celsius data...");
    const std::size_t scannedAmbient = columns.empty() ? 0 : ambientColumnIndex(columns.size(), ambientTempColumn);
    const std::vector<ColumnScan> scans =
        columns.empty() ? std::vector<ColumnScan>{} : scanColumns(columns, scannedAmbient);
    const std::vector<std::size_t> lengths = lengthsOf(columns);
    celsiusPass(ScannedData{&lengths, headers_, columns_, &scans, units_}, dataC, dataK, messages, ambientTempColumn,
                scannedAmbient, ambientColumn, ambientNeedsValues, progress);
}

void ColumnAnalyzer::analyzeScanned(const std::vector<ColumnScan>& scans, const std::vector<std::size_t>& lengths,
                                    const std::vector<std::string>& headers, std::int32_t ambientTempColumn,
                                    const ProgressCallback& progress, const std::vector<std::string>* units,
                                    std::int64_t scannedColumn) {
    reset();
    if (!ambientInRange(ambientTempColumn, lengths.size(), messages)) {
        return;
    }
    report(progress, 0.0, "Analyzing Celsius data...");
    const std::size_t scannedAmbient = scannedColumn >= 0 ? static_cast<std::size_t>(scannedColumn)
                                       : lengths.empty() ? 0
                                                         : ambientColumnIndex(lengths.size(), ambientTempColumn);
    celsiusPass(ScannedData{&lengths, &headers, nullptr, &scans, units}, dataC, dataK, messages, ambientTempColumn,
                scannedAmbient, ambientColumn, ambientNeedsValues, progress);
}

void ColumnAnalyzer::analyzeKelvin(std::int32_t ambientTempColumn, const ProgressCallback& progress) {
    std::vector<std::size_t> lengths;
    ScannedData data{nullptr, headers_, columns_, nullptr};
    if (columns_ != nullptr) {
        lengths = lengthsOf(*columns_);
        data.lengths = &lengths;
    }
    if (data.lengths != nullptr && data.headers != nullptr && !dataC.empty()) {
        for (auto& record : dataC) {
            record.isAmbient = false;
        }
        ambientTempColumn = resolveAmbient(ambientTempColumn, lengths, *data.headers, dataC, messages);
        ambientColumn = ambientTempColumn;
    }
    kelvinPass(data, dataC, dataK, messages, ambientTempColumn, progress);
}
