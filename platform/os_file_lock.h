// Advisory locking between running copies of the program, and the liveness
// of a process, for the small per-user files. One file per OS behind it:
// os_file_lock_posix.cpp (flock on the folder itself) and
// os_file_lock_win32.cpp (LockFileEx on a lock file inside the folder).
#pragma once

#include <cstdint>
#include <string>

// Holds an exclusive advisory lock over the files of one folder until
// destroyed; other holders wait. Only copies that take the lock are held
// off: it guards a read-merge-write, not every access.
class FolderLock {
public:
    // Waits for the lock; when it cannot be taken at all (no folder, no
    // access) held() is false and the caller goes on without it.
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool held() const { return handle != invalidHandle; }

private:
    // A file descriptor, or a HANDLE on Windows (INVALID_HANDLE_VALUE is -1 too).
    static constexpr std::intptr_t invalidHandle = -1;
    std::intptr_t handle = invalidHandle;
};

// Whether a process with this id exists; a temporary file named after a
// process that is gone was left by a crash.
bool processIsRunning(std::int64_t pid);
