/*
 * Keeps the history in memory and brings it in step with a file that several running copies may
 * write. Each change edits entries or limit first and then calls save, which reads the file again,
 * merges it into memory and replaces it, all under one folder lock. The merge compares three
 * states: memory, the file, and the in-step copy of what both last agreed on. That copy is what
 * tells an entry added by one side from an entry removed by the other, so it may be refreshed only
 * when it matches the file.
 */
#include "storage/history_store.h"

#include "storage/data_folder.h"
#include "storage/file_identity.h"
#include "engine/number_text.h"
#include "platform/os_file_lock.h"
#include "storage/paths.h"
#include "storage/text_file.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <unordered_map>
#include <unordered_set>

namespace {

constexpr std::string_view fileName = "history.tsv";
constexpr std::string_view limitPrefix = "LIMIT=";

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// One path processed at one time, as a hash key.
std::string entryKey(const HistoryEntry& entry) {
    // The time is part of the key, so a file processed again counts as a new entry: a.csv at 5 and
    // a.csv at 8 have different keys but the same path identity.
    return std::to_string(entry.lastOpenedMs) + '\t' + pathIdentity(entry.filePath);
}

std::unordered_set<std::string> entryKeys(const std::vector<HistoryEntry>& list) {
    std::unordered_set<std::string> keys;
    for (const HistoryEntry& entry : list) {
        keys.insert(entryKey(entry));
    }
    return keys;
}

// Either separator: on Windows the data folder is named with backslashes, and
// a path cut at '/' alone would lock the working folder (often the user's data).
std::string folderOf(const std::string& path) {
    const std::string parent = parentPath(path);
    return parent.empty() ? std::string(".") : parent;
}

}  // namespace

HistoryStore::HistoryStore() {
    const std::string path = appDataFilePath(fileName);
    if (!path.empty()) {
        removeStaleTemporaryFiles(path);
    }
    load();
}

void HistoryStore::markInStep() {
    // Called after a load or a successful write. Marking unsaved changes here would make the next
    // merge take them for entries the other copy removed.
    inStep = entries;
    inStepLimit = limit;
}

void HistoryStore::trimToLimit() {
    // Entries are newest first, so cutting the tail drops the oldest.
    if (entries.size() > static_cast<std::size_t>(limit)) {
        entries.resize(static_cast<std::size_t>(limit));
    }
}

void HistoryStore::loadFromText(std::string_view text) {
    entries.clear();
    bool first = true;
    forEachNonEmptyLine(text, [&](std::string_view line) {
        const bool isFirst = first;
        first = false;
        // Only the first non-empty line can set the limit. A value outside the range is skipped
        // with its line, and the limit stays as it was.
        if (isFirst && line.substr(0, limitPrefix.size()) == limitPrefix) {
            const auto value = parseLeadingInt32(line.substr(limitPrefix.size()));
            if (value && *value >= minLimit && *value <= maxLimit) {
                limit = *value;
            }
            return;
        }
        const auto tab1 = line.find('\t');
        if (tab1 == std::string_view::npos || tab1 + 1 >= line.size()) {
            return;
        }
        // A line is time, hash and path. "5\t\t/d/a.csv" is accepted with an empty hash; a line
        // without a second tab is skipped, and the others still load.
        const auto tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) {
            return;
        }
        const auto time = parseLeadingInt64(line.substr(0, tab1));
        if (!time) {
            return;
        }
        HistoryEntry entry;
        entry.lastOpenedMs = *time;
        entry.fileHash = std::string(line.substr(tab1 + 1, tab2 - tab1 - 1));
        entry.filePath = std::string(line.substr(tab2 + 1));
        // A carriage return left in the path would be lost on the next save.
        if (entry.filePath.empty() || entry.filePath.find('\r') != std::string::npos) {
            return;
        }
        entries.push_back(std::move(entry));
    });
    trimToLimit();
    markInStep();
}

