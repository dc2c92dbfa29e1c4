// Counting line feeds and separators at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>

struct ByteCounts {
    std::uint64_t lineFeeds = 0;
    std::uint64_t commas = 0;
    std::uint64_t tabs = 0;

    ByteCounts& operator+=(const ByteCounts& other) {
        lineFeeds += other.lineFeeds;
        commas += other.commas;
        tabs += other.tabs;
        return *this;
    }
};

// Adds the LF, comma and tab bytes of [data, data + size) to counts.
void countBytes(const char* data, std::size_t size, ByteCounts& counts);

std::uint64_t countLineFeeds(const char* data, std::size_t size);
