// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

// Removes leading and trailing spaces, tabs, CRs and LFs, nothing else.
std::string trimWhitespace(std::string_view text);

// The longest prefix of text of at most maxBytes bytes that does not end inside
// a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);
