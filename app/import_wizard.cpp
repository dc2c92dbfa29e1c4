// The import wizard's handlers: opening it on the current file, the choices
// applied to the marks, the preview and the statistics, and its two ends:
// loading the file with the choices, or saving them as a profile.
#include "app/app.h"

#include "app/logic/format_names.h"

#include "engine/text.h"
#include "storage/data_folder.h"
#include "storage/format_profiles.h"
#include "storage/paths.h"

#include <cstring>

namespace {

// Cuts text to N - 1 bytes at most, which leaves room for the terminator written after it.
template <std::size_t N>
void copyText(char (&buffer)[N], const std::string& text) {
    const std::string_view shown = utf8Prefix(text, N - 1);
    shown.copy(buffer, shown.size());
    buffer[shown.size()] = '\0';
}

// A profile name from the identifier: the characters a file name may hold.
std::string nameFromIdentifier(const std::string& identifier) {
    std::string name;
    for (const char c : identifier) {
        // The cast matters for UTF-8 text: where char is signed, bytes from 0x80 up would be
        // negative, compare below 0x20 and turn into underscores.
        name.push_back(std::strchr("/\\:*?\"<>|", c) != nullptr || static_cast<unsigned char>(c) < 0x20 ? '_' : c);
    }
    name = trimWhitespace(name);
    // Dropping a dot can expose a space or another dot, so each pass trims and tests again: ".
    // .Log." becomes ".Log.", then "Log.", then "Log".
    while (!name.empty() && (name.front() == '.' || name.back() == '.')) {
        name = trimWhitespace(name.front() == '.' ? name.substr(1) : name.substr(0, name.size() - 1));
    }
    return name.empty() ? std::string("我的格式") : name;
}

}  // namespace

// Starts from a fresh WizardState, so nothing of an earlier session survives. The edit buffers
// must be filled before onWizardChoicesChanged, which reads the identifier and the data end back
// out of them; empty buffers would wipe the initial choices.
void App::onOpenImportWizard() {
    const std::string path = currentFilePath().empty() ? resultPath : currentFilePath();
    WizardState& w = wizardState;
    w = WizardState{};
    w.head = readWizardHead(path);
    w.choices = initialChoices(w.head, layoutChoice->userProfiles);
    if (w.choices.profileName.empty()) {
        w.choices.profileName = nameFromIdentifier(w.choices.firstLineIdentifier);
    }
    copyText(w.identifier, w.choices.firstLineIdentifier);
    copyText(w.dataEnd, w.choices.dataEndPrefix);
    copyText(w.markers, missingMarkersText(w.choices));
    copyText(w.saveName, w.choices.profileName);
    // Comma, semicolon and tab leave this field empty; another separator is shown in it as text.
    if (w.choices.separator != ',' && w.choices.separator != ';' && w.choices.separator != '\t') {
        copyText(w.otherSeparator, std::string(1, w.choices.separator));
    }
    w.openRequested = true;
    w.open = true;
    writeLog(LogLevel::Info, "导入向导：打开 " + path);
    onWizardChoicesChanged();
}

// Run after every change of the choices: recomputes all that is derived from them. Only the
// identifier and data-end buffers are read here, so the other choices must already be in
// w.choices. The statistics start only for choices without a problem; otherwise a run for earlier
// choices is cancelled.
void App::onWizardChoicesChanged() {
    WizardState& w = wizardState;
    w.choices.firstLineIdentifier = trimWhitespace(w.identifier);
    w.choices.dataEndPrefix = w.dataEnd;
    w.marks = wizardMarks(w.choices, w.head);
    w.preview = wizardPreview(w.choices, w.head);
    w.candidates = missingCandidates(w.choices, w.head);
    w.problem = checkChoices(w.choices, w.head);
    if (w.problem.empty()) {
        wizardStats.start(w.head.path, profileFromChoices(w.choices));
    } else {
        wizardStats.cancel();
    }
}

// The order counts: the columns are refreshed from the newly decoded head, and the marks and
// preview are then built on both.
void App::onWizardEncodingChanged() {
    decodeWizardHead(wizardState.head, wizardState.choices.encoding);
    refreshColumns(wizardState.choices, wizardState.head);
    onWizardChoicesChanged();
}

void App::onWizardLineClicked(std::int32_t line) {
    chooseTitleRow(wizardState.choices, wizardState.head, line);
    onWizardChoicesChanged();
}

void App::closeImportWizard() {
    wizardStats.cancel();
    wizardState.open = false;
}

void App::onWizardApply() {
    WizardState& w = wizardState;
    if (!w.problem.empty() || jobRunning) {
        return;
    }
    FormatConfig profile = profileFromChoices(w.choices);
    profile.configName = "导入向导";
    // Set before the request so that the job it starts can use the layout. If the request is
    // turned down it is cleared again, or a later, unrelated load would be forced into this
    // layout.
    nextJobForcedLayout = {profile};
    setFilePathField(w.head.path);
    writeLog(LogLevel::Info, "导入向导：按当前选择读取 " + w.head.path + "（未保存格式）");
    if (!requestProcessing("导入向导：应用")) {
        nextJobForcedLayout.clear();
    }
    closeImportWizard();
}

// True only once the profile is saved. On false, either saveMessage holds the reason, or
// saveExists asks whether to overwrite; calling again with replace set skips that question.
bool App::onWizardSave(bool replace) {
    WizardState& w = wizardState;
    w.saveExists = false;
    w.saveMessage.clear();
    if (!w.problem.empty()) {
        w.saveMessage = w.problem;
        return false;
    }
    const std::string name = trimWhitespace(w.saveName);
    // An existing name is asked about below, not refused.
    if (std::string problem = formatNameProblem(name, {}); !problem.empty()) {
        w.saveMessage = std::move(problem);
        return false;
    }
    const std::string folder = appDataFilePath(formatProfilesFolder);
    if (folder.empty()) {
        w.saveMessage = "没有数据文件夹，无法保存格式。";
        return false;
    }
    const std::string file = formatProfileFile(folder, name);
    if (!replace && !fileIsAbsent(file)) {
        w.saveExists = true;
        return false;
    }
    w.choices.profileName = name;
    const SaveOutcome outcome = saveFormatProfile(folder, name, profileFromChoices(w.choices));
    if (outcome != SaveOutcome::Saved) {
        w.saveMessage = "保存失败：" + file;
        writeLog(LogLevel::Error, "导入向导：格式保存失败：" + file);
        return false;
    }
    writeLog(LogLevel::Info, "导入向导：已保存格式 " + name + " -> " + file);
    // Must come before the processing request: it puts the saved profile into layoutChoice. While
    // another job runs the profile is still saved and the path set, but no load is requested.
    reloadFormatProfiles();
    // The file loads as the next file of that logger will: by the saved profile.
    setFilePathField(w.head.path);
    closeImportWizard();
    if (!jobRunning) {
        requestProcessing("导入向导：已保存格式");
    }
    return true;
}

