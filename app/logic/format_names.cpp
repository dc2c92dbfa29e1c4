/*
 * Decides whether a name can serve as a file name and returns the first problem as a line for the
 * user. The empty check must stay first, because the later ones call front() and back() on the
 * name.
 */
#include "app/logic/format_names.h"

#include <algorithm>
#include <array>

namespace {

// Bytes of multi-byte UTF-8 characters pass unchanged, so "É" and "é" count as different names.
char foldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

// Device names Windows will not give to a file, with or without an extension.
bool isReservedOnWindows(std::string_view name) {
    // Up to the first dot: "con.a.b" gives "con". Without a dot the whole name is the stem.
    const std::string_view stem = name.substr(0, name.find('.'));
    static constexpr std::array<std::string_view, 4> devices = {"con", "prn", "aux", "nul"};
    for (const auto device : devices) {
        if (sameIgnoringCase(stem, device)) {
            return true;
        }
    }
    // The length test comes first and keeps substr and stem[3] in range. "com1" and "LPT9" are
    // ports, "com0" and "com10" are not.
    const bool port = stem.size() == 4 && (sameIgnoringCase(stem.substr(0, 3), "com") ||
                                           sameIgnoringCase(stem.substr(0, 3), "lpt"));
    return port && stem[3] >= '1' && stem[3] <= '9';
}

constexpr std::size_t kMaxNameBytes = 100;

}  // namespace

std::string formatNameProblem(std::string_view name, const std::vector<std::string>& taken) {
    if (name.empty()) {
        return "名称不能为空。";
    }
    if (name.front() == ' ' || name.back() == ' ') {
        return "名称的首尾不能是空格。";
    }
    for (const char c : name) {
        // With a signed char, UTF-8 bytes from 0x80 up would compare below 0x20 and Chinese names
        // would be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) {
            return "名称不能含有 \\ / : * ? \" < > | 或控制字符。";
        }
    }
    // A leading dot hides the file on Linux.
    if (name.front() == '.' || name.back() == '.') {
        return "名称不能以句点开头或结尾。";
    }
    if (isReservedOnWindows(name)) {
        return "“" + std::string(name) + "”是 Windows 保留的名称。";
    }
    if (name.size() > kMaxNameBytes) {
        return "名称太长（最多 " + std::to_string(kMaxNameBytes) + " 字节）。";
    }
    for (const auto& other : taken) {
        if (sameIgnoringCase(name, other)) {
            return "已有名为“" + other + "”的格式。";
        }
    }
    return {};
}
