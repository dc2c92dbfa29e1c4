/*
 * Maps a file read-only and keeps the process alive when the file shrinks under the mapping.
 * open() installs a SIGBUS handler once per process, claims a guard slot and publishes the mapped
 * range in it. On a fault inside a published range the handler puts a zero page in place and marks
 * the slot, which truncated() reads; other faults go to the handler that was there before.
 * copyOut() reads through the descriptor instead and keeps its own flag for short reads.
 */
#include "platform/mapped_file.h"

#include "platform/file_bytes.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Mapped ranges the bus-error handler may patch. Plain atomics: the handler
// reads them without locks.
struct GuardSlot {
    // Owned by one MappedFile from claimSlot() until close() sets it back to false.
    std::atomic<bool> used{false};
    std::atomic<std::uintptr_t> begin{0};
    // Exclusive and rounded up to a page; 0 makes the range empty, so no address matches.
    std::atomic<std::uintptr_t> end{0};
    // Set by the handler and cleared when the slot is next claimed.
    std::atomic<bool> faulted{false};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free);

// The number of files that can be mapped at once; with all slots taken, open() returns false.
constexpr int slotCount = 16;
GuardSlot guardSlots[slotCount];
struct sigaction previousAction {};
std::uintptr_t pageSize = 4096;
bool handlerInstalled = false;
std::once_flag installOnce;

void forwardBusError(int signal, siginfo_t* info, void* context) {
    const auto handler = previousAction.sa_handler;
    if (handler != SIG_DFL && handler != SIG_IGN) {
        // SA_SIGINFO tells which of the two handler signatures the earlier handler was installed
        // with.
        if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
            previousAction.sa_sigaction(signal, info, context);
        } else {
            handler(signal);
        }
        return;
    }
    // Nobody else wants it: die of it as the process would have without us.
    struct sigaction fallback {};
    // SIGBUS is blocked while its handler runs, so the raised signal arrives when the handler
    // returns and then ends the process.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    ::raise(SIGBUS);
}

void onBusError(int signal, siginfo_t* info, void* context) {
    // The signal can interrupt code that is about to read errno, so the handler must leave it
    // unchanged.
    const int savedErrno = errno;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (auto& slot : guardSlots) {
        const auto begin = slot.begin.load(std::memory_order_acquire);
        const auto end = slot.end.load(std::memory_order_acquire);
        if (begin <= address && address < end) {
            // A page past the shrunken file's end: put a zero page in its
            // place and let the read go on. The raw system call avoids any
            // wrapper that is not safe here.
            const auto page = address & ~(pageSize - 1);
            // MAP_FIXED replaces just the page that faulted: with 4096-byte pages, a fault at
            // 0x5234 patches the page at 0x5000. After the handler returns, the interrupted read
            // runs again and finds zeros. Further missing pages fault one by one.
            const long patched = ::syscall(SYS_mmap, page, pageSize, PROT_READ,
                                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (patched != -1) {
                slot.faulted.store(true, std::memory_order_release);
                errno = savedErrno;
                return;
            }
        }
    }
    errno = savedErrno;
    forwardBusError(signal, info, context);
}

bool installHandler() {
    // Installing twice would store onBusError itself as the previous action, and forwarding would
    // then call it without end.
    std::call_once(installOnce, [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        if (size > 0) {
            pageSize = static_cast<std::uintptr_t>(size);
        }
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        // SA_SIGINFO supplies the fault address; SA_ONSTACK uses the thread's alternate signal
        // stack if it has one.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        handlerInstalled = ::sigaction(SIGBUS, &action, &previousAction) == 0;
    });
    return handlerInstalled;
}

int claimSlot() {
    for (int i = 0; i < slotCount; ++i) {
        bool expected = false;
        // The exchange lets only one of several threads opening files at once take a given slot.
        if (guardSlots[i].used.compare_exchange_strong(expected, true)) {
            guardSlots[i].faulted.store(false);
            return i;
        }
    }
    return -1;
}

}  // namespace

MappedFile::~MappedFile() { close(); }

// The mapping stays at its address, so the published guard range remains valid and only the slot
// number changes hands. The source is left with null bytes, which makes its close() do nothing.
MappedFile::MappedFile(MappedFile&& other) noexcept
    : bytes(std::exchange(other.bytes, nullptr)), length(std::exchange(other.length, 0)),
      file(std::move(other.file)), shortCopy(other.shortCopy.exchange(false)), slot(std::exchange(other.slot, -1)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        // Releases the current mapping and slot first; overwriting the members would leak both.
        close();
        bytes = std::exchange(other.bytes, nullptr);
        length = std::exchange(other.length, 0);
        file = std::move(other.file);
        shortCopy.store(other.shortCopy.exchange(false));
        slot = std::exchange(other.slot, -1);
    }
    return *this;
}

bool MappedFile::open(const std::string& path) {
    close();
    if (!installHandler()) {
        return false;
    }
    FileHandle opened = FileHandle::openRegular(path);
    const std::uint64_t size = opened.isOpen() ? opened.size() : 0;
    // A file that could not be opened counts as size 0 here. An empty file cannot be mapped, and
    // the upper limit keeps the cast to size_t from losing bits.
    if (size == 0 || size > SIZE_MAX / 2) {
        return false;
    }
    const int claimed = claimSlot();
    if (claimed < 0) {
        return false;
    }
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, opened.descriptor(), 0);
    if (mapped == MAP_FAILED) {
        // The slot was claimed before mapping, so it has to be given back here.
        guardSlots[claimed].used.store(false);
        return false;
    }
    bytes = static_cast<char*>(mapped);
    length = static_cast<std::size_t>(size);
    file = std::move(opened);
    slot = claimed;
    // The guard covers whole pages, as faults are reported within them.
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes);
    // Begin first: until end is set the range is empty.
    guardSlots[slot].begin.store(begin, std::memory_order_release);
    // With 4096-byte pages, a file of 5000 bytes is guarded for 8192.
    guardSlots[slot].end.store((begin + length + pageSize - 1) & ~(pageSize - 1), std::memory_order_release);
    return true;
}

bool MappedFile::copyOut(char* buffer, std::size_t size, std::size_t offset) const {
    // Testing offset first keeps length - offset from wrapping. With length 100 and offset 90, a
    // size of 20 exceeds the 10 bytes left and is refused, without counting as truncation.
    if (bytes == nullptr || offset > length || size > length - offset) {
        return false;
    }
    if (file.readAt(buffer, size, offset) == static_cast<std::int64_t>(size)) {
        return true;
    }
    shortCopy.store(true, std::memory_order_release);
    return false;
}

bool MappedFile::truncated() const {
    // Either path can notice the loss: a short copy sets the flag in this object, a fault in the
    // mapping sets the one in the slot.
    return shortCopy.load(std::memory_order_acquire) ||
           (slot >= 0 && guardSlots[slot].faulted.load(std::memory_order_acquire));
}

void MappedFile::close() {
    if (bytes == nullptr) {
        return;
    }
    // The order matters: the range is emptied before unmapping, so the handler cannot patch
    // addresses that may soon belong to something else, and the slot is freed last, so a new
    // owner's range is not overwritten by these stores.
    guardSlots[slot].end.store(0, std::memory_order_release);
    guardSlots[slot].begin.store(0, std::memory_order_release);
    ::munmap(bytes, length);
    guardSlots[slot].used.store(false, std::memory_order_release);
    file = FileHandle();
    bytes = nullptr;
    length = 0;
    slot = -1;
    shortCopy.store(false);
}
