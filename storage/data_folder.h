// Per-user data folder paths and the UTF-8 / UTF-16 conversions used at the
// edges where another encoding is needed.
#pragma once

#include <string>
#include <string_view>

// Full path of a file in the data folder, joined with "/"; empty when there
// is no data folder, and then the caller reads and writes nothing.
std::string appDataFilePath(std::string_view name);

// Invalid UTF-8 becomes U+FFFD, one for each maximal ill-formed subsequence.
std::u16string utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);
