// Many files in one run: folder arguments turned into their data files, and
// a pool that processes several small files at once while every result is
// still handed on in argument order.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScanBuffers;

// The files to process: every argument as it stands, except that with
// recursive a folder gives the data files below it, depth first in the
// order of the file browser's list (subfolders, then files, each by name).
// A folder reached twice through links is read once.
std::vector<std::string> expandFileArguments(const std::vector<std::string>& arguments, bool recursive);

struct BatchProgress {
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    double seconds = 0.0;
};

// "12/2000 files  35.2 MB/s  0:41 left": the time left from the bytes
// still to read at the rate so far; "--:--" before any is known.
std::string batchProgressText(const BatchProgress& progress);

struct BatchSettings {
    // Files at least this large run alone, with the threads threadMode gives.
    std::uint64_t largeFileBytes = std::uint64_t{16} << 20;
    // Files processed at once; 0 means one per hardware thread.
    unsigned workers = 0;
    ThreadMode threadMode = ThreadMode::Auto;
};

// Runs process on every file, several small files at once (each on one
// thread when threadMode is Auto), and calls emit with each result in file
// order, on the calling thread, as soon as the results before it are out.
// Every worker hands process the buffers it keeps for all its files, never
// used by two files at once.
// progress, when given, is called on the calling thread about every quarter
// of a second and after each emitted file.
void processBatch(const std::vector<std::string>& files, const BatchSettings& settings,
                  const std::function<ProcessingResult(const std::string& file, ThreadMode mode, ScanBuffers& buffers)>& process,
                  const std::function<void(std::size_t index, ProcessingResult& result)>& emit,
                  const std::function<void(const BatchProgress&)>& progress);
