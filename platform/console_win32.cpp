#include "platform/console.h"

#include "platform/win32_text.h"

#include <shellapi.h>

#include <io.h>
#include <atomic>
#include <cstdio>

// argv holds the arguments in the ANSI code page, which cannot carry every
// file name; the UTF-16 command line can.
std::vector<std::string> commandLineArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.push_back(toUtf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

bool standardErrorIsTerminal() {
    return ::_isatty(::_fileno(stderr)) != 0;
}

namespace {

std::atomic<bool> interruptSeen{false};

// Runs on a thread of its own that the console starts.
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        interruptSeen = true;
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void catchInterrupt() {
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool interrupted() {
    return interruptSeen;
}
