// A user's layouts: JSON profiles in the data folder's formats/ folder.
#pragma once

#include "engine/format_config.h"
#include "storage/text_file.h"

#include <string>
#include <vector>

// Name of the folder in the data folder.
inline constexpr const char* formatProfilesFolder = "formats";

// One *.json file of the folder as read.
struct FormatProfileFile {
    std::string path;
    // "NAME.json".
    std::string fileName;
    // Names of its profiles; empty when the file is left out.
    std::vector<std::string> names;
    // Why the file is left out (one line naming it and the position); empty when it is used.
    std::string problem;
};

struct FormatProfiles {
    // Every profile of the usable files, in file name order.
    std::vector<FormatConfig> profiles;
    // Every *.json file, usable or not, in file name order.
    std::vector<FormatProfileFile> files;
    // The problems of the files left out, in the same order.
    std::vector<std::string> problems;
};

// The profiles in the *.json files of folder, by file name order. A file
// that cannot be read, is not strict JSON, has a key of the wrong type or no
// profile that names its files' first line is left out with one problem; the
// others still load. A profile without a name is named after its file.
FormatProfiles loadFormatProfiles(const std::string& folder);

// Full path of the formats folder; empty when there is no data folder.
std::string userFormatProfilesFolder();

// The same, made when missing; empty when there is no data folder or it cannot be made.
std::string makeUserFormatProfilesFolder();

// The profiles of the data folder; none when there is no data folder.
FormatProfiles loadUserFormatProfiles();

// A layout given on a command line: the name of one of layouts, or a JSON
// profile file. A relative file path that names nothing from the working
// directory is looked up in the data folder ("formats/NAME.json"). Empty
// when it is neither (error then says why).
std::vector<FormatConfig> resolveLayoutArgument(const std::string& argument, const std::vector<FormatConfig>& layouts,
                                                std::string& error);

// Renames the profile file at path to newName.json in its folder, and a file
// of one profile that names itself ("configName") to newName inside, the
// rest of its text kept byte for byte. The new file is written like the
// settings (whole, then renamed into place) before the old one is removed;
// an existing file of the new name is never replaced. False with error set
// on failure.
bool renameFormatProfileFile(const std::string& path, const std::string& newName, std::string& error);

// Removes the profile file at path. False with error set on failure.
bool deleteFormatProfileFile(const std::string& path, std::string& error);
// The file of the profile named name in folder: folder/NAME.json.
std::string formatProfileFile(const std::string& folder, const std::string& name);

// Writes profile to folder/NAME.json (the folder made when missing) crash-safely,
// replacing a file of that name.
SaveOutcome saveFormatProfile(const std::string& folder, const std::string& name, const FormatConfig& profile);
