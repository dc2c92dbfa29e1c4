// The background job: request checks, the worker with its progress log, and
// the take-over of a finished result at the start of a frame.
#include "app/app.h"

#include "app/logic/engine_hints.h"
#include "app/logic/data_editing.h"
#include "app/logic/progress_log.h"
#include "engine/forecast.h"
#include "engine/row_parser.h"
#include "engine/text.h"
#include "storage/paths.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(pathFromUtf8(path), ec);
}

}  // namespace

bool App::requestProcessing(const std::string& reason) {
    if (jobRunning) {
        writeLog(LogLevel::Warn, "已有处理任务在进行中，本次请求被忽略（原因：" + reason + "）。");
        return false;
    }
    const std::string path = currentFilePath();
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
    const AnalysisOptions analysis = analysisOptions();
    const std::optional<LimitProfile> profile =
        limitProfileLoaded ? std::optional<LimitProfile>(limitProfile) : std::nullopt;
    writeLog(LogLevel::Info, "开始处理文件：" + path + "；原因=" + reason +
                                 "；ambientTempColumn=" + std::to_string(ambientColumn));
    jobPath = path;
    jobReason = reason;
    loadFailure.clear();
    jobAmbientColumn = ambientColumn;
    jobAmbientTitle = ambientTempTitle;
    jobScanIntervalS = analysis.scanIntervalS;
    {
        std::lock_guard lock(jobMutex);
        progressStage = ProcessingStage::FileReading;
        progressFraction = 0.0;
        progressMessage.clear();
        pendingLog.clear();
        pendingForecast.reset();
        pendingForecastKey.clear();
    }
    resultReady = false;
    cancelRequested = false;
    jobRunning = true;
    // The job owns the spare lists from here on; what it leaves is freed with it.
    SpareValues spare = std::move(spareValues);
    spareValues = SpareValues{};
    // The job reads its own copy of the layouts: the user's profiles may be
    // read again while it runs, and a wizard's layout is for this job only.
    std::shared_ptr<const LayoutChoice> layouts = layoutChoice;
    if (!nextJobForcedLayout.empty()) {
        auto forced = std::make_shared<LayoutChoice>(*layoutChoice);
        forced->forced = std::move(nextJobForcedLayout);
        layouts = std::move(forced);
    }
    nextJobForcedLayout.clear();
    jobLayouts = layouts;
    try {
        worker = std::thread([this, path, ambientColumn, title = ambientTempTitle, threadMode, finalOnly, analysis,
                              process = processOverride, spare = std::move(spare), layouts, profile]() mutable {
            AnalysisOptions options = analysis;
            options.layouts = layouts.get();
            runWorker(path, ambientColumn, title, threadMode, finalOnly, options, process, spare, profile);
        });
    } catch (const std::exception& e) {
        // Nothing will ever finish this job; go back to Idle at once.
        jobRunning = false;
        resultReady = false;
        writeLog(LogLevel::Error, std::string("无法启动处理线程：") + e.what());
    }
}

