/*
 * Locates the limits folder and lists the profile file names in it, without opening the files.
 */
#include "storage/limit_profiles.h"

#include "storage/data_folder.h"
#include "storage/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::string limitProfilesFolder() {
    return appDataFilePath("limits");
}

std::vector<std::string> listLimitProfileFiles(const std::string& folder) {
    std::vector<std::string> names;
    if (folder.empty()) {
        return names;
    }
    std::error_code ec;
    for (std::filesystem::directory_iterator it(pathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const auto u8 = it->path().filename().u8string();
        const std::string name(u8.begin(), u8.end());
        std::error_code typeError;
        // The name needs something before the lower-case ".json", so a file called just ".json" is
        // left out. typeError is kept apart from ec, which controls the loop.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && it->is_regular_file(typeError)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
