// Thermal equilibrium: when each temperature channel stops moving, by the
// `rate` or the `readings` criterion, in one pass per channel.
#pragma once

#include "engine/data_model.h"

#include <cstddef>
#include <cstdint>
#include <deque>

// Seconds since times[0] of the earliest sample from which the series is
// steady at every later sample; noTime when it is not steady at the last
// one or the criterion is None. values[i] - ambient[i] is judged, or
// values[i] alone when ambient is null. times should not fall; where they
// do the answer is defined but of little use.
double stableAt(const double* times, const double* values, const double* ambient, std::size_t n,
                const StabilityCriterion& criterion);

// Fills result.stability, result.stableAtS (one per dataC record) and
// result.runStableAtS from result.timeAxis and result.columns. Temperature
// channels are judged on their rise over the ambient column when the
// Kelvin pass ran, on their values otherwise; voltage channels and the
// ambient column are not judged. Reports (DataAnalysis, fraction,
// "Equilibrium: " + title + " (i/n)") on the calling thread.
void findStableTimes(ProcessingResult& result, std::int32_t ambientTempColumn, const StabilityCriterion& criterion,
                     const ProgressCallback& progress);

// The rate criterion's forward pass fed one sample at a time, for a series
// that grows: after every sample of a series, streamStableAt gives what
// stableAt gives for the whole of it, in time and memory of one window.
struct SteadyStream {
    StabilityCriterion criterion;
    std::size_t samples = 0;
    double t0 = 0.0;
    // Candidates for the window's largest and smallest value: (value, time).
    std::deque<std::pair<double, double>> maxima;
    std::deque<std::pair<double, double>> minima;
    // Seconds since t0 from which every sample so far was steady; NaN when the last was not.
    double since = noTime;
};

// Adds the sample (t, x) to the series (x: the rise, or the value).
void addSample(SteadyStream& stream, double t, double x);

// Seconds since the series' first time from which it is steady; noTime when not.
inline double streamStableAt(const SteadyStream& stream) {
    return stream.since;
}

// The last sample in [from, to) that the readings criterion finds unsteady,
// of a series of n samples whose times are finite and never fall; `to`
// when there is none. Sample i's judgement reads samples up to the last of
// its own time, so it is final once a later time has come.
std::size_t lastUnsteadyReading(const double* times, const double* values, const double* ambient, std::size_t n,
                                std::size_t from, std::size_t to, const StabilityCriterion& criterion);
