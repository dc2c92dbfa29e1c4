/*
 * Turns the text of a user-dirs.dirs file into one absolute desktop path without running a shell.
 * Each line is trimmed, matched against the key, unquoted and then expanded or rejected. A
 * rejected line leaves an earlier result standing.
 */
#include "platform/os_folders.h"

namespace {

// Value of a shell-style assignment: strips the quotes and backslash escapes.
std::string unquoteShellValue(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The character after a backslash is copied as it is, so two backslashes give one; a lone
        // backslash at the end stays.
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;
        }
        out += value[i];
    }
    return out;
}

}  // namespace

std::string desktopDirFromUserDirs(std::string_view userDirsText, std::string_view home) {
    std::string result;
    std::size_t start = 0;
    while (start <= userDirsText.size()) {
        std::size_t end = userDirsText.find('\n', start);
        if (end == std::string_view::npos) {
            end = userDirsText.size();
        }
        std::string_view line = userDirsText.substr(start, end - start);
        // When no newline is left this becomes size + 1, which ends the loop.
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        constexpr std::string_view key = "XDG_DESKTOP_DIR=";
        if (line.substr(0, key.size()) != key) {
            continue;
        }
        const std::string value = unquoteShellValue(line.substr(key.size()));
        std::string path;
        // The check after $HOME turns away names such as $HOMEX; with home /home/u, $HOME/Desk
        // becomes /home/u/Desk.
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) {
                continue;
            }
            path = std::string(home) + value.substr(5);
        } else if (!value.empty() && value.front() == '/') {
            path = value;
        } else {
            continue;  // relative paths are not allowed in this file
        }
        result = path;  // the last assignment wins, as in the shell
    }
    return result;
}
