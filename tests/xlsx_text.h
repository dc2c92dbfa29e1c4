// Reads the parts of a workbook written by the report back as text, for
// tests that look at what a sheet says. Knows just enough of the zip format
// for those files: no zip64, stored or deflated entries.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace xlsx_text {

inline std::uint32_t readLE(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size && at + i < bytes.size(); ++i) {
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    }
    return value;
}

inline std::string inflateRaw(const std::string& packed, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return {};
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    return status == Z_STREAM_END ? out : std::string();
}

// Every entry of the zip file by name; empty when the file cannot be read.
inline std::map<std::string, std::string> entries(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::map<std::string, std::string> parts;
    std::size_t end = bytes.size() >= 22 ? bytes.size() - 22 : std::string::npos;
    while (end != std::string::npos && readLE(bytes, end, 4) != 0x06054b50u) {
        end = end == 0 ? std::string::npos : end - 1;
    }
    if (end == std::string::npos) {
        return parts;
    }
    const std::size_t count = readLE(bytes, end + 10, 2);
    std::size_t at = readLE(bytes, end + 16, 4);
    for (std::size_t i = 0; i < count && readLE(bytes, at, 4) == 0x02014b50u; ++i) {
        const std::uint32_t method = readLE(bytes, at + 10, 2);
        const std::size_t packedSize = readLE(bytes, at + 20, 4);
        const std::size_t size = readLE(bytes, at + 24, 4);
        const std::size_t nameLength = readLE(bytes, at + 28, 2);
        const std::size_t skip = nameLength + readLE(bytes, at + 30, 2) + readLE(bytes, at + 32, 2);
        const std::size_t local = readLE(bytes, at + 42, 4);
        const std::string name = bytes.substr(at + 46, nameLength);
        const std::size_t data = local + 30 + readLE(bytes, local + 26, 2) + readLE(bytes, local + 28, 2);
        const std::string packed = data < bytes.size() ? bytes.substr(data, packedSize) : std::string();
        parts[name] = method == 0 ? packed : inflateRaw(packed, size);
        at += 46 + skip;
    }
    return parts;
}

// The XML of the n-th sheet, from 1, as the report writes them in order.
inline std::string sheet(const std::map<std::string, std::string>& parts, int n) {
    const auto it = parts.find("xl/worksheets/sheet" + std::to_string(n) + ".xml");
    return it == parts.end() ? std::string() : it->second;
}

// The XML of each row of a sheet, in order.
inline std::vector<std::string> rows(const std::string& sheetXml) {
    std::vector<std::string> found;
    std::size_t at = sheetXml.find("<row ");
    while (at != std::string::npos) {
        const std::size_t next = sheetXml.find("<row ", at + 1);
        found.push_back(sheetXml.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return found;
}

}  // namespace xlsx_text
