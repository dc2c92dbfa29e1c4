// Encoding detection and conversion of file bytes to UTF-8.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <string>
#include <string_view>

// Detects the encoding from the first block of a file (BOMs, then a UTF-8
// structure scan; anything else is GBK).
TextEncoding detectEncoding(std::string_view firstBlock);

// Appends the UTF-8 form of UTF-16 bytes (after any BOM) to out; unpaired
// surrogates become U+FFFD and a final odd byte is ignored.
void decodeUtf16(std::string_view bytes, bool bigEndian, std::string& out);

// Converts code page 936 bytes to UTF-8, writing U+FFFD for every byte that
// starts no valid sequence. False when the converter is unavailable.
bool decodeGbk(std::string_view bytes, std::string& out);

// Upper bound of the UTF-8 length of decoded bytes, for sizing buffers.
std::size_t maxDecodedLength(std::size_t byteCount, TextEncoding encoding);

// Same conversions into caller-provided memory of at least maxDecodedLength
// bytes; return the number of bytes written, or SIZE_MAX when the GBK
// converter is unavailable.
std::size_t decodeUtf16Into(std::string_view bytes, bool bigEndian, char* out);
std::size_t decodeGbkInto(std::string_view bytes, char* out);
