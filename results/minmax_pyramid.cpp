#include "results/minmax_pyramid.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t GapBit = 0x80000000u;

// Two buckets' extremes in one; on a tie the earlier place wins.
MinMaxBucket mergeBuckets(const MinMaxBucket& a, const MinMaxBucket& b) {
    MinMaxBucket merged;
    const bool lowFromB = b.low < a.low;
    const bool highFromB = b.high > a.high;
    merged.low = lowFromB ? b.low : a.low;
    merged.lowAt = lowFromB ? b.lowAt : a.lowAt;
    merged.high = highFromB ? b.high : a.high;
    merged.highAtAndGap = static_cast<std::uint32_t>(highFromB ? b.highAt() : a.highAt()) |
                          ((a.highAtAndGap | b.highAtAndGap) & GapBit);
    return merged;
}

}  // namespace

std::size_t MinMaxPyramid::bucketSize(std::size_t level) const {
    return minMaxBaseBucket << level;
}

std::size_t MinMaxPyramid::memoryBytes() const {
    std::size_t bytes = 0;
    for (const auto& level : levels) {
        bytes += level.capacity() * sizeof(MinMaxBucket);
    }
    return bytes;
}

MinMaxPyramid buildMinMaxPyramid(const double* values, std::size_t count) {
    MinMaxPyramid pyramid;
    pyramid.count = count;
    if (values == nullptr || count < 4 * minMaxBaseBucket || count > 0x7fffffffu) {
        return pyramid;
    }
    constexpr double Inf = std::numeric_limits<double>::infinity();
    std::vector<MinMaxBucket> base((count + minMaxBaseBucket - 1) / minMaxBaseBucket);
    for (std::size_t b = 0; b < base.size(); ++b) {
        const std::size_t begin = b * minMaxBaseBucket;
        const std::size_t end = std::min(count, begin + minMaxBaseBucket);
        double low = Inf;
        double high = -Inf;
        std::size_t lowAt = begin;
        std::size_t highAt = begin;
        bool gap = false;
        for (std::size_t i = begin; i < end; ++i) {
            const double y = values[i];
            // A non-finite value only marks the gap: NaN fails both
            // comparisons, and an infinity is made to, so that it cannot
            // hide the finite extremes of its bucket.
            const bool finite = std::isfinite(y);
            gap = gap || !finite;
            const double forLow = finite ? y : Inf;
            const double forHigh = finite ? y : -Inf;
            lowAt = forLow < low ? i : lowAt;
            low = forLow < low ? forLow : low;
            highAt = forHigh > high ? i : highAt;
            high = forHigh > high ? forHigh : high;
        }
        base[b] = {low, high, static_cast<std::uint32_t>(lowAt),
                   static_cast<std::uint32_t>(highAt) | (gap ? GapBit : 0u)};
    }
    pyramid.levels.push_back(std::move(base));
    while (pyramid.levels.back().size() > 2) {
        const std::vector<MinMaxBucket>& finer = pyramid.levels.back();
        std::vector<MinMaxBucket> coarser((finer.size() + 1) / 2);
        for (std::size_t b = 0; b < coarser.size(); ++b) {
            coarser[b] = 2 * b + 1 < finer.size() ? mergeBuckets(finer[2 * b], finer[2 * b + 1]) : finer[2 * b];
        }
        pyramid.levels.push_back(std::move(coarser));
    }
    return pyramid;
}

int minMaxLevelFor(const MinMaxPyramid& pyramid, double valuesPerColumn) {
    int level = -1;
    for (std::size_t k = 0; k < pyramid.levels.size(); ++k) {
        if (static_cast<double>(pyramid.bucketSize(k)) > valuesPerColumn) {
            break;
        }
        level = static_cast<int>(k);
    }
    return level;
}
