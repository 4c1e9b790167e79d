#include "backtest/stats/random_draws.h"
#include "backtest/stats/simulation_cache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>
#include <vector>

namespace oxby::stats {

double uniform01(Engine& engine) { return static_cast<double>(engine() >> 11) * 0x1.0p-53; }

std::uint64_t uniformIndex(Engine& engine, std::uint64_t n) {
  // Draws above the largest multiple of n would favour the low indices.
  const std::uint64_t limit = ~std::uint64_t{0} - (~std::uint64_t{0} % n + 1) % n;
  std::uint64_t draw = engine();
  while (draw > limit) draw = engine();
  return draw % n;
}

double NormalDraws::next() {
  if (hasSpare_) {
    hasSpare_ = false;
    return spare_;
  }
  // A point drawn uniformly in the unit disc (by rejection from the square) gives two
  // independent normals from one logarithm and no sine or cosine.
  // Each engine output gives both coordinates, 32 bits each, as (a + 1/2) / 2^31 - 1.
  double u = 0, v = 0, s = 0;
  do {
    const std::uint64_t bits = engine_();
    u = (static_cast<double>(bits >> 32) + 0.5) * 0x1.0p-31 - 1.0;
    v = (static_cast<double>(bits & 0xffffffffu) + 0.5) * 0x1.0p-31 - 1.0;
    s = u * u + v * v;
  } while (s >= 1.0);
  const double factor = std::sqrt(-2.0 * std::log(s) / s);
  spare_ = v * factor;
  hasSpare_ = true;
  return u * factor;
}

}  // namespace oxby::stats

namespace oxby::stats {

namespace {

// Rows at least as long as a monthly history since the 1960s, so a run on such data
// makes its pool once.
constexpr int kPoolStep = 256;
constexpr int kLeastCapacity = 768;

// Rows of single-precision draws, rows x capacity, row-major: half the memory of
// doubles, and the simulations need the draws' distribution, not their last bits.
std::vector<float> normalPool(const Workers& workers, std::uint64_t seed, int rows, int capacity) {
  std::vector<float> pool(static_cast<std::size_t>(rows) * static_cast<std::size_t>(capacity), 0.0f);
  workers.forEach(static_cast<std::size_t>(rows), [&](std::size_t row) {
    const int r = static_cast<int>(row);
    NormalDraws draws(seed + static_cast<std::uint64_t>(r));
    float* out = pool.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(capacity);
    for (int t = 0; t < capacity; ++t) out[t] = static_cast<float>(draws.next());
  });
  return pool;
}

}  // namespace

std::span<const float> SimulationCache::normalRow(std::uint64_t seed, int rows, int row, int length) {
  const int capacity = std::max(kLeastCapacity, (length + kPoolStep - 1) / kPoolStep * kPoolStep);
  const std::vector<float>& pool =
      pools_.get({seed, rows, capacity}, [&] { return normalPool(workers_, seed, rows, capacity); });
  return {pool.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(capacity),
          static_cast<std::size_t>(length)};
}

}  // namespace oxby::stats
