/*
 * Adds up the line feeds, commas and tabs in a block of memory, 16 bytes at a time with SSE2 and
 * singly for the rest. Totals are added to, not reset, so a text can be counted in pieces.
 */
#include "engine/byte_count.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void countBytes(const char* data, std::size_t size, ByteCounts& counts) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i zero = _mm_setzero_si128();
    while (size - i >= 16) {
        // Byte lanes count up to 255 matches before they are summed.
        const std::size_t rounds = std::min<std::size_t>((size - i) / 16, 255);
        __m128i lf = zero;
        __m128i cm = zero;
        __m128i tb = zero;
        for (std::size_t r = 0; r < rounds; ++r, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            // A matching lane compares to 0xFF, which is -1, so subtracting it raises that lane's
            // count by one.
            lf = _mm_sub_epi8(lf, _mm_cmpeq_epi8(bytes, lineFeed));
            cm = _mm_sub_epi8(cm, _mm_cmpeq_epi8(bytes, comma));
            tb = _mm_sub_epi8(tb, _mm_cmpeq_epi8(bytes, tab));
        }
        const auto total = [&](__m128i lanes) {
            // Sums the eight lanes of each half into a 64-bit value, at most 8 * 255 = 2040; the
            // two halves are then added.
            const __m128i sums = _mm_sad_epu8(lanes, zero);
            return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
                   static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
        };
        counts.lineFeeds += total(lf);
        counts.commas += total(cm);
        counts.tabs += total(tb);
    }
#endif
    for (; i < size; ++i) {
        counts.lineFeeds += data[i] == '\n';
        counts.commas += data[i] == ',';
        counts.tabs += data[i] == '\t';
    }
}

std::uint64_t countLineFeeds(const char* data, std::size_t size) {
    ByteCounts counts;
    countBytes(data, size, counts);
    return counts.lineFeeds;
}
