#include "platform/file_replace.h"

#include "platform/win32_text.h"

#include <algorithm>
#include <optional>

bool fileIsAbsent(const std::string& path) {
    if (::GetFileAttributesW(toWide(path).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

namespace {

bool writeAll(HANDLE file, std::string_view content) {
    while (!content.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, content.data(), chunk, &written, nullptr)) {
            return false;
        }
        content.remove_prefix(written);
    }
    return true;
}

std::optional<std::string> readAll(HANDLE file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size) || size.QuadPart > (1LL << 30)) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                           read != bytes.size())) {
        return std::nullopt;
    }
    return bytes;
}

bool rewriteFrom(HANDLE file, std::string_view bytes) {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) && writeAll(file, bytes) && ::SetEndOfFile(file) &&
           ::FlushFileBuffers(file);
}

// Rewrites an existing file where it lies, for a folder that refuses new
// files. Not atomic: on a failed write the old bytes are put back as far
// as they go.
bool rewriteInPlace(const std::wstring& target, std::string_view content) {
    HANDLE file = ::CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const std::optional<std::string> old = readAll(file);
    bool ok = old.has_value() && rewriteFrom(file, content);
    if (old && !ok) {
        rewriteFrom(file, *old);
    }
    ok = ::CloseHandle(file) && ok;
    return ok;
}

// The file a symbolic link or junction finally names, without the "\\?\"
// prefix the system puts in front; the path itself for a plain file.
std::wstring finalPath(const std::wstring& path, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return path;
    }
    std::wstring resolved(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    if (length >= resolved.size()) {
        resolved.resize(length);
        length = ::GetFinalPathNameByHandleW(file, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    }
    ::CloseHandle(file);
    if (length == 0 || length >= resolved.size()) {
        return path;
    }
    resolved.resize(length);
    if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return L"\\" + resolved.substr(7);
    }
    if (resolved.rfind(L"\\\\?\\", 0) == 0) {
        return resolved.substr(4);
    }
    return resolved;
}

// Whether the user may write the existing file (attribute and access rights).
bool mayWrite(const std::wstring& target, DWORD attributes) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return false;
    }
    HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return ::GetLastError() != ERROR_ACCESS_DENIED;
    }
    ::CloseHandle(file);
    return true;
}

bool moveOver(const std::wstring& temp, const std::wstring& target) {
    // A virus scanner or an indexer may hold the old file for a moment.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
            return false;
        }
        ::Sleep(20);
    }
    return false;
}

}  // namespace

bool replaceFileContents(const std::string& path, std::string_view content) {
    if (path.empty()) {
        return false;
    }
    const std::wstring wide = toWide(path);
    std::wstring target = wide;
    const DWORD oldAttributes = ::GetFileAttributesW(wide.c_str());
    const bool exists = oldAttributes != INVALID_FILE_ATTRIBUTES;
    DWORD keptAttributes = FILE_ATTRIBUTE_NORMAL;
    if (exists) {
        target = finalPath(wide, oldAttributes);
        const DWORD targetAttributes = ::GetFileAttributesW(target.c_str());
        if (targetAttributes == INVALID_FILE_ATTRIBUTES || !mayWrite(target, targetAttributes)) {
            return false;
        }
        // Keep what the user set on the old file (hidden, not indexed...).
        keptAttributes = targetAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                             FILE_ATTRIBUTE_ARCHIVE);
        if (keptAttributes == 0) {
            keptAttributes = FILE_ATTRIBUTE_NORMAL;
        }
    }
    // One name per process, so two running copies never share a temporary file.
    const std::wstring temp = target + L".tmp" + std::to_wstring(::GetCurrentProcessId());
    HANDLE file = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, keptAttributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A read-only folder may still hold files the user can write.
        return exists && ::GetLastError() == ERROR_ACCESS_DENIED && rewriteInPlace(target, content);
    }
    // Flushed before the rename: otherwise a crash right after it can leave
    // an empty file where the old one was.
    bool ok = writeAll(file, content) && ::FlushFileBuffers(file);
    ok = ::CloseHandle(file) && ok;
    if (ok) {
        ok = moveOver(temp, target);
    }
    if (!ok) {
        ::DeleteFileW(temp.c_str());
    }
    return ok;
}
