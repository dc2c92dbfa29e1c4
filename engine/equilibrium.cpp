// Only the last unsteady sample decides a channel's stableAt, so both
// criteria walk back from the end and stop there. The rate criterion goes
// by blocks of samples: a block whose windows together span at most the
// band is steady without a look at its samples; the others are checked
// sample by sample from the block's running bounds and the bounds of the
// samples before it. Where that walk cannot follow the forward pass (times
// that fell within reach of a window, values that are not finite), the
// forward pass with two monotonic queues judges the samples before it;
// being causal, it gives the same answer as over the whole run.
#include "engine/equilibrium.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The judged series: a rise over the ambient column, or the values alone.
template <bool Rise>
struct Series {
    const double* values;
    const double* ambient;
    double operator[](std::size_t i) const {
        if constexpr (Rise) {
            return values[i] - ambient[i];
        } else {
            return values[i];
        }
    }
};

// Entries in a ring buffer, each with the key that makes it leave (a time,
// or a block number), so that the comparisons read one entry instead of
// recomputing a rise.
class WindowQueue {
public:
    struct Entry {
        double value;
        double key;
    };
    WindowQueue() : entries(64) {}
    bool empty() const { return head == tail; }
    std::size_t size() const { return tail - head; }
    const Entry& front() const { return entries[head & mask()]; }
    const Entry& back() const { return entries[(tail - 1) & mask()]; }
    void popBack() { --tail; }
    void popFront() { ++head; }
    void pushBack(double value, double key) {
        if (size() == entries.size()) {
            grow();
        }
        entries[tail++ & mask()] = {value, key};
    }

private:
    std::size_t mask() const { return entries.size() - 1; }
    void grow() {
        std::vector<Entry> larger(entries.size() * 2);
        for (std::size_t i = head; i != tail; ++i) {
            larger[i - head] = entries[i & mask()];
        }
        tail -= head;
        head = 0;
        entries.swap(larger);
    }
    std::vector<Entry> entries;
    std::size_t head = 0;
    std::size_t tail = 0;
};

// A queue of the largest (or, with Lower, the smallest) value among those
// still in it: what a later entry beats can never be the answer again.
template <bool Lower>
struct ExtremeQueue {
    WindowQueue queue;
    static bool beats(double a, double b) { return Lower ? a <= b : a >= b; }
    void push(double value, double key) {
        while (!queue.empty() && beats(value, queue.back().value)) {
            queue.popBack();
        }
        queue.pushBack(value, key);
    }
    double best() const { return queue.front().value; }
};

// Tracks the earliest sample of the current steady run.
struct SteadyRun {
    double since = noTime;
    void visit(bool steady, double t) {
        if (!steady) {
            since = noTime;
        } else if (std::isnan(since)) {
            since = t;
        }
    }
};

// What the backward walks return: the time after the last unsteady sample.
double stableAfter(const double* times, std::size_t lastUnsteady, std::size_t n) {
    return lastUnsteady + 1 == n ? noTime : times[lastUnsteady + 1] - times[0];
}

template <class X>
double rateForward(const double* times, X x, std::size_t n, const StabilityCriterion& c) {
    const double window = c.windowMin * 60.0;
    const double band = c.rateKPerHour * c.windowMin / 60.0;
    ExtremeQueue<false> maxima;
    ExtremeQueue<true> minima;
    SteadyRun run;
    const double t0 = times[0];
    for (std::size_t i = 0; i < n; ++i) {
        const double v = x[i];
        const double t = times[i];
        maxima.push(v, t);
        minima.push(v, t);
        // The sample itself always stays, whatever the times do.
        const double start = t - window;
        while (maxima.queue.size() > 1 && maxima.queue.front().key < start) {
            maxima.queue.popFront();
        }
        while (minima.queue.size() > 1 && minima.queue.front().key < start) {
            minima.queue.popFront();
        }
        const bool steady = t - t0 >= window && maxima.best() - minima.best() <= band;
        run.visit(steady, t - t0);
    }
    return run.since;
}

constexpr std::size_t kBlock = 64;

struct Bounds {
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    void add(const Bounds& b) {
        low = std::min(low, b.low);
        high = std::max(high, b.high);
    }
};

