// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

// Removes leading and trailing spaces, tabs, CRs and LFs, nothing else.
std::string trimWhitespace(std::string_view text);
