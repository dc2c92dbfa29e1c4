// "跟随文件": while the logger writes the loaded file, a worker looks at it
// at most once a second and hands over the result, its curve pyramids and
// its forecast, so a frame only swaps them in. The forecast of an update is
// the engine's followed one, fitted on block means: close to, not the same
// as, the forecast of the file loaded whole. An edit of the data stops
// following: the file would bring the deleted rows back.
#include "app/app.h"

#include "app/logic/data_editing.h"
#include "app/logic/engine_hints.h"
#include "app/logic/progress_log.h"
#include "engine/forecast.h"
#include "engine/row_parser.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace {

constexpr auto followPeriod = std::chrono::seconds(1);

// The result without its two big lists.
ProcessingResult resultWithoutLists(ProcessingResult& live) {
    std::vector<std::vector<double>> liveColumns = std::move(live.columns);
    std::vector<double> liveTimes = std::move(live.timeAxis);
    ProcessingResult copy = live;
    live.columns = std::move(liveColumns);
    live.timeAxis = std::move(liveTimes);
    return copy;
}

// The result with its two big lists copied into spare lists of the same data
// (their memory is written once more instead of fresh pages).
ProcessingResult copyResult(ProcessingResult& live, std::vector<std::vector<double>> columns,
                            std::vector<double> times) {
    ProcessingResult copy = resultWithoutLists(live);
    columns.resize(live.columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        columns[i].assign(live.columns[i].begin(), live.columns[i].end());
    }
    times.assign(live.timeAxis.begin(), live.timeAxis.end());
    copy.columns = std::move(columns);
    copy.timeAxis = std::move(times);
    return copy;
}

// Whether live only adds to lists of these lengths.
bool onlyAppends(const ProcessingResult& live, const std::vector<std::size_t>& knownSizes, std::size_t knownTimes) {
    if (live.columns.size() != knownSizes.size() || live.timeAxis.size() < knownTimes) {
        return false;
    }
    for (std::size_t i = 0; i < knownSizes.size(); ++i) {
        if (live.columns[i].size() < knownSizes[i]) {
            return false;
        }
    }
    return true;
}

// Appends more to list, growing it by a sixteenth when full, as the
// engine's lists do: a doubling of a large run would touch as much fresh
// memory again as the run holds.
void appendWithRoom(std::vector<double>& list, const std::vector<double>& more) {
    if (list.capacity() < list.size() + more.size()) {
        list.reserve(list.size() + more.size() + list.size() / 16);
    }
    list.insert(list.end(), more.begin(), more.end());
}

// Said once by the App's own line, or news of no row: the line still being written.
bool notNews(const std::string& message) {
    return message == fileReplacedMessage || startsWith(message, "Skipped incomplete last row");
}

}  // namespace

void App::onFollowToggled() {
    writeLog(LogLevel::Info, std::string("onFollowToggled: 跟随文件 -> ") + (followToggle ? "1" : "0"));
    if (uiSettings.followFile != followToggle) {
        uiSettings.followFile = followToggle;
        saveSettings();
    }
}

