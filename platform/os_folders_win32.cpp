#include "platform/os_folders.h"

#include "platform/win32_text.h"

#include <shlobj.h>

#include <cwchar>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool isAbsoluteWindowsPath(std::wstring_view path) {
    const bool drive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
    const bool share = path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
    return drive || share;
}

std::string knownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return {};
    }
    return toUtf8(path);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(fs::path(toWide(path)), ec);
}

}  // namespace

// The browser's roots on Windows are the desktop and the drives; there is
// no separate home root.
std::string homeDirectory() {
    return {};
}

std::string userConfigDirectory() {
    // %APPDATA% names the roaming folder on every account; the known-folder
    // call covers a process started without it.
    if (const wchar_t* value = ::_wgetenv(L"APPDATA"); value != nullptr && isAbsoluteWindowsPath(value)) {
        return toUtf8(value);
    }
    return knownFolder(CSIDL_APPDATA);
}

std::string appDataFolder() {
    const std::string config = userConfigDirectory();
    if (config.empty()) {
        return {};
    }
    std::string folder = config;
    if (folder.back() != '\\' && folder.back() != '/') {
        folder += '\\';
    }
    folder += "quarnel";
    // Looked up and created on every call, so a folder deleted while the
    // program runs comes back with the next save.
    std::error_code ec;
    fs::create_directories(fs::path(toWide(folder)), ec);
    return folder;
}

std::string desktopDirectory() {
    const std::string desktop = knownFolder(CSIDL_DESKTOPDIRECTORY);
    return isDirectory(desktop) ? desktop : std::string();
}

std::string currentUserName() {
    wchar_t name[257] = {};
    DWORD size = 257;
    if (!::GetUserNameW(name, &size)) {
        return {};
    }
    return toUtf8(name);
}

std::vector<std::string> fileSystemRoots() {
    std::vector<std::string> roots;
    wchar_t buffer[512] = {};
    const DWORD length = ::GetLogicalDriveStringsW(512, buffer);
    if (length == 0 || length > 512) {
        return roots;
    }
    for (const wchar_t* drive = buffer; drive < buffer + length && *drive != L'\0'; drive += std::wcslen(drive) + 1) {
        roots.push_back(toUtf8(drive));
    }
    return roots;
}
