#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/simulation_cache.h"

// The EWC t of a mean (ewc.h) read against two simulated nulls instead of a table:
//  - an AR(1) with the series' first-order autocorrelation corrected for its bias,
//    rho~ = min(rho + (1 + 3 rho) / T, 0.99) (Kendall, 1954). The statistic does not
//    depend on the series' scale, so the null is one set of draws per length, count
//    of cosines and rho: it is simulated at the points of kAr1NullGrid the run asks
//    for, at the length rounded by ar1NullLength, one simulation serving every count
//    of cosines at that length; kept in the run's cache, and p is interpolated
//    linearly between the two points either side of rho~;
//  - a stationary block bootstrap of the series less its mean (Politis and Romano,
//    1994), block length by the confidence set's rule (model_confidence_set.h),
//    the same resamples for every series of that length and block length, made from
//    draws shared by every length (sharedStationaryResample).
// A verdict is given only where both p-values are below 5 %; where the bootstrap has
// fewer than kFewestBootstrapBlocks blocks, the series is too dependent to judge.
namespace oxby::stats {

inline constexpr int kCalibratedDraws = 2000;
// The bootstrap draws its resamples in two rounds: a series whose smaller one-sided p
// (and so every p of it) is above kBootstrapStopBeyond after the first
// kBootstrapFirstRound stops there, its p-values from those resamples; any other takes
// all kCalibratedDraws. A p near 5 % thus always rests on the full draws, with a
// simulation error below half a point, and one that stops is far from it: from 400
// resamples a one-sided p of 5 % shows above 10 % once in 70,000 series, a two-sided
// one of 5 % (2.5 % a side) practically never.
inline constexpr int kBootstrapFirstRound = 400;
inline constexpr double kBootstrapStopBeyond = 0.1;
inline constexpr std::uint64_t kAr1NullSeed = 20180601;
inline constexpr std::uint64_t kBootstrapSeed = 19940901;
inline constexpr int kFewestBootstrapBlocks = 8;
inline constexpr double kCalibratedLevel = 0.05;

// The autocorrelations at which the AR(1) null is simulated: finer where the nulls
// widen fastest, near 1.
inline constexpr double kAr1NullGrid[] = {-0.99, -0.9, -0.8, -0.7, -0.6, -0.5, -0.4,  -0.3, -0.2, -0.1,
                                          0.0,   0.1,  0.2,  0.3,  0.4,  0.5,  0.6,   0.7,  0.8,  0.85,
                                          0.9,   0.925, 0.95, 0.965, 0.98, 0.99};

// The AR(1) null of a t on T months and nu cosines changes little when T moves by a
// few months, so it is simulated at T rounded to a multiple of this step (T itself
// below two steps), at least nu + 1: a run of a few hundred lengths simulates a few
// dozen.
inline constexpr int kAr1NullLengthStep = 24;
int ar1NullLength(int length, int count);

// The first-order autocorrelation with its bias taken off, held within +-0.99.
double biasCorrectedAutocorrelation(double rho, int length);

// p-values of one statistic under one null.
struct NullPValues {
  double twoSided = 1;
  double above = 1;  // evidence that the mean is above 0
  double below = 1;  // evidence that the mean is below 0
};

enum class StricterNull { ar1, bootstrap };

struct CalibratedTest {
  double mean = 0;
  double stat = 0;          // the EWC t
  int cosines = 0;          // nu
  double rho = 0;           // first-order autocorrelation of the series
  double rhoCorrected = 0;  // the AR(1) null's
  int block = 0;            // the bootstrap's mean block length
  NullPValues ar1;
  NullPValues bootstrap;
  // Fewer than kFewestBootstrapBlocks blocks: no verdict.
  bool tooDependent = false;

  // The null whose two-sided p is the larger (the AR(1) on a tie).
  StricterNull stricter() const;
  // Both nulls' p-values of the chosen side below kCalibratedLevel, and the series
  // not too dependent to judge.
  bool significantTwoSided() const;
  bool significantAbove() const;
  bool significantBelow() const;
};

// Empty when the series has fewer than 8 values, a value that is not finite, or no
// spread. `horizon` sets the cosines (ewcCosineCount) and the least block length.
std::optional<CalibratedTest> calibratedMeanTest(SimulationCache& cache, std::span<const double> d, int horizon);
// The same test's figures of d but its nulls' p-values (left at 1): the EWC t, the
// mean, the autocorrelations, the bootstrap's block length and whether d is too
// dependent to judge; for a test that reads the t against a null of its own. Empty
// as calibratedMeanTest is.
std::optional<CalibratedTest> calibratedFigures(SimulationCache& cache, std::span<const double> d, int horizon);

// Resample r of the bootstrap for `length` months and mean block length `block`, as
// its stretches of consecutive months (wrapping round the end): blocks of geometric
// length from uniform starts, both drawn from counters of (r, block number), so every
// length and block length shares one set of draws.
std::vector<ResampleStretch> sharedStationaryResample(int length, int block, int r);

// The EWC t (`count` cosines) of x resampled by each of `resamples` (as stretches),
// from the partial sums of x's cosine terms as complex numbers, Z_n =
// sqrt(2/T) sum_{u<n} e^{i pi j (u + 1/2) / T} x_u: a stretch of months from..to-1 put
// at month `at` adds Re(e^{i pi j (at - from) / T} (Z_to - Z_from)) to the projection
// Lambda_j, so a resample costs its stretches times the cosines, not its months times
// them. Equal to ewcMeanT of each resampled series to rounding; NaN where that has
// none or a resample does not fill the series' months.
// `shifts` is ewcShiftTable(x.size(), count).
std::vector<double> resampledEwcTs(std::span<const double> x,
                                   const std::vector<std::vector<ResampleStretch>>& resamples, int count,
                                   std::span<const double> shifts);

// ewcCosines(length, count), made once for the run and kept in its cache.
const std::vector<double>& cachedEwcCosines(SimulationCache& cache, int length, int count);

// cos and sin of pi j b / T for every month b = 0..T and j = 1..count,
// [b][cos j = 1..count, then sin j = 1..count].
std::vector<double> ewcShiftTable(int length, int count);

// The p-values of a t against the AR(1) null for (length, cosines, rho~).
NullPValues ar1NullPValues(SimulationCache& cache, double stat, int length, int cosines, double rho);

}  // namespace oxby::stats
