/*
 * Reads a file into a growable buffer, using the reported size only as a first guess: reading goes
 * on until a read leaves room in the buffer.
 */
#include "platform/file_bytes.h"

#include <cstdint>
#include <cstring>
#include <utility>

bool LargeBuffer::grow(std::size_t newCapacity) {
    if (newCapacity <= capacityBytes && ok()) {
        return true;
    }
    LargeBuffer larger(newCapacity);
    if (!larger.ok()) {
        return false;
    }
    // The whole old capacity is copied, since the buffer does not know how much of it is filled.
    if (bytes != nullptr) {
        std::memcpy(larger.bytes, bytes, capacityBytes);
    }
    *this = std::move(larger);
    return true;
}

bool readWholeFile(const std::string& path, LargeBuffer& buffer, std::size_t& length) {
    length = 0;
    FileHandle file = FileHandle::openRegular(path);
    if (!file.isOpen()) {
        return false;
    }
    // One spare byte shows whether the file grew since its size was taken.
    const std::uint64_t expected = file.size();
    // The bound keeps the + 1 from overflowing.
    if (expected >= SIZE_MAX / 2 || !buffer.grow(static_cast<std::size_t>(expected) + 1)) {
        return false;
    }
    for (;;) {
        // A full buffer means more may follow: a capacity of 101 grows to 152.
        if (length == buffer.capacity() && !buffer.grow(buffer.capacity() + buffer.capacity() / 2 + 1)) {
            return false;
        }
        const std::int64_t got = file.readSome(buffer.data() + length, buffer.capacity() - length);
        if (got < 0) {
            return false;
        }
        length += static_cast<std::size_t>(got);
        if (length < buffer.capacity()) {
            return true;  // the file ended before the buffer was full
        }
    }
}

