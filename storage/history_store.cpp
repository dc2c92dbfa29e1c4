#include "storage/history_store.h"

#include "storage/data_folder.h"
#include "storage/file_identity.h"
#include "storage/number_text.h"
#include "storage/paths.h"
#include "storage/text_file.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::string_view fileName = "history.tsv";
constexpr std::string_view limitPrefix = "LIMIT=";

std::int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

HistoryStore::HistoryStore() {
    load();
}

void HistoryStore::trimToLimit() {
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
        if (entry.filePath.empty()) {
            return;
        }
        entries.push_back(std::move(entry));
    });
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
    const std::string path = appDataFilePath(fileName);
    if (path.empty()) {
        return;
    }
    if (const auto text = readTextFile(path)) {
        loadFromText(*text);
    }
}

void HistoryStore::save() const {
    const std::string path = appDataFilePath(fileName);
    if (!path.empty()) {
        replaceFileContents(path, toText());
    }
}

void HistoryStore::addEntry(const std::string& path) {
    if (path.empty() || path.find_first_of("\t\r\n") != std::string::npos) {
        return;
    }
    std::erase_if(entries, [&](const HistoryEntry& entry) { return samePath(entry.filePath, path); });
    entries.insert(entries.begin(), HistoryEntry{nowMs(), path, computeFileIdentityHash(path)});
    trimToLimit();
    save();
}

void HistoryStore::removeEntry(std::uint64_t index) {
    if (index >= entries.size()) {
        return;
    }
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    save();
}

void HistoryStore::clearEntries() {
    entries.clear();
    save();
}

void HistoryStore::setLimit(std::int32_t n) {
    n = std::clamp(n, minLimit, maxLimit);
    if (n == limit) {
        return;
    }
    limit = n;
    trimToLimit();
    save();
}
