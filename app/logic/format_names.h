// Names of the user's saved formats: each is the file formats/NAME.json, so a
// name must be a file name on every system the program runs on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Why name cannot name a saved format, as one line for the user; empty when
// it can. taken: the names in use (other files' names and the layouts'
// names), compared without regard to ASCII case as Windows compares files.
std::string formatNameProblem(std::string_view name, const std::vector<std::string>& taken);
