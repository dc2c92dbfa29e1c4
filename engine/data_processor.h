// The single entry point of the engine: one data file in, one complete
// result out, with progress reported on the way.
#pragma once

#include "engine/data_model.h"

#include <cstdint>
#include <string>

class DataProcessor {
public:
    // Reads `path`, and when reading succeeded runs the Celsius and Kelvin
    // passes. Never throws for bad input: failures are in the result's messages.
    // ambientTempColumn: -1 means the last column. formatConfigPath: empty
    // means the built-in layouts. progress may be empty; it is called on this
    // thread only. cancel, when given, may be set by another thread to stop
    // the job early: the result then ends with cancelledMessage and has no analysis.
    ProcessingResult process(const std::string& path, std::int32_t ambientTempColumn,
                             const std::string& formatConfigPath, ThreadMode threadMode,
                             const ProgressCallback& progress, const std::atomic<bool>* cancel = nullptr) const;
};
