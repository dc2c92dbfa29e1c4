// Where limit profiles live: JSON files in the data folder's limits/ folder.
#pragma once

#include <string>
#include <vector>

// Full path of the limits folder; empty when there is no data folder.
std::string limitProfilesFolder();

// Names of the .json files in folder, sorted; empty when there is none or no folder.
std::vector<std::string> listLimitProfileFiles(const std::string& folder);
