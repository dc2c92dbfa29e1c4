// The one object that holds a program run: the user's options, the current
// result and its table rows, the background processing job, the log, the
// history and the pages' states. Methods live in one file per concern:
//   app/app.cpp              construction, destruction, theme
//   app/event_log.cpp        writeLog, tab-jump requests
//   app/processing.cpp       background job, progress, take-over
//   app/result_table.cpp     statistics and table rows
//   app/clipboard_export.cpp copies to the clipboard
//   app/data_editing.cpp     ambient column choice, partial deletion
//   app/file_tree_state.cpp  file tree state operations
// Pages (ui/*.cpp) add their drawing methods and handlers here.
#pragma once

#include "app/logic/clipboard_text.h"
#include "app/logic/progress_log.h"
#include "app/logic/result_table.h"
#include "engine/data_model.h"
#include "engine/data_processor.h"
#include "storage/file_tree.h"
#include "storage/history_store.h"
#include "storage/ui_settings.h"
#include "ui/open_file_dialog.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

enum class LogLevel {
    Info,
    Warn,
    Error,
};

// Tab indices for requestTabJump.
inline constexpr std::int32_t MainTab = 0;
inline constexpr std::int32_t LogTab = 5;

class App {
public:
    App();
    // Waits for a running job's worker to finish the file, then releases everything.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // --- Event log ---
    void writeLog(LogLevel level, std::string message);
    void requestTabJump(std::int32_t index);
    // For the page frame, once per frame before the tab bar: the pending tab, if any.
    std::optional<std::int32_t> takeTabJumpRequest();

    // --- Processing controller (UI thread) ---
    // Validates filePathText and starts a job; true when one was started.
    bool requestProcessing(const std::string& reason);
    void startAsyncProcessing(const std::string& path, const std::string& reason);
    // Writes the job's queued log lines and takes over a finished result.
    void pollAsyncProcessing();
    void joinWorker();
    void clearResults();
    // A refused request: the Warn line, clearResults, and the reason kept for the main page.
    void refuseRequest(const std::string& warning);
    // Asks a running job to stop; its result is then dropped and the current one stays.
    void onCancelProcessing();
    // The running job's stage, fraction and message, copied under jobMutex.
    struct ProgressSnapshot {
        ProcessingStage stage = ProcessingStage::Completed;
        double fraction = 0.0;
        std::string message;
    };
    ProgressSnapshot progressSnapshot();

    // --- Result statistics ---
    void recomputeProcessingStatistics(const std::string& reason);
    void refreshDisplayResults(const std::string& reason);
    void rebuildDisplayRows();
    std::vector<ChannelStat> buildChannelStats() const;
    std::int32_t hotspotCount() const;
    double currentMultiplier() const;
    std::string formatValue(double value) const;
    bool isHighlighted(double value) const;
    bool hasResultForCurrentUnit() const;
    TableOptions tableOptions() const;

    // --- Clipboard export ---
    bool copyTextToClipboard(const std::string& text);
    void copyResultColumn(ResultColumn column);
    void copyHeaders();
    void autoCopyResults();

    // --- Data editing (the popups call these) ---
    // Sets the ambient column (-1: the last one), logs it and processes the file again.
    void chooseAmbientColumn(std::int32_t column);
    // Applies deleteMode with deleteX/deleteY; true when applied (the popup closes).
    bool applyPartialDeletion();
    // The popup's data line: "当前数据：C 列，R 行（…）".
    std::string partialDataSummary() const;

    // --- Settings page handlers owned by the controller ---
    void onThemeChanged();
    // Main page options, font and theme from uiSettings (at start-up) ...
    void restoreOptions();
    // ... and back into it, saving the file when one of them changed.
    void rememberOptions();

    // --- File tree state (the page draws it) ---
    void refreshFileTreeRoots();
    void locatePathInFileTree(const std::string& path);

    // --- Pages (ui/): drawing and the handlers of the main page ---
    // One UI frame: job hand-over, drops, then the host window with its tab bar.
    void renderFrame();
    void drawMainPage();
    // The running job's progress bar and cancel button on the main page.
    void drawJobProgress();
    void renderLogTab();
    void renderCurveTab();
    void renderTableBuilderTab();
    void renderFileTreeTab();
    void renderSettingsTab();
    void renderHistoryTab();
    // Handlers of the curve, table builder, file tree, settings and history pages.
    void onCopyTableBuilder(const std::string& text);
    // Recomputes tableHash only when filePathText differs from tableHashPath.
    void refreshTableHash();
    void drawFileTreeNode(FileTreeNode& node);
    void drawDirectoryEntries();
    void onDirectoryEntryClicked(const DirectoryEntry& entry, bool doubleClick);
    void onLocateCurrentFile();
    void onFontChanged();
    void onReadFileModeChanged();
    void onHistoryLimitApply();
    void onFpsLimitApply();
    // Opens history entry index (ignored when out of range) on the main page.
    void onOpenHistoryEntry(std::int64_t index);
    void drawAmbientColumnPopup();
    void drawDeletePartialDataPopup();
    void drawOpenFileDialog();
    // A folder moves the file tree; a file becomes the current path (processed when asked).
    void selectPath(const std::string& pathText, const std::string& source, bool process);
    void onFilePathChanged();
    void onSelectFile();
    void onReloadFile();
    void onDeletePartialData();
    void onDataUnitChanged();
    void onSelectAmbientColumn();
    void onHotspotCountChanged();
    void onCurrentSettingChanged();
    void onCustomMultiplierChanged();
    void onDecimalPlacesChanged();
    void onHighlightRangeChanged();
    void onCopyOptionChanged();
    OpenFileDialog openFileDialog;

