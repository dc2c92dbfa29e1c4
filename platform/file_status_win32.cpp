/*
 * Queries a path's attributes in one call and turns them into a FileStatus, or turns the Windows
 * error code into an errno value.
 */
#include "platform/file_status.h"

#include "platform/win32_text.h"

#include <cerrno>

std::optional<FileStatus> fileStatus(const std::string& path, int& error) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !::GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data)) {
        // Malformed names and missing drives or servers count as nothing being there; a sharing
        // violation means the file exists but is held open, so it is reported as denied access.
        switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            error = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            error = EACCES;
            break;
        default:
            error = EIO;
            break;
        }
        return std::nullopt;
    }
    FileStatus status;
    status.regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    if (status.regular) {
        // A high half of 1 and a low half of 5 make 4294967301 bytes.
        status.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    }
    // FILETIME already has the unit and epoch of lastWriteTime, so the halves are joined without
    // conversion.
    status.lastWriteTime = (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32)
        | data.ftLastWriteTime.dwLowDateTime;
    return status;
}
