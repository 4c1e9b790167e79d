#include "backtest/stats/conformal_band.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using oxby::stats::conformalBands;
using oxby::stats::DatedError;

std::vector<DatedError> oneMonthAhead(const std::vector<double>& e) {
  std::vector<DatedError> errors;
  for (int k = 0; k < static_cast<int>(e.size()); ++k) errors.push_back({k, k + 1, e[static_cast<std::size_t>(k)]});
  return errors;
}

// Worked by hand with a step of 0.1 and bands from 3 errors. Month 3 knows 1, 2, 3:
// the 80 % band is 1.2 to 2.8, the 95 % one 1.05 to 2.95, and the outcome 100 misses
// both. Known at month 4, the miss moves the levels to 0.2 + 0.1 (0.2 - 1) = 0.12 and
// 0.05 + 0.1 (0.05 - 1) = -0.045 (the widest band, 1 to 100). Month 4 knows 1, 2, 3,
// 100: its 80 % band runs from x[0.18] = 1.18 to x[2.82] = 82.54 and holds 50, as the
// 95 % one does. At month 5 that hit moves the levels to 0.14 and -0.04: today's 80 %
// band from 1, 2, 3, 50, 100 runs from x[0.28] = 1.28 to x[3.72] = 86.
TEST(ConformalBand, EachKnownOutcomeMovesTheLevel) {
  const auto record = conformalBands(oneMonthAhead({1, 2, 3, 100, 50}), 5, {}, 0.1, 240, 3);
  ASSERT_TRUE(record.coverage);
  EXPECT_EQ(record.coverage->months, 2);
  EXPECT_DOUBLE_EQ(record.coverage->inside80, 0.5);
  EXPECT_DOUBLE_EQ(record.coverage->inside95, 0.5);
  ASSERT_TRUE(record.today);
  EXPECT_NEAR(record.today->miss80, 0.14, 1e-12);
  EXPECT_NEAR(record.today->miss95, -0.04, 1e-12);
  EXPECT_NEAR(record.today->band.low80, 1.28, 1e-12);
  EXPECT_NEAR(record.today->band.high80, 86.0, 1e-12);
  EXPECT_DOUBLE_EQ(record.today->band.low95, 1.0);
  EXPECT_DOUBLE_EQ(record.today->band.high95, 100.0);

  // Too few errors for a band today, or an error that is not a number: none.
  EXPECT_FALSE(conformalBands(oneMonthAhead({1, 2}), 2, {}, 0.1, 240, 3).today);
  EXPECT_FALSE(conformalBands(oneMonthAhead({1, 2, std::nan(""), 4}), 4, {}, 0.1, 240, 3).today);
}

// With no step the levels stay nominal: the calibrated bands are the empirical ones,
// month by month, for outcomes known 12 months on from a window of 240.
TEST(ConformalBand, WithoutAStepItIsTheEmpiricalBand) {
  std::mt19937 draws(11);
  std::normal_distribution<double> normal;
  std::vector<DatedError> errors;
  for (int k = 0; k < 600; ++k) errors.push_back({k, k + 12, normal(draws)});
  std::vector<bool> counted(errors.size());
  for (std::size_t i = 0; i < counted.size(); ++i) counted[i] = i >= 300;
  const auto still = conformalBands(errors, 611, counted, 0.0);
  const auto empirical = oxby::stats::bandCoverage(errors, counted);
  ASSERT_TRUE(still.coverage && empirical);
  EXPECT_EQ(still.coverage->months, empirical->months);
  EXPECT_DOUBLE_EQ(still.coverage->inside80, empirical->inside80);
  EXPECT_DOUBLE_EQ(still.coverage->inside95, empirical->inside95);
  std::vector<double> known;
  for (const DatedError& e : errors)
    if (e.knownFrom <= 611) known.push_back(e.error);
  EXPECT_DOUBLE_EQ(still.today->band.low80, oxby::stats::empiricalBand(known)->low80);
  EXPECT_DOUBLE_EQ(still.today->band.high95, oxby::stats::empiricalBand(known)->high95);

  // Outcomes known out of the order of their forecasts give the same bands as a
  // window rebuilt each month would.
  std::vector<DatedError> shuffled = errors;
  for (std::size_t i = 0; i + 1 < shuffled.size(); i += 2) std::swap(shuffled[i].knownFrom, shuffled[i + 1].knownFrom);
  const auto out = conformalBands(shuffled, 611, counted, 0.0);
  const auto reference = oxby::stats::bandCoverage(shuffled, counted);
  ASSERT_TRUE(out.coverage && reference);
  EXPECT_DOUBLE_EQ(out.coverage->inside80, reference->inside80);
}

}  // namespace
