#include "storage/format_profiles.h"

#include "storage/data_folder.h"
#include "storage/paths.h"
#include "storage/text_file.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <filesystem>
#include <system_error>

std::vector<FormatConfig> loadFormatProfiles(const std::string& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(pathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (equalsIgnoreCase(utf8FromPath(path.extension()), ".json") && it->is_regular_file(ec)) {
            files.push_back(path);
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<FormatConfig> profiles;
    for (const auto& file : files) {
        const auto text = readTextFile(utf8FromPath(file));
        if (!text) {
            continue;
        }
        for (auto& profile : parseFormatProfiles(*text)) {
            if (profile.configName.empty()) {
                profile.configName = utf8FromPath(file.stem());
            }
            profiles.push_back(std::move(profile));
        }
    }
    return profiles;
}

std::vector<FormatConfig> loadUserFormatProfiles() {
    const std::string folder = appDataFilePath(formatProfilesFolder);
    return folder.empty() ? std::vector<FormatConfig>{} : loadFormatProfiles(folder);
}

std::vector<FormatConfig> resolveLayoutArgument(const std::string& argument, const std::vector<FormatConfig>& layouts,
                                                std::string& error) {
    if (const FormatConfig* named = findLayout(layouts, argument)) {
        return {*named};
    }
    if (pathExists(argument)) {
        const auto text = readTextFile(argument);
        std::vector<FormatConfig> profiles = text ? parseFormatProfiles(*text) : std::vector<FormatConfig>{};
        if (!profiles.empty()) {
            if (profiles.front().configName.empty()) {
                profiles.front().configName = utf8FromPath(pathFromUtf8(argument).stem());
            }
            profiles.resize(1);
            return profiles;
        }
        error = "no layout profile in " + argument;
        return {};
    }
    error = "unknown layout: " + argument + " (see --list-layouts)";
    return {};
}

bool validFormatProfileName(const std::string& name) {
    if (name.empty() || name.size() > 120 || name.front() == '.' || name.front() == ' ' || name.back() == ' ' ||
        name.back() == '.') {
        return false;
    }
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) {
            return false;
        }
    }
    // Device names Windows keeps for itself, with or without an extension.
    std::string stem = name.substr(0, name.find('.'));
    for (auto& c : stem) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const bool numbered = stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
                          stem[3] >= '1' && stem[3] <= '9';
    return !(numbered || stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL");
}

std::string formatProfileFile(const std::string& folder, const std::string& name) {
    return utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(name + ".json"));
}

SaveOutcome saveFormatProfile(const std::string& folder, const std::string& name, const FormatConfig& profile) {
    if (folder.empty()) {
        return SaveOutcome::NoDataFolder;
    }
    std::error_code ec;
    std::filesystem::create_directories(pathFromUtf8(folder), ec);
    FormatConfig named = profile;
    named.configName = name;
    return replaceFileContents(formatProfileFile(folder, name), formatProfileJson(named)) ? SaveOutcome::Saved
                                                                                          : SaveOutcome::Failed;
}
