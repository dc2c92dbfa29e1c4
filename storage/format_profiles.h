// A user's layouts: JSON profiles in the data folder's formats/ folder.
#pragma once

#include "engine/format_config.h"
#include "storage/text_file.h"

#include <string>
#include <vector>

// Name of the folder in the data folder.
inline constexpr const char* formatProfilesFolder = "formats";

// Every profile in the *.json files of folder, by file name order; files
// that cannot be read or hold no profile are passed over. A profile without
// a name is named after its file.
std::vector<FormatConfig> loadFormatProfiles(const std::string& folder);

// The profiles of the data folder; none when there is no data folder.
std::vector<FormatConfig> loadUserFormatProfiles();

// A layout given on a command line: the name of one of layouts, or a JSON
// profile file. Empty when it is neither (error then says why).
std::vector<FormatConfig> resolveLayoutArgument(const std::string& argument, const std::vector<FormatConfig>& layouts,
                                                std::string& error);

// A name the wizard may save a profile under: a file name on every system
// (no folder separators, no characters Windows refuses, no leading dot).
bool validFormatProfileName(const std::string& name);

// The file of the profile named name in folder: folder/NAME.json.
std::string formatProfileFile(const std::string& folder, const std::string& name);

// Writes profile to folder/NAME.json (the folder made when missing) crash-safely,
// replacing a file of that name.
SaveOutcome saveFormatProfile(const std::string& folder, const std::string& name, const FormatConfig& profile);
