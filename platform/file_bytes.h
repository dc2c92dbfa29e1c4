// Raw file access and large buffers for the reader: an owned file
// descriptor, whole reads that retry on interruption, and anonymous memory
// backed by huge pages where the system offers them (first writes to fresh
// 4 KiB pages are slow, and the reader fills buffers of the file's size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;

    // Opens a regular file for reading raw bytes. Directories, pipes and
    // devices fail: they are not data files and reading them could block.
    static FileHandle openRegular(const std::string& path);

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    // Size in bytes from the file system; 0 when unknown.
    std::uint64_t size() const;
    // Reads up to capacity bytes, retrying interrupted and short reads until
    // the buffer is full or the file ends. Returns the count, or -1 on error.
    std::int64_t readSome(char* buffer, std::size_t capacity);
    // The same from a given offset, without moving the file position; safe
    // to call from several threads at once.
    std::int64_t readAt(char* buffer, std::size_t capacity, std::uint64_t offset) const;

private:
    int fd = -1;
};

// Anonymous, page-aligned memory advised for huge pages; never copied.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t capacity);
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;

    // False when the memory could not be mapped.
    bool ok() const { return capacityBytes == 0 || bytes != nullptr; }
    char* data() { return bytes; }
    const char* data() const { return bytes; }
    std::size_t capacity() const { return capacityBytes; }
    // Grows to at least newCapacity, keeping the content; false on failure.
    bool grow(std::size_t newCapacity);

private:
    char* bytes = nullptr;
    std::size_t capacityBytes = 0;
};

// Reads the whole file into a LargeBuffer; false when it cannot be opened or read.
bool readWholeFile(const std::string& path, LargeBuffer& buffer, std::size_t& length);

// Advises huge pages for a large, not yet written block of memory.
void adviseHugePages(void* memory, std::size_t length);

// Gives the whole huge pages inside [begin, end) of a LargeBuffer back to the
// system; they read as zeros afterwards. For text nobody will read again.
// Returns where the released pages end (begin when none were), so that the
// next release can start there.
const char* releaseParsedMemory(const char* begin, const char* end);
