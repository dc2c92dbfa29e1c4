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
//   app/verdict.cpp          time axis options, limit profile, verdict
//   app/report_export.cpp    the test-report workbook, written on its own worker
//   app/format_profiles.cpp  the saved formats of the data folder
//   app/follow.cpp           "跟随文件": the loaded file looked at again on a worker
// Pages (ui/*.cpp) add their drawing methods and handlers here.
#pragma once

#include "app/follow_source.h"
#include "app/logic/clipboard_text.h"
#include "app/logic/import_wizard.h"
#include "app/logic/progress_log.h"
#include "results/result_table.h"
#include "results/verdict_view.h"
#include "engine/data_model.h"
#include "engine/data_processor.h"
#include "engine/format_config.h"
#include "engine/limit_profile.h"
#include "engine/verdict.h"
#include "platform/frame_rate.h"
#include "report/workbook_report.h"
#include "results/curve_pyramids.h"
#include "storage/file_tree.h"
#include "storage/format_profiles.h"
#include "storage/history_store.h"
#include "storage/ui_settings.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct ImVec2;
// The pages' view states (ui/page_views.h).
struct PageViews;

enum class LogLevel {
    Info,
    Warn,
    Error,
};

// Everything the forecast depends on, as bytes: the result's identity and
// extent, the deletions, the ambient column, the criterion and the limits.
std::string forecastInputsKey(const ProcessingResult& result, std::uint64_t generation, std::size_t deletedRows,
                              std::size_t deletedColumns, std::int32_t ambient, const LimitProfile* profile);

// What a follow worker hands over after one look at the file.
struct FollowTick {
    FollowLook look = FollowLook::Unchanged;
    // The session had not read the file before this look.
    bool firstLook = false;
    std::string failure;
    // With Appended and ReadAgain: the whole result, its pyramids and forecast.
    ProcessingResult result;
    CurvePyramids pyramids;
    std::optional<RunForecast> forecast;
    std::string forecastKey;
    // The scan interval the look's time axis was built with.
    double scanIntervalS = 1.0;
    // With Appended rows only: result holds no value lists or time axis, and
    // these are what the window's lists lack, so a look costs what it adds.
    bool rowsOnly = false;
    std::vector<std::vector<double>> newValues;
    std::vector<double> newTimes;
    // What the forecast was fitted with, for its key once the rows are in.
    std::int32_t forecastAmbient = -1;
    std::optional<LimitProfile> forecastProfile;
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
    // A request for the log page waits while a popup is open (popupOpen), so a
    // warning raised in a popup never hides it; the log comes forward once it closes.
    std::optional<std::int32_t> takeTabJumpRequest(bool popupOpen = false);

    // Once, after the window loaded its fonts: a Warn line when no Chinese font loaded.
    void reportMissingFonts();

    // --- Frame loop ---
    // What the next frame needs: to come at once when the screen changes without
    // input (a tab jump, the log's scroll), to come on a timer while a job or a
    // report runs (queued files start in the frame of the take-over).
    FrameDemand frameDemand() const;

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
    // Shows path in the path field (cut to its 511 bytes at a character boundary)
    // and keeps the whole path behind it.
    void setFilePathField(const std::string& path);
    // The path to work on: the whole path behind the field while the field shows
    // it unchanged, else the field's text trimmed.
    std::string currentFilePath() const;
    // The field still shows fullFilePath (or its cut copy), untouched by the user.
    bool pathFieldShowsFullPath() const;
    // Shown above the table while a job runs: the table is still the result of resultPath.
    std::string previousResultNote() const;
    // A dropped file: a folder moves the file tree at once; a file is processed,
    // or queued while a job runs or other files wait.
    void onFileDropped(const std::string& path);
    // Hands queued files to processing until one starts a job; each frame after the take-over.
    void startQueuedFiles();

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

