// Writes a large logger export in the DAQ970A layout for the benchmarks:
// a title row, then one scan per second with 40 thermocouple channels and
// 4 voltage channels. The sample under test runs in cycles of three hours
// under load and one hour off, so the channels warm towards their plateaus
// and cool down again.
//
// usage: generate_export SIZE OUTPUT [--decimal-comma]
//   (SIZE in bytes, or with a k, m or g suffix)
// --decimal-comma writes the same scans as a European spreadsheet would:
// ';' between fields, ',' in numbers, under a row of titles no built-in
// layout names, so the reader finds its layout from the file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kTemperatureChannels = 40;
constexpr int kVoltageChannels = 4;

std::uint64_t parseSize(const std::string& text) {
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    double factor = 1;
    switch (end && *end ? *end | 0x20 : 0) {
    case 'k': factor = 1024.0; break;
    case 'm': factor = 1024.0 * 1024; break;
    case 'g': factor = 1024.0 * 1024 * 1024; break;
    default: break;
    }
    return number > 0 ? static_cast<std::uint64_t>(number * factor) : 0;
}

// xorshift64*: fast and good enough for measurement noise.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    double uniform() {  // in [-1, 1)
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t x = state * 0x2545F4914F6CDD1Dull;
        return static_cast<double>(x >> 11) / 4503599627370496.0 - 1.0;
    }
};

// Appends `value` in fixed notation with `decimals` places, as a logger prints it.
void appendFixed(std::string& out, double value, int decimals) {
    static constexpr std::int64_t kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const std::int64_t scale = kScale[decimals];
    std::int64_t scaled = std::llround(value * static_cast<double>(scale));
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    out += std::to_string(scaled / scale);
    out += '.';
    std::int64_t fraction = scaled % scale;
    char digits[8];
    for (int i = decimals - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    out.append(digits, static_cast<std::size_t>(decimals));
}

// Temperature rise at t seconds into a run of load cycles.
double cycleRise(double plateau, double tau, double t) {
    constexpr double kOn = 3 * 3600.0, kCycle = 4 * 3600.0;
    const double inCycle = std::fmod(t, kCycle);
    const double heated = [&](double seconds) { return plateau * (1.0 - std::exp(-seconds / tau)); }(std::min(inCycle, kOn));
    return inCycle <= kOn ? heated : heated * std::exp(-(inCycle - kOn) / tau);
}

// "Y/M/D" of the day `days` after 2026-03-01 (proleptic Gregorian), so a
// run of more than a month keeps its time going forward.
void appendDate(std::string& out, long days) {
    const long z = days + 739981;  // days since 0000-03-01
    const long era = z / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const long day = doy - (153 * mp + 2) / 5 + 1;
    const long month = mp < 10 ? mp + 3 : mp - 9;
    const long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out += std::to_string(year) + '/' + std::to_string(month) + '/' + std::to_string(day);
}

void appendTwoDigits(std::string& out, long value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

}  // namespace

int main(int argc, char** argv) {
    const bool decimalComma = argc == 4 && std::string(argv[3]) == "--decimal-comma";
    if ((argc != 3 && !decimalComma) || parseSize(argv[1]) == 0) {
        std::fprintf(stderr, "usage: generate_export SIZE OUTPUT [--decimal-comma]   (SIZE in bytes, or with a k, m or g suffix)\n");
        return 2;
    }
    const std::uint64_t target = parseSize(argv[1]);
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::perror(argv[2]);
        return 1;
    }

    std::string line = "Sweep #,Time";
    std::vector<double> plateau(kTemperatureChannels), tau(kTemperatureChannels), offset(kTemperatureChannels);
    Random random;
    for (int i = 0; i < kTemperatureChannels; ++i) {
        const int slot = i < 20 ? 1 : 2;
        line += "," + std::to_string(slot * 100 + i % 20 + 1) + " (C)";
        // The last two thermocouples hang in free air as ambient references.
        plateau[static_cast<std::size_t>(i)] = i >= kTemperatureChannels - 2 ? 0.5 : 20.0 + 45.0 * (random.uniform() + 1.0);
        tau[static_cast<std::size_t>(i)] = 1800.0 + 1200.0 * random.uniform();
        offset[static_cast<std::size_t>(i)] = 0.3 * random.uniform();
    }
    for (int i = 0; i < kVoltageChannels; ++i) {
        line += "," + std::to_string(301 + i) + " (VDC)";
    }
    line += '\n';

    std::string buffer;
    buffer.reserve(1 << 22);
    if (decimalComma) {
        line.replace(0, line.find(','), "Scan #");
        std::replace(line.begin(), line.end(), ',', ';');
    }
    buffer += line;
    std::uint64_t written = 0;
    for (long sweep = 1; written + buffer.size() < target; ++sweep) {
        const long seconds = 9 * 3600 + sweep - 1;  // the run starts at 09:00
        const double t = static_cast<double>(sweep - 1);
        const double ambient = 23.5 + 1.5 * std::sin(t / 7200.0);
        const std::size_t lineStart = buffer.size();
        buffer += std::to_string(sweep);
        buffer += ',';
        appendDate(buffer, seconds / 86400);
        buffer += ' ';
        appendTwoDigits(buffer, seconds / 3600 % 24);
        buffer += ':';
        appendTwoDigits(buffer, seconds / 60 % 60);
        buffer += ':';
        appendTwoDigits(buffer, seconds % 60);
        buffer += ":000";
        for (int i = 0; i < kTemperatureChannels; ++i) {
            const auto k = static_cast<std::size_t>(i);
            const double rise = cycleRise(plateau[k], tau[k], t);
            buffer += ',';
            appendFixed(buffer, ambient + offset[k] + rise + 0.05 * random.uniform(), 3);
        }
        for (int i = 0; i < kVoltageChannels; ++i) {
            // Millivolt drops across contacts carrying the test current.
            buffer += ',';
            appendFixed(buffer, 0.0012 + 0.0004 * i + 0.00002 * random.uniform(), 6);
        }
        buffer += '\n';
        if (decimalComma) {
            // Numbers first, then the separators: the line's commas are its separators until then.
            for (std::size_t i = lineStart; i < buffer.size(); ++i) {
                buffer[i] = buffer[i] == '.' ? ',' : buffer[i] == ',' ? ';' : buffer[i];
            }
        }
        if (buffer.size() >= (1u << 22) - 1024) {
            if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
                std::perror(argv[2]);
                return 1;
            }
            written += buffer.size();
            buffer.clear();
        }
    }
    if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size() || std::fclose(file) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    written += buffer.size();
    std::printf("%s: %llu bytes\n", argv[2], static_cast<unsigned long long>(written));
    return 0;
}
