// The desktop clipboard, as UTF-8 text. Works only once the window has
// registered itself; without a window every copy fails.
#pragma once

#include <functional>
#include <string>

// The window whose connection to the desktop carries the clipboard (the
// GLFWwindow, or the HWND on Windows); nullptr when it is gone.
void setClipboardWindow(void* nativeWindow);

// Replaces the clipboard's contents with text; false when there is no window
// or the window system refused.
bool setClipboardText(const std::string& text);

// The system's part of setClipboardText: clipboard_posix.cpp, clipboard_win32.cpp.
bool setSystemClipboardText(const std::string& text);

// Tests without a window route copies here instead; an empty function restores the real clipboard.
void setClipboardTestSink(std::function<bool(const std::string&)> sink);
