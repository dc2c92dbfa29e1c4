// Encoding detection and conversion of file bytes to UTF-8.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <string>
#include <string_view>

// Detects the encoding from the first block of a file (BOMs, then a UTF-8
// structure scan; anything else is GBK).
TextEncoding detectEncoding(std::string_view firstBlock);

// Upper bound of the UTF-8 length of decoded bytes, for sizing buffers.
std::size_t maxDecodedLength(std::size_t byteCount, TextEncoding encoding);

// UTF-16 bytes (after any BOM) to UTF-8 in out, which holds at least
// maxDecodedLength bytes. Unpaired surrogates become U+FFFD; a final odd byte
// is ignored. Returns the number of bytes written.
std::size_t decodeUtf16Into(std::string_view bytes, bool bigEndian, char* out);

// Code page 936 bytes to UTF-8 in out (at least maxDecodedLength bytes), with
// U+FFFD for every byte that starts no valid sequence. Returns the number of
// bytes written, or SIZE_MAX when the converter is unavailable.
std::size_t decodeGbkInto(std::string_view bytes, char* out);
