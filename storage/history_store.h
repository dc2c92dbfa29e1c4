// The processed-files history kept in "history.tsv": newest first, capped by
// a user-set limit that is stored in the same file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HistoryEntry {
    // When the file was last processed, in ms since 1970-01-01 UTC.
    std::int64_t lastOpenedMs = 0;
    std::string filePath;
    // computeFileIdentityHash at the time of the entry; may be empty in
    // entries read from a file.
    std::string fileHash;
};

class HistoryStore {
public:
    static constexpr std::int32_t defaultLimit = 100;
    static constexpr std::int32_t minLimit = 1;
    static constexpr std::int32_t maxLimit = 10000;

    // Starts empty with the default limit, then loads the file.
    HistoryStore();

    // Replaces the entries (and the limit when the file holds a valid one)
    // with the file's contents; a missing file leaves the history empty.
    void load();
    // Rewrites the file from memory; failures are silent.
    void save() const;

    // Puts path at the front with a fresh time and hash, dropping an earlier
    // entry of the same path, and saves. Paths holding a tab or a line
    // break are refused: the line format cannot hold them.
    void addEntry(const std::string& path);
    void removeEntry(std::uint64_t index);
    void clearEntries();
    // Clamps n to 1..10000; saves only when the limit changes.
    void setLimit(std::int32_t n);

    // The same as load() but from the file's text.
    void loadFromText(std::string_view text);
    // The file's text: the limit line, then one line per entry.
    std::string toText() const;

    std::int32_t limit = defaultLimit;
    std::vector<HistoryEntry> entries;

private:
    void trimToLimit();
};
