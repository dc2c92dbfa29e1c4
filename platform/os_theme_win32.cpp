#include "platform/os_theme.h"

#include "platform/win32_text.h"

bool systemPrefersLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    // Missing or unreadable: dark, as when the desktop asks for dark.
    return status == ERROR_SUCCESS && value == 1;
}