// Where the times can be walked back: from `from` on they are finite and
// never fall, and none before it is later than `latestBefore`.
struct TimeOrder {
    std::size_t from = 0;
    double latestBefore = -HUGE_VAL;
};

TimeOrder timeOrder(const double* times, std::size_t n) {
    TimeOrder order;
    order.from = n;
    while (order.from > 0 && std::fabs(times[order.from - 1]) <= DBL_MAX &&
           (order.from == n || times[order.from - 1] <= times[order.from])) {
        --order.from;
    }
    for (std::size_t i = 0; i < order.from; ++i) {
        // A nan time stops the walk everywhere.
        order.latestBefore = std::isnan(times[i]) || std::isnan(order.latestBefore)
                                 ? noTime
                                 : std::max(order.latestBefore, times[i]);
    }
    return order;
}

// The rate criterion from the end, for a window of at least 0 s. Returns
// true with the answer, or false with `boundary`: every sample from there
// on is steady, and the forward pass must judge those before it.
template <class X>
class RateFromTheEnd {
public:
    RateFromTheEnd(const double* times_, X x_, std::size_t n_, const StabilityCriterion& c, const TimeOrder& order_)
        : times(times_), x(x_), n(n_), window(c.windowMin * 60.0), band(c.rateKPerHour * c.windowMin / 60.0),
          order(order_), blocks((n_ + kBlock - 1) / kBlock), bounds(new Bounds[blocks]), summarised(blocks) {}

    bool run(double& answer, std::size_t& boundary) {
        ExtremeQueue<false> maxima;
        ExtremeQueue<true> minima;
        const double t0 = times[0];
        std::size_t first = n - 1;  // the first sample of the last block's window
        std::size_t entered = blocks;  // blocks [entered, k] are in the queues
        for (std::size_t k = blocks; k-- > 0;) {
            const std::size_t s = k * kBlock;
            const std::size_t e = std::min(s + kBlock, n) - 1;
            boundary = e + 1;
            const double start = times[s] - window;
            // The forward queues hold nothing from before the ordered times
            // once every such time is before the window.
            if (s < order.from || !(order.latestBefore < start)) {
                return false;
            }
            first = std::min(first, s);
            while (first > 0 && times[first - 1] >= start) {
                --first;
            }
            // Every window of the block lies in [first, e].
            if (!summarise(first / kBlock)) {
                return false;
            }
            for (; entered > first / kBlock; --entered) {
                maxima.push(bounds[entered - 1].high, static_cast<double>(entered - 1));
                minima.push(bounds[entered - 1].low, static_cast<double>(entered - 1));
            }
            while (maxima.queue.front().key > static_cast<double>(k)) {
                maxima.queue.popFront();
            }
            while (minima.queue.front().key > static_cast<double>(k)) {
                minima.queue.popFront();
            }
            if (times[s] - t0 >= window && maxima.best() - minima.best() <= band) {
                continue;
            }
            const std::size_t unsteady = lastUnsteady(s, e, first);
            if (unsteady != npos) {
                answer = stableAfter(times, unsteady, n);
                return true;
            }
        }
        answer = times[0] - t0;
        return true;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Bounds of every block from `block` on; false when a value is not finite.
    bool summarise(std::size_t block) {
        for (; summarised > block; --summarised) {
            const std::size_t s = (summarised - 1) * kBlock;
            const std::size_t e = std::min(s + kBlock, n);
            Bounds b;
            bool finite = true;
            for (std::size_t i = s; i < e; ++i) {
                const double v = x[i];
                b.add(v);
                finite &= std::fabs(v) <= DBL_MAX;
            }
            if (!finite) {
                return false;
            }
            bounds[summarised - 1] = b;
        }
        return true;
    }

    // Bounds of the samples [from, to), blocks [first summarised, ...) known.
    Bounds range(std::size_t from, std::size_t to) const {
        Bounds b;
        std::size_t i = from;
        for (; i < to && i % kBlock != 0; ++i) {
            b.add(x[i]);
        }
        for (; i + kBlock <= to; i += kBlock) {
            b.add(bounds[i / kBlock]);
        }
        for (; i < to; ++i) {
            b.add(x[i]);
        }
        return b;
    }

    // The last unsteady sample of the block [s, e], whose windows start at
    // `first` or later; npos when all are steady.
    std::size_t lastUnsteady(std::size_t s, std::size_t e, std::size_t first) {
        // Running bounds of the block's samples from s on.
        Bounds running[kBlock];
        Bounds so;
        for (std::size_t i = s; i <= e; ++i) {
            so.add(x[i]);
            running[i - s] = so;
        }
        // Bounds of [j, s) for every j from `first` to where the last window starts.
        const double lastStart = times[e] - window;
        std::size_t j = static_cast<std::size_t>(std::lower_bound(times + first, times + e + 1, lastStart) - times);
        const std::size_t split = std::min(j, s);
        before.assign(split - first + 1, Bounds{});
        before.back() = range(split, s);
        for (std::size_t k = split; k-- > first;) {
            before[k - first] = before[k + 1 - first];
            before[k - first].add(x[k]);
        }
        const double t0 = times[0];
        for (std::size_t i = e + 1; i-- > s;) {
            const double t = times[i];
            const double start = t - window;
            while (j > 0 && times[j - 1] >= start) {
                --j;
            }
            Bounds b;
            if (j >= s) {
                for (std::size_t k = j; k <= i; ++k) {
                    b.add(x[k]);
                }
            } else {
                b = before[j - first];
                b.add(running[i - s]);
            }
            if (!(t - t0 >= window && b.high - b.low <= band)) {
                return i;
            }
        }
        return npos;
    }

    const double* times;
    X x;
    std::size_t n;
    double window;
    double band;
    TimeOrder order;
    std::size_t blocks;
    std::unique_ptr<Bounds[]> bounds;
    std::size_t summarised;  // blocks [summarised, blocks) have bounds
    std::vector<Bounds> before;
};

// The readings of one sample at a time. Each cursor walks from where the
// last sample left it; with times in order it ends on the last sample at
// or before its reading whichever way it came.
template <class X>
class Readings {
public:
    static constexpr std::size_t unseated = static_cast<std::size_t>(-1);

