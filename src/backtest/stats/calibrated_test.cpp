#include "backtest/stats/calibrated_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "backtest/stats/ewc.h"
#include "backtest/stats/model_confidence_set.h"
#include "backtest/stats/test_size.h"

namespace oxby::stats {

namespace {

constexpr int kGridPoints = static_cast<int>(std::size(kAr1NullGrid));

const std::vector<double>& cosinesOf(SimulationCache& cache, int length, int count) {
  return cache.ewcCosines.get({length, count}, [&] { return ewcCosines(length, count); });
}

// The sorted t of kCalibratedDraws AR(1) series at grid point `point`, started from
// their stationary distribution; series r from row r of the pool of (kAr1NullSeed,
// kCalibratedDraws), made in chunks on the cache's threads, each writing its own places.
const std::vector<double>& ar1Null(SimulationCache& cache, int length, int count, int point) {
  return cache.ewcAr1Nulls.get({length, count, point}, [&] {
    const double rho = kAr1NullGrid[point];
    const std::vector<double>& cosines = cosinesOf(cache, length, count);
    std::vector<double> null(static_cast<std::size_t>(kCalibratedDraws));
    constexpr int kChunk = 100;
    cache.normalRow(kAr1NullSeed, kCalibratedDraws, 0, length);
    cache.workers().forEach(kCalibratedDraws / kChunk, [&](std::size_t c) {
      std::vector<double> x(static_cast<std::size_t>(length)), scratch;
      const double start = 1.0 / std::sqrt(1.0 - rho * rho);
      for (int r = static_cast<int>(c) * kChunk; r < static_cast<int>(c + 1) * kChunk; ++r) {
        const std::span<const float> e = cache.normalRow(kAr1NullSeed, kCalibratedDraws, r, length);
        x[0] = start * e[0];
        for (std::size_t t = 1; t < x.size(); ++t) x[t] = rho * x[t - 1] + e[t];
        const double t = ewcMeanT(x, cosines, count, scratch);
        null[static_cast<std::size_t>(r)] = std::isfinite(t) ? t : 0.0;
      }
    });
    std::sort(null.begin(), null.end());
    return null;
  });
}

// p-values of `stat` among sorted draws of its null.
NullPValues sharesOf(const std::vector<double>& sorted, double stat) {
  const double n = static_cast<double>(sorted.size());
  const auto atLeast = [&](double v) {
    return static_cast<double>(sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), v));
  };
  const auto atMost = [&](double v) {
    return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
  };
  const double size = std::fabs(stat);
  NullPValues p;
  p.twoSided = std::min(1.0, (atLeast(size) + atMost(-size)) / n);
  p.above = atLeast(stat) / n;
  p.below = atMost(stat) / n;
  return p;
}

NullPValues between(const NullPValues& low, const NullPValues& high, double weight) {
  const auto mix = [&](double a, double b) { return (1 - weight) * a + weight * b; };
  return {mix(low.twoSided, high.twoSided), mix(low.above, high.above), mix(low.below, high.below)};
}

NullPValues bootstrapPValues(SimulationCache& cache, std::span<const double> d, double mean, double stat, int count,
                             int block) {
  const int length = static_cast<int>(d.size());
  const std::vector<std::vector<ResampleStretch>>& resamples = cache.bootstrapResamples.get({length, block}, [&] {
    std::vector<std::vector<ResampleStretch>> stretches;
    for (const std::vector<int>& indices : stationaryResamples(length, block, kCalibratedDraws, kBootstrapSeed))
      stretches.push_back(resampleStretches(indices, length));
    return stretches;
  });
  std::vector<double> centred(d.begin(), d.end());
  for (double& v : centred) v -= mean;
  const std::vector<double>& shifts =
      cache.ewcShifts.get({length, count}, [&] { return ewcShiftTable(length, count); });
  std::vector<double> draws = resampledEwcTs(centred, resamples, count, shifts);
  for (double& t : draws)
    if (!std::isfinite(t)) t = 0;
  std::sort(draws.begin(), draws.end());
  return sharesOf(draws, stat);
}

