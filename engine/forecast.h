// Forecast of a heating run: each temperature channel's rise fitted with a
// first-order response T(t) = T∞ − (T∞ − T0)·e^(−(t − t0)/τ) from where its
// heating began, giving the final rise, its standard error, τ and when the
// equilibrium criterion will be met; and the run's forecast verdict.
#pragma once

#include "engine/data_model.h"
#include "engine/limit_profile.h"
#include "engine/verdict.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Why a channel has no forecast.
enum class ForecastReason : std::int32_t {
    None = 0,          // a forecast was made
    NotJudged = 1,     // a voltage channel, the ambient column, or no time axis
    TooFewPoints = 2,  // too few readings since heating began
    TooShort = 3,      // less than about one τ of data since heating began
    NoRise = 4,        // no rise above the noise since heating began
    Falling = 5,       // the channel is cooling
    NotConverged = 6,  // the fit found no unique curve
};

// One English sentence, e.g. "less than about one time constant of data since heating began".
const char* forecastReasonText(ForecastReason reason);
// "notJudged", "tooFewPoints", ... ("" for None): a stable key for JSON.
const char* forecastReasonName(ForecastReason reason);

// A least-squares fit of y(t) = final − amplitude·e^(−(t − startS)/τ).
struct CurveFit {
    // Found an interior minimum and the refinement settled.
    bool converged = false;
    double startS = noTime;      // t0: the first time fitted
    double finalValue = noTime;  // T∞
    double finalSd = noTime;     // standard error of T∞, from the residuals
    double amplitude = noTime;   // T∞ − T0, positive for heating
    double tauS = noTime;
    double tauSd = noTime;
    double residualSd = noTime;  // per reading
    std::size_t readings = 0;    // finite readings fitted
    std::size_t points = 0;      // points the fit ran on (readings, or bins of them)
    std::int32_t iterations = 0; // refinement steps taken
    // A second, faster term − fastAmplitude·e^(−(t − startS)/fastTauS)
    // (fitHeating only); 0 and NaN without one.
    double fastAmplitude = 0;
    double fastTauS = noTime;
};

// Fits the readings with times[i] >= fromS (NaN times or values, and NaN
// ambient, are skipped). y = values[i] − ambient[i], or values[i] when
// ambient is null. More than kFitPoints readings are averaged in that many
// bins evenly in time (weighted by their counts), so a fit costs the same
// on a long run. The search runs over log τ from a thousandth of the span
// to thirty spans, a linear solve per τ, then Levenberg–Marquardt steps on
// (T∞, A, log τ); the standard errors are from s²(JᵀWJ)⁻¹ at the solution.
inline constexpr std::size_t kFitPoints = 1000;
CurveFit fitFirstOrder(const double* times, const double* values, const double* ambient, std::size_t n,
                       double fromS);

// fitFirstOrder, then the same with a second, faster time constant (two
// bodies, or a sensor behind the heated part), taken only when it lowers
// the squares far more than two more parameters explain by chance (an F
// ratio over 20); τ stays the slow one.
CurveFit fitHeating(const double* times, const double* values, const double* ambient, std::size_t n, double fromS);

// Where the channel's current heating began: the last kink where its
// slope rose by more than the noise allows and by a quarter at least (a
// heater switched on or up, a cooling turned to heating), found on bin
// means of the whole series at three scales; the first finite time when
// there is none. NaN without finite readings.
double heatingStartS(const double* times, const double* values, const double* ambient, std::size_t n);

// The noise of single readings (standard deviation), from the second
// differences of neighbouring readings.
double readingNoise(const double* times, const double* values, const double* ambient, std::size_t n);