    Readings(const double* times_, X x_, std::size_t n_, const StabilityCriterion& c, std::size_t cursor)
        : times(times_), x(x_), n(n_), count(static_cast<std::size_t>(std::max<std::int32_t>(c.readings, 1))),
          spacingPercent(c.spacingPercent), minimumSpacing(c.spacingMin * 60.0), bandK(c.bandK),
          cursors(count, cursor) {}

    bool steady(std::size_t i) {
        const double t0 = times[0];
        const double e = times[i] - t0;
        const double d = std::max(spacingPercent / 100.0 * e, minimumSpacing);
        bool steady = e - static_cast<double>(count - 1) * d >= 0;
        double low = 0, high = 0;
        for (std::size_t k = 0; k < count && steady; ++k) {
            // The last sample at or before the reading's time.
            const double at = t0 + (e - static_cast<double>(k) * d);
            std::size_t& j = cursors[k];
            if (j == unseated) {
                j = static_cast<std::size_t>(std::upper_bound(times, times + n, at) - times);
                j = j > 0 ? j - 1 : 0;
            }
            while (j + 1 < n && times[j + 1] <= at) {
                ++j;
            }
            while (j > 0 && times[j] > at) {
                --j;
            }
            const double v = x[j];
            low = k == 0 ? v : std::min(low, v);
            high = k == 0 ? v : std::max(high, v);
            steady = !std::isnan(v);
        }
        return steady && high - low <= bandK;
    }

private:
    const double* times;
    X x;
    std::size_t n;
    std::size_t count;
    double spacingPercent;
    double minimumSpacing;
    double bandK;
    std::vector<std::size_t> cursors;
};

template <class X>
double rateStableAt(const double* times, X x, std::size_t n, const StabilityCriterion& c, const TimeOrder& order) {
    std::size_t boundary = n;
    const double window = c.windowMin * 60.0;
    if (window >= 0 && window <= DBL_MAX) {
        double answer = noTime;
        if (RateFromTheEnd<X>(times, x, n, c, order).run(answer, boundary)) {
            return answer;
        }
    }
    if (boundary == n) {
        return rateForward(times, x, n, c);
    }
    // Steady from the boundary on: the run before it decides where that began.
    const double since = rateForward(times, x, boundary, c);
    return std::isnan(since) ? times[boundary] - times[0] : since;
}

template <class X>
double judge(const double* times, X x, std::size_t n, const StabilityCriterion& c, const TimeOrder& order) {
    switch (c.kind) {
    case StabilityKind::Rate:
        return rateStableAt(times, x, n, c, order);
    case StabilityKind::Readings:
        // The cursors land where the forward pass puts them only with every time in order.
        if (order.from == 0) {
            Readings<X> readings(times, x, n, c, Readings<X>::unseated);
            for (std::size_t i = n; i-- > 0;) {
                if (!readings.steady(i)) {
                    return stableAfter(times, i, n);
                }
            }
            return times[0] - times[0];
        } else {
            Readings<X> readings(times, x, n, c, 0);
            SteadyRun run;
            for (std::size_t i = 0; i < n; ++i) {
                run.visit(readings.steady(i), times[i] - times[0]);
            }
            return run.since;
        }
    case StabilityKind::None:
        break;
    }
    return noTime;
}

double stableAtOf(const double* times, const double* values, const double* ambient, std::size_t n,
                  const StabilityCriterion& criterion, const TimeOrder& order) {
    if (n == 0) {
        return noTime;
    }
    if (ambient != nullptr) {
        return judge(times, Series<true>{values, ambient}, n, criterion, order);
    }
    return judge(times, Series<false>{values, nullptr}, n, criterion, order);
}

void report(const ProgressCallback& progress, double fraction, const std::string& message) {
    if (progress) {
        progress(ProcessingStage::DataAnalysis, fraction, message);
    }
}

// Below this many values a second thread costs more than it saves.
constexpr std::size_t kParallelValues = std::size_t{1} << 20;
constexpr unsigned kMaxThreads = 4;

}  // namespace

