#include "backtest/stats/empirical_band.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>

namespace {

using oxby::stats::Band;
using oxby::stats::bandCoverage;
using oxby::stats::DatedError;
using oxby::stats::empiricalBand;
using oxby::stats::quantileOfSorted;

std::vector<double> oneTo(int n) {
  std::vector<double> v(static_cast<std::size_t>(n));
  std::iota(v.begin(), v.end(), 1.0);
  return v;
}

TEST(EmpiricalBand, QuantilesInterpolateBetweenOrderStatistics) {
  // 1..30 shuffled: h = 29 p, so the 10 % quantile is x[2.9] = 3.9, the 90 % one
  // x[26.1] = 27.1, the 2.5 % one x[0.725] = 1.725 and the 97.5 % one x[28.275] = 29.275.
  std::vector<double> errors = oneTo(30);
  std::shuffle(errors.begin(), errors.end(), std::mt19937(7));
  const std::optional<Band> band = empiricalBand(errors);
  ASSERT_TRUE(band);
  EXPECT_DOUBLE_EQ(band->low80, 3.9);
  EXPECT_DOUBLE_EQ(band->high80, 27.1);
  EXPECT_DOUBLE_EQ(band->low95, 1.725);
  EXPECT_DOUBLE_EQ(band->high95, 29.275);

  const std::vector<double> two{-1.0, 3.0};
  EXPECT_DOUBLE_EQ(quantileOfSorted(two, 0.0), -1.0);
  EXPECT_DOUBLE_EQ(quantileOfSorted(two, 0.25), 0.0);
  EXPECT_DOUBLE_EQ(quantileOfSorted(two, 1.0), 3.0);
}

TEST(EmpiricalBand, TakesOnlyTheLatestErrorsAndNeedsEnoughOfThem) {
  // 1..300 in time order: the last 240 are 61..300, h = 239 p, so the 10 % quantile
  // is 61 + 23.9 = 84.9 and the 97.5 % one 61 + 233.025 = 294.025.
  const std::optional<Band> band = empiricalBand(oneTo(300));
  ASSERT_TRUE(band);
  EXPECT_DOUBLE_EQ(band->low80, 84.9);
  EXPECT_DOUBLE_EQ(band->high95, 294.025);
  EXPECT_DOUBLE_EQ(empiricalBand(oneTo(300), 10, 5)->low80, 291.9);

  // Drawn from 24, but marked as from few errors below 20 per month of the horizon.
  static_assert(oxby::stats::fewErrorsForBand(59, 3) && !oxby::stats::fewErrorsForBand(60, 3));
  static_assert(oxby::stats::fewErrorsForBand(239, 12) && !oxby::stats::fewErrorsForBand(240, 12));
  EXPECT_FALSE(empiricalBand(oneTo(23)));
  EXPECT_TRUE(empiricalBand(oneTo(24)));
  EXPECT_FALSE(empiricalBand({}));
  std::vector<double> broken = oneTo(40);
  broken[39] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(empiricalBand(broken));
}

TEST(EmpiricalBand, CoverageUsesOnlyTheErrorsKnownAtEachMonth) {
  // Errors of a 3-month forecast, known 3 months after it was made. With bands from
  // at least three errors: month 5 knows those of months 0 to 2 (1, 2, 3): 80 % band
  // 1.2 to 2.8, 95 % band 1.05 to 2.95; its own error 100 falls outside both. Month
  // 6 knows 1, 2, 3, 9: the 80 % band is 1.3 to 7.2, which holds its error 2.5; the
  // 95 % band 1.075 to 8.55 too. Months 0 to 4 know fewer than three and are not counted.
  const std::vector<double> e{1, 2, 3, 9, 9, 100, 2.5};
  std::vector<DatedError> errors;
  for (int k = 0; k < static_cast<int>(e.size()); ++k) errors.push_back({k, k + 3, e[static_cast<std::size_t>(k)]});
  const auto coverage = bandCoverage(errors, {}, 240, 3);
  ASSERT_TRUE(coverage);
  EXPECT_EQ(coverage->months, 2);
  EXPECT_DOUBLE_EQ(coverage->inside80, 0.5);
  EXPECT_DOUBLE_EQ(coverage->inside95, 0.5);

  // Only the months chosen are scored, though all errors known build the bands.
  std::vector<bool> counted(e.size(), false);
  counted[6] = true;
  const auto last = bandCoverage(errors, counted, 240, 3);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->months, 1);
  EXPECT_DOUBLE_EQ(last->inside80, 1.0);
  EXPECT_FALSE(bandCoverage(std::vector<DatedError>(errors.begin(), errors.begin() + 5), {}, 240, 3));
}