void App::pollFollow(std::chrono::steady_clock::time_point now) {
    if (followRunning && followDone) {
        takeFollowTick();
    }
    if (!followToggle || !resultAvailable || jobRunning || resultPath.empty()) {
        return;
    }
    if (dataEdited()) {
        if (followStopNoted != resultGeneration) {
            followStopNoted = resultGeneration;
            writeLog(LogLevel::Info, "数据已编辑，停止跟随文件（重新读取文件后恢复）：" + resultPath);
        }
        return;
    }
    if (followRunning || (followLastLook != std::chrono::steady_clock::time_point{} && now - followLastLook < followPeriod)) {
        return;
    }
    joinFollowWorker();
    FollowInputs inputs;
    inputs.path = resultPath;
    inputs.ambientColumn = ambientTempColumn;
    inputs.ambientTitle = ambientTempTitle;
    inputs.threadMode = threadModeFromReadFileMode(readFileMode);
    inputs.analysis = analysisOptions();
    inputs.layouts = resultLayouts ? resultLayouts : layoutChoice;
    inputs.analysis.layouts = inputs.layouts.get();
    // Another result, or settings the analysis carried on with changed: read whole at this look.
    std::string key = followInputsKey(inputs);
    if (followSession.generation != resultGeneration || !followSession.started || followSession.inputsKey != key) {
        followSession = FollowSession{};
        followSession.generation = resultGeneration;
        followSession.inputsKey = std::move(key);
    }
    const std::optional<LimitProfile> profile =
        limitProfileLoaded ? std::optional<LimitProfile>(limitProfile) : std::nullopt;
    followLastLook = now;
    followDone = false;
    followRunning = true;
    try {
        std::vector<std::size_t> sizes;
        for (const auto& column : result.columns) {
            sizes.push_back(column.size());
        }
        followWorker = std::thread([this, inputs = std::move(inputs), rows = result.rowCount, sizes = std::move(sizes),
                                    times = result.timeAxis.size(), profile,
                                    spareColumns = std::move(followSpareColumns),
                                    spareTimes = std::move(followSpareTimes)]() mutable {
            runFollowWorker(inputs, rows, sizes, times, profile, std::move(spareColumns), std::move(spareTimes));
        });
    } catch (const std::exception& e) {
        followRunning = false;
        writeLog(LogLevel::Error, std::string("无法启动跟随线程：") + e.what());
    }
    followSpareColumns.clear();
    followSpareTimes.clear();
}

void App::runFollowWorker(const FollowInputs& inputs, std::size_t knownRows, const std::vector<std::size_t>& knownSizes,
                          std::size_t knownTimes, const std::optional<LimitProfile>& profile,
                          std::vector<std::vector<double>> spareColumns, std::vector<double> spareTimes) {
    FollowTick tick;
    tick.scanIntervalS = inputs.analysis.scanIntervalS;
    try {
        tick.firstLook = !followSession.started;
        tick.look = lookAtFollowedFile(followSession, inputs, tick.failure);
        // The first look only catches up with the loaded result: the same rows change nothing.
        if (tick.firstLook && tick.look == FollowLook::ReadAgain && followSession.live.rowCount == knownRows) {
            tick.look = FollowLook::Unchanged;
        }
        ProcessingResult& live = followSession.live;
        if (tick.look == FollowLook::Appended && onlyAppends(live, knownSizes, knownTimes)) {
            // Only the new rows travel; the window appends them to its lists.
            tick.rowsOnly = true;
            tick.result = resultWithoutLists(live);
            tick.newValues.resize(knownSizes.size());
            for (std::size_t i = 0; i < knownSizes.size(); ++i) {
                const auto from = live.columns[i].begin() + static_cast<std::ptrdiff_t>(knownSizes[i]);
                tick.newValues[i].assign(from, live.columns[i].end());
            }
            tick.newTimes.assign(live.timeAxis.begin() + static_cast<std::ptrdiff_t>(knownTimes), live.timeAxis.end());
        } else if (tick.look == FollowLook::Appended || tick.look == FollowLook::ReadAgain) {
            tick.result = copyResult(live, std::move(spareColumns), std::move(spareTimes));
            tick.pyramids = buildCurvePyramids(tick.result.columns);
        }
        if ((tick.look == FollowLook::Appended || tick.look == FollowLook::ReadAgain) &&
            inputs.analysis.stability.kind != StabilityKind::None) {
            const std::int32_t ambient = resolveAmbientColumn(inputs.ambientColumn, inputs.ambientTitle, live.headers).column;
            const LimitProfile* limits = profile ? &*profile : nullptr;
            // On block means of the run, refitting a few channels per update: milliseconds, not a pass over every row.
            tick.forecast = followForecast(followSession.summary, live, ambient, live.stability, limits);
            tick.forecastAmbient = ambient;
            tick.forecastProfile = profile;
            if (!tick.rowsOnly) {
                tick.forecastKey = forecastInputsKey(tick.result, 0, 0, 0, ambient, limits);
            }
        }
    } catch (const std::exception& e) {
        tick.look = FollowLook::Failed;
        tick.failure = e.what();
        followSession.started = false;  // read whole at the next look
    } catch (...) {
        tick.look = FollowLook::Failed;
        tick.failure = "unknown error";
        followSession.started = false;
    }
    followTick = std::move(tick);
    followDone = true;
}

