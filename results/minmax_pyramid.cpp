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

namespace {

// The extremes of values[begin, end).
MinMaxBucket baseBucket(const double* values, std::size_t begin, std::size_t end) {
    constexpr double Inf = std::numeric_limits<double>::infinity();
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
    return {low, high, static_cast<std::uint32_t>(lowAt), static_cast<std::uint32_t>(highAt) | (gap ? GapBit : 0u)};
}

// (Re)computes the buckets of every level from base bucket `from` on, and
// the levels the longer series needs on top.
void fillLevels(MinMaxPyramid& pyramid, const double* values, std::size_t from) {
    const std::size_t count = pyramid.count;
    if (pyramid.levels.empty()) {
        pyramid.levels.emplace_back();
    }
    std::vector<MinMaxBucket>& base = pyramid.levels.front();
    base.resize((count + minMaxBaseBucket - 1) / minMaxBaseBucket);
    for (std::size_t b = from; b < base.size(); ++b) {
        const std::size_t begin = b * minMaxBaseBucket;
        base[b] = baseBucket(values, begin, std::min(count, begin + minMaxBaseBucket));
    }
    std::size_t level = 0;
    while (pyramid.levels[level].size() > 2) {
        from /= 2;
        if (level + 1 == pyramid.levels.size()) {
            pyramid.levels.emplace_back();
            from = 0;  // a level the shorter series had no need of
        }
        const std::vector<MinMaxBucket>& finer = pyramid.levels[level];
        std::vector<MinMaxBucket>& coarser = pyramid.levels[level + 1];
        coarser.resize((finer.size() + 1) / 2);
        for (std::size_t b = from; b < coarser.size(); ++b) {
            coarser[b] = 2 * b + 1 < finer.size() ? mergeBuckets(finer[2 * b], finer[2 * b + 1]) : finer[2 * b];
        }
        ++level;
    }
}

}  // namespace

MinMaxPyramid buildMinMaxPyramid(const double* values, std::size_t count) {
    MinMaxPyramid pyramid;
    pyramid.count = count;
    if (values == nullptr || count < 4 * minMaxBaseBucket || count > 0x7fffffffu) {
        return pyramid;
    }
    fillLevels(pyramid, values, 0);
    return pyramid;
}

void extendMinMaxPyramid(MinMaxPyramid& pyramid, const double* values, std::size_t count) {
    if (pyramid.levels.empty() || count < pyramid.count || count > 0x7fffffffu || values == nullptr) {
        pyramid = buildMinMaxPyramid(values, count);
        return;
    }
    // The last bucket of the shorter series may have been short: it is filled again.
    const std::size_t from = pyramid.count / minMaxBaseBucket;
    pyramid.count = count;
    fillLevels(pyramid, values, from);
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
