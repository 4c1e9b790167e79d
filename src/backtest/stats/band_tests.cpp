/*
 * Judges a band's record of hits in two ways: whether the share of outcomes inside each band
 * matches its nominal share, and whether the PITs are spread evenly over 0 to 1. bandTests runs
 * both on the same hits, and each of its three results can be empty without emptying the others.
 * The hit rates go through the primary mean test and its simulation cache, while the PIT test
 * builds its own covariance from cosine sums and solves a small linear system. Hits must come in
 * time order, because the cosine weights depend on position.
 */
#include "backtest/stats/band_tests.h"

#include <boost/math/distributions/fisher_f.hpp>
#include <cmath>
#include <numbers>

#include "backtest/stats/primary_test.h"

namespace oxby::stats {

namespace {

constexpr std::size_t kPoints = kPitPoints.size();
using Vector = std::array<double, kPoints>;
using Matrix = std::array<Vector, kPoints>;

// x with a x = b by elimination with partial pivoting; empty when a is singular.
std::optional<Vector> solved(Matrix a, Vector b) {
  for (std::size_t c = 0; c < kPoints; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < kPoints; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // Written as a negated comparison so that a NaN pivot is refused as well as a tiny one.
    if (!(std::fabs(a[pivot][c]) > 1e-12)) return std::nullopt;
    std::swap(a[c], a[pivot]);
    std::swap(b[c], b[pivot]);
    for (std::size_t r = c + 1; r < kPoints; ++r) {
      const double factor = a[r][c] / a[c][c];
      for (std::size_t k = c; k < kPoints; ++k) a[r][k] -= factor * a[c][k];
      b[r] -= factor * b[c];
    }
  }
  Vector x{};
  for (std::size_t c = kPoints; c-- > 0;) {
    double sum = b[c];
    for (std::size_t k = c + 1; k < kPoints; ++k) sum -= a[c][k] * x[k];
    x[c] = sum / a[c][c];
  }
  return x;
}

// The tenth a PIT falls in, its edges k x 0.1 in floating point as the common
// histogram routines compute them (so 0.3 itself, just below the edge 3 x 0.1, falls
// in the third tenth), the last tenth closed.
std::size_t tenthOf(double u) {
  int k = std::clamp(static_cast<int>(std::floor(u * 10)), 0, 9);
  if (u < k * 0.1) {
    --k;
  } else if (k < 9 && u >= (k + 1) * 0.1) {
    ++k;
  }
  return static_cast<std::size_t>(std::clamp(k, 0, 9));
}

std::optional<double> hitRateP(SimulationCache& cache, std::span<const BandHit> hits, bool BandHit::*inside,
                               double nominal, int horizon) {
  std::vector<double> z;
  z.reserve(hits.size());
  // Less the nominal share, the series has mean zero when the band holds: at 0.80 a hit adds 0.2
  // and a miss -0.8.
  for (const BandHit& hit : hits) z.push_back((hit.*inside ? 1.0 : 0.0) - nominal);
  const std::optional<MeanTest> test = primaryMeanTest(cache, z, horizon);
  if (!test || test->tooDependent) return std::nullopt;
  return test->pTwoSided;
}

}  // namespace

int pitCosines(int length, int horizon) {
  const double share = horizon >= 12 ? 0.2 : 0.4;
  // For 240 values, 240^(2/3) is about 38.6, giving 8 cosines at horizon 12 and 15 at horizon 3.
  return std::max(static_cast<int>(std::lround(share * std::pow(static_cast<double>(length), 2.0 / 3.0))), 1);
}

std::optional<PitTest> pitUniformityTest(std::span<const double> pit, int horizon) {
  const int length = static_cast<int>(pit.size());
  const int nu = pitCosines(length, horizon);
  constexpr int k = static_cast<int>(kPoints);
  // Fewer than five cosines cannot give an invertible 5 x 5 covariance; at horizon 12 this takes
  // at least 107 values.
  if (nu < k || length < 2) return std::nullopt;
  PitTest test;
  test.cosines = nu;
  std::vector<Vector> z(pit.size());
  Vector mean{};
  for (std::size_t t = 0; t < pit.size(); ++t) {
    // Must come before tenthOf, whose cast to int is undefined for a NaN.
    if (!std::isfinite(pit[t])) return std::nullopt;
    for (std::size_t j = 0; j < kPoints; ++j) {
      z[t][j] = (pit[t] <= kPitPoints[j] ? 1.0 : 0.0) - kPitPoints[j];
      mean[j] += z[t][j] / length;
    }
    ++test.tenths[tenthOf(pit[t])];
  }
  Matrix omega{};
  const double norm = std::sqrt(2.0 / length);
  for (int j = 1; j <= nu; ++j) {
    Vector lambda{};
    for (std::size_t t = 0; t < pit.size(); ++t) {
      // Each cosine sums to zero over the sample, so z needs no demeaning, and a column that never
      // changes leaves a zero row that solved refuses.
      const double c = norm * std::cos(std::numbers::pi * j * (static_cast<double>(t) + 0.5) / length);
      for (std::size_t a = 0; a < kPoints; ++a) lambda[a] += c * z[t][a];
    }
    for (std::size_t a = 0; a < kPoints; ++a)
      for (std::size_t b = 0; b < kPoints; ++b) omega[a][b] += lambda[a] * lambda[b] / nu;
  }
  const std::optional<Vector> x = solved(omega, mean);
  if (!x) return std::nullopt;
  double w = 0;
  for (std::size_t a = 0; a < kPoints; ++a) w += length * mean[a] * (*x)[a];
  // With 8 cosines the factor is 4 / 40, so W = 20 gives F = 2, read against F(5, 4).
  test.f = w * (nu - k + 1) / (static_cast<double>(nu) * k);
  if (!std::isfinite(test.f)) return std::nullopt;
  const boost::math::fisher_f_distribution<double> f(k, nu - k + 1);
  // Rounding could leave F just below zero, outside the distribution's domain.
  test.p = boost::math::cdf(boost::math::complement(f, std::max(test.f, 0.0)));
  return test;
}

BandTests bandTests(SimulationCache& cache, std::span<const BandHit> hits, int horizon) {
  BandTests tests;
  tests.hitP80 = hitRateP(cache, hits, &BandHit::inside80, 0.80, horizon);
  tests.hitP95 = hitRateP(cache, hits, &BandHit::inside95, 0.95, horizon);
  std::vector<double> pit;
  for (const BandHit& hit : hits) pit.push_back(hit.pit);
  tests.pit = pitUniformityTest(pit, horizon);
  return tests;
}

}  // namespace oxby::stats
