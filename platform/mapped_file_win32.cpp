/*
 * Maps a file read-only through a Windows file-mapping object and a view of it. open() acquires
 * the file handle, the mapping object and the view and stores them together only once all have
 * succeeded; close() releases all three. There is no fault guard here, so truncated() reports only
 * short reads made by copyOut(), which goes through the file handle.
 */
#include "platform/mapped_file.h"

#include "platform/win32_text.h"

#include <io.h>

#include <cstdint>
#include <utility>

MappedFile::~MappedFile() { close(); }

// The source is left with null bytes, so its destructor releases nothing. The guard slot is unused
// here and keeps its default.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)),
      file(std::move(other.file)), shortCopy(other.shortCopy.exchange(false)),
      mapping(std::exchange(other.mapping, nullptr)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        close();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
        file = std::move(other.file);
        shortCopy.store(other.shortCopy.exchange(false));
        mapping = std::exchange(other.mapping, nullptr);
    }
    return *this;
}

bool MappedFile::open(const std::string& path) {
    close();
    // Windows paths end at the first null character, so one inside the string could name a
    // different file.
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    // Kept open beside the mapping for copyOut().
    FileHandle opened = FileHandle::openRegular(path);
    const std::uint64_t size = opened.isOpen() ? opened.size() : 0;
    // Windows cannot create a mapping of an empty file; one that failed to open also counts as
    // size 0.
    if (size == 0 || size > SIZE_MAX / 2) {
        return false;
    }
    // A maximum size of 0 takes the file's current size.
    HANDLE section = ::CreateFileMappingW(reinterpret_cast<HANDLE>(::_get_osfhandle(opened.descriptor())), nullptr,
                                          PAGE_READONLY, 0, 0, nullptr);
    if (section == nullptr) {
        return false;
    }
    // Zero offset and length map everything up to the end of the mapping object.
    void* view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        ::CloseHandle(section);
        return false;
    }
    bytes = static_cast<char*>(view);
    length = static_cast<std::size_t>(size);
    file = std::move(opened);
    mapping = section;
    return true;
}

bool MappedFile::truncated() const { return shortCopy.load(std::memory_order_acquire); }

bool MappedFile::copyOut(char* buffer, std::size_t size, std::size_t offset) const {
    // Comparing size with the bytes left after offset avoids the overflow a sum could have. A
    // refused range leaves truncated() unchanged.
    if (bytes == nullptr || offset > length || size > length - offset) {
        return false;
    }
    if (file.readAt(buffer, size, offset) == static_cast<std::int64_t>(size)) {
        return true;
    }
    shortCopy.store(true, std::memory_order_release);
    return false;
}

void MappedFile::close() {
    // Non-null bytes mark an open mapping, so closing twice, or closing a moved-from object, does
    // nothing.
    if (bytes == nullptr) {
        return;
    }
    ::UnmapViewOfFile(bytes);
    ::CloseHandle(static_cast<HANDLE>(mapping));
    file = FileHandle();
    bytes = nullptr;
    length = 0;
    mapping = nullptr;
    shortCopy.store(false);
}