double stableAt(const double* times, const double* values, const double* ambient, std::size_t n,
                const StabilityCriterion& criterion) {
    return n == 0 ? noTime : stableAtOf(times, values, ambient, n, criterion, timeOrder(times, n));
}
void findStableTimes(ProcessingResult& result, std::int32_t ambientTempColumn, const StabilityCriterion& criterion,
                     const ProgressCallback& progress) {
    result.stability = criterion;
    result.stableAtS.assign(result.dataC.size(), noTime);
    result.stabilityJudged.assign(result.dataC.size(), false);
    result.runStableAtS = noTime;
    if (criterion.kind == StabilityKind::None || result.columns.empty()) {
        return;
    }
    const auto& columns = result.columns;
    const std::size_t ambientIndex =
        ambientTempColumn < 0 ? columns.size() - 1 : static_cast<std::size_t>(ambientTempColumn);
    const bool rise = !result.dataK.empty() && ambientIndex < columns.size();

    // dataC holds one record per column with at least 2 values, in column order.
    struct Job {
        std::size_t record;
        std::size_t column;
    };
    std::vector<Job> jobs;
    std::size_t totalValues = 0;
    for (std::size_t i = 0, record = 0; i < columns.size() && record < result.dataC.size(); ++i) {
        if (columns[i].size() < 2) {
            continue;
        }
        if (!result.dataC[record].isVoltage && result.dataC[record].kind != ChannelKind::Other &&
            !(rise && i == ambientIndex)) {
            jobs.push_back({record, i});
            result.stabilityJudged[record] = true;
            totalValues += columns[i].size();
        }
        ++record;
    }
    const TimeOrder order = result.timeAxis.empty() ? TimeOrder{} : timeOrder(result.timeAxis.data(), result.timeAxis.size());
    const auto work = [&](const Job& job) {
        const auto& column = columns[job.column];
        std::size_t n = std::min(column.size(), result.timeAxis.size());
        const double* ambient = nullptr;
        if (rise) {
            ambient = columns[ambientIndex].data();
            n = std::min(n, columns[ambientIndex].size());
        }
        // A column shorter than the axis has an order of its own.
        const double* times = result.timeAxis.data();
        const auto gapAt = [&](std::size_t i) {
            return std::isnan(column[i]) || (ambient != nullptr && std::isnan(ambient[i]));
        };
        std::size_t firstGap = 0;
        while (firstGap < n && !gapAt(firstGap)) {
            ++firstGap;
        }
        if (firstGap == n) {
            result.stableAtS[job.record] = stableAtOf(times, column.data(), ambient, n, criterion,
                                                      n == result.timeAxis.size() || n == 0 ? order : timeOrder(times, n));
            return;
        }
        // Rows with a gap are left out; the answer still counts from the first scan.
        std::vector<double> keptTimes, keptValues, keptAmbient;
        for (std::size_t i = 0; i < n; ++i) {
            if (!gapAt(i)) {
                keptTimes.push_back(times[i]);
                keptValues.push_back(column[i]);
                if (ambient != nullptr) {
                    keptAmbient.push_back(ambient[i]);
                }
            }
        }
        const std::size_t kept = keptTimes.size();
        const double at = kept == 0 ? noTime
                                    : stableAtOf(keptTimes.data(), keptValues.data(),
                                                 ambient != nullptr ? keptAmbient.data() : nullptr, kept, criterion,
                                                 timeOrder(keptTimes.data(), kept));
        result.stableAtS[job.record] = std::isnan(at) ? noTime : at + (keptTimes.front() - times[0]);
    };
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    const auto drain = [&](bool reporting) {
        for (std::size_t k = next++; k < jobs.size(); k = next++) {
            work(jobs[k]);
            const std::size_t finished = ++done;
            if (reporting) {
                const auto& title = result.dataC[jobs[k].record].name;
                report(progress, static_cast<double>(finished) / static_cast<double>(jobs.size()),
                       "Equilibrium: " + title + " (" + std::to_string(finished) + "/" +
                           std::to_string(jobs.size()) + ")");
            }
        }
    };
    std::vector<std::thread> helpers;
    if (totalValues >= kParallelValues && jobs.size() > 1) {
        const unsigned hardware = std::max(1u, std::min(std::thread::hardware_concurrency(), kMaxThreads));
        const std::size_t wanted = std::min<std::size_t>(hardware, jobs.size()) - 1;
        try {
            while (helpers.size() < wanted) {
                helpers.emplace_back(drain, false);
            }
        } catch (const std::system_error&) {
            // No more threads: the calling thread does the rest.
        }
    }
    drain(true);
    for (auto& helper : helpers) {
        helper.join();
    }
    if (jobs.empty()) {
        return;
    }
    double latest = 0.0;
    for (const auto& job : jobs) {
        const double at = result.stableAtS[job.record];
        if (std::isnan(at)) {
            return;
        }
        latest = std::max(latest, at);
    }
    result.runStableAtS = latest;
}

