#include "platform/os_file_lock.h"

#include "platform/win32_text.h"

FolderLock::FolderLock(const std::string& folder) {
    // A folder cannot be locked on Windows: a lock file inside it stands for it.
    const std::wstring path = toWide(folder + "\\.lock");
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    OVERLAPPED whole{};
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        ::CloseHandle(file);
        return;
    }
    handle = reinterpret_cast<std::intptr_t>(file);
}

FolderLock::~FolderLock() {
    if (held()) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle));  // releases the lock
    }
}

bool processIsRunning(std::int64_t pid) {
    if (pid <= 0 || pid > MAXDWORD) {
        return false;
    }
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) {
        // Access denied: it exists but belongs to someone else.
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    }
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}