    // --- Following the loaded file (app/follow.cpp) ---
    // "跟随文件" ticked or unticked: remembered in the settings.
    void onFollowToggled();
    // Once per frame: takes over a finished look, then starts the next one
    // when the toggle is on, a file is loaded and unedited, no job runs and
    // the last look started at least a second before now.
    void pollFollow(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    void joinFollowWorker();

    // --- Report export ---
    // "导出报告": writes the workbook of the current result on the report worker.
    void onExportReport();
    // Once per frame: logs a finished export and joins its worker.
    void pollReportExport();
    void joinReportWorker();
    // "打开所在文件夹": the folder of the last written report in the file manager.
    void onOpenReportFolder();

    // --- Data editing (the popups call these) ---
    // Sets the ambient column (-1: the last one), logs it and processes the file
    // again (edited data: re-analyses it). True unless the request was refused.
    bool chooseAmbientColumn(std::int32_t column);
    // For a change of the unit or the ambient column: edited data is re-analysed
    // in memory, since the file would bring the deletions back; otherwise the
    // file is processed again. True unless the request was refused.
    bool reanalyseOrProcess(const std::string& reason);
    // Rows or columns were deleted from the data in memory since it was read.
    bool dataEdited() const { return deletedRowCount > 0 || deletedColumnCount > 0; }
    // "已编辑: 删除了 R 行 / C 列".
    std::string editedDataNote() const;
    // Applies deleteMode with deleteX/deleteY; true when applied (the popup closes).
    bool applyPartialDeletion();
    // The popup's data line: "当前数据：C 列，R 行（…）".
    std::string partialDataSummary() const;
    // The main page's line naming the ambient column, e.g. "环温列: 199 (C)".
    std::string ambientColumnText() const;

    // --- Settings page handlers owned by the controller ---
    void onThemeChanged();
    // Main page options, font and theme from uiSettings (at start-up) ...
    void restoreOptions();
    // ... and back into it, saving the file when one of them changed.
    void rememberOptions();
    // Writes uiSettings to its file; a failure is logged.
    void saveSettings();
    // Storage saves quietly: a failed save becomes an Error line, a file
    // kept because it could not be read a Warn line, once per run.
    void reportSave(SaveOutcome outcome, std::string_view fileName);

    // --- Verdict (app/verdict.cpp) ---
    // What a job asks of the pipeline beyond the result table, from the settings.
    AnalysisOptions analysisOptions() const;
    // Judges the current result and rebuilds verdictRows and verdictSummary.
    void refreshVerdict();
    // The verdict was asked for: a limit profile is in force or the result was
    // judged under a criterion. Without either there is no verdict column.
    bool verdictColumnShown() const;
    // The forecast columns and summary: the verdict is shown and a criterion
    // was chosen (the forecast equilibrium needs one).
    bool forecastShown() const;
    // Loads uiSettings.limitProfile from the limits folder; a bad file is one
    // Warn line and leaves no profile in force, unless it is the file of the
    // profile in force read again: that profile then stays (limitProfileStale).
    void loadChosenLimitProfile();
    void onScanIntervalChanged();
    void onStabilityChanged();
    // After a change of the scan interval or the criterion: the data in memory
    // (with the user's deletions) is judged again; a running job's result
    // takes the settings when it arrives.
    void reanalyseTimeSettings(const std::string& reason);
    // Brings the result's time axis and equilibrium to the settings' scan
    // interval and criterion; true when anything changed.
    bool applyTimeSettings();
    // name: a file in the limits folder, empty for none.
    void onLimitProfileChosen(const std::string& name);
    void onReloadLimitProfiles();

    // --- Saved formats (formats/ of the data folder) ---
    // Reads the profiles again for the next load; a problem not told before
    // is one Warn line.
    void reloadFormatProfiles();
    // index into formatProfiles.files. Renames the file and its profile;
    // returns why not (empty on success, the list then read again).
    std::string onRenameFormatProfile(std::size_t index, const std::string& typedName);
    void onDeleteFormatProfile(std::size_t index);
    // "打开文件夹": the formats folder (made when missing) in the file manager.
    void onOpenFormatsFolder();
    void copyVerdictTable();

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
    // The settings page's verdict section: scan interval, criterion, limit profile.
    void drawVerdictSettings();
    // The settings page's list of saved formats with rename, delete and the folder.
    void drawFormatProfiles();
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
    // "导出报告", or the export's progress while it runs.
    void drawReportExportButton(const ImVec2& size);

    // --- Import wizard (app/import_wizard.cpp draws nothing; ui/import_wizard_page.cpp draws) ---
    // "导入向导…": reads the head of the current file and opens the wizard on it.
    void onOpenImportWizard();
    // After any change of the choices: marks, preview and message again, and
    // the statistics of the whole file started anew.
    void onWizardChoicesChanged();
    // The encoding changed: the head is decoded again, and the columns follow.
    void onWizardEncodingChanged();
    // A line was clicked: it becomes the row of titles.
    void onWizardLineClicked(std::int32_t line);
    // "应用": loads the file with the wizard's profile, nothing saved.
    void onWizardApply();
    // "保存为格式…" confirmed with wizardState.saveName: writes formats/NAME.json
    // (asking first, through saveExists, when it would replace a file unless
    // replace), reloads the user's profiles and loads the file, which the
    // saved profile now recognises. True when written.
    bool onWizardSave(bool replace);
    void closeImportWizard();
    void drawImportWizard();
    // The main page's line: why a file was refused or only sniffed, and the wizard's button.
    void drawImportWizardButton();

    struct WizardState {
        bool open = false;
        bool openRequested = false;
        WizardHead head;
        WizardChoices choices;
        WizardMarks marks;
        WizardPreview preview;
        MissingCandidates candidates;
        // Why the choices make no profile; empty when they do.
        std::string problem;
        char markers[256] = {};
        char otherSeparator[8] = {};
        char identifier[128] = {};
        char dataEnd[64] = {};
        char saveName[128] = {};
        bool saveRequested = false;
        // The save found a file of that name and asks before replacing it.
        bool saveExists = false;
        std::string saveMessage;
    };
    WizardState wizardState;
    WizardStatsJob wizardStats;
    // Taken by the next job: the layout it is read with, instead of recognising one.
    std::vector<FormatConfig> nextJobForcedLayout;

    // --- Main page options; saved with the settings by rememberOptions ---
    char filePathText[512] = {};
    // The whole path last put into the field; longer than the field when it was cut.
    std::string fullFilePath;
    DataUnit dataUnit = DataUnit::Celsius;
    // Column of the ambient temperature, from 0; -1 means the last column.
    std::int32_t ambientTempColumn = -1;
    // Title of the column the user chose as ambient; empty for the last column.
    // The next file uses the column with this title (Info line and the last column when it has none).
    std::string ambientTempTitle;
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
    // Path of the job whose result is in `result`; empty when there is none.
    std::string resultPath;
    // The layouts the running job and the shown result were read with: a
    // followed file goes on being read as it was first read.
    std::shared_ptr<const LayoutChoice> jobLayouts;
    std::shared_ptr<const LayoutChoice> resultLayouts;
    // The scan interval the result's time axis was built with.
    double resultScanIntervalS = 1.0;
    // Deleted from the data in memory since the file was read.
    std::size_t deletedRowCount = 0;
    std::size_t deletedColumnCount = 0;
    // Dropped files waiting for the running job to end, oldest first.
    std::deque<std::string> dropQueue;
    // The value lists of the result the last take-over replaced: the next job
    // writes its values into those that fit instead of fresh memory. That job
    // takes them all when it starts and frees what it leaves, so they are
    // never older than one load nor touched by two threads; removing the
    // data drops them.
    SpareValues spareValues;

    // --- Processing job: the only members a second thread touches ---
    std::thread worker;
    std::atomic<bool> jobRunning{false};
    std::atomic<bool> resultReady{false};
    // Guards progressStage, progressFraction, progressMessage, pendingLog, pendingResult, pendingCurvePyramids,
    // jobSpareListsTaken.
    std::mutex jobMutex;
    ProcessingStage progressStage = ProcessingStage::Completed;
    double progressFraction = 0.0;
    std::string progressMessage;
    // (level text, message) written by the UI thread at the next frame.
    std::vector<std::pair<std::string, std::string>> pendingLog;
    ProcessingResult pendingResult;
    CurvePyramids pendingCurvePyramids;
    // The job's forecast, fitted on the worker, and the key it was fitted for.
    std::optional<RunForecast> pendingForecast;
    std::string pendingForecastKey;
    std::string jobPath;
    std::string jobReason;
    // Set by the cancel button, read by the pipeline while it works.
    std::atomic<bool> cancelRequested{false};
    // Why the last request or job gave no result, for the main page; empty after a success.
    std::string loadFailure;
    // Lists the last finished job took from spareValues; written by the worker under jobMutex.
    std::size_t jobSpareListsTaken = 0;
    // The scan interval the current or last job started with.
    double jobScanIntervalS = 1.0;
    // The ambient choice the current or last job started with.
    std::int32_t jobAmbientColumn = -1;
    std::string jobAmbientTitle;

    // --- Following: the follow worker touches only followSession and followTick, then sets followDone ---
    bool followToggle = false;
    std::thread followWorker;
    std::atomic<bool> followRunning{false};
    std::atomic<bool> followDone{false};
    FollowSession followSession;
    FollowTick followTick;
    std::chrono::steady_clock::time_point followLastLook{};
    // A failed look was logged; quiet until a look succeeds.
    bool followFailureReported = false;
    // The resultGeneration whose edit stopped following, logged once.
    std::optional<std::uint64_t> followStopNoted;
    // Lists of the result the last update replaced, for the next update to copy into.
    std::vector<std::vector<double>> followSpareColumns;
    std::vector<double> followSpareTimes;

    // --- Report export: the worker touches only reportFraction and reportOutcome
    // under jobMutex, and reportDone ---
    // Adds the sheet of every value to the next report.
    bool reportIncludeData = false;
    std::thread reportWorker;
    std::atomic<bool> reportRunning{false};
    std::atomic<bool> reportDone{false};
    double reportFraction = 0.0;
    ReportOutcome reportOutcome;
    // Where the running export writes, in order of preference.
    std::vector<std::string> reportTargets;
    std::string reportWrittenPath;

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
    bool unreadableFileReported = false;

    // --- Verdict ---
    // The profile in force; meaningful when limitProfileLoaded.
    LimitProfile limitProfile;
    // The user's layouts from the data folder's formats/. Replaced whole when
    // they are read again; a job or report worker keeps the one it started with.
    std::shared_ptr<const LayoutChoice> layoutChoice = std::make_shared<const LayoutChoice>();
    // The files of formats/ as last read, for the settings page.
    FormatProfiles formatProfiles;
    // Problems told in the log, kept while they last.
    std::set<std::string> formatProblemsLogged;
    // The settings page's rename and delete dialogs: the file's index
    // (npos: closed), the typed name and why it was refused.
    std::size_t formatRenameIndex = static_cast<std::size_t>(-1);
    char formatRenameText[256] = {};
    std::string formatRenameError;
    std::size_t formatDeleteIndex = static_cast<std::size_t>(-1);
    bool limitProfileLoaded = false;
    // The file limitProfile was read from.
    std::string limitProfileFile;
    // The file was read again and could not be used: limitProfile is its last good version.
    bool limitProfileStale = false;
    std::vector<std::string> limitProfileFiles;
    RunVerdict verdict;
    // Per displayRows entry.
    std::vector<std::optional<Verdict>> verdictRows;
    std::string verdictSummary;
    // Fitted once per refreshVerdict, never per frame: a long run's fit bins
    // its readings but still walks them.
    RunForecast forecast;
    // What forecast was fitted from: a display option changed refits nothing.
    std::string forecastInputs;
    // Per displayRows entry.
    std::vector<ForecastCells> forecastRows;
    std::string forecastSummary;
    // A forecast a worker fitted, taken by the next refreshVerdict when its
    // key (with generation 0) is what the result now asks for.
    std::optional<RunForecast> handedForecast;
    std::string handedForecastKey;
    // Edited on the settings page, applied on commit.
    double scanIntervalInput = 1.0;

    // --- Log and page navigation ---
    std::string logText;
    std::int32_t pendingTabJump = 0;
    bool tabJumpRequested = false;
    // Frames in which the log page still scrolls to its newest line.
    int logScrollFrames = 0;

    // --- Page states ---
    // Min/max pyramids of result.columns: built by the job's worker, rebuilt
    // by the curve page when the columns changed since.
    CurvePyramids curvePyramids;
    // Moves on whenever the result is replaced or emptied, so the pages start
    // their views afresh (see pageViews).
    std::uint64_t resultGeneration = 0;
    // The pages' own view states, made by the first page that asks (pageViews).
    using PageViewsHolder = std::unique_ptr<PageViews, void (*)(PageViews*)>;
    PageViewsHolder pageViewsHeld{nullptr, nullptr};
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
    void runWorker(const std::string& path, std::int32_t ambientColumn, const std::string& ambientTitle,
                   ThreadMode threadMode, bool finalOnly, const AnalysisOptions& analysis,
                   const ProcessFunction& process, SpareValues& spare, const std::optional<LimitProfile>& profile);
    // The follow worker's body: one look, then the result, pyramids and forecast of what changed.
    void runFollowWorker(const FollowInputs& inputs, std::size_t knownRows, const std::vector<std::size_t>& knownSizes,
                         std::size_t knownTimes, const std::optional<LimitProfile>& profile,
                         std::vector<std::vector<double>> spareColumns, std::vector<double> spareTimes);
    // Puts a finished look's result in place of the current one.
    void takeFollowTick();
};