bool allFinite(std::span<const double> x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

std::vector<ResampleStretch> resampleStretches(const std::vector<int>& indices, int length) {
  std::vector<ResampleStretch> stretches;
  if (indices.size() != static_cast<std::size_t>(std::max(length, 0))) return stretches;
  for (int at = 0; at < length;) {
    const int from = indices[static_cast<std::size_t>(at)];
    int run = 1;
    while (at + run < length && indices[static_cast<std::size_t>(at + run)] == from + run) ++run;
    if (from < 0 || from + run > length) return {};
    stretches.push_back({at, from, run});
    at += run;
  }
  return stretches;
}

std::vector<double> ewcShiftTable(int length, int count) {
  const std::size_t nu = static_cast<std::size_t>(std::max(count, 0));
  std::vector<double> table(static_cast<std::size_t>(std::max(2 * length - 1, 0)) * 2 * nu);
  for (int a = 1 - length; a < length; ++a) {
    double* row = &table[static_cast<std::size_t>(a + length - 1) * 2 * nu];
    for (std::size_t j = 0; j < nu; ++j) {
      // j a taken modulo 2T first, so every angle is within one turn.
      const long turns = (static_cast<long>(j + 1) * a % (2L * length) + 2L * length) % (2L * length);
      const double angle = std::numbers::pi * static_cast<double>(turns) / length;
      row[j] = std::cos(angle);
      row[nu + j] = std::sin(angle);
    }
  }
  return table;
}

std::vector<double> resampledEwcTs(std::span<const double> x,
                                   const std::vector<std::vector<ResampleStretch>>& resamples, int count,
                                   std::span<const double> shifts) {
  const std::size_t length = x.size();
  const std::size_t nu = static_cast<std::size_t>(std::max(count, 0));
  std::vector<double> out;
  out.reserve(resamples.size());
  if (length < 2 || nu < 1 || nu >= length || shifts.size() != (2 * length - 1) * 2 * nu) {
    out.assign(resamples.size(), std::numeric_limits<double>::quiet_NaN());
    return out;
  }
  // cos and sin of pi m / 2T for m in 0..4T-1: the angles pi j (2u + 1) / 2T of the
  // partial sums, taken round the circle.
  const std::size_t turn = 4 * length;
  std::vector<double> cosine(turn), sine(turn);
  for (std::size_t m = 0; m < turn; ++m) {
    const double angle = std::numbers::pi * static_cast<double>(m) / static_cast<double>(2 * length);
    cosine[m] = std::cos(angle);
    sine[m] = std::sin(angle);
  }
  // Partial sums up to month n of sqrt(2/T) cos(pi j (u + 1/2) / T) x_u and of the same
  // with sin, [n][j - 1], and of x itself.
  const double scale = std::sqrt(2.0 / static_cast<double>(length));
  std::vector<double> partialCos((length + 1) * nu, 0.0), partialSin((length + 1) * nu, 0.0), partial(length + 1, 0.0);
  for (std::size_t u = 0; u < length; ++u) {
    partial[u + 1] = partial[u] + x[u];
    const double term = scale * x[u];
    for (std::size_t j = 0, m = 0; j < nu; ++j) {
      m = (m + 2 * u + 1) % turn;
      partialCos[(u + 1) * nu + j] = partialCos[u * nu + j] + cosine[m] * term;
      partialSin[(u + 1) * nu + j] = partialSin[u * nu + j] + sine[m] * term;
    }
  }
  std::vector<double> lambda(nu);
  for (const std::vector<ResampleStretch>& stretches : resamples) {
    std::fill(lambda.begin(), lambda.end(), 0.0);
    double sum = 0;
    for (const ResampleStretch& stretch : stretches) {
      const std::size_t from = static_cast<std::size_t>(stretch.from);
      const std::size_t to = from + static_cast<std::size_t>(stretch.length);
      sum += partial[to] - partial[from];
      // cos(pi j (a + u + 1/2) / T) with a = at - from: the angle sum over the stretch.
      const double* cosShift = &shifts[static_cast<std::size_t>(stretch.at - stretch.from + static_cast<int>(length) - 1) * 2 * nu];
      const double* sinShift = cosShift + nu;
      const double* cosEnd = &partialCos[to * nu];
      const double* cosStart = &partialCos[from * nu];
      const double* sinEnd = &partialSin[to * nu];
      const double* sinStart = &partialSin[from * nu];
      double* into = lambda.data();
      for (std::size_t j = 0; j < nu; ++j)
        into[j] += cosShift[j] * (cosEnd[j] - cosStart[j]) - sinShift[j] * (sinEnd[j] - sinStart[j]);
    }
    double omega = 0;
    for (double v : lambda) omega += v * v;
    omega /= static_cast<double>(nu);
    const double n = static_cast<double>(length);
    out.push_back(!stretches.empty() && omega > 0 ? sum / n / std::sqrt(omega / n) : std::numeric_limits<double>::quiet_NaN());
  }
  return out;
}

double biasCorrectedAutocorrelation(double rho, int length) {
  return std::clamp(rho + (1 + 3 * rho) / length, -0.99, 0.99);
}

NullPValues ar1NullPValues(SimulationCache& cache, double stat, int length, int cosines, double rho) {
  rho = std::clamp(rho, kAr1NullGrid[0], kAr1NullGrid[kGridPoints - 1]);
  const int high = std::clamp(static_cast<int>(std::upper_bound(std::begin(kAr1NullGrid), std::end(kAr1NullGrid), rho) -
                                               std::begin(kAr1NullGrid)),
                              1, kGridPoints - 1);
  const int low = high - 1;
  const double weight = (rho - kAr1NullGrid[low]) / (kAr1NullGrid[high] - kAr1NullGrid[low]);
  const NullPValues below = sharesOf(ar1Null(cache, length, cosines, low), stat);
  if (weight <= 0) return below;
  return between(below, sharesOf(ar1Null(cache, length, cosines, high), stat), weight);
}

StricterNull CalibratedTest::stricter() const {
  return bootstrap.twoSided > ar1.twoSided ? StricterNull::bootstrap : StricterNull::ar1;
}

bool CalibratedTest::significantTwoSided() const {
  return !tooDependent && ar1.twoSided < kCalibratedLevel && bootstrap.twoSided < kCalibratedLevel;
}

bool CalibratedTest::significantAbove() const {
  return !tooDependent && ar1.above < kCalibratedLevel && bootstrap.above < kCalibratedLevel;
}

bool CalibratedTest::significantBelow() const {
  return !tooDependent && ar1.below < kCalibratedLevel && bootstrap.below < kCalibratedLevel;
}

std::optional<CalibratedTest> calibratedMeanTest(SimulationCache& cache, std::span<const double> d, int horizon) {
  if (d.size() < 8 || !allFinite(d)) return std::nullopt;
  const auto [least, most] = std::minmax_element(d.begin(), d.end());
  if (*least == *most) return std::nullopt;
  const int length = static_cast<int>(d.size());
  CalibratedTest test;
  test.cosines = ewcCosineCount(length, horizon);
  std::vector<double> scratch;
  test.stat = ewcMeanT(d, cosinesOf(cache, length, test.cosines), test.cosines, scratch);
  if (!std::isfinite(test.stat)) return std::nullopt;
  double sum = 0;
  for (double v : d) sum += v;
  test.mean = sum / length;
  test.rho = firstOrderAutocorrelation(d);
  test.rhoCorrected = biasCorrectedAutocorrelation(test.rho, length);
  test.block = stationaryBlockLength(length, horizon, test.rho);
  test.tooDependent = length < kFewestBootstrapBlocks * test.block;
  test.ar1 = ar1NullPValues(cache, test.stat, length, test.cosines, test.rhoCorrected);
  test.bootstrap = bootstrapPValues(cache, d, test.mean, test.stat, test.cosines, test.block);
  return test;
}

}  // namespace oxby::stats
