#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

bool fileIsAbsent(const std::string& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

namespace {

std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return text.str();
}

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Rewrites an existing file where it lies, for a folder that refuses new
// files. Not atomic: on a failed write the old bytes are put back as far
// as they go.
bool rewriteInPlace(const std::string& target, std::string_view content) {
    const std::optional<std::string> old = readWholeFile(target);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || !old) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    const auto rewrite = [fd](std::string_view bytes) {
        return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes) &&
               ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    };
    bool ok = rewrite(content);
    if (!ok) {
        rewrite(*old);
    }
    ok = (::close(fd) == 0) && ok;
    return ok;
}

}  // namespace

bool replaceFileContents(const std::string& path, std::string_view content) {
    if (path.empty()) {
        return false;
    }
    // A linked file (a dotfile manager's) is replaced where it lies, so the
    // link stays; a dangling link is replaced itself.
    std::string target = path;
    struct stat old{};
    const bool exists = ::stat(path.c_str(), &old) == 0;
    if (exists) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
        // A file the user cannot write stays as it is, as it would with an
        // in-place write.
        if (::access(target.c_str(), W_OK) != 0) {
            return false;
        }
    }
    // One name per process, so two running copies never share a temporary file.
    const std::string temp = target + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A read-only folder may still hold files the user can write.
        return exists && (errno == EACCES || errno == EPERM) && rewriteInPlace(target, content);
    }
    // Keep the permissions the user gave the old file.
    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
    }
    // fsync before the rename: otherwise a crash right after it can leave an
    // empty file where the old one was.
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) {
        ok = std::rename(temp.c_str(), target.c_str()) == 0;
    }
    if (!ok) {
        ::unlink(temp.c_str());
    }
    return ok;
}
