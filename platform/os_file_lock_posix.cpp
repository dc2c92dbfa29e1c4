#include "platform/os_file_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

FolderLock::FolderLock(const std::string& folder) {
    // flock works on a folder's descriptor, so no lock file has to be
    // created (the folder may be read-only).
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return;
    }
    handle = fd;
}

FolderLock::~FolderLock() {
    if (held()) {
        ::close(static_cast<int>(handle));  // releases the lock
    }
}

bool processIsRunning(std::int64_t pid) {
    if (pid <= 0 || static_cast<pid_t>(pid) != pid) {
        return false;
    }
    // EPERM: it exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
