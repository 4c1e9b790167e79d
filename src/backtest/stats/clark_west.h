#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/calibrated_test.h"
#include "backtest/stats/simulation_cache.h"

// Clark and West (2007), for a baseline nested in the model (its prevailing mean, or
// no change): f_t = e_b^2 - (e_m^2 - (yhat_b - yhat_m)^2). A larger model's extra
// estimated terms add noise to its forecasts even when they belong there; the
// adjustment takes that noise back out, so the test is not biased towards the smaller
// model. Evidence for the model is a large positive mean of f.
//
// The mean of f is tested by its EWC t (ewc.h, the cosines of ewcCosineCount), read
// one-sided against the same t on outcomes simulated on the refit's own design: the
// refit's forecasts and its baseline's made, month by month, from outcomes that are
// sums of h monthly changes, the dependence that overlapping outcomes give, the
// changes an AR(1) with the target's own first-order autocorrelation (a rate's or
// consumer prices' monthly changes run on, which makes h-month sums more persistent
// than sums of independent changes). The t does not depend on the outcomes' scale, and
// the refit (with its intercept) and the prevailing mean move with the outcomes when
// a constant is added to every one, so the null needs neither the outcomes' mean nor
// their spread; no change forecasts what the outcomes' mean is under the null, 0. f
// depends on the refit's window and on how persistent its terms are, which a null of
// independent loss differences does not see: read against the design, placebo
// outcomes are marked at about the level.
namespace oxby::stats {

// The refit's forecasts as weights on the outcomes. Least squares is linear in them:
// the forecast at month n from the pairs of months first..last is
//   x_n' (X_w' X_w)^-1 X_w' y_w = w_n . (X_w' y_w),
// so with w_n worked out once a month, a forecast of any outcomes costs the cross
// products of its window, which running sums over the months give in O(k) a month.
struct RefitDesign {
  // A forecast month: its own outcome (the pair of its month), the pairs it was
  // fitted on and its weights; none fitted where last < first.
  struct Month {
    int outcome = 0;
    int first = 0;
    int last = -1;
    std::vector<double> weights;  // one per column
    bool fitted() const { return last >= first; }
  };
  int columns = 0;  // the intercept (all ones) first, then the terms
  int horizon = 1;  // months each outcome spans
  // The first-order autocorrelation of the target's monthly changes, in the unit the
  // refit fits (the null's monthly changes follow an AR(1) with it; 0: independent).
  double changeAutocorrelation = 0;
  // The terms x_t of every pair month t = 0, 1, ..., `columns` to a month; a month
  // that no fit uses may hold zeros.
  std::vector<double> rows;
  std::vector<Month> months;  // by forecast month
  int pairMonths() const { return columns > 0 ? static_cast<int>(rows.size()) / columns : 0; }
};

// The refit's forecasts of the given months (indices of design.months, each fitted)
// from outcomes y of every pair month, by the running sums.
std::vector<double> designForecasts(const RefitDesign& design, std::span<const std::size_t> months,
                                    std::span<const double> y);

// One comparison on the design: the months scored, in order, and for each the factor
// that turns an error in the refit's fitted unit into the scores' unit (the level of
// a rate for an error of its ratio); the baseline is the prevailing mean of each
// fit's window or no change.
struct NestedComparison {
  std::vector<std::size_t> months;
  std::vector<double> scales;
  bool againstMean = true;
};

// The adjusted loss differences f_t; empty when the lengths differ.
std::vector<double> clarkWestSeries(std::span<const double> modelErrors, std::span<const double> baselineErrors,
                                    std::span<const double> modelForecasts, std::span<const double> baselineForecasts);

// The f series of outcomes y on the design: with the forecasts m and b in the fitted
// unit and s the scale, f = s^2 ((y - b)^2 - (y - m)^2 + (m - b)^2) = 2 s^2 (m - b)(y - b).
// Empty where a month of the comparison has no fit on the design.
std::vector<double> designClarkWestSeries(const RefitDesign& design, const NestedComparison& comparison,
                                          std::span<const double> y);

// The null's outcomes from one row of normal draws z: the monthly changes
// u_0 = z_0, u_t = rho u_{t-1} + sqrt(1 - rho^2) z_t (stationary, each of variance 1;
// with rho 0 they are z itself) and the outcomes y_t = u_t + ... + u_{t+h-1}, one for
// every month whose h changes the row holds. rho is held within +-0.99 (0 where it is
// not a number).
std::vector<double> ar1HorizonSums(std::span<const float> normals, double rho, int horizon);

// The draws of the null come from the calibrated test's pool of normals
// (calibrated_test.h), which a run makes once for every test that simulates on it.
inline constexpr int kClarkWestDraws = kCalibratedDraws;
inline constexpr std::uint64_t kClarkWestSeed = kAr1NullSeed;
// Pool rows long enough for outcomes of this many months on every design, so that
// all the models share one pool.
inline constexpr int kClarkWestLongestHorizon = 12;

struct ClarkWestTest {
  double mean = 0;
  double stat = 0;   // the EWC t
  int cosines = 0;   // nu
  // The share of the design's kClarkWestDraws simulated t at least stat: evidence
  // that the mean of f is above 0.
  double pAbove = 1;
  double rho = 0;             // first-order autocorrelation of f
  int block = 0;              // the stationary bootstrap's mean block length for f
  bool tooDependent = false;  // fewer than 8 such blocks: no verdict
};

// The tests of comparisons on one design, their nulls from the same simulated
// outcomes; `adjusted` holds each comparison's f (clarkWestSeries of its errors,
// outcome - forecast, and forecasts in the scores' unit). A test is empty where f is
// not as long as its comparison, has fewer than 8 months, a value that is not
// finite or no spread, or a month of the comparison has no fit on the design.
std::vector<std::optional<ClarkWestTest>> clarkWestTests(SimulationCache& cache, const RefitDesign& design,
                                                         std::span<const NestedComparison> comparisons,
                                                         std::span<const std::vector<double>> adjusted);

// The one-sided p of each comparison's t against `draws` simulated t on the design,
// from rows of the pool of (seed, draws); clarkWestTests takes kClarkWestDraws from
// kClarkWestSeed. NaN for a comparison the design cannot simulate.
std::vector<double> designPAbove(SimulationCache& cache, std::span<const double> stats, const RefitDesign& design,
                                 std::span<const NestedComparison> comparisons, int draws, std::uint64_t seed);

}  // namespace oxby::stats
