#include "platform/mapped_file.h"

#include "platform/win32_text.h"

#include <cstdint>
#include <utility>

MappedFile::~MappedFile() { close(); }

MappedFile::MappedFile(MappedFile&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)),
      mapping(std::exchange(other.mapping, nullptr)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        close();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
        mapping = std::exchange(other.mapping, nullptr);
    }
    return *this;
}

bool MappedFile::open(const std::string& path) {
    close();
    if (path.empty() || path.find('\0') != std::string::npos) {
        return false;
    }
    HANDLE file = ::CreateFileW(toWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    LARGE_INTEGER size{};
    const bool regular = ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileSizeEx(file, &size);
    if (!regular || size.QuadPart <= 0 || static_cast<std::uint64_t>(size.QuadPart) > SIZE_MAX / 2) {
        ::CloseHandle(file);
        return false;
    }
    // The mapping keeps the file open; the handle is not needed any more.
    HANDLE section = ::CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ::CloseHandle(file);
    if (section == nullptr) {
        return false;
    }
    void* view = ::MapViewOfFile(section, FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) {
        ::CloseHandle(section);
        return false;
    }
    bytes = static_cast<char*>(view);
    length = static_cast<std::size_t>(size.QuadPart);
    mapping = section;
    return true;
}

bool MappedFile::truncated() const { return false; }

void MappedFile::close() {
    if (bytes == nullptr) {
        return;
    }
    ::UnmapViewOfFile(bytes);
    ::CloseHandle(static_cast<HANDLE>(mapping));
    bytes = nullptr;
    length = 0;
    mapping = nullptr;
}
