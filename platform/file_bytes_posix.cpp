/*
 * Opens regular files as descriptors, fills buffers from them and provides page-backed memory for
 * large contents. Sequential and positioned reads share one loop that asks for the remaining bytes
 * until the buffer is full or the file ends. A LargeBuffer owns one anonymous mapping and passes
 * it on by move, while releaseParsedMemory gives consumed blocks of such memory back to the
 * kernel.
 */
#include "platform/file_bytes.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

FileHandle FileHandle::openRegular(const std::string& path) {
    FileHandle handle;
    // c_str() ends at the first NUL, so a path holding one would open a shorter name than the
    // caller passed.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return handle;
    }
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below anyway.
    const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (opened < 0) {
        return handle;
    }
    struct stat info {};
    // Asking the descriptor rather than the path describes the very file that was opened, even if
    // the path changes meanwhile.
    if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        return handle;
    }
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags >= 0) {
        ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK);
    }
    handle.fd = opened;
    return handle;
}

std::uint64_t FileHandle::size() const {
    struct stat info {};
    // Zero stands for an empty file as well as for an unopened handle or a failed query.
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

namespace {

// Reads until the buffer is full or the file ends, retrying interrupted calls.
template <typename ReadCall>
std::int64_t readFully(std::size_t capacity, ReadCall readCall) {
    std::size_t total = 0;
    while (total < capacity) {
        const ssize_t got = readCall(total);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // An error drops the count so far: the caller gets -1 even if part of the buffer was
            // filled.
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(total);
}

}  // namespace

std::int64_t FileHandle::readSome(char* buffer, std::size_t capacity) {
    return readFully(capacity, [&](std::size_t done) { return ::read(fd, buffer + done, capacity - done); });
}

// pread leaves the descriptor's position alone, so these reads do not disturb a sequence of
// readSome calls.
std::int64_t FileHandle::readAt(char* buffer, std::size_t capacity, std::uint64_t offset) const {
    return readFully(capacity, [&](std::size_t done) {
        return ::pread(fd, buffer + done, capacity - done, static_cast<off_t>(offset + done));
    });
}

namespace {

constexpr std::size_t hugePageSize = std::size_t{2} << 20;
// Small buffers are reused block buffers; huge pages pay off for whole files.
constexpr std::size_t hugePageThreshold = std::size_t{64} << 20;

std::size_t roundUpToHugePage(std::size_t length) {
    // 3 MiB becomes 4 MiB, 4 MiB stays as it is, and 0 stays 0.
    return (length + hugePageSize - 1) / hugePageSize * hugePageSize;
}

}  // namespace

void adviseHugePages(void* memory, std::size_t length) {
#ifdef MADV_HUGEPAGE
    if (memory == nullptr || length < hugePageSize) {
        return;
    }
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Rounding the start up and the stop down keeps the advice off pages shared with neighbouring
    // memory.
    const auto start = (reinterpret_cast<std::uintptr_t>(memory) + pageSize - 1) / pageSize * pageSize;
    const auto stop = (reinterpret_cast<std::uintptr_t>(memory) + length) / pageSize * pageSize;
    if (stop > start) {
        // Only a hint: failure leaves ordinary pages.
        ::madvise(reinterpret_cast<void*>(start), stop - start, MADV_HUGEPAGE);
    }
#else
    (void)memory;
    (void)length;
#endif
}

LargeBuffer::LargeBuffer(std::size_t capacity) {
    if (capacity == 0) {
        return;
    }
    const std::size_t rounded = roundUpToHugePage(capacity);
    void* mapped = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        capacityBytes = capacity;  // ok() reports the failure
        return;
    }
    if (rounded >= hugePageThreshold) {
        adviseHugePages(mapped, rounded);
    }
    bytes = static_cast<char*>(mapped);
    // The rounded length is kept because munmap has to cover the whole mapping, not just the bytes
    // asked for.
    capacityBytes = rounded;
}

LargeBuffer::~LargeBuffer() {
    if (bytes != nullptr) {
        ::munmap(bytes, capacityBytes);
    }
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), capacityBytes(std::exchange(other.capacityBytes, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    // Without this test a self-move would unmap the memory and then keep the stale pointer.
    if (this != &other) {
        if (bytes != nullptr) {
            ::munmap(bytes, capacityBytes);
        }
        bytes = std::exchange(other.bytes, nullptr);
        capacityBytes = std::exchange(other.capacityBytes, 0);
    }
    return *this;
}

const char* releaseParsedMemory(const char* begin, const char* end) {
#ifdef MADV_DONTNEED
    // Whole 2 MiB blocks inside the range are dropped. With begin at 3 MiB and end at 9 MiB, 4 to
    // 8 MiB goes and the result points at 8 MiB, ready to be the next begin. If no whole block
    // fits, begin comes back unchanged.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + hugePageSize - 1) / hugePageSize * hugePageSize;
    const auto last = reinterpret_cast<std::uintptr_t>(end) / hugePageSize * hugePageSize;
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
        return begin + (last - reinterpret_cast<std::uintptr_t>(begin));
    }
#else
    (void)end;
#endif
    return begin;
}
