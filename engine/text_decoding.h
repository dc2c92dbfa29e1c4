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

// The same for any code page encoding (GBK, Shift-JIS, Windows-1252).
std::size_t decodeCodePageTextInto(std::string_view bytes, TextEncoding encoding, char* out);

// Whether the encoding is a code page rather than UTF-8 or UTF-16.
bool isCodePage(TextEncoding encoding);

// A block of bytes as UTF-8 text by encoding, any BOM removed; code page
// bytes the system cannot convert stay as they are.
std::string decodeBlock(std::string_view bytes, TextEncoding encoding);

// UTF-16 without a BOM: most bytes at one parity are zero and few at the
// other. Sets bigEndian; false when the block does not look like it.
bool looksLikeUtf16(std::string_view block, bool& bigEndian);
