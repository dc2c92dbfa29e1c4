// Feeds arbitrary bytes to the settings and history loaders: what a load
// gives must save to a text that loads back to the same, and a merge with
// another copy's file must keep the history within its limit.
#include "storage/history_store.h"
#include "storage/ui_settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // No data folder: HistoryStore's constructor then reads nothing from the real home.
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string settings = formatUiSettings(parseUiSettings(text));
    if (formatUiSettings(parseUiSettings(settings)) != settings) {
        __builtin_trap();
    }

    HistoryStore history;
    history.loadFromText(text);
    const std::string saved = history.toText();
    HistoryStore reloaded;
    reloaded.loadFromText(saved);
    if (reloaded.toText() != saved || reloaded.entries.size() > static_cast<std::size_t>(reloaded.limit)) {
        __builtin_trap();
    }

    // The first half as this copy last saw the file, the second as another copy left it.
    HistoryStore merged;
    merged.loadFromText(text.substr(0, size / 2));
    merged.mergeFromText(text.substr(size / 2));
    if (merged.entries.size() > static_cast<std::size_t>(merged.limit) || merged.limit < HistoryStore::minLimit ||
        merged.limit > HistoryStore::maxLimit) {
        __builtin_trap();
    }
    return 0;
}
