#include "forecast/regression_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "support/reference_data.h"

namespace oxby {
namespace {

using testing::fillReferenceData;
using testing::ReferenceData;

struct ReferenceCase {
  ReferenceData set;
  int n;
  std::array<float, kModelCount> expected;
};

TEST(EvaluateModels, ReferenceDataSetsGiveTheTwelveResults) {
  const std::array<float, kModelCount> constant{
      1.03295958f, 1.0743953f,  1.21996057f, 0.975904763f, 0.965781152f, 0.918083966f,
      0.95436877f, 0.912514567f, 0.919957638f, 1.00278282f, 1.00439644f, 1.01127636f};
  const std::array<float, kModelCount> trend{
      1.02139044f, 1.01145732f, 1.03375375f, 0.994153738f, 0.989810884f, 0.945233643f,
      1.02983677f, 1.11075342f, 1.01716685f, 1.01332855f, 1.02866983f, 1.05499613f};
  const ReferenceCase cases[] = {
      {ReferenceData::kConstant, 62, constant}, {ReferenceData::kConstant, 324, constant},
      {ReferenceData::kTrend, 62, trend},       {ReferenceData::kTrend, 200, trend},
      {ReferenceData::kTrend, 400, trend},
  };
  for (const ReferenceCase& c : cases) {
    ObservationTable table;
    fillReferenceData(table, c.set, c.n);
    const ForecastVector y = evaluateModels(table, c.n);
    for (int m = 1; m <= kModelCount; ++m) {
      EXPECT_EQ(y.y(m), c.expected[static_cast<std::size_t>(m - 1)])
          << "Y(" << m << ") at N = " << c.n << (c.set == ReferenceData::kTrend ? " trend" : " constant");
    }
  }
}

TEST(EvaluateModels, OnlyMonthsWithSixtyOneEarlierMonthsCanBeEvaluated) {
  EXPECT_FALSE(canEvaluateModels(0));
  EXPECT_FALSE(canEvaluateModels(61));
  EXPECT_TRUE(canEvaluateModels(62));
  EXPECT_TRUE(canEvaluateModels(400));
  EXPECT_FALSE(canEvaluateModels(401));
  // A refused month reads nothing and gives no forecast.
  ObservationTable table;
  fillReferenceData(table, ReferenceData::kConstant, 61);
  for (int n : {-5, 0, 61, 401}) {
    const ForecastVector y = evaluateModels(table, n);
    for (int m = 1; m <= kModelCount; ++m) EXPECT_EQ(y.y(m), 0.0f) << "N = " << n;
  }
}

struct ReadCase {
  SeriesId series;
  int offset;  // the slot N + offset is changed
  double factor;
  std::set<int> changed;  // the results that move
};

// Which results a change of one slot moves: the oldest slot each model reads, one slot
// older (read by none), the months of the lagged series not yet published, and the
// current rates, which every model reads.
TEST(EvaluateModels, AChangedSlotMovesOnlyTheModelsThatReadIt) {
  const std::set<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const ReadCase cases[] = {
      {kCPI, -61, 1.1, {11}},
      {kUnemp, -26, 1.1, {7}},
      {kSP500, -24, 1.1, {4, 5, 9}},
      {kPrime, -12, 1.1, {1, 2, 3}},
      {kTBill, -47, 1.1, {2, 9, 10, 12}},
      {kTBond, -47, 1.1, {2, 8, 9}},
      {kSPDivM, -47, 1.1, {2, 7, 8}},
      {kSPPEM, -47, 1.1, {10, 12}},
      {kCPI, -62, 1.1, {}},
      {kUnemp, -27, 1.1, {}},
      {kSP500, -25, 1.1, {}},
      {kPrime, -13, 1.1, {}},
      {kTBill, -48, 1.1, {}},
      {kTBond, -48, 1.1, {}},
      {kSPDivM, -48, 1.1, {}},
      {kSPPEM, -48, 1.1, {}},
      {kCPI, -1, 1.1, {}},
      {kUnemp, -1, 1.1, {}},
      {kCPI, 0, 1.1, {}},
      {kUnemp, 0, 1.1, {}},
      {kTBill, 0, 1.01, all},
      {kTBond, 0, 1.01, all},
  };
  const int n = 100;
  ObservationTable base;
  fillReferenceData(base, ReferenceData::kTrend, n);
  const ForecastVector before = evaluateModels(base, n);
  auto changedResults = [&](const ObservationTable& table) {
    const ForecastVector after = evaluateModels(table, n);
    std::set<int> changed;
    for (int m = 1; m <= kModelCount; ++m) {
      if (after.y(m) != before.y(m)) changed.insert(m);
    }
    return changed;
  };
  for (const ReadCase& c : cases) {
    ObservationTable table = base;
    // A slot above the count holds 0; give it a value near the latest one.
    const int slot = n + c.offset;
    const int source = std::min(slot, base.count(c.series));
    table.setValue(c.series, slot, base.at(c.series, source) * c.factor);
    EXPECT_EQ(changedResults(table), c.changed)
        << seriesInfo(c.series).fileName << "[N" << (c.offset < 0 ? "" : "+") << c.offset << "]";
  }
  // Values left in the slots after the current month are never read.
  ObservationTable later = base;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    for (int t = later.count(s) + 1; t <= n + 3; ++t) later.setValue(s, t, 9999.0);
  }
  EXPECT_TRUE(changedResults(later).empty());
}

}  // namespace
}  // namespace oxby
