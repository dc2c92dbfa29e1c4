/*
 * Expands the command line's arguments into a file list and runs a worker pool over it, while the
 * calling thread hands out the results in list order. Workers take indexes from one shared counter
 * and park each result in the slot of its index; the calling thread waits for the next slot,
 * empties it and passes it to emit. One mutex guards the counters and slots, and one condition
 * variable wakes both sides. Processing, emit and progress run with the mutex released, so slow
 * output does not stop the workers.
 */
#include "cli/batch.h"

#include "engine/data_reader.h"
#include "storage/file_tree.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Walks depth first and appends to files in listing order. seen holds resolved folder paths and is
// shared by the whole expansion.
void addFolder(const std::string& folder, std::vector<std::string>& files, std::set<fs::path>& seen) {
    std::error_code ec;
    // Resolving links first gives one folder the same key by whichever path it is reached, which
    // also ends the recursion when a link points back to a parent. A folder that cannot be
    // resolved adds no files.
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !seen.insert(real).second) {
        return;
    }
    for (const DirectoryEntry& entry : listDirectoryEntries(folder, "")) {
        if (entry.isDirectory) {
            addFolder(entry.path, files, seen);
        } else if (entry.isDataFile) {
            files.push_back(entry.path);
        }
    }
}

// A size that cannot be read counts as 0, so the file stays in the batch and leaves its error to
// process.
std::uint64_t sizeOf(const std::string& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

std::string clockText(double seconds) {
    // Rounds to whole seconds before splitting, so 59.6 gives "1:00" and not "0:60"; 3725 gives
    // "1:02:05".
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

std::vector<std::string> expandFileArguments(const std::vector<std::string>& arguments, bool recursive) {
    std::vector<std::string> files;
    std::set<fs::path> seen;
    for (const auto& argument : arguments) {
        std::error_code ec;
        if (recursive && fs::is_directory(argument, ec)) {
            addFolder(argument, files, seen);
        } else {
            // Kept even when it is missing or given twice; only folders are checked against seen.
            files.push_back(argument);
        }
    }
    return files;
}

std::string batchProgressText(const BatchProgress& progress) {
    // 50,000,000 bytes in 2 s make 25.0 MB/s, and 100,000,000 bytes left then show as "0:04". A
    // zero rate is kept out of the division below.
    const double rate = progress.seconds > 0 ? static_cast<double>(progress.bytesDone) / progress.seconds : 0.0;
    const std::string left =
        rate > 0 ? clockText(static_cast<double>(progress.bytesTotal - progress.bytesDone) / rate) : "--:--";
    char text[128];
    std::snprintf(text, sizeof text, "%zu/%zu files  %.1f MB/s  %s left", progress.filesDone, progress.filesTotal,
                  rate / 1e6, left.c_str());
    return text;
}

void processBatch(const std::vector<std::string>& files, const BatchSettings& settings,
                  const std::function<ProcessingResult(const std::string& file, ThreadMode mode, ScanBuffers& buffers)>& process,
                  const std::function<void(std::size_t index, ProcessingResult& result)>& emit,
                  const std::function<void(const BatchProgress&)>& progress) {
    const auto start = std::chrono::steady_clock::now();
    BatchProgress status;
    status.filesTotal = files.size();
    std::vector<std::uint64_t> sizes;
    for (const auto& file : files) {
        sizes.push_back(sizeOf(file));
        status.bytesTotal += sizes.back();
    }
    // hardware_concurrency may return 0 when the count is unknown; at least one worker is needed.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const unsigned workers = settings.workers == 0 ? hardware : settings.workers;
    // Results wait in order to be emitted; with the values kept they may be
    // large, so workers run at most this far ahead of the output.
    const std::size_t window = std::size_t{4} * workers;

    // Guards everything declared from here to filesDone. sizes and files are read without it, as
    // they no longer change once the pool starts.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::optional<ProcessingResult>> results(files.size());
    std::size_t next = 0;     // next file to take
    std::size_t emitted = 0;  // files handed to emit
    unsigned running = 0;
    bool largeRunning = false;
    std::uint64_t bytesDone = 0;
    std::size_t filesDone = 0;

    // Running out of memory on a huge file fails that file, not the whole run.
    const auto runOne = [&](std::size_t index, ThreadMode mode, ScanBuffers& buffers) {
        // An exception leaving a worker thread would end the program, so it becomes a result that
        // carries the message and is emitted in its turn.
        try {
            return process(files[index], mode, buffers);
        } catch (const std::exception& e) {
            ProcessingResult failed;
            failed.messages.push_back(std::string("Processing failed: ") + e.what());
            return failed;
        }
    };
    const auto work = [&] {
        ScanBuffers buffers;
        std::unique_lock lock(mutex);
        for (;;) {
            // Wakes to take a file or to leave when none remains. With 8 workers the window is 32:
            // after 10 emitted files, indexes up to 41 may be taken and 42 waits.
            changed.wait(lock, [&] {
                if (next >= files.size()) {
                    return true;
                }
                if (largeRunning || next >= emitted + window) {
                    return false;
                }
                // A large file waits until it has the machine to itself.
                return sizes[next] < settings.largeFileBytes || running == 0;
            });
            if (next >= files.size()) {
                return;
            }
            // Claimed under the lock, so no two workers get the same file.
            const std::size_t index = next++;
            const bool large = sizes[index] >= settings.largeFileBytes;
            largeRunning = large;
            ++running;
            lock.unlock();
            // Small files already share the machine, so Auto becomes one thread for each; an
            // explicit mode is passed on unchanged.
            ProcessingResult result = runOne(
                index, !large && settings.threadMode == ThreadMode::Auto ? ThreadMode::Single : settings.threadMode,
                buffers);
            lock.lock();
            results[index] = std::move(result);
            --running;
            // Right for small files too: none starts or runs beside a large one, so the flag can
            // only be set by the file that just ended.
            largeRunning = false;
            bytesDone += sizes[index];
            ++filesDone;
            changed.notify_all();
        }
    };

    const auto snapshot = [&] {
        status.filesDone = filesDone;
        status.bytesDone = bytesDone;
        status.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return status;
    };

    std::vector<std::thread> pool;
    // If the system refuses a thread, the ones already started carry on; letting the exception out
    // would destroy joinable threads and end the program.
    try {
        while (pool.size() < workers) {
            pool.emplace_back(work);
        }
    } catch (const std::system_error&) {
        // Fewer workers.
    }
    if (pool.empty()) {
        // No worker to hand files to: one after another here.
        ScanBuffers buffers;
        for (std::size_t i = 0; i < files.size(); ++i) {
            ProcessingResult result = runOne(i, settings.threadMode, buffers);
            emit(i, result);
            bytesDone += sizes[i];
            ++filesDone;
            if (progress) {
                progress(snapshot());
            }
        }
        return;
    }
    std::unique_lock lock(mutex);
    while (emitted < files.size()) {
        if (!results[emitted]) {
            // The time limit lets progress be reported while a long file keeps its slot empty.
            changed.wait_for(lock, std::chrono::milliseconds(250), [&] { return results[emitted].has_value(); });
        } else {
            // Moved out and the slot emptied, so the values are freed after emit and not at the
            // end of the batch.
            ProcessingResult result = std::move(*results[emitted]);
            results[emitted].reset();
            const std::size_t index = emitted;
            lock.unlock();
            emit(index, result);
            lock.lock();
            // Raised only after emit returns, so the result being written still counts against the
            // window.
            ++emitted;
            changed.notify_all();
        }
        if (progress) {
            const BatchProgress now = snapshot();
            lock.unlock();
            progress(now);
            lock.lock();
        }
    }
    // Workers need the mutex to see that no file is left; joining while holding it would deadlock.
    lock.unlock();
    for (auto& worker : pool) {
        worker.join();
    }
}
