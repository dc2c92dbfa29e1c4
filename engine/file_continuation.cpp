/*
 * Decides from file names and record numbers whether one file carries on the run of another.
 * nextNumberedPath counts up the digits at the end of the name, and continuesRun compares the
 * recordSpan of both files. A span is taken from at most 64 KiB at each end of a file, so its cost
 * does not grow with the run. Its ok flag is set last, by the parse of the last line, so a span
 * with ok false may be half filled and must not be compared.
 */
#include "engine/file_continuation.h"

#include "platform/file_bytes.h"

#include <algorithm>

namespace {

// Enough for a row of titles of a few hundred channels and a data line.
constexpr std::size_t kEdgeBytes = std::size_t{64} << 10;

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

// The record number a data line starts with ("65535,2020-10-30 ...").
bool leadingRecord(std::string_view line, std::int64_t& record) {
    const std::size_t end = line.find_first_of(",;\t");
    std::string_view field = line.substr(0, end);
    while (!field.empty() && (field.front() == ' ' || field.front() == '"')) {
        field.remove_prefix(1);
    }
    while (!field.empty() && (field.back() == ' ' || field.back() == '"')) {
        field.remove_suffix(1);
    }
    // Eighteen digits stay below 10^18, which a signed 64-bit number holds, so the sum below
    // cannot overflow.
    if (field.empty() || field.size() > 18 || !std::all_of(field.begin(), field.end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return false;
    }
    record = 0;
    for (const char c : field) {
        record = record * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::string nextNumberedPath(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t nameBegin = slash == std::string::npos ? 0 : slash + 1;
    std::size_t stemEnd = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, as in "run.1/dat7", and the name then
    // has no extension.
    if (stemEnd == std::string::npos || stemEnd < nameBegin) {
        stemEnd = path.size();
    }
    std::size_t digitsBegin = stemEnd;
    while (digitsBegin > nameBegin && path[digitsBegin - 1] >= '0' && path[digitsBegin - 1] <= '9') {
        --digitsBegin;
    }
    if (digitsBegin == stemEnd) {
        return {};
    }
    std::string next = path;
    // Adds one with the carry from the right: in "dat00129" the 9 becomes 0 and the loop goes on,
    // then the 2 becomes 3 and "dat00130" is returned.
    for (std::size_t i = stemEnd; i-- > digitsBegin;) {
        if (next[i] != '9') {
            ++next[i];
            return next;
        }
        next[i] = '0';
    }
    return {};  // 999 -> 1000 is not the logger's next name
}

RecordSpan recordSpan(const std::string& path) {
    RecordSpan span;
    FileHandle file = FileHandle::openRegular(path);
    if (!file.isOpen()) {
        return span;
    }
    std::string head(kEdgeBytes, '\0');
    const std::int64_t headRead = file.readAt(head.data(), head.size(), 0);
    if (headRead <= 0) {
        return span;
    }
    head.resize(static_cast<std::size_t>(headRead));
    std::string_view text = head;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    const std::size_t titleEnd = text.find('\n');
    if (titleEnd == std::string_view::npos) {
        return span;
    }
    span.titleRow = std::string(withoutLineEnd(text.substr(0, titleEnd)));
    const std::string_view afterTitle = text.substr(titleEnd + 1);
    if (!leadingRecord(afterTitle.substr(0, afterTitle.find('\n')), span.firstRecord)) {
        return span;
    }

    const std::uint64_t size = file.size();
    // In a longer file the tail may begin in the middle of a line. That does no harm, as only what
    // follows its last line feed is read.
    const std::uint64_t tailStart = size > kEdgeBytes ? size - kEdgeBytes : 0;
    std::string tail(static_cast<std::size_t>(size - tailStart), '\0');
    const std::int64_t tailRead = file.readAt(tail.data(), tail.size(), tailStart);
    if (tailRead <= 0) {
        return span;
    }
    tail.resize(static_cast<std::size_t>(tailRead));
    std::string_view rest = tail;
    // Blank lines at the end would otherwise be taken for the last data line.
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n' || rest.back() == ' ')) {
        rest.remove_suffix(1);
    }
    const std::size_t lastStart = rest.find_last_of('\n');
    const std::string_view lastLine = lastStart == std::string_view::npos ? rest : rest.substr(lastStart + 1);
    span.ok = leadingRecord(lastLine, span.lastRecord);
    return span;
}

bool continuesRun(const std::string& current, const std::string& next) {
    if (next.empty()) {
        return false;
    }
    const RecordSpan before = recordSpan(current);
    const RecordSpan after = recordSpan(next);
    // With 65535 as the last record of current, next must start at 65536.
    return before.ok && after.ok && before.titleRow == after.titleRow && after.firstRecord == before.lastRecord + 1;
}
