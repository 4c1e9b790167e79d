#include "backtest/stats/conformal_band.h"

#include <gtest/gtest.h>

#include <cmath>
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
// the 80 % band is x[0.2] = 1.2 to x[1.8] = 2.8, the 95 % one 1.05 to 2.95, and the
// outcome 100 misses both. Known at month 4, the miss moves the levels to
// 0.2 + 0.1 (0.2 - 1) = 0.12 and 0.05 + 0.1 (0.05 - 1) = -0.045. Month 4 knows 1, 2,
// 3, 100: its empirical 80 % band is 1.3 to 70.9, widened by 1 + 0.08 (each end 0.04
// of the width 69.6 further out), and holds 50, as the 95 % one does. At month 5 that
// hit moves the levels to 0.14 and -0.04. Today's errors 1, 2, 3, 50, 100 give an
// empirical 80 % band of x[0.4] = 1.4 to x[3.6] = 80, each end moved 0.03 of its width
// 78.6 out, and a 95 % band of x[0.1] = 1.1 to x[3.9] = 95, each end moved 0.045 of
// 93.9 out, its low end below the smallest error.
TEST(ConformalBand, EachKnownOutcomeMovesTheLevel) {
  const auto record = conformalBands(oneMonthAhead({1, 2, 3, 100, 50}), 5, {}, 0.1, 240, 3);
  ASSERT_TRUE(record.coverage);
  EXPECT_EQ(record.coverage->months, 2);
  EXPECT_DOUBLE_EQ(record.coverage->inside80, 0.5);
  EXPECT_DOUBLE_EQ(record.coverage->inside95, 0.5);
  ASSERT_TRUE(record.today);
  EXPECT_NEAR(record.today->miss80, 0.14, 1e-12);
  EXPECT_NEAR(record.today->miss95, -0.04, 1e-12);
  EXPECT_NEAR(record.today->band.low80, 1.4 - 0.03 * 78.6, 1e-12);
  EXPECT_NEAR(record.today->band.high80, 80 + 0.03 * 78.6, 1e-12);
  EXPECT_NEAR(record.today->band.low95, 1.1 - 0.045 * 93.9, 1e-12);
  EXPECT_NEAR(record.today->band.high95, 95 + 0.045 * 93.9, 1e-12);
  EXPECT_LT(record.today->band.low95, 1.0);

  // Too few errors for a band today, or an error that is not a number: none.
  EXPECT_FALSE(conformalBands(oneMonthAhead({1, 2}), 2, {}, 0.1, 240, 3).today);
  EXPECT_FALSE(conformalBands(oneMonthAhead({1, 2, std::nan(""), 4}), 4, {}, 0.1, 240, 3).today);
}

