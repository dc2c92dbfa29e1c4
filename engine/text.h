// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <cstddef>
#include <limits>
#include <string_view>
#include <vector>

// Removes leading and trailing spaces, tabs, CRs and LFs, nothing else.
std::string trimWhitespace(std::string_view text);

// The longest prefix of text of at most maxBytes bytes that does not end inside
// a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// The lines of text without their line ends (LF or CRLF), at most `most` of
// them; a last line without a line end is kept.
std::vector<std::string_view> textLines(std::string_view text,
                                        std::size_t most = std::numeric_limits<std::size_t>::max());