    // --- Main page options; saved with the settings by rememberOptions ---
    char filePathText[512] = {};
    DataUnit dataUnit = DataUnit::Celsius;
    // Column of the ambient temperature, from 0; -1 means the last column.
    std::int32_t ambientTempColumn = -1;
    char hotspotCountText[32] = {};
    CurrentSetting currentSetting = CurrentSetting::OneAmp;
    char customMultiplierText[32] = {};
    char decimalPlacesText[32] = {};
    char highlightLowText[32] = {};
    char highlightHighText[32] = {};
    bool autoCopyAve = false;
    bool autoCopyMax = false;

    // --- Current data ---
    // Stateless; used only by the worker thread of a job.
    DataProcessor pipeline;
    ProcessingResult result;
    bool resultAvailable = false;
    std::vector<DisplayRow> displayRows;
    // Unit of the table's values, for its headers; rebuilt with displayRows.
    std::string displayUnit;
    // Text built by the last automatic copy.
    std::string autoCopyText;

    // --- Processing job: the only members a second thread touches ---
    std::thread worker;
    std::atomic<bool> jobRunning{false};
    std::atomic<bool> resultReady{false};
    // Guards progressStage, progressFraction, progressMessage, pendingLog, pendingResult.
    std::mutex jobMutex;
    ProcessingStage progressStage = ProcessingStage::Completed;
    double progressFraction = 0.0;
    std::string progressMessage;
    // (level text, message) written by the UI thread at the next frame.
    std::vector<std::pair<std::string, std::string>> pendingLog;
    ProcessingResult pendingResult;
    std::string jobPath;
    std::string jobReason;
    // Set by the cancel button, read by the pipeline while it works.
    std::atomic<bool> cancelRequested{false};
    // Why the last request or job gave no result, for the main page; empty after a success.
    std::string loadFailure;

    // --- Data editing ---
    bool ambientPopupRequested = false;
    bool deletePopupRequested = false;
    std::int32_t deleteMode = 0;
    std::int32_t deleteX = 0;
    std::int32_t deleteY = 0;

    // --- Settings and history ---
    std::int32_t fontIndex = 0;
    // 0 follows the desktop, 1 light, 2 dark.
    std::int32_t theme = 0;
    // The colours in effect: light or dark.
    bool lightTheme = false;
    // 0 automatic, 1 single-threaded, 2 multi-threaded.
    std::int32_t readFileMode = 0;
    UiSettings uiSettings;
    std::int32_t fpsLimitInput = 60;
    // Limit 100 before loading; loads the history file when constructed.
    HistoryStore history;
    std::int32_t historyLimitInput = 100;
    std::int64_t historySelection = -1;

    // --- Log and page navigation ---
    std::string logText;
    std::int32_t pendingTabJump = 0;
    bool tabJumpRequested = false;
    // Frames in which the log page still scrolls to its newest line.
    int logScrollFrames = 0;

    // --- Page states ---
    std::int32_t curvePageCount = 0;
    std::int32_t curvePageIndex = 0;
    bool curveDrawing = false;
    bool curveTabShownThisFrame = false;
    // With temperature and voltage channels: the curve page shows the voltage ones.
    bool curveShowVoltage = false;
    bool tableUseMax = true;
    std::string tableHashPath;
    std::string tableHash;
    // fileTreeRoots, fileTreeCurrentDir, fileTreeSelectedPath, fileTreeFilterText,
    // fileTreeListedDir, fileTreeListedFilter, fileTreeEntries, fileTreeListingDirty.
    FileTreeState fileTree;

    using ProcessFunction = std::function<ProcessingResult(const std::string& path, std::int32_t ambientTempColumn,
                                                           ThreadMode threadMode, const ProgressCallback& progress)>;
    // Test seam: when set, a job calls this instead of pipeline.process. It is
    // copied into the job when the job starts.
    ProcessFunction processOverride;

private:
    // The worker thread's body; touches only the job members under jobMutex and resultReady.
    void runWorker(const std::string& path, std::int32_t ambientColumn, ThreadMode threadMode, bool finalOnly,
                   const ProcessFunction& process);
};
