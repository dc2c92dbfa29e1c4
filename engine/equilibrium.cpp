// The rate criterion keeps the window's minimum and maximum in two
// monotonic queues, so each sample is pushed and popped once; the readings
// criterion walks one cursor per reading forward with the samples.
#include "engine/equilibrium.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

struct Series {
    const double* values;
    const double* ambient;
    double operator[](std::size_t i) const { return ambient != nullptr ? values[i] - ambient[i] : values[i]; }
};

// Indices in a vector with a moving head: a deque without its block allocations.
class IndexQueue {
public:
    bool empty() const { return head == items.size(); }
    std::size_t front() const { return items[head]; }
    std::size_t back() const { return items.back(); }
    void pushBack(std::size_t i) { items.push_back(i); }
    void popBack() { items.pop_back(); }
    void popFront() {
        if (++head >= 4096 && head * 2 >= items.size()) {
            items.erase(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
    }

private:
    std::vector<std::size_t> items;
    std::size_t head = 0;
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

double rateStableAt(const double* times, Series x, std::size_t n, const StabilityCriterion& c) {
    const double window = c.windowMin * 60.0;
    const double band = c.rateKPerHour * c.windowMin / 60.0;
    IndexQueue maxima, minima;
    SteadyRun run;
    const double t0 = times[0];
    for (std::size_t i = 0; i < n; ++i) {
        const double v = x[i];
        const double t = times[i];
        while (!maxima.empty() && x[maxima.back()] <= v) {
            maxima.popBack();
        }
        maxima.pushBack(i);
        while (!minima.empty() && x[minima.back()] >= v) {
            minima.popBack();
        }
        minima.pushBack(i);
        // The sample itself always stays, whatever the times do.
        while (maxima.front() != i && times[maxima.front()] < t - window) {
            maxima.popFront();
        }
        while (minima.front() != i && times[minima.front()] < t - window) {
            minima.popFront();
        }
        const bool steady = t - t0 >= window && x[maxima.front()] - x[minima.front()] <= band;
        run.visit(steady, t - t0);
    }
    return run.since;
}

double readingsStableAt(const double* times, Series x, std::size_t n, const StabilityCriterion& c) {
    const std::size_t count = static_cast<std::size_t>(std::max<std::int32_t>(c.readings, 1));
    const double minimumSpacing = c.spacingMin * 60.0;
    std::vector<std::size_t> cursors(count, 0);
    SteadyRun run;
    const double t0 = times[0];
    for (std::size_t i = 0; i < n; ++i) {
        const double e = times[i] - t0;
        const double d = std::max(c.spacingPercent / 100.0 * e, minimumSpacing);
        bool steady = e - static_cast<double>(count - 1) * d >= 0;
        double low = 0, high = 0;
        for (std::size_t k = 0; k < count && steady; ++k) {
            // The last sample at or before the reading's time.
            const double at = t0 + (e - static_cast<double>(k) * d);
            std::size_t& j = cursors[k];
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
        run.visit(steady && high - low <= c.bandK, e);
    }
    return run.since;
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
    if (n == 0) {
        return noTime;
    }
    const Series x{values, ambient};
    switch (criterion.kind) {
    case StabilityKind::Rate:
        return rateStableAt(times, x, n, criterion);
    case StabilityKind::Readings:
        return readingsStableAt(times, x, n, criterion);
    case StabilityKind::None:
        break;
    }
    return noTime;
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
        if (!result.dataC[record].isVoltage && !(rise && i == ambientIndex)) {
            jobs.push_back({record, i});
            result.stabilityJudged[record] = true;
            totalValues += columns[i].size();
        }
        ++record;
    }
    const auto work = [&](const Job& job) {
        const auto& column = columns[job.column];
        std::size_t n = std::min(column.size(), result.timeAxis.size());
        const double* ambient = nullptr;
        if (rise) {
            ambient = columns[ambientIndex].data();
            n = std::min(n, columns[ambientIndex].size());
        }
        result.stableAtS[job.record] = stableAt(result.timeAxis.data(), column.data(), ambient, n, criterion);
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