void App::runWorker(const std::string& path, std::int32_t ambientColumn, const std::string& ambientTitle,
                    ThreadMode threadMode, bool finalOnly, const AnalysisOptions& analysis,
                    const ProcessFunction& process, SpareValues& spare, const std::optional<LimitProfile>& profile) {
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
        // The ambient column follows its title into the file, whose titles only the reader knows.
        const AmbientColumnChooser chooseAmbient = [ambientColumn, &ambientTitle](const auto& headers) {
            return resolveAmbientColumn(ambientColumn, ambientTitle, headers).column;
        };
        AnalysisOptions options = analysis;
        options.spareValues = &spare;
        out = process ? process(path, ambientColumn, threadMode, progress)
                      : pipeline.process(path, chooseAmbient, std::string(), threadMode, progress, options,
                                         &cancelRequested);
    } catch (const std::exception& e) {
        out = ProcessingResult{};
        out.messages.push_back(std::string("Processing failed: ") + e.what());
    } catch (...) {
        out = ProcessingResult{};
        out.messages.push_back("Processing failed: unknown error");
    }
    // The curve page reads these instead of every value; building them here
    // keeps the UI thread's frames short.
    CurvePyramids pyramids;
    try {
        if (!cancelRequested) {
            pyramids = buildCurvePyramids(out.columns);
        }
    } catch (...) {
        pyramids = CurvePyramids{};  // the page then builds them, or reads the values
    }
    // The forecast the verdict will show, fitted here rather than in a frame.
    std::optional<RunForecast> fitted;
    std::string fittedKey;
    try {
        if (!cancelRequested && analysis.stability.kind != StabilityKind::None && computeResultAvailable(out)) {
            const std::int32_t ambient = resolveAmbientColumn(ambientColumn, ambientTitle, out.headers).column;
            const LimitProfile* limits = profile ? &*profile : nullptr;
            fitted = forecastRun(out, ambient, out.stability, limits);
            fittedKey = forecastInputsKey(out, 0, 0, 0, ambient, limits);
        }
    } catch (...) {
        fitted.reset();  // the verdict then fits it itself
    }
    {
        std::lock_guard lock(jobMutex);
        pendingResult = std::move(out);
        pendingCurvePyramids = std::move(pyramids);
        pendingForecast = std::move(fitted);
        pendingForecastKey = std::move(fittedKey);
        jobSpareListsTaken = spare.taken;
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
    CurvePyramids takenPyramids;
    std::optional<RunForecast> takenForecast;
    std::string takenForecastKey;
    {
        std::lock_guard lock(jobMutex);
        taken = std::move(pendingResult);
        pendingResult = ProcessingResult{};
        takenPyramids = std::move(pendingCurvePyramids);
        pendingCurvePyramids = CurvePyramids{};
        takenForecast = std::move(pendingForecast);
        pendingForecast.reset();
        takenForecastKey = std::move(pendingForecastKey);
        pendingForecastKey.clear();
    }
    joinWorker();
    jobRunning = false;
    resultReady = false;
    if (cancelRequested) {
        // The previous result stays, and with it the path it came from.
        writeLog(LogLevel::Info, "处理已取消：" + jobPath);
        if (resultAvailable) {
            setFilePathField(resultPath);
        }
        return;
    }
    const bool changedWhileRead =
        std::find(taken.messages.begin(), taken.messages.end(), fileChangedMessage) != taken.messages.end();
    if (changedWhileRead && resultAvailable) {
        // Nothing of a file rewritten under the reader is kept: the previous
        // result stays, and with it the path it came from.
        for (const auto& message : taken.messages) {
            writeLog(LogLevel::Warn, "处理消息：" + withEngineHint(message));
        }
        writeLog(LogLevel::Error, "处理失败：读取时文件被改动，仍显示上一个结果。");
        setFilePathField(resultPath);
        return;
    }
    setFilePathField(jobPath);
    locatePathInFileTree(jobPath);
    for (const auto& message : taken.messages) {
        // What the sniffer decided is news, not a warning.
        if (startsWith(message, "格式：")) {
            writeLog(LogLevel::Info, message);
        } else {
            const bool info = isNoteMessage(message) || isEngineInfo(message);
            writeLog(info ? LogLevel::Info : LogLevel::Warn, "处理消息：" + withEngineHint(message));
        }
    }
    // The replaced result's lists are for the next job to write into.
    spareValues = SpareValues{};
    keepSpareLists(spareValues, std::move(result.columns));
    keepSpareList(spareValues, std::move(result.timeAxis));
    result = std::move(taken);
    // Moving the columns kept their buffers, so the pyramids still fit them.
    curvePyramids = std::move(takenPyramids);
    ++resultGeneration;
    resultPath = jobPath;
    resultLayouts = jobLayouts;
    deletedRowCount = 0;
    deletedColumnCount = 0;
    // The index the job analysed with, unless the user chose anew meanwhile.
    if (ambientTempColumn == jobAmbientColumn && ambientTempTitle == jobAmbientTitle) {
        const AmbientResolution ambient = resolveAmbientColumn(jobAmbientColumn, jobAmbientTitle, result.headers);
        if (ambient.fellBack) {
            writeLog(LogLevel::Info, ambientFallbackLine(jobAmbientColumn, jobAmbientTitle));
        }
        ambientTempColumn = ambient.column;
    }
    resultScanIntervalS = jobScanIntervalS;
    resultAvailable = computeResultAvailable(result);
    handedForecast = std::move(takenForecast);
    handedForecastKey = std::move(takenForecastKey);
    if (resultAvailable) {
        // A scan interval or criterion changed while the file loaded applies to its result.
        if (applyTimeSettings()) {
            writeLog(LogLevel::Info, "已按当前扫描间隔与热平衡判据重新判定。");
        }
        writeLog(LogLevel::Info, "处理完成：headers=" + std::to_string(result.headers.size()) +
                                     " dataC=" + std::to_string(result.dataC.size()) +
                                     " dataK=" + std::to_string(result.dataK.size()));
        loadFailure.clear();
        reportSave(history.addEntry(jobPath), "history.tsv");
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

void App::setFilePathField(const std::string& path) {
    const std::string_view shown = utf8Prefix(path, sizeof(filePathText) - 1);
    shown.copy(filePathText, shown.size());
    filePathText[shown.size()] = '\0';
    fullFilePath = path;
}

bool App::pathFieldShowsFullPath() const {
    return !fullFilePath.empty() && utf8Prefix(fullFilePath, sizeof(filePathText) - 1) == filePathText;
}

std::string App::currentFilePath() const {
    return pathFieldShowsFullPath() ? fullFilePath : trimWhitespace(filePathText);
}

std::string App::previousResultNote() const {
    const std::size_t slash = resultPath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? resultPath : resultPath.substr(slash + 1);
    return "处理中…下表仍是上一个文件的结果：" + name;
}

void App::onFileDropped(const std::string& path) {
    if (isDirectoryPath(normalizePath(path)) || (!jobRunning && dropQueue.empty())) {
        selectPath(path, "拖放文件", true);
        return;
    }
    dropQueue.push_back(path);
    writeLog(LogLevel::Info, "拖放文件: 已加入队列 -> " + path + "（队列中 " + std::to_string(dropQueue.size()) + " 个）");
}

void App::startQueuedFiles() {
    while (!jobRunning && !dropQueue.empty()) {
        const std::string next = std::move(dropQueue.front());
        dropQueue.pop_front();
        selectPath(next, "拖放文件", true);
    }
}

void App::joinWorker() {
    if (worker.joinable()) {
        worker.join();
    }
}

void App::clearResults() {
    result = ProcessingResult{};
    spareValues = SpareValues{};
    resultPath.clear();
    deletedRowCount = 0;
    deletedColumnCount = 0;
    resultAvailable = false;
    displayRows.clear();
    displayUnit.clear();
    autoCopyText.clear();
    curvePyramids = CurvePyramids{};
    ++resultGeneration;
    // The verdict line goes with the result it judged.
    refreshVerdict();
}
