#pragma once

#include "backtest/run/backtest_run.h"
#include "backtest/stats/simulation_cache.h"

namespace oxby::testing {

// The simulations' cache the tests share, as the parts of one run would: a test that
// asks for a null another test made finds it made.
inline stats::SimulationCache& simulations() {
  static stats::SimulationCache cache;
  return cache;
}

// The same with the threads of a run: two, so that the parts run side by side.
inline backtest::RunResources& runResources() {
  static backtest::RunResources resources(2);
  return resources;
}

}  // namespace oxby::testing
