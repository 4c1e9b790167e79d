#pragma once

#include <cstdint>
#include <random>
#include <span>

// Random numbers that repeat from their seed on every standard library: the engine
// std::mt19937_64 is fully specified by the standard, but its distributions are not,
// so the uniform and normal draws are made here from the engine's raw bits.
namespace oxby::stats {

using Engine = std::mt19937_64;

// A uniform draw in [0, 1): the top 53 bits of one engine output.
double uniform01(Engine& engine);

// A uniform index in 0..n-1 (n > 0), by rejection, so every index is equally likely.
std::uint64_t uniformIndex(Engine& engine, std::uint64_t n);

// Standard normal draws by the polar method of Marsaglia and Bray (1964), both of
// each pair used: u, v uniform in (-1, 1), the high and the low 32 bits of one
// engine output each as (a + 1/2) / 2^31 - 1, drawn again until s = u^2 + v^2 < 1;
// then u sqrt(-2 ln s / s) and v sqrt(-2 ln s / s).
class NormalDraws {
 public:
  explicit NormalDraws(std::uint64_t seed) : engine_(seed) {}
  double next();

 private:
  Engine engine_;
  double spare_ = 0;
  bool hasSpare_ = false;
};

// A pool of normal draws has `rows` rows seeded from `seed`: row r is
// NormalDraws(seed + r), so a row's draws do not depend on how long a series was asked
// for before. The run's SimulationCache keeps the pools (simulation_cache.h).

}  // namespace oxby::stats
