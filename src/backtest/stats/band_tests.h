#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/conformal_band.h"
#include "backtest/stats/simulation_cache.h"

// Whether a band's record of hits is what its nominal share would give, tested so that
// the overlap of the outcomes is allowed for: the hits of a 1-year band are
// autocorrelated about 0.8 month to month, and a test that takes them as independent
// (Kupiec's) says "too narrow" far too often.
namespace oxby::stats {

// The points at which the PIT's distribution function is set against the uniform's.
inline constexpr std::array<double, 5> kPitPoints{0.10, 0.25, 0.50, 0.75, 0.90};

// The cosines of the long-run covariance (EWC) of T values at horizon h:
// round(0.4 T^(2/3)) at 3 and 6 months, round(0.2 T^(2/3)) at 12, at least 1.
int pitCosines(int length, int horizon);

// Uniformity of the PIT u_t of the outcomes in their bands' errors: z_{t,k} =
// 1{u_t <= p_k} - p_k at the five points above, the long-run covariance Omega =
// (1/nu) sum_j Lambda_j Lambda_j', Lambda_j = sqrt(2/T) sum_t cos(pi j (t - 1/2) / T) z_t,
// W = T zbar' Omega^-1 zbar and F = W (nu - K + 1) / (nu K), read against F(K, nu - K + 1).
struct PitTest {
  double f = 0;
  double p = 1;
  int cosines = 0;
  std::array<int, 10> tenths{};  // the PITs' histogram: [0, 0.1), ..., [0.9, 1]
};
// Empty with fewer cosines than points, a PIT that is not a number, or a covariance
// that cannot be inverted (every PIT on one side of a point).
std::optional<PitTest> pitUniformityTest(std::span<const double> pit, int horizon);

// A band's record tested: the hit rate of each band against its nominal share by the
// primary test on z_t = 1{inside} - c (two-sided p, the larger of its two nulls';
// empty where the test cannot be made, as when every outcome fell inside, or the hits
// are too dependent to judge), and the PIT's uniformity.
struct BandTests {
  std::optional<double> hitP80;
  std::optional<double> hitP95;
  std::optional<PitTest> pit;
};
BandTests bandTests(SimulationCache& cache, std::span<const BandHit> hits, int horizon);

}  // namespace oxby::stats
