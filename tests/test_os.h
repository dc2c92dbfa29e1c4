// What the tests need from the system beyond the standard library: a fresh
// temporary folder, environment changes and the code page 936 encoder, on
// POSIX systems and on Windows (cross-built, run under Wine).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <cstdlib>
#else
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <cstdlib>
#endif

// Tests that rest on POSIX permissions, fork() or signals skip themselves
// on Windows with this flag.
#ifdef _WIN32
inline constexpr bool kOnWindows = true;
#else
inline constexpr bool kOnWindows = false;
#endif

// A new empty folder under the system's temporary folder; empty on failure.
inline std::filesystem::path makeTempFolder(const std::string& prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    for (int attempt = 0; attempt < 100 && !ec; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + std::to_string(random() % 1000000000u));
        if (std::filesystem::create_directory(candidate, ec)) {
            return candidate;
        }
    }
    return {};
}

// A path as UTF-8 text in the system's own spelling (backslashes on Windows).
inline std::string utf8Text(std::filesystem::path path) {
    const std::u8string text = path.make_preferred().u8string();
    return std::string(text.begin(), text.end());
}

// The platform path of UTF-8 text, for the streams and file system calls of the tests.
inline std::filesystem::path nativePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline void setEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    const auto wide = [](const std::string& text) {
        const int units = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring out(static_cast<std::size_t>(units), L'\0');
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
        return out;
    };
    ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

inline void unsetEnv(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

// Sets a file's or folder's last write time: seconds and nanoseconds since 1970 UTC.
inline bool setLastWriteTime(const std::string& path, std::int64_t seconds, long nanos) {
#ifdef _WIN32
    HANDLE file = ::CreateFileW(nativePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // FILETIME counts 100 ns from 1601-01-01.
    const std::uint64_t ticks = static_cast<std::uint64_t>(seconds) * 10000000u + static_cast<std::uint64_t>(nanos) / 100u +
                                116444736000000000u;
    FILETIME time{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    const bool ok = ::SetFileTime(file, nullptr, nullptr, &time) != 0;
    ::CloseHandle(file);
    return ok;
#else
    const timespec times[2] = {{static_cast<time_t>(seconds), nanos}, {static_cast<time_t>(seconds), nanos}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}

// UTF-8 text as code page 936 bytes.
inline std::string toGbk(const std::string& utf8) {
#ifdef _WIN32
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), units);
    const int bytes = ::WideCharToMultiByte(936, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(936, 0, wide.data(), units, out.data(), bytes, nullptr, nullptr);
    return out;
#else
    iconv_t converter = ::iconv_open("CP936", "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    EXPECT_NE(::iconv(converter, &in, &inLeft, &next, &outLeft), static_cast<std::size_t>(-1));
    ::iconv_close(converter);
    out.resize(out.size() - outLeft);
    return out;
#endif
}
