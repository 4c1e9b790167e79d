#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/simulation_cache.h"

// The one test behind every verdict of the track record: is the mean of a dependent
// series (a loss difference, a refitted coefficient's score) zero?
//
// Loss differences of overlapping forecasts are strongly autocorrelated (first-order
// autocorrelation 0.35 to 0.99 on these data), and a Newey-West t with h - 1 lags read
// against the normal then says "significant" far more often than 5 % of the time. The
// test here is fixed-b (Kiefer and Vogelsang, 2005): the Bartlett long-run variance
// with a bandwidth that grows with the series, M = max(h - 1, ceil(kFixedB * T)), and
// the statistic read against its own null distribution for that T and M, simulated on
// independent normal series, instead of against the normal. Its false-alarm rate on
// series with the data's dependence is measured (test_size.h).
namespace oxby::stats {

// The bandwidth as a share of the series' length.
inline constexpr double kFixedB = 0.5;
// The null draws behind each (T, M) critical value and p-value.
inline constexpr int kNullDraws = 10000;
inline constexpr std::uint64_t kNullSeed = 20050101;

// Bandwidth rule: max(h - 1, ceil(kFixedB * T)), at most T - 1.
int primaryBandwidth(int length, int horizon);

struct MeanTest {
  double mean = 0;            // mean of the series
  double stat = 0;            // mean / sqrt(V / T)
  double pTwoSided = 1;
  double pOneSidedBelow = 1;  // evidence that the mean is below 0
  double pOneSidedAbove = 1;  // evidence that the mean is above 0
  int bandwidth = 0;          // lags of the long-run variance
};

// Empty when the series has fewer than 8 values, a value that is not finite, or
// no spread.
std::optional<MeanTest> primaryMeanTest(SimulationCache& cache, std::span<const double> d, int horizon);

// p-values of a statistic against the fixed-b null for (T, M); the null draws are
// simulated once per (T, M) and kept in the run's cache.
MeanTest fixedBPValues(SimulationCache& cache, double stat, int length, int bandwidth);
// The two-sided 5 % critical value of the fixed-b null for (T, M).
double fixedBCriticalValue(SimulationCache& cache, int length, int bandwidth);

// A least-squares regression of y on the columns of a design: column 0 is the
// intercept (all ones), the others the terms. Columns are [column][t].
struct Regression {
  std::vector<std::vector<double>> columns;
  std::vector<double> y;
};

struct CoefficientTest {
  double estimate = 0;
  double se = 0;      // Bartlett sandwich standard error at the primary bandwidth
  double stat = 0;    // estimate / se
  double pTwoSided = 1;
  int bandwidth = 0;
};

// The coefficient tests' null draws: a simulation per design, from its own seed.
inline constexpr int kCoefficientNullDraws = 1000;
inline constexpr std::uint64_t kCoefficientNullSeed = 20030917;

// Each coefficient against zero (intercept first). The t is the estimate over a
// sandwich standard error, (X'X)^-1 Omega (X'X)^-1 with Omega the Bartlett long-run
// covariance of the scores x_t u_t at the primary bandwidth. A persistent term and
// an outcome that overlaps over h months make even the fixed-b null too narrow at
// the refit's 240 months (a placebo outcome unrelated to the terms passes its 5 %
// critical value in about 11 % of the terms), so each t is read against its own null
// on this design instead: kCoefficientNullDraws outcomes simulated as an AR(1) with
// the residuals' first-order autocorrelation and standard normal shocks, independent
// of the terms, each fitted and tested the same way; p is the share of simulated |t|
// at least the real |t|. Empty when the design is rank deficient, too short (fewer
// than 8 rows or no more rows than columns), or holds a value that is not finite.
std::optional<std::vector<CoefficientTest>> primaryCoefficientTests(SimulationCache& cache, const Regression& regression,
                                                                    int horizon);

}  // namespace oxby::stats
