#include "engine/data_processor.h"

#include "engine/column_analyzer.h"
#include "engine/data_reader.h"
#include "engine/equilibrium.h"
#include "engine/time_axis.h"

#include <algorithm>
#include <utility>

ProcessingResult DataProcessor::process(const std::string& path, std::int32_t ambientTempColumn,
                                        const std::string& formatConfigPath, ThreadMode threadMode,
                                        const ProgressCallback& progress) const {
    return process(path, ambientTempColumn, formatConfigPath, threadMode, progress, AnalysisOptions{});
}

ProcessingResult DataProcessor::process(const std::string& path, std::int32_t ambientTempColumn,
                                        const std::string& formatConfigPath, ThreadMode threadMode,
                                        const ProgressCallback& progress, const AnalysisOptions& options,
                                        const std::atomic<bool>* cancel) const {
    return process(
        path, [ambientTempColumn](const std::vector<std::string>&) { return ambientTempColumn; }, formatConfigPath,
        threadMode, progress, options, cancel);
}

ProcessingResult DataProcessor::process(const std::string& path, const AmbientColumnChooser& chooseAmbientColumn,
                                        const std::string& formatConfigPath, ThreadMode threadMode,
                                        const ProgressCallback& progress, const AnalysisOptions& options,
                                        const std::atomic<bool>* cancel) const {
    ProcessingResult result;
    ParsedData parsed;
    const bool readOk = readDataFile(parsed, path, formatConfigPath, threadMode, progress, cancel);

    static_cast<FileMetadata&>(result) = static_cast<const FileMetadata&>(parsed);
    result.messages = std::move(parsed.messages);
    if (!readOk) {
        return result;
    }
    if (isCancelled(cancel)) {
        result.messages.push_back(cancelledMessage);
        return result;
    }

    const std::int32_t ambientTempColumn = chooseAmbientColumn(parsed.headers);
    ColumnAnalyzer analyzer;
    analyzer.bind(parsed.columns, parsed.headers);
    analyzer.analyzeCelsius(ambientTempColumn, progress);
    result.dataC = std::move(analyzer.dataC);
    result.dataK = std::move(analyzer.dataK);
    result.messages.insert(result.messages.end(), std::make_move_iterator(analyzer.messages.begin()),
                           std::make_move_iterator(analyzer.messages.end()));
    analyzer.reset();

    result.headers = std::move(parsed.headers);
    result.columns = std::move(parsed.columns);
    if (options.timeAxis) {
        std::size_t rows = 0;
        for (const auto& column : result.columns) {
            rows = std::max(rows, column.size());
        }
        result.timeSource =
            buildTimeAxis(parsed.timeAxis, parsed.timeHeader, rows, options.scanIntervalS, result.messages);
        result.timeAxis = std::move(parsed.timeAxis);
        findStableTimes(result, ambientTempColumn, options.stability, progress);
    }
    if (progress) {
        progress(ProcessingStage::Completed, 1.0, "Processing complete");
    }
    return result;
}
