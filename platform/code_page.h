// Code page 936 (GBK as Windows defines it) through the system's converter.
#pragma once

#include <cstddef>
#include <string_view>

// Decodes CP936 bytes into UTF-8 at out, which has room for 4 bytes per input
// byte plus 4. A byte that starts no valid character becomes U+FFFD and the
// next byte starts afresh. Returns the UTF-8 length, or SIZE_MAX when the
// converter is not available.
std::size_t decodeCp936Into(std::string_view bytes, char* out);

// The same for another code page: 936, 932 (Shift-JIS) or 1252.
std::size_t decodeCodePageInto(std::string_view bytes, unsigned codePage, char* out);
