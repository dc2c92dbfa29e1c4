// The single entry point of the engine: one data file in, one complete
// result out, with progress reported on the way.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <cstdint>
#include <string>

class DataProcessor {
public:
    // Reads `path`, and when reading succeeded runs the Celsius and Kelvin
    // passes. Never throws for bad input: failures are in the result's messages.
    // ambientTempColumn: -1 means the last column. formatConfigPath: empty
    // means the built-in layouts. progress may be empty; it is called on this
    // thread only. Without keepValues the result's columns stay empty and the
    // values are analysed while the file is parsed, in a few blocks of memory;
    // the records and messages are the same.
    ProcessingResult process(const std::string& path, std::int32_t ambientTempColumn,
                             const std::string& formatConfigPath, ThreadMode threadMode,
                             const ProgressCallback& progress, bool keepValues = true) const;

    // Text per block when the values are not kept.
    std::size_t scanBlockBytes = std::size_t{4} << 20;
};
