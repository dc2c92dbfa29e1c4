/*
 * Reads small files whole and clears away temporary files that a dead process left beside them.
 * Reading reports failure as nullopt, while the clean-up is best effort and reports nothing.
 */
#include "storage/text_file.h"

#include "engine/number_text.h"
#include "platform/os_file_lock.h"
#include "storage/paths.h"

#include <filesystem>
#include <fstream>
#include <sstream>

std::optional<std::string> readTextFile(const std::string& path) {
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file makes the insertion set failbit on text, not on in, so testing only in.bad()
    // lets it read as an empty string.
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

void removeStaleTemporaryFiles(const std::string& path) {
    namespace fs = std::filesystem;
    // Beside the file a link points to, where the save writes them.
    std::error_code ec;
    fs::path file = fs::canonical(pathFromUtf8(path), ec);
    if (ec) {
        file = pathFromUtf8(path);
    }
    const std::string prefix = utf8FromPath(file.filename()) + ".tmp";
    for (fs::directory_iterator it(file.parent_path(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = utf8FromPath(it->path().filename());
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        const auto pid = parseLeadingInt64(digits);
        // For "a.cfg" the name "a.cfg.tmp123" leaves "123"; a suffix such as "12x" is kept, as
        // every byte must be a digit.
        const bool allDigits = digits.find_first_not_of("0123456789") == std::string_view::npos;
        if (pid && allDigits && !processIsRunning(*pid)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}
