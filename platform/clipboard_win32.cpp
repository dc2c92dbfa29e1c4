#include "platform/clipboard.h"

#include "platform/win32_text.h"

#include <cstring>

namespace {

// UI thread only, like every other window call.
HWND clipboardWindow = nullptr;

}  // namespace

void setClipboardWindow(void* nativeWindow) {
    clipboardWindow = static_cast<HWND>(nativeWindow);
}

bool setSystemClipboardText(const std::string& text) {
    if (clipboardWindow == nullptr) {
        return false;
    }
    const std::wstring wide = toWide(text);
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) {
        return false;
    }
    void* target = ::GlobalLock(memory);
    if (target == nullptr) {
        ::GlobalFree(memory);
        return false;
    }
    std::memcpy(target, wide.c_str(), bytes);
    ::GlobalUnlock(memory);
    // Another program may hold the clipboard for a moment.
    bool opened = false;
    for (int attempt = 0; attempt < 10 && !opened; ++attempt) {
        opened = ::OpenClipboard(clipboardWindow) != 0;
        if (!opened) {
            ::Sleep(10);
        }
    }
    if (!opened) {
        ::GlobalFree(memory);
        return false;
    }
    ::EmptyClipboard();
    const bool placed = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    ::CloseClipboard();
    if (!placed) {
        ::GlobalFree(memory);  // still ours when the system did not take it
    }
    return placed;
}
