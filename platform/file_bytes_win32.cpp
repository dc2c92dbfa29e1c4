/*
 * Does the same file and buffer work through Win32 handles and VirtualAlloc. Opening checks the
 * native handle first and then wraps it in a C runtime descriptor, from which the size and read
 * calls fetch the handle again. One loop serves both kinds of read, with a negative offset
 * selecting the current file position. Buffers are reserved and committed in one step, and
 * consumed pages inside them can be given back before the buffer itself is released.
 */
#include "platform/file_bytes.h"

#include "platform/win32_text.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <utility>

FileHandle FileHandle::openRegular(const std::string& path) {
    FileHandle handle;
    if (path.empty() || path.find('\0') != std::string::npos) {
        return handle;
    }
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE) {
        return handle;
    }
    // Pipes and consoles are refused here; directories also count as disk objects, so the
    // attribute test below sorts them out.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        return handle;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        ::CloseHandle(file);
        return handle;
    }
    // On success the descriptor takes over the handle, and closing the descriptor closes both.
    // Until then each failure path has to close the handle itself.
    const int opened = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (opened < 0) {
        ::CloseHandle(file);
        return handle;
    }
    handle.fd = opened;
    return handle;
}

namespace {

HANDLE osHandle(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Reads until the buffer is full or the file ends; offset < 0 reads at the file position.
std::int64_t readFully(HANDLE file, char* buffer, std::size_t capacity, std::int64_t offset) {
    std::size_t total = 0;
    while (total < capacity) {
        // ReadFile takes a 32-bit count, so large requests go in pieces of at most 1 GiB; a 3 GiB
        // buffer needs at least three calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(capacity - total, 1u << 30));
        DWORD got = 0;
        BOOL ok = FALSE;
        if (offset < 0) {
            ok = ::ReadFile(file, buffer + total, chunk, &got, nullptr);
        } else {
            OVERLAPPED at{};
            // The position is split into two 32-bit halves: 5 GiB is 0x140000000, giving
            // OffsetHigh 1 and Offset 0x40000000.
            const auto position = static_cast<std::uint64_t>(offset) + total;
            at.Offset = static_cast<DWORD>(position);
            at.OffsetHigh = static_cast<DWORD>(position >> 32);
            ok = ::ReadFile(file, buffer + total, chunk, &got, &at);
            // A positioned read starting at the end of the file fails with this code instead of
            // succeeding with zero bytes, so it counts as a normal end.
            if (!ok && ::GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
        }
        if (!ok) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return static_cast<std::int64_t>(total);
}

}  // namespace

std::uint64_t FileHandle::size() const {
    LARGE_INTEGER size{};
    // Zero also stands for an unopened handle or a failed query, not just for an empty file.
    if (fd < 0 || !::GetFileSizeEx(osHandle(fd), &size) || size.QuadPart < 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::int64_t FileHandle::readSome(char* buffer, std::size_t capacity) {
    return fd < 0 ? -1 : readFully(osHandle(fd), buffer, capacity, -1);
}

// Positioned reads move the file pointer on Windows; the reader never mixes
// them with readSome on one handle.
std::int64_t FileHandle::readAt(char* buffer, std::size_t capacity, std::uint64_t offset) const {
    // The offset must fit a signed 64-bit value, because the loop takes a negative one to mean the
    // file position.
    return fd < 0 ? -1 : readFully(osHandle(fd), buffer, capacity, static_cast<std::int64_t>(offset));
}

void adviseHugePages(void*, std::size_t) {}

LargeBuffer::LargeBuffer(std::size_t capacity) {
    if (capacity == 0) {
        return;
    }
    void* memory = ::VirtualAlloc(nullptr, capacity, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) {
        capacityBytes = capacity;  // ok() reports the failure
        return;
    }
    bytes = static_cast<char*>(memory);
    capacityBytes = capacity;
}

LargeBuffer::~LargeBuffer() {
    // MEM_RELEASE frees the whole reservation and requires a size of 0 and the address
    // VirtualAlloc returned, so bytes must stay the original base.
    if (bytes != nullptr) {
        ::VirtualFree(bytes, 0, MEM_RELEASE);
    }
}

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), capacityBytes(std::exchange(other.capacityBytes, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    // A self-move would otherwise free the memory and keep the stale pointer.
    if (this != &other) {
        if (bytes != nullptr) {
            ::VirtualFree(bytes, 0, MEM_RELEASE);
        }
        bytes = std::exchange(other.bytes, nullptr);
        capacityBytes = std::exchange(other.capacityBytes, 0);
    }
    return *this;
}

const char* releaseParsedMemory(const char* begin, const char* end) {
    // Whole pages inside the range go back; committed again, they read as zeros.
    constexpr std::uintptr_t page = 4096;
    // With begin at 5000 and end at 13000, first is 8192 and last is 12288: one page is given back
    // and the result is begin + 7288.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
    const auto last = reinterpret_cast<std::uintptr_t>(end) / page * page;
    // Decommitting drops the contents, and committing again keeps the addresses usable; without
    // the second call, touching them would fault.
    if (last > first) {
        ::VirtualFree(reinterpret_cast<void*>(first), last - first, MEM_DECOMMIT);
        ::VirtualAlloc(reinterpret_cast<void*>(first), last - first, MEM_COMMIT, PAGE_READWRITE);
        return begin + (last - reinterpret_cast<std::uintptr_t>(begin));
    }
    return begin;
}
