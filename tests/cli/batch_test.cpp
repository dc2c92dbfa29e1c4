/*
 * Tests how a batch of files is chosen, run and reported: which files a folder argument stands
 * for, how the progress line words rate and time left, and how processBatch schedules its calls.
 * The scheduling test hands in a callback that records how many calls overlap and which buffers
 * each one holds, then checks the records once the batch has returned. The files are real ones in
 * a temporary folder, which the Folder helper deletes when it goes out of scope.
 */
#include "cli/batch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The path depends on the process id alone, so two live Folder objects would share one directory,
// and the first to go would delete the other's files.
struct Folder {
    fs::path root = fs::path(::testing::TempDir()) / ("quarnel_batch_" + std::to_string(getpid()));
    Folder() { fs::create_directories(root); }
    ~Folder() { fs::remove_all(root); }
    std::string file(const std::string& name, std::size_t bytes = 1) const {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << std::string(bytes, 'x');
        return (root / name).string();
    }
};

}  // namespace

TEST(ExpandFileArguments, FoldersGiveTheirDataFilesInListOrder) {
    const Folder folder;
    const std::string r = folder.root.string();
    folder.file("b.csv");
    folder.file("A.csv");
    folder.file("notes.pdf");
    folder.file("sub/z.csv");
    folder.file("Deep/one/x.csv");
    // sub/loop points back at the root, so a walk that followed links would list the same files
    // again or never end.
    fs::create_directory_symlink(folder.root, folder.root / "sub" / "loop");

    // Subfolders come before the files beside them and case is ignored: Deep before sub, A before
    // b. The PDF is dropped, while lone.csv is kept although the test creates no such file.
    EXPECT_EQ(expandFileArguments({r, "lone.csv"}, true),
              (std::vector<std::string>{r + "/Deep/one/x.csv", r + "/sub/z.csv", r + "/A.csv", r + "/b.csv",
                                        "lone.csv"}));
    // Without --recursive a folder stays one argument, reported as today.
    EXPECT_EQ(expandFileArguments({r, "lone.csv"}, false), (std::vector<std::string>{r, "lone.csv"}));
}

TEST(BatchProgressText, RateAndTimeLeft) {
    struct Case {
        BatchProgress progress;
        const char* text;
    };
    // In the third case 99,990 MB are left at 10 MB/s, which is 9999 s or 2:46:39. With no time
    // elapsed there is no rate to divide by, hence the dashes.
    const Case cases[] = {
        {{0, 10, 0, 1000, 0.0}, "0/10 files  0.0 MB/s  --:-- left"},
        {{5, 10, 50'000'000, 100'000'000, 2.0}, "5/10 files  25.0 MB/s  0:02 left"},
        {{1, 2000, 10'000'000, 100'000'000'000, 1.0}, "1/2000 files  10.0 MB/s  2:46:39 left"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(batchProgressText(c.progress), c.text);
    }
}

// Results come out in file order whatever order they finish in; small files
// run side by side, a large one alone, and a throwing file fails alone.
// Each worker keeps its buffers for all its files, and no two files in
// flight share them.
TEST(ProcessBatch, OutputInOrderSmallFilesTogetherLargeOnesAlone) {
    const Folder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 24; ++i) {
        // Files 3, 10 and 17 get exactly largeFileBytes, which already counts as large.
        files.push_back(folder.file(std::to_string(i) + ".csv", i % 7 == 3 ? 4096 : 10));
    }
    BatchSettings settings;
    settings.largeFileBytes = 4096;
    settings.workers = 3;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<bool> largeShared{false};
    std::mutex buffersMutex;
    std::set<const ScanBuffers*> buffersInUse;
    std::set<const ScanBuffers*> buffersSeen;
    bool buffersShared = false;
    const auto process = [&](const std::string& file, ThreadMode mode, ScanBuffers& buffers) {
        {
            const std::lock_guard lock(buffersMutex);
            buffersShared = buffersShared || !buffersInUse.insert(&buffers).second;
            buffersSeen.insert(&buffers);
        }
        // As a destructor, the release also runs when file 5 throws; otherwise its buffers would
        // look in use to the next call that gets them.
        struct Release {
            std::mutex& mutex;
            std::set<const ScanBuffers*>& inUse;
            const ScanBuffers* buffers;
            ~Release() {
                const std::lock_guard lock(mutex);
                inUse.erase(buffers);
            }
        } release{buffersMutex, buffersInUse, &buffers};
        const int now = ++running;
        // A failed exchange loads the current peak into most, so the loop ends once the peak is at
        // least now.
        for (int most = mostAtOnce.load(); now > most && !mostAtOnce.compare_exchange_weak(most, now);) {
        }
        const bool large = fs::file_size(file) >= 4096;
        EXPECT_EQ(mode, large ? ThreadMode::Auto : ThreadMode::Single);
        // Uneven times, so that later files often finish first.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + std::stoi(fs::path(file).stem().string()) % 4 * 2));
        if (large && running.load() > 1) {
            largeShared = true;
        }
        --running;
        if (fs::path(file).stem() == "5") {
            throw std::runtime_error("out of memory");
        }
        ProcessingResult result;
        result.path = file;
        return result;
    };
    std::vector<std::string> emitted;
    std::vector<std::string> failures;
    int reports = 0;
    processBatch(
        files, settings, process,
        [&](std::size_t index, ProcessingResult& result) {
            // A result without a path falls back to the name at its index, so the order check
            // covers a failed file too.
            emitted.push_back(result.path.empty() ? files[index] : result.path);
            if (!result.messages.empty()) {
                failures.push_back(result.messages.front());
            }
        },
        [&](const BatchProgress& progress) {
            EXPECT_EQ(progress.filesTotal, files.size());
            ++reports;
        });
    EXPECT_EQ(emitted, files);
    EXPECT_EQ(failures, std::vector<std::string>{"Processing failed: out of memory"});
    EXPECT_GE(mostAtOnce.load(), 2);
    EXPECT_LE(mostAtOnce.load(), 3);
    EXPECT_FALSE(largeShared.load());
    EXPECT_FALSE(buffersShared);
    EXPECT_LE(buffersSeen.size(), 3u);
    EXPECT_GE(reports, static_cast<int>(files.size()));
}
