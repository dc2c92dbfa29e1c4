// The test-report export: "导出报告" writes the workbook of the current result
// beside the data file (or on the desktop when that folder cannot be
// written) on a worker of its own, so the window stays live.
#include "app/app.h"

#include "app/logic/progress_log.h"
#include "engine/data_reader.h"
#include "platform/open_folder.h"
#include "platform/os_folders.h"
#include "storage/paths.h"

#include <exception>
#include <memory>
#include <optional>

void App::onExportReport() {
    if (reportRunning) {
        writeLog(LogLevel::Warn, "onExportReport: 报告正在导出，请稍候。");
        return;
    }
    if (jobRunning) {
        // The table is still the previous file's.
        writeLog(LogLevel::Warn, "onExportReport: 正在处理文件，请稍候。");
        return;
    }
    if (!hasResultForCurrentUnit()) {
        writeLog(LogLevel::Warn, "onExportReport: 当前没有可导出的结果。");
        return;
    }
    joinReportWorker();
    reportTargets = reportTargetPaths(result.path, desktopDirectory());
    writeLog(LogLevel::Info, "onExportReport: 导出报告 -> " + reportTargets.front() +
                                 "；数据=" + std::to_string(reportIncludeData ? 1 : 0));
    ReportRequest request;
    request.table = tableOptions();
    request.readMode = threadModeFromReadFileMode(readFileMode);
    request.includeData = reportIncludeData;
    request.deletedRows = deletedRowCount;
    request.deletedColumns = deletedColumnCount;
    // The worker reads its own copy: the window may load another file meanwhile.
    std::shared_ptr<const ProcessingResult> snapshot;
    try {
        snapshot = std::make_shared<const ProcessingResult>(result);
    } catch (const std::exception&) {
        writeLog(LogLevel::Error, "导出报告失败：内存不足。");
        return;
    }
    {
        std::lock_guard lock(jobMutex);
        reportFraction = 0.0;
        reportOutcome = ReportOutcome{};
    }
    reportWrittenPath.clear();
    reportDone = false;
    reportRunning = true;
    try {
        // The verdict goes in when the user asked for one: a criterion or a profile.
        std::optional<RunVerdict> judged;
        if (result.stability.kind != StabilityKind::None || limitProfileLoaded) {
            judged = verdict;
        }
        std::optional<LimitProfile> limits;
        if (limitProfileLoaded) {
            limits = limitProfile;
        }
        // The forecast goes in when the window shows it.
        std::optional<RunForecast> forecasted;
        if (forecastShown()) {
            forecasted = forecast;
        }
        reportWorker = std::thread([this, snapshot, request, judged, limits, forecasted, targets = reportTargets,
                                    layouts = layoutChoice] {
            ReportOutcome outcome;
            const ReportProgress progress = [this](double fraction) {
                std::lock_guard lock(jobMutex);
                reportFraction = fraction;
            };
            ReportRequest complete = request;
            complete.preamble = readFilePreamble(*snapshot, std::string(), layouts.get());
            complete.verdict = judged ? &*judged : nullptr;
            complete.limits = limits ? &*limits : nullptr;
            complete.forecast = forecasted ? &*forecasted : nullptr;
            // The first folder that takes the file wins.
            for (const auto& target : targets) {
                outcome = writeReportWorkbook(target, *snapshot, complete, progress);
                if (outcome.ok) {
                    break;
                }
            }
            {
                std::lock_guard lock(jobMutex);
                reportOutcome = std::move(outcome);
            }
            reportDone = true;
        });
    } catch (const std::exception& e) {
        reportRunning = false;
        writeLog(LogLevel::Error, std::string("无法启动导出线程：") + e.what());
    }
}

void App::pollReportExport() {
    if (!reportRunning || !reportDone) {
        return;
    }
    joinReportWorker();
    reportRunning = false;
    ReportOutcome outcome;
    {
        std::lock_guard lock(jobMutex);
        outcome = reportOutcome;
    }
    if (outcome.ok) {
        reportWrittenPath = outcome.path;
        if (reportWrittenPath != reportTargets.front()) {
            writeLog(LogLevel::Warn, "数据文件所在文件夹不可写，报告已写到桌面。");
        }
        writeLog(LogLevel::Info, "已导出报告：" + reportWrittenPath);
    } else {
        writeLog(LogLevel::Error, "导出报告失败：" + outcome.error);
    }
}

void App::onOpenReportFolder() {
    const std::string folder = parentPath(reportWrittenPath);
    if (openFolder(folder)) {
        writeLog(LogLevel::Info, "onOpenReportFolder: 打开文件夹 -> " + folder);
    } else {
        writeLog(LogLevel::Warn, "无法打开文件夹：" + folder);
    }
}

void App::joinReportWorker() {
    if (reportWorker.joinable()) {
        reportWorker.join();
    }
}
