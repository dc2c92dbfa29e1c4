// Helpers for engine tests: a temporary folder for fixture files, encoders
// for the byte forms of test text, and recorders of progress reports.
#pragma once

#include "engine/data_model.h"
#include "engine/row_parser.h"

#include "tests/test_os.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

class TempDir {
public:
    TempDir() : root(makeTempFolder("quarnel-engine-")) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& name) const { return utf8Text(root / nativePath(name)); }

    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string full = path(name);
        std::ofstream file(nativePath(full), std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return full;
    }

private:
    std::filesystem::path root;
};

// UTF-8 text as UTF-16 code units in the given byte order, with a BOM.
inline std::string toUtf16(const std::string& utf8, bool bigEndian) {
    std::u32string points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t cp = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; k < length; ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        points.push_back(cp);
        i += length;
    }
    std::string out;
    const auto unit = [&](unsigned value) {
        const char high = static_cast<char>(value >> 8);
        const char low = static_cast<char>(value & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    unit(0xFEFF);
    for (const char32_t cp : points) {
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

struct ProgressReport {
    ProcessingStage stage;
    double fraction;
    std::string message;

    bool operator==(const ProgressReport&) const = default;
};

inline void PrintTo(const ProgressReport& report, std::ostream* os) {
    *os << "{" << static_cast<int>(report.stage) << ", " << report.fraction << ", \"" << report.message << "\"}";
}

// Records every report; the callback is only called on the reading thread.
// A parse watch that reports at every look, and what it reported: the
// bytes, and whether any report came from a thread other than its maker's.
struct WatchRecorder {
    std::atomic<bool> cancel;
    ParseWatch watch;
    std::vector<std::uint64_t> reports;
    bool reportedElsewhere = false;

    explicit WatchRecorder(bool cancelled) : cancel(cancelled) {
        watch.cancel = &cancel;
        watch.reportInterval = std::chrono::milliseconds(0);
        watch.report = [this, caller = std::this_thread::get_id()](std::uint64_t bytes) {
            reportedElsewhere = reportedElsewhere || std::this_thread::get_id() != caller;
            reports.push_back(bytes);
        };
    }
    WatchRecorder(const WatchRecorder&) = delete;
    WatchRecorder& operator=(const WatchRecorder&) = delete;
};

struct ProgressLog {
    std::vector<ProgressReport> reports;

    ProgressCallback callback() {
        return [this](ProcessingStage stage, double fraction, const std::string& message) {
            reports.push_back({stage, fraction, message});
        };
    }
};

// Value lists equal place by place, a gap (nan) matching a gap: == never
// finds two lists with gaps equal.
inline bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) {
            return false;
        }
    }
    return true;
}

inline bool sameValues(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!sameValues(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

inline constexpr double kGap = std::numeric_limits<double>::quiet_NaN();
