/*
 * Opens a folder by handing its path, converted to wide characters, to the Windows shell's "open"
 * action.
 */
#include "platform/open_folder.h"

#include "platform/win32_text.h"

#include <shellapi.h>

bool openSystemFolder(const std::string& folder) {
    const std::wstring path = toWide(folder);
    const HINSTANCE done = ::ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(done) > 32;
}
