// The lowest and the highest value of a series over ever coarser buckets,
// built once per series, so that a plot reduces millions of values to its
// pixel columns by reading a few thousand buckets and still keeps every peak.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Extremes of the finite values of one bucket of consecutive values; NaN
// and the infinities are gaps. Places are indices into the series. A bucket
// without a finite value has low +inf and high -inf.
struct MinMaxBucket {
    double low = 0.0;
    double high = 0.0;
    std::uint32_t lowAt = 0;
    // The top bit says that the bucket holds a non-finite value (a gap in the line).
    std::uint32_t highAtAndGap = 0;

    std::size_t highAt() const { return highAtAndGap & 0x7fffffffu; }
    bool hasGap() const { return (highAtAndGap & 0x80000000u) != 0; }
};

// Level k has buckets of minMaxBaseBucket << k values, from index 0 on; the
// last bucket of a level may be short. Empty for a series too short to need it.
struct MinMaxPyramid {
    std::size_t count = 0;
    std::vector<std::vector<MinMaxBucket>> levels;

    std::size_t bucketSize(std::size_t level) const;
    // Bytes held by the buckets: about 0.75 byte per value, under a tenth of the values' own.
    std::size_t memoryBytes() const;
};

// Values per bucket of level 0: the finest level is read only when a pixel
// column spans at least this many values; closer in, the values are read.
inline constexpr std::size_t minMaxBaseBucket = 64;
static_assert((minMaxBaseBucket & (minMaxBaseBucket - 1)) == 0, "bucket sizes are powers of two");

// Builds the levels of values[0..count) up to the last one of at least two
// buckets. A series shorter than four base buckets, or too long for 31-bit
// places, gets none.
MinMaxPyramid buildMinMaxPyramid(const double* values, std::size_t count);

// The pyramid of values[0..count) from one built for a shorter series
// whose values are the first ones of these: only the buckets past the old
// end are worked out. The same as buildMinMaxPyramid of the whole series.
void extendMinMaxPyramid(MinMaxPyramid& pyramid, const double* values, std::size_t count);

// The coarsest level whose buckets hold at most valuesPerColumn values; -1 when
// even level 0 is coarser (or the pyramid has no levels).
int minMaxLevelFor(const MinMaxPyramid& pyramid, double valuesPerColumn);
