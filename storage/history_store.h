// The processed-files history kept in "history.tsv": newest first, capped by
// a user-set limit that is stored in the same file.
#pragma once

#include "storage/text_file.h"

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
    // A file that is there but cannot be read sets fileUnreadable.
    void load();
    // Rewrites the file from memory, merged under the data folder's lock
    // with what other running copies wrote since (mergeFromText). A file
    // that is there but cannot be read is never replaced.
    SaveOutcome save();

    // Puts path at the front with a fresh time and hash, dropping an earlier
    // entry of the same path, and saves. Paths holding a tab or a line
    // break are refused: the line format cannot hold them.
    SaveOutcome addEntry(const std::string& path);
    SaveOutcome removeEntry(std::uint64_t index);
    SaveOutcome clearEntries();
    // Clamps n to 1..10000; saves only when the limit changes.
    SaveOutcome setLimit(std::int32_t n);

    // The same as load() but from the file's text.
    void loadFromText(std::string_view text);
    // The file's text: the limit line, then one line per entry.
    std::string toText() const;

    // Merges the file's text as another copy left it into memory: entries
    // it added since this store last read or wrote the file come in by
    // time (the newer of two for one path), entries it removed go, the
    // ones removed here stay removed; its limit holds unless this store
    // changed its own. Memory then counts as in step with that text.
    void mergeFromText(std::string_view text);

    std::int32_t limit = defaultLimit;
    std::vector<HistoryEntry> entries;
    // The last load found the file but could not read it.
    bool fileUnreadable = false;

private:
    void trimToLimit();
    void markInStep();

    // Entries and limit as last read from or written to the file.
    std::vector<HistoryEntry> inStep;
    std::int32_t inStepLimit = defaultLimit;
};
