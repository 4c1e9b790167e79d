#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/simulation_cache.h"

// The one test behind every verdict of the track record: is the mean of a dependent
// series (a loss difference, a band's hits less their nominal share) zero?
//
// Loss differences of overlapping forecasts are strongly autocorrelated (first-order
// autocorrelation 0.35 to 0.99 on these data), and a Newey-West t with h - 1 lags read
// against the normal then says "significant" far more often than 5 % of the time. The
// test here is the EWC t (ewc.h), its cosines set by the horizon, read against two
// simulated nulls (calibrated_test.h): an AR(1) at the series' bias-corrected
// autocorrelation and a stationary block bootstrap of the series less its mean. Each
// p-value it reports is the larger of the two, so "p below 5 %" means below 5 % under
// both; a series whose bootstrap has fewer than 8 blocks is too dependent to judge.
//
// The fixed-b Bartlett t (M = max(h - 1, ceil(T / 2)) lags against its null simulated
// on independent normal series) stays for the refitted coefficients' t and for the
// measured sizes (test_size.h).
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
  double stat = 0;            // the EWC t (the record's test) or the test's own t
  // The larger of the two nulls' p-values on each side (the plain p where a test has
  // one null): below 5 % only where both are.
  double pTwoSided = 1;
  double pOneSidedBelow = 1;  // evidence that the mean is below 0
  double pOneSidedAbove = 1;  // evidence that the mean is above 0
  // The record's test: the cosines of the EWC long-run variance; Bartlett tests: its lags.
  int bandwidth = 0;
  // The record's test only: its two nulls' p-values, two-sided and for a mean above 0.
  double pTwoSidedAr1 = 1;
  double pTwoSidedBootstrap = 1;
  double pOneSidedAboveAr1 = 1;
  double pOneSidedAboveBootstrap = 1;
  // The bootstrap's two-sided p is the larger (the AR(1)'s on a tie).
  bool bootstrapStricter = false;
  // The bootstrap has fewer than 8 blocks: too dependent to judge.
  bool tooDependent = false;
};

// The calibrated EWC test of d at this horizon. Empty when the series has fewer than
// 8 values, a value that is not finite, or no spread.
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
