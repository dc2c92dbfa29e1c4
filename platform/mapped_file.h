// A read-only view of a whole file through the page cache, so that a large
// UTF-8 file needs no fresh memory of its size: the layout is found where
// it lies, and the bulk is read in small pieces through copyOut(). A file
// that another program cuts short while it is mapped would normally kill the
// process with SIGBUS on the next read past its new end; here the missing
// pages read as zero bytes and truncated() turns true, so the reader can
// report the failure. (Windows refuses to cut a mapped file.)
#pragma once

#include "platform/file_bytes.h"

#include <atomic>
#include <cstddef>
#include <string>

class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;

    // Maps the regular, non-empty file at path. False when it cannot be
    // mapped or guarded; the caller then reads the file instead.
    bool open(const std::string& path);

    const char* data() const { return bytes; }
    std::size_t size() const { return length; }
    // True once a read fell past the end of the shrunken file, or a copy
    // came back short.
    bool truncated() const;

    // Copies size bytes from offset into buffer through the file rather than
    // the mapping: walking a large mapping costs a page-table miss every few
    // kilobytes, a copy into a small buffer that stays cached does not. False
    // when fewer bytes came (the file shrank, or a read failed), which
    // truncated() says from then on: bytes missing within the last page would
    // read from the mapping as zeros, with no fault to tell. Safe from
    // several threads at once.
    bool copyOut(char* buffer, std::size_t size, std::size_t offset) const;

private:
    void close();

    char* bytes = nullptr;
    std::size_t length = 0;
    FileHandle file;
    mutable std::atomic<bool> shortCopy{false};
    int slot = -1;           // guard slot of the bus-error handler (POSIX)
    void* mapping = nullptr;  // file-mapping object (Windows)
};