void App::takeFollowTick() {
    joinFollowWorker();
    followRunning = false;
    followDone = false;
    FollowTick tick = std::move(followTick);
    followTick = FollowTick{};
    // Only for the result the look started from, still followed: a job, an
    // edit or the toggle in between leave the session to read the file anew.
    const bool current = followSession.generation == resultGeneration && followToggle && !jobRunning &&
                         !dataEdited() && resultAvailable;
    if (!current) {
        followSession = FollowSession{};
        return;
    }
    if (tick.look == FollowLook::Failed) {
        if (!followFailureReported) {
            followFailureReported = true;
            writeLog(LogLevel::Warn, "跟随文件：无法读取 " + resultPath + "（" + withEngineHint(tick.failure) + "），稍后再试。");
        }
        return;
    }
    followFailureReported = false;
    if (tick.look == FollowLook::Unchanged) {
        return;
    }
    const bool readAgain = tick.look == FollowLook::ReadAgain && !tick.firstLook;
    if (readAgain) {
        writeLog(LogLevel::Info, "文件被替换或截短，已重新读取整个文件：" + resultPath);
    }
    // Messages of the new rows; those the previous result had are not news.
    for (const auto& message : tick.result.messages) {
        if (notNews(message) ||
            std::find(result.messages.begin(), result.messages.end(), message) != result.messages.end()) {
            continue;
        }
        const bool info = isNoteMessage(message) || isEngineInfo(message);
        writeLog(info ? LogLevel::Info : LogLevel::Warn, "处理消息：" + withEngineHint(message));
    }
    if (tick.rowsOnly) {
        // The window's lists take the new rows; the pyramids grow over them.
        const bool pyramidsFit = curvePyramidsFit(curvePyramids, result.columns);
        std::vector<std::vector<double>> columns = std::move(result.columns);
        std::vector<double> times = std::move(result.timeAxis);
        for (std::size_t i = 0; i < columns.size() && i < tick.newValues.size(); ++i) {
            appendWithRoom(columns[i], tick.newValues[i]);
        }
        appendWithRoom(times, tick.newTimes);
        result = std::move(tick.result);
        result.columns = std::move(columns);
        result.timeAxis = std::move(times);
        if (pyramidsFit) {
            for (std::size_t i = 0; i < result.columns.size(); ++i) {
                extendMinMaxPyramid(curvePyramids.pyramids[i], result.columns[i].data(), result.columns[i].size());
            }
            curvePyramids.builtFrom = curveColumnsKey(result.columns);
        } else {
            curvePyramids = CurvePyramids{};  // the curve page builds them
        }
        if (tick.forecast) {
            tick.forecastKey = forecastInputsKey(result, 0, 0, 0, tick.forecastAmbient,
                                                 tick.forecastProfile ? &*tick.forecastProfile : nullptr);
        }
    } else {
        // The replaced lists are the next look's to copy into.
        followSpareColumns = std::move(result.columns);
        followSpareTimes = std::move(result.timeAxis);
        result = std::move(tick.result);
        curvePyramids = std::move(tick.pyramids);
    }
    if (tick.look == FollowLook::ReadAgain) {
        // Another file's rows (also when replaced before the first look): the pages start afresh.
        ++resultGeneration;
        followSession.generation = resultGeneration;
    }
    resultScanIntervalS = tick.scanIntervalS;
    const AmbientResolution ambient = resolveAmbientColumn(ambientTempColumn, ambientTempTitle, result.headers);
    ambientTempColumn = ambient.column;
    resultAvailable = computeResultAvailable(result);
    handedForecast = std::move(tick.forecast);
    handedForecastKey = std::move(tick.forecastKey);
    // The settings the look started with may have changed meanwhile.
    applyTimeSettings();
    // Not refreshDisplayResults: neither a log line nor an automatic copy every second.
    displayRows.clear();
    displayUnit.clear();
    if (hasResultForCurrentUnit()) {
        displayRows = buildDisplayRows(result, resultAvailable, tableOptions());
        displayUnit = resultValueUnit(displayRows, dataUnit);
    }
    refreshVerdict();
}

void App::joinFollowWorker() {
    if (followWorker.joinable()) {
        followWorker.join();
    }
}
