#include <benchmark/benchmark.h>

#include "allocation/portfolio_search.h"

namespace {

oxby::AllocationInputs inputs(float stocks, float bonds, float bills) {
  oxby::AllocationInputs in;
  in.r(oxby::kStocks) = stocks;
  in.r(oxby::kBonds) = bonds;
  in.r(oxby::kBills) = bills;
  in.s(oxby::kStocks) = static_cast<float>(9.3937);
  in.s(oxby::kBonds) = static_cast<float>(7.95939);
  in.s(oxby::kBills) = static_cast<float>(0.993707418);
  return in;
}

// Ranking, outcome and both searches, as one forecast run's allocation step.
void allocationStep(benchmark::State& state, oxby::AllocationInputs in) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(in);
    oxby::AllocationResult result = oxby::computeAllocation(in);
    benchmark::DoNotOptimize(result);
  }
}

// A mix where bills are riskiest, so the conservative search travels far from its start.
oxby::AllocationInputs riskyBills() {
  oxby::AllocationInputs in = inputs(5, 4, 3);
  in.s(oxby::kStocks) = 1.0f;
  in.s(oxby::kBonds) = 2.0f;
  in.s(oxby::kBills) = 50.0f;
  return in;
}

}  // namespace

BENCHMARK_CAPTURE(allocationStep, constant_data_set, inputs(20.6863174f, 16.9615269f, 5.84211588f));
BENCHMARK_CAPTURE(allocationStep, trend_data_set, inputs(8.74100494f, 11.395854f, 6.4234066f));
BENCHMARK_CAPTURE(allocationStep, three_assets_bills_riskiest, riskyBills());
BENCHMARK_CAPTURE(allocationStep, two_assets, inputs(3, 2, 0));
