/*
 * Reads, finds, renames, deletes and writes layout profiles kept as JSON files in a folder.
 * Loading sorts the files and parses them one by one, so a bad file ends as a recorded problem
 * while the rest go on. A layout argument is tried as a known name, then as a path, then as a path
 * inside the data folder. A rename edits the file's original text instead of writing the profile
 * out anew, and so keeps its formatting.
 */
#include "storage/format_profiles.h"

#include "engine/json_text.h"
#include "storage/data_folder.h"
#include "storage/paths.h"
#include "storage/text_file.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <filesystem>
#include <system_error>

namespace {

// A profile without a name is named after its file.
void nameAfterFile(std::vector<FormatConfig>& profiles, const std::string& path) {
    for (auto& profile : profiles) {
        if (profile.configName.empty()) {
            profile.configName = utf8FromPath(pathFromUtf8(path).stem());
        }
    }
}

}  // namespace

FormatProfiles loadFormatProfiles(const std::string& folder) {
    std::vector<std::filesystem::path> paths;
    std::error_code ec;
    // A folder that cannot be opened sets ec at once, so the result is empty. An error that
    // is_regular_file leaves in ec is overwritten by increment before the condition reads it, so
    // one odd entry does not end the scan.
    for (std::filesystem::directory_iterator it(pathFromUtf8(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const auto& path = it->path();
        if (equalsIgnoreCase(utf8FromPath(path.extension()), ".json") && it->is_regular_file(ec)) {
            paths.push_back(path);
        }
    }
    // Directory iteration has no defined order; sorting here fixes the order of profiles, files
    // and problems alike.
    std::sort(paths.begin(), paths.end());
    FormatProfiles loaded;
    for (const auto& path : paths) {
        FormatProfileFile file;
        file.fileName = utf8FromPath(path.filename());
        // Joined like every path of the data folder, so messages read the same on every system.
        file.path = folder + "/" + file.fileName;
        const auto text = readTextFile(file.path);
        ProfileFileParse parse;
        if (!text) {
            parse.error = "Format profile " + file.path + ": cannot read the file";
        } else {
            parse = parseFormatProfileFile(*text, file.path, true);
        }
        if (!parse.error.empty()) {
            file.problem = parse.error;
            loaded.problems.push_back(parse.error);
        }
        // Names are filled in before they are copied to file.names, so both lists show the final
        // one: an unnamed profile in "formats/a.json" becomes "a".
        nameAfterFile(parse.profiles, file.path);
        for (auto& profile : parse.profiles) {
            file.names.push_back(profile.configName);
            loaded.profiles.push_back(std::move(profile));
        }
        loaded.files.push_back(std::move(file));
    }
    return loaded;
}

std::string userFormatProfilesFolder() {
    return appDataFilePath(formatProfilesFolder);
}

std::string makeUserFormatProfilesFolder() {
    const std::string folder = userFormatProfilesFolder();
    std::error_code ec;
    // create_directories returns false for a folder that is already there as well as for a
    // failure; only ec tells them apart.
    if (folder.empty() || (!std::filesystem::create_directories(pathFromUtf8(folder), ec) && ec)) {
        return {};
    }
    return folder;
}

FormatProfiles loadUserFormatProfiles() {
    const std::string folder = userFormatProfilesFolder();
    return folder.empty() ? FormatProfiles{} : loadFormatProfiles(folder);
}

std::vector<FormatConfig> resolveLayoutArgument(const std::string& argument, const std::vector<FormatConfig>& layouts,
                                                std::string& error) {
    if (const FormatConfig* named = findLayout(layouts, argument)) {
        return {*named};
    }
    std::string file = argument;
    if (!pathExists(file) && pathFromUtf8(argument).is_relative()) {
        // "formats/NAME.json" from any working directory.
        const std::string inDataFolder = appDataFilePath(argument);
        if (!inDataFolder.empty() && pathExists(inDataFolder)) {
            file = inDataFolder;
        }
    }
    if (pathExists(file)) {
        const auto text = readTextFile(file);
        if (!text) {
            error = "Format profile " + file + ": cannot read the file";
            return {};
        }
        ProfileFileParse parse = parseFormatProfileFile(*text, file, false);
        if (!parse.error.empty()) {
            error = parse.error;
            return {};
        }
        // A file holding several profiles stands for its first one only.
        parse.profiles.resize(1);
        nameAfterFile(parse.profiles, file);
        return parse.profiles;
    }
    error = "unknown layout: " + argument + " (see --list-layouts)";
    return {};
}

bool renameFormatProfileFile(const std::string& path, const std::string& newName, std::string& error) {
    const auto text = readTextFile(path);
    if (!text) {
        error = "无法读取文件：" + path;
        return false;
    }
    const std::string target = utf8FromPath(pathFromUtf8(path).parent_path() / pathFromUtf8(newName + ".json"));
    // Checked before any write, so a refused rename leaves both files as they were. Renaming to
    // the current name is refused too, since the target is then the file itself.
    if (!fileIsAbsent(target)) {
        error = "已有同名文件：" + target;
        return false;
    }
    std::string content = *text;
    // Only a usable file of one profile names itself; a list keeps its names.
    const ProfileFileParse parse = parseFormatProfileFile(*text, path, false);
    nlohmann::json root;
    std::string ignored;
    if (parse.error.empty() && parse.profiles.size() == 1 && parseStrictJson(*text, root, ignored)) {
        const nlohmann::json& entry = root.is_array() ? root[0] : root;
        // The steps that lead to the value: index 0 and then configName in a list, configName
        // alone in a bare object.
        std::vector<JsonStep> where;
        if (root.is_array()) {
            where.emplace_back(std::size_t{0});
        }
        where.emplace_back(std::string("configName"));
        if (entry.contains("configName") && entry["configName"].is_string()) {
            try {
                // dump adds the quotes and escapes, so a name holding a quote mark stays valid
                // JSON. It throws on text that is not UTF-8, which happens before anything is
                // written.
                const auto [begin, end] = jsonValueRange(*text, where);
                content.replace(begin, end - begin, nlohmann::json(newName).dump());
            } catch (const std::exception&) {
                error = "名称不是有效的 UTF-8 文本";
                return false;
            }
        }
    }
    if (!replaceFileContents(target, content)) {
        error = "无法写入文件：" + target;
        return false;
    }
    std::error_code ec;
    std::filesystem::remove(pathFromUtf8(path), ec);
    // The new file is in place by now, so a failure here leaves both. A path that is already gone
    // does not set ec and counts as success.
    if (ec) {
        error = "已写入 " + target + "，但无法删除原文件：" + path;
        return false;
    }
    return true;
}

bool deleteFormatProfileFile(const std::string& path, std::string& error) {
    std::error_code ec;
    // Removing a missing file returns false without setting ec, so it is reported as a failure
    // too.
    if (!std::filesystem::remove(pathFromUtf8(path), ec) || ec) {
        error = "无法删除文件：" + path;
        return false;
    }
    return true;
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
    // Only the copy is renamed; its inner name then matches the file name, whatever
    // profile.configName held.
    named.configName = name;
    return replaceFileContents(formatProfileFile(folder, name), formatProfileJson(named)) ? SaveOutcome::Saved
                                                                                          : SaveOutcome::Failed;
}