// Example: both sides last agreed on A at 5; memory now holds B at 7 and A, the file only C at 6.
// A is known but gone from the file, so it was removed there and is dropped; C is unknown, so it
// comes in. The result is B, C.
void HistoryStore::mergeFromText(std::string_view text) {
    const std::vector<HistoryEntry> seen = std::move(inStep);
    const std::int32_t seenLimit = inStepLimit;
    std::vector<HistoryEntry> mine = std::move(entries);
    const std::int32_t myLimit = limit;
    // loadFromText leaves the limit alone when the text has no valid one. Starting from the agreed
    // value makes such a file count as "limit not changed there".
    limit = seenLimit;
    loadFromText(text);  // entries, limit and the in-step copy are now the file's
    std::vector<HistoryEntry> theirs = std::move(entries);
    const std::int32_t theirLimit = limit;

    // Mine, less what the other copy removed or replaced since.
    const auto known = entryKeys(seen);
    const auto onFile = entryKeys(theirs);
    std::vector<HistoryEntry> kept;
    for (HistoryEntry& entry : mine) {
        const std::string key = entryKey(entry);
        if (!known.contains(key) || onFile.contains(key)) {
            kept.push_back(std::move(entry));
        }
    }
    // Theirs that this store never saw; for a path both hold, the newer wins.
    std::unordered_map<std::string, std::size_t> keptByPath;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // emplace keeps the first index for a path, which is its newest entry in a newest-first
        // list.
        keptByPath.emplace(pathIdentity(kept[i].filePath), i);
    }
    std::vector<bool> replaced(kept.size(), false);
    std::unordered_set<std::string> addedPaths;
    std::vector<HistoryEntry> added;
    for (const HistoryEntry& entry : theirs) {
        std::string path = pathIdentity(entry.filePath);
        if (known.contains(entryKey(entry)) || addedPaths.contains(path)) {
            continue;  // known here: kept above unless removed here
        }
        const auto same = keptByPath.find(path);
        if (same != keptByPath.end()) {
            if (entry.lastOpenedMs <= kept[same->second].lastOpenedMs) {
                continue;
            }
            // Only flagged, not erased, because keptByPath holds positions in kept.
            replaced[same->second] = true;
        }
        added.push_back(entry);
        addedPaths.insert(std::move(path));
    }
    std::vector<HistoryEntry> mineLeft;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (!replaced[i]) {
            mineLeft.push_back(std::move(kept[i]));
        }
    }
    // Both lists are newest first: merge them by time, mine first on a tie.
    entries.clear();
    std::merge(std::make_move_iterator(mineLeft.begin()), std::make_move_iterator(mineLeft.end()),
               std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()),
               std::back_inserter(entries),
               [](const HistoryEntry& a, const HistoryEntry& b) { return a.lastOpenedMs > b.lastOpenedMs; });
    // With 100 agreed on, 50 here and 200 in the file give 50; still 100 here gives 200.
    limit = myLimit != seenLimit ? myLimit : theirLimit;
    trimToLimit();
}

std::string HistoryStore::toText() const {
    std::string text = std::string(limitPrefix) + std::to_string(limit) + "\n";
    for (const HistoryEntry& entry : entries) {
        text += std::to_string(entry.lastOpenedMs);
        text += '\t';
        text += entry.fileHash;
        text += '\t';
        text += entry.filePath;
        text += '\n';
    }
    return text;
}

void HistoryStore::load() {
    entries.clear();
    fileUnreadable = false;
    const std::string path = appDataFilePath(fileName);
    if (path.empty()) {
        return;
    }
    const FolderLock lock(folderOf(path));
    if (const auto text = readTextFile(path)) {
        loadFromText(*text);
    } else {
        // A missing file is a normal empty history; one that exists but gave no text is flagged.
        // Either way the agreed state becomes the empty list, so entries found in a later file all
        // count as new.
        fileUnreadable = !fileIsAbsent(path);
        markInStep();
    }
}

// The lock spans reading, merging and replacing; otherwise a copy that saved in between would lose
// its entries. If the write fails, the in-step copy still describes the file just read, so the
// next save merges correctly.
SaveOutcome HistoryStore::save() {
    const std::string path = appDataFilePath(fileName);
    if (path.empty()) {
        return SaveOutcome::NoDataFolder;
    }
    // Another running copy may have saved since: take its entries in first.
    const FolderLock lock(folderOf(path));
    if (const auto text = readTextFile(path)) {
        mergeFromText(*text);
    } else if (!fileIsAbsent(path)) {
        return SaveOutcome::KeptUnreadable;
    }
    // A file deleted since tells nothing of removals: memory is written as it is.
    if (!replaceFileContents(path, toText())) {
        return SaveOutcome::Failed;
    }
    markInStep();
    return SaveOutcome::Saved;
}

SaveOutcome HistoryStore::addEntry(const std::string& path) {
    // Such a path would break the line apart on reading. Saved here means there was nothing to
    // write.
    if (path.empty() || path.find_first_of("\t\r\n") != std::string::npos) {
        return SaveOutcome::Saved;
    }
    std::erase_if(entries, [&](const HistoryEntry& entry) { return samePath(entry.filePath, path); });
    entries.insert(entries.begin(), HistoryEntry{nowMs(), path, computeFileIdentityHash(path)});
    trimToLimit();
    return save();
}

SaveOutcome HistoryStore::removeEntry(std::uint64_t index) {
    if (index >= entries.size()) {
        return SaveOutcome::Saved;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    return save();
}

SaveOutcome HistoryStore::clearEntries() {
    // Entries another copy added since the last load or save are unknown here, so the merge in
    // save brings them back in.
    entries.clear();
    return save();
}

SaveOutcome HistoryStore::setLimit(std::int32_t n) {
    n = std::clamp(n, minLimit, maxLimit);
    if (n == limit) {
        return SaveOutcome::Saved;
    }
    limit = n;
    // Entries cut here are still in the in-step copy, so the merge takes them as removed and does
    // not bring them back.
    trimToLimit();
    return save();
}