TEST(EmpiricalBand, CoverageOfALongRecordIsThatOfEachMonthsOwnBand) {
  // 600 months of a 12-month forecast with a few ties: each month's band built afresh
  // from the errors known then, the last 240 of them, against the coverage's figures.
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 3);
  std::vector<DatedError> errors;
  for (int k = 0; k < 600; ++k) errors.push_back({k, k + 12, std::round(noise(random) * 4) / 4});
  for (bool outOfOrder : {false, true}) {
    SCOPED_TRACE(outOfOrder ? "outcomes known out of order" : "outcomes known in order");
    // One outcome published late: the known errors are then no longer a run from the first.
    if (outOfOrder) errors[100].knownFrom = 130;
    int months = 0;
    int inside80 = 0;
    int inside95 = 0;
    for (const DatedError& now : errors) {
      std::vector<double> known;
      for (const DatedError& e : errors)
        if (e.knownFrom <= now.forecastMonth) known.push_back(e.error);
      const std::optional<Band> band = empiricalBand(known);
      if (!band) continue;
      ++months;
      inside80 += now.error >= band->low80 && now.error <= band->high80;
      inside95 += now.error >= band->low95 && now.error <= band->high95;
    }
    const auto coverage = bandCoverage(errors);
    ASSERT_TRUE(coverage);
    EXPECT_EQ(coverage->months, months);
    EXPECT_EQ(coverage->inside80, static_cast<double>(inside80) / months);
    EXPECT_EQ(coverage->inside95, static_cast<double>(inside95) / months);
  }
}

}  // namespace

namespace {

// A band leans when its 80 % range leaves out an error of zero, the forecast itself:
// 1..30 less 2 runs -1..28, its 80 % range 1.9 to 25.1, and 28 of the 30 outcomes ran
// above the forecast; mirrored, below. A band holding zero, or too few errors, has none.
TEST(EmpiricalBand, ABandThatLeavesOutItsForecastSaysWhichWayItLeans) {
  std::vector<double> errors = oneTo(30);
  for (double& e : errors) e -= 2;
  const auto up = oxby::stats::bandLean(errors);
  ASSERT_TRUE(up);
  EXPECT_TRUE(up->above);
  EXPECT_DOUBLE_EQ(up->share, 28.0 / 30.0);
  for (double& e : errors) e = -e;
  const auto down = oxby::stats::bandLean(errors);
  ASSERT_TRUE(down);
  EXPECT_FALSE(down->above);
  EXPECT_DOUBLE_EQ(down->share, 28.0 / 30.0);
  for (double& e : errors) e += 15;  // -13..16: holds zero
  EXPECT_FALSE(oxby::stats::bandLean(errors));
  EXPECT_FALSE(oxby::stats::bandLean(oneTo(20)));
  // Only the band's own window counts: the last 240 of 300 errors, all above zero.
  std::vector<double> old(60, -5.0);
  const std::vector<double> recent = oneTo(240);
  old.insert(old.end(), recent.begin(), recent.end());
  EXPECT_DOUBLE_EQ(oxby::stats::bandLean(old)->share, 1.0);
}

}  // namespace
