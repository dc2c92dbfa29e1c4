// The single entry point of the engine: one data file in, one complete
// result out, with progress reported on the way.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ScanBuffers;
struct LayoutChoice;

// What the pipeline adds on request: the time axis and the stable times.
struct AnalysisOptions {
    // Builds result.timeAxis and its messages; off leaves the result as without options.
    bool timeAxis = false;
    // Seconds between scans, for a file without a readable time column.
    double scanIntervalS = 1.0;
    // Looked for only with the time axis.
    StabilityCriterion stability;
    // With the time axis: a file without a usable time column gets none (no
    // axis, no message about it) rather than one from the scan interval.
    bool timeColumnOnly = false;
    // Off: the values are analysed while the file is parsed, in a few blocks
    // of memory, and result.columns stays empty; the records and messages
    // are the same. The time axis needs the values and keeps them.
    bool keepValues = true;
    // With keepValues off: memory kept by the caller for its next file
    // (one job at a time); null means the job's own.
    ScanBuffers* buffers = nullptr;
    // When given, the values are written into lists of an earlier result
    // that fit (see placeValues) instead of fresh memory; lists of a read
    // that gives no result go back into it. Used by one job at a time.
    SpareValues* spareValues = nullptr;
    // The user's profiles and a forced layout; null: the built-in layouts.
    const LayoutChoice* layouts = nullptr;
    // Records after which a file of a layout that continues its runs goes on
    // in the next numbered file; 0: the layout's own (65,535 for the DAQ970A's
    // front-panel logging).
    std::size_t continuationRecords = 0;
};

class DataProcessor {
public:
    // Reads `path`, and when reading succeeded runs the Celsius and Kelvin
    // passes. Never throws for bad input: failures are in the result's messages.
    // ambientTempColumn: -1 means the last column. formatConfigPath: empty
    // means the built-in layouts. progress may be empty; it is called on this
    // thread only.
    ProcessingResult process(const std::string& path, std::int32_t ambientTempColumn,
                             const std::string& formatConfigPath, ThreadMode threadMode,
                             const ProgressCallback& progress) const;

    // The same, then the time axis and the stable times as options ask.
    // cancel, when given, may be set by another thread to stop the job
    // early: the result then ends with cancelledMessage and has no analysis.
    ProcessingResult process(const std::string& path, std::int32_t ambientTempColumn,
                             const std::string& formatConfigPath, ThreadMode threadMode,
                             const ProgressCallback& progress, const AnalysisOptions& options,
                             const std::atomic<bool>* cancel = nullptr) const;
    // The same, with the ambient column chosen from the titles the file turns out to have.
    ProcessingResult process(const std::string& path, const AmbientColumnChooser& chooseAmbientColumn,
                             const std::string& formatConfigPath, ThreadMode threadMode,
                             const ProgressCallback& progress, const AnalysisOptions& options,
                             const std::atomic<bool>* cancel = nullptr) const;

    // Text per block when the values are not kept.
    std::size_t scanBlockBytes = std::size_t{4} << 20;
};