void addSample(SteadyStream& stream, double t, double x) {
    // The same steps as rateForward, one sample at a time.
    const StabilityCriterion& c = stream.criterion;
    const double window = c.windowMin * 60.0;
    const double band = c.rateKPerHour * c.windowMin / 60.0;
    if (stream.samples++ == 0) {
        stream.t0 = t;
    }
    while (!stream.maxima.empty() && x >= stream.maxima.back().first) {
        stream.maxima.pop_back();
    }
    stream.maxima.emplace_back(x, t);
    while (!stream.minima.empty() && x <= stream.minima.back().first) {
        stream.minima.pop_back();
    }
    stream.minima.emplace_back(x, t);
    const double start = t - window;
    while (stream.maxima.size() > 1 && stream.maxima.front().second < start) {
        stream.maxima.pop_front();
    }
    while (stream.minima.size() > 1 && stream.minima.front().second < start) {
        stream.minima.pop_front();
    }
    const bool steady = t - stream.t0 >= window && stream.maxima.front().first - stream.minima.front().first <= band;
    if (!steady) {
        stream.since = noTime;
    } else if (std::isnan(stream.since)) {
        stream.since = t - stream.t0;
    }
}

namespace {

template <class X>
std::size_t lastUnsteadyOf(const double* times, X x, std::size_t n, std::size_t from, std::size_t to,
                           const StabilityCriterion& criterion) {
    Readings<X> readings(times, x, n, criterion, Readings<X>::unseated);
    std::size_t last = to;
    for (std::size_t i = from; i < to; ++i) {
        if (!readings.steady(i)) {
            last = i;
        }
    }
    return last;
}

}  // namespace

std::size_t lastUnsteadyReading(const double* times, const double* values, const double* ambient, std::size_t n,
                                std::size_t from, std::size_t to, const StabilityCriterion& criterion) {
    if (ambient != nullptr) {
        return lastUnsteadyOf(times, Series<true>{values, ambient}, n, from, to, criterion);
    }
    return lastUnsteadyOf(times, Series<false>{values, nullptr}, n, from, to, criterion);
}
