/*
 * Checks that MappedFile gives a file's bytes through memory and survives the file being cut while
 * it is mapped. A cut is noticed in two ways, by a fault on a page past the new end or by copyOut
 * getting fewer bytes than asked, and both set truncated(). That flag belongs to the mapping: it
 * moves along with it and is cleared when another file is opened.
 */
#include "platform/mapped_file.h"

#include "engine_test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// Reads through a volatile pointer so that the read really happens.
[[maybe_unused]] char readByte(const char* data, std::size_t offset) {
    return *static_cast<const volatile char*>(data + offset);
}

}  // namespace

TEST(MappedFile, MapsRegularNonEmptyFilesOnly) {
    TempDir dir;
    const auto path = dir.write("a.csv", "Sweep,A\n1,2\n");
    MappedFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(std::string(file.data(), file.size()), "Sweep,A\n1,2\n");
    EXPECT_FALSE(file.truncated());

    EXPECT_FALSE(MappedFile().open(dir.write("empty.csv", "")));
    EXPECT_FALSE(MappedFile().open(dir.path("missing.csv")));
    EXPECT_FALSE(MappedFile().open(dir.path("")));
}

TEST(MappedFile, FileCutShortReadsZerosInsteadOfCrashing) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to cut a mapped file";
#else
    TempDir dir;
    // Long enough that a cut to 100 bytes leaves whole pages without a file behind them, even with
    // pages of 64 KiB. Touching such a page raises the bus error this test is about.
    const std::size_t size = 3 * 65536;
    const auto path = dir.write("cut.csv", std::string(size, '7'));
    MappedFile file;
    ASSERT_TRUE(file.open(path));
    EXPECT_EQ(readByte(file.data(), 10), '7');
    std::filesystem::resize_file(path, 100);  // the logger starts the file over
    EXPECT_EQ(readByte(file.data(), 50), '7');
    // The cut is not known yet: byte 50 still exists, so nothing has faulted.
    EXPECT_FALSE(file.truncated());
    EXPECT_EQ(readByte(file.data(), size - 1), '\0');
    EXPECT_EQ(readByte(file.data(), size / 2), '\0');
    EXPECT_TRUE(file.truncated());

    // The slot is clean again for the next file.
    file = MappedFile();
    ASSERT_TRUE(file.open(dir.write("next.csv", "x\n")));
    EXPECT_FALSE(file.truncated());
#endif
}

TEST(MappedFileDeathTest, BusErrorsElsewhereStillEndTheProcess) {
#ifdef _WIN32
    GTEST_SKIP() << "bus errors are a POSIX signal";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir dir;
    const auto path = dir.write("other.csv", std::string(3 * 65536, '7'));
    MappedFile guarded;  // installs the handler
    ASSERT_TRUE(guarded.open(dir.write("guarded.csv", "x\n")));
    // The child maps a file without MappedFile, empties it and reads at byte 131072. The installed
    // handler must not swallow a fault outside its own mappings.
    EXPECT_DEATH(
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            void* unguarded = ::mmap(nullptr, 3 * 65536, PROT_READ, MAP_PRIVATE, fd, 0);
            ::ftruncate(::open(path.c_str(), O_WRONLY), 0);
            readByte(static_cast<const char*>(unguarded), 2 * 65536);
        },
        "");
#endif
}

TEST(MappedFile, ACopyThatComesBackShortIsACut) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses to cut a mapped file";
#else
    // Cut within its last page, the file faults nowhere: only the copy can tell.
    TempDir dir;
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // The cut below takes 250 bytes off the end and leaves 29 of the 279 in the last page. The
    // page still has a file behind it, so reading past the end there raises no signal.
    const std::size_t size = 2 * page + 279;
    const auto path = dir.write("cut.csv", std::string(size, '7'));
    MappedFile file;
    ASSERT_TRUE(file.open(path));
    std::string buffer(279, '\0');
    ASSERT_TRUE(file.copyOut(buffer.data(), buffer.size(), size - 279));
    EXPECT_FALSE(file.truncated());
    std::filesystem::resize_file(path, size - 250);
    // The 29 bytes asked for are all still there, so the copy succeeds and the cut goes unnoticed.
    EXPECT_TRUE(file.copyOut(buffer.data(), 29, size - 279));
    EXPECT_FALSE(file.truncated());
    EXPECT_FALSE(file.copyOut(buffer.data(), buffer.size(), size - 279));
    EXPECT_TRUE(file.truncated());
    // The cut goes with the mapping, and not on to the next file.
    MappedFile moved = std::move(file);
    EXPECT_TRUE(moved.truncated());
    ASSERT_TRUE(moved.open(dir.write("next.csv", "x\n")));
    EXPECT_FALSE(moved.truncated());
#endif
}