// When the fitted curve meets the criterion, on the fit's time axis, but
// not before nowS (already met: nowS). rate R K/h: the rise rate
// (T∞ − T)/τ falls to R/3600 K/s, t = t0 + τ·ln(A/(R·τ/3600)).
// readings with band D: the remaining rise T∞ − T falls to D, t = t0 +
// τ·ln(A/D): after that no readings, however spaced, span more than D,
// so it is never earlier than the readings themselves settle. With a fast
// term the same conditions are solved on the two-term curve. NaN for the
// None criterion or a fit without a result.
double forecastStableAt(const CurveFit& fit, const StabilityCriterion& criterion, double nowS);

struct ChannelForecast {
    std::string name;
    ForecastReason reason = ForecastReason::NotJudged;
    // Rise over the ambient column (the fitted series is the rise), or the
    // value itself without an ambient column.
    double finalRiseK = noTime;
    double finalRiseSdK = noTime;
    double tauS = noTime;
    // On the time axis (seconds since the first scan); NaN without a criterion.
    double stableAtS = noTime;
    // The fitted curve: rise(t) = finalRiseK − amplitudeK·e^(−(t − startS)/tauS)
    // − fastAmplitudeK·e^(−(t − startS)/fastTauS).
    double startS = noTime;
    double amplitudeK = noTime;
    double fastAmplitudeK = 0;
    double fastTauS = noTime;
    // The latest time with a reading.
    double nowS = noTime;
};

// The fitted rise at time t; NaN without a forecast.
double forecastRiseAt(const ChannelForecast& forecast, double t);

// One channel: heatingStartS, the checks, fitHeating and forecastStableAt.
// With an ambient column the rise is taken over the ambient as the
// channel's body feels it: the column through a first-order lag of the
// fitted τ (fitted again with it, twice), so a slowly drifting room does
// not bend the curve; it also smooths the ambient's noise.
ChannelForecast forecastChannel(const double* times, const double* values, const double* ambient, std::size_t n,
                                const StabilityCriterion& criterion);

// Ordered as Verdict: the run takes the worst.
enum class ForecastVerdict : std::int32_t {
    None = 0,            // no riseK limit applies to a forecast channel
    Pass = 1,            // 预计合格
    CannotForecast = 2,  // 无法预测
    Fail = 3,            // 预计不合格
};

// "pass", "fail", "cannotForecast" or "none".
const char* forecastVerdictName(ForecastVerdict verdict);

struct RunForecast {
    // One per dataC record, in column order.
    std::vector<ChannelForecast> channels;
    // Per record, against its riseK rule (None without one).
    std::vector<ForecastVerdict> verdicts;
    // The latest forecast equilibrium of the judged channels that are heating
    // (a flat or cooling channel is passed over); NaN when any of them has
    // none, or none is heating.
    double stableAtS = noTime;
    ForecastVerdict verdict = ForecastVerdict::None;
};

// A channel against its riseK: fail when the rise measured so far or the
// forecast final rise exceeds it; pass when the forecast plus two standard
// errors stays within it; otherwise (too close to call, or no forecast)
// cannot forecast. None without a riseK.
ForecastVerdict judgeForecast(const ChannelForecast& forecast, double riseMaxK, const std::optional<LimitRule>& limit);

// Forecasts every temperature channel of the result as findStableTimes
// judges it (the rise over the ambient column when the Kelvin pass ran,
// the values otherwise; voltage channels and the ambient column are not
// forecast), and judges them against the profile's riseK rules as
// judgeRun matches them (profile null: no limits, verdict None).
RunForecast forecastRun(const ProcessingResult& result, std::int32_t ambientTempColumn,
                        const StabilityCriterion& criterion, const LimitProfile* profile);

// One channel's forecast for forecastRun: column of the result, and the
// ambient column its rise is over (past the columns when the values are
// judged alone).
using ChannelForecaster = std::function<ChannelForecast(std::size_t column, std::size_t ambientColumn)>;

// forecastRun with each channel forecast by forecaster instead of
// forecastChannel over the whole of its column.
RunForecast forecastRun(const ProcessingResult& result, std::int32_t ambientTempColumn, const LimitProfile* profile,
                        const ChannelForecaster& forecaster);