// A level above the nominal one narrows the band by e^(nominal - level), never to
// nothing; and the 95 % band is widened where it would leave out part of the 80 % one.
// With a step of 0.5, the outcome 2 at month 3 is inside both bands of 1, 2, 3: the
// levels become 0.3 and 0.075, and the errors 1, 2, 2, 3 an 80 % band of 1.3 to 2.7
// moved in by (1 - e^-0.1) / 2 of its width 1.4 at each end, a 95 % band of 1.075 to
// 2.925 moved in by (1 - e^-0.025) / 2 of 1.85. With a step of 1, the outcome 2.9
// misses the 80 % band and not the 95 % one: the levels become -0.6 and 0.1, the errors
// 1, 2, 2.9, 3 an 80 % band of 1.3 to 2.97 widened 1.8 times (each end 0.4 of 1.67
// out), which the 95 % band, narrowed, must then hold.
TEST(ConformalBand, HitsNarrowTheBandAndThe95BandHoldsThe80Band) {
  const auto narrowed = conformalBands(oneMonthAhead({1, 2, 3, 2}), 4, {}, 0.5, 240, 3).today;
  ASSERT_TRUE(narrowed);
  EXPECT_NEAR(narrowed->miss80, 0.3, 1e-12);
  EXPECT_NEAR(narrowed->miss95, 0.075, 1e-12);
  const double in80 = (1 - std::exp(-0.1)) * 0.7;
  const double in95 = (1 - std::exp(-0.025)) * 0.925;
  EXPECT_NEAR(narrowed->band.low80, 1.3 + in80, 1e-12);
  EXPECT_NEAR(narrowed->band.high80, 2.7 - in80, 1e-12);
  EXPECT_NEAR(narrowed->band.low95, 1.075 + in95, 1e-12);
  EXPECT_NEAR(narrowed->band.high95, 2.925 - in95, 1e-12);

  const auto record = conformalBands(oneMonthAhead({1, 2, 3, 2.9}), 4, {}, 1.0, 240, 3);
  ASSERT_TRUE(record.coverage && record.today);
  EXPECT_DOUBLE_EQ(record.coverage->inside80, 0.0);
  EXPECT_DOUBLE_EQ(record.coverage->inside95, 1.0);
  EXPECT_NEAR(record.today->miss80, -0.6, 1e-12);
  EXPECT_NEAR(record.today->miss95, 0.1, 1e-12);
  EXPECT_NEAR(record.today->band.low80, 1.3 - 0.4 * 1.67, 1e-12);
  EXPECT_NEAR(record.today->band.high80, 2.97 + 0.4 * 1.67, 1e-12);
  EXPECT_DOUBLE_EQ(record.today->band.low95, record.today->band.low80);
  EXPECT_DOUBLE_EQ(record.today->band.high95, record.today->band.high80);
}

// The factor joins its two pieces at the nominal level with the same slope: in
// proportion below it, without limit, and by e^d above it.
TEST(ConformalBand, WidthFactorOfALevel) {
  struct Case {
    double nominal, miss, factor;
  };
  for (const Case& c : {Case{0.20, 0.20, 1.0}, Case{0.20, -0.80, 2.0}, Case{0.05, -2.95, 4.0},
                        Case{0.20, 0.70, std::exp(-0.5)}, Case{0.05, 10.05, std::exp(-10.0)}}) {
    SCOPED_TRACE(c.miss);
    EXPECT_NEAR(oxby::stats::calibratedWidthFactor(c.nominal, c.miss), c.factor, 1e-12);
  }
}

// No month's band knows an outcome that is not yet known: the errors known after a
// month, whatever they are, change neither that month's band nor any earlier one, nor
// the levels reached, nor the bands drawn at `asOf`.
TEST(ConformalBand, EachBandKnowsOnlyTheOutcomesKnownAtItsMonth) {
  std::mt19937 draws(7);
  std::normal_distribution<double> normal;
  std::vector<DatedError> errors;
  for (int k = 0; k < 400; ++k) errors.push_back({k, k + 12, normal(draws) * (k > 200 ? 3.0 : 1.0)});
  const int asOf = 300;
  std::vector<DatedError> other = errors;
  for (DatedError& e : other)
    if (e.knownFrom > asOf) e.error = 50 * normal(draws);
  const auto record = conformalBands(errors, asOf);
  const auto changed = conformalBands(other, asOf);
  ASSERT_TRUE(record.today && changed.today);
  EXPECT_EQ(record.today->miss80, changed.today->miss80);
  EXPECT_EQ(record.today->miss95, changed.today->miss95);
  EXPECT_EQ(record.today->band.low95, changed.today->band.low95);
  EXPECT_EQ(record.today->band.high80, changed.today->band.high80);
  // The record up to the forecasts of asOf is the same: each month's hit depends on
  // its own outcome and the ones known before its month.
  const auto upTo = [&](const std::vector<DatedError>& all) {
    std::vector<bool> counted(all.size());
    for (std::size_t i = 0; i < counted.size(); ++i) counted[i] = all[i].forecastMonth <= asOf - 12;
    return conformalBands(all, asOf, counted).hits;
  };
  const auto hits = upTo(errors);
  const auto hitsChanged = upTo(other);
  ASSERT_EQ(hits.size(), hitsChanged.size());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i].inside80, hitsChanged[i].inside80) << i;
    EXPECT_EQ(hits[i].inside95, hitsChanged[i].inside95) << i;
  }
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
