// The background job: request checks, the worker with its progress log, and
// the take-over of a finished result at the start of a frame.
#include "app/app.h"

#include "app/logic/engine_hints.h"
#include "app/logic/progress_log.h"
#include "engine/text.h"
#include "storage/paths.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace {

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ec);
}

// The path field holds at most N - 1 bytes; cut at a character boundary so
// the field never shows half a UTF-8 sequence.
template <std::size_t N>
void copyToPathField(char (&field)[N], const std::string& path) {
    std::size_t length = path.size();
    if (length > N - 1) {
        length = N - 1;
        while (length > 0 && (static_cast<unsigned char>(path[length]) & 0xC0) == 0x80) {
            --length;
        }
    }
    path.copy(field, length);
    field[length] = '\0';
}

}  // namespace

bool App::requestProcessing(const std::string& reason) {
    if (jobRunning) {
        writeLog(LogLevel::Warn, "已有处理任务在进行中，本次请求被忽略（原因：" + reason + "）。");
        return false;
    }
    const std::string path = trimWhitespace(filePathText);
    if (path.empty()) {
        refuseRequest("未指定文件路径，跳过处理。");
        return false;
    }
    if (!pathExists(path)) {
        refuseRequest("文件不存在，跳过处理：" + path);
        return false;
    }
    if (!isRegularFile(path)) {
        refuseRequest("当前路径不是文件，跳过处理：" + path);
        return false;
    }
    startAsyncProcessing(path, reason);
    // Still false when the worker could not be started.
    return jobRunning;
}

void App::startAsyncProcessing(const std::string& path, const std::string& reason) {
    joinWorker();
    const std::int32_t ambientColumn = ambientTempColumn;
    const ThreadMode threadMode = threadModeFromReadFileMode(readFileMode);
    // Read here on the UI thread, which owns the settings, rather than on the worker.
    const bool finalOnly = uiSettings.detailedLogOnlyFinalProgress;
    writeLog(LogLevel::Info, "开始处理文件：" + path + "；原因=" + reason +
                                 "；ambientTempColumn=" + std::to_string(ambientColumn));
    jobPath = path;
    jobReason = reason;
    loadFailure.clear();
    {
        std::lock_guard lock(jobMutex);
        progressStage = ProcessingStage::FileReading;
        progressFraction = 0.0;
        progressMessage.clear();
        pendingLog.clear();
    }
    resultReady = false;
    cancelRequested = false;
    jobRunning = true;
    try {
        worker = std::thread([this, path, ambientColumn, threadMode, finalOnly, process = processOverride] {
            runWorker(path, ambientColumn, threadMode, finalOnly, process);
        });
    } catch (const std::exception& e) {
        // Nothing will ever finish this job; go back to Idle at once.
        jobRunning = false;
        resultReady = false;
        writeLog(LogLevel::Error, std::string("无法启动处理线程：") + e.what());
    }
}

void App::runWorker(const std::string& path, std::int32_t ambientColumn, ThreadMode threadMode, bool finalOnly,
                    const ProcessFunction& process) {
    ProgressLogState logState;
    logState.finalOnly = finalOnly;
    const ProgressCallback progress = [this, &logState](ProcessingStage stage, double fraction,
                                                        const std::string& message) {
        {
            std::lock_guard lock(jobMutex);
            progressStage = stage;
            progressFraction = fraction;
            progressMessage = message;
        }
        if (auto line = progressLogLine(logState, stage, fraction, message)) {
            std::lock_guard lock(jobMutex);
            pendingLog.emplace_back("Info", std::move(*line));
        }
    };

    ProcessingResult out;
    // Every job must end with resultReady set, or the controller would stay
    // in Running for good; a throwing pipeline still hands over a result.
    try {
        out = process ? process(path, ambientColumn, threadMode, progress)
                      : pipeline.process(path, ambientColumn, std::string(), threadMode, progress, AnalysisOptions{},
                                         &cancelRequested);
    } catch (const std::exception& e) {
        out = ProcessingResult{};
        out.messages.push_back(std::string("Processing failed: ") + e.what());
    } catch (...) {
        out = ProcessingResult{};
        out.messages.push_back("Processing failed: unknown error");
    }
    {
        std::lock_guard lock(jobMutex);
        pendingResult = std::move(out);
    }
    resultReady = true;
}

void App::pollAsyncProcessing() {
    // Look at the flags before taking the log: a worker that has set
    // resultReady has queued all its lines, so none of them can slip in after
    // this frame's lines and appear after the take-over's lines, or be lost
    // when the next job empties the queue.
    const bool finished = jobRunning && resultReady;
    std::vector<std::pair<std::string, std::string>> entries;
    {
        std::lock_guard lock(jobMutex);
        entries.swap(pendingLog);
    }
    for (auto& [level, message] : entries) {
        writeLog(level == "Info" ? LogLevel::Info : level == "Warn" ? LogLevel::Warn : LogLevel::Error,
                 std::move(message));
    }

    if (!finished) {
        return;
    }
    ProcessingResult taken;
    {
        std::lock_guard lock(jobMutex);
        taken = std::move(pendingResult);
        pendingResult = ProcessingResult{};
    }
    joinWorker();
    jobRunning = false;
    resultReady = false;
    if (cancelRequested) {
        // The previous result stays, and with it the path it came from.
        writeLog(LogLevel::Info, "处理已取消：" + jobPath);
        if (resultAvailable) {
            copyToPathField(filePathText, result.path);
        }
        return;
    }
    copyToPathField(filePathText, jobPath);
    locatePathInFileTree(jobPath);
    for (const auto& message : taken.messages) {
        writeLog(LogLevel::Warn, "处理消息：" + withEngineHint(message));
    }
    result = std::move(taken);
    resultAvailable = computeResultAvailable(result);
    if (resultAvailable) {
        writeLog(LogLevel::Info, "处理完成：headers=" + std::to_string(result.headers.size()) +
                                     " dataC=" + std::to_string(result.dataC.size()) +
                                     " dataK=" + std::to_string(result.dataK.size()));
        loadFailure.clear();
        history.addEntry(jobPath);
        curvePageCount = 0;
        curvePageIndex = 0;
        refreshDisplayResults(jobReason);
    } else {
        writeLog(LogLevel::Error, "处理失败：未生成可显示的数据。");
        loadFailure = result.messages.empty() ? std::string("处理失败：未生成可显示的数据。")
                                              : withEngineHint(result.messages.back());
        rebuildDisplayRows();
    }
}

void App::onCancelProcessing() {
    if (!jobRunning || cancelRequested) {
        return;
    }
    writeLog(LogLevel::Info, "onCancelProcessing: 取消处理 -> " + jobPath);
    cancelRequested = true;
}

App::ProgressSnapshot App::progressSnapshot() {
    std::lock_guard lock(jobMutex);
    return {progressStage, progressFraction, progressMessage};
}

void App::refuseRequest(const std::string& warning) {
    writeLog(LogLevel::Warn, warning);
    clearResults();
    loadFailure = warning;
}

void App::joinWorker() {
    if (worker.joinable()) {
        worker.join();
    }
}

void App::clearResults() {
    result = ProcessingResult{};
    resultAvailable = false;
    displayRows.clear();
    displayUnit.clear();
    autoCopyText.clear();
    curveDrawing = false;
    curvePageCount = 0;
    curvePageIndex = 0;
}
