#include "backtest/stats/model_confidence_set.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "backtest/stats/random_draws.h"
#include "backtest/stats/reference_figures.h"

namespace oxby::stats {
namespace {

using testing::ReferenceFigures;

// A reference case's losses (loss0, loss1, ...) and its resamples of the months
// (resample0, resample1, ...).
struct ConfidenceSetInput {
  std::vector<std::vector<double>> losses;
  std::vector<std::vector<int>> resamples;
};

ConfidenceSetInput confidenceSetInput(const ReferenceFigures& ref) {
  ConfidenceSetInput in;
  for (int i = 0; ref.has("loss" + std::to_string(i)); ++i) in.losses.push_back(ref.values("loss" + std::to_string(i)));
  for (int b = 0; ref.has("resample" + std::to_string(b)); ++b) {
    const std::vector<double>& r = ref.values("resample" + std::to_string(b));
    in.resamples.emplace_back(r.begin(), r.end());
  }
  return in;
}

// The elimination and its p-values on resamples drawn apart from the program, so
// both sides use the same resamples and must agree exactly.
TEST(ModelConfidenceSet, PValuesMatchAnIndependentEliminationOnTheSameResamples) {
  const ReferenceFigures ref("mcs");
  const auto [losses, resamples] = confidenceSetInput(ref);
  ASSERT_EQ(losses.size(), 4u);
  const std::vector<McsMember> set = modelConfidenceSetFromResamples(losses, resamples, 0.10);
  const std::vector<double>& expected = ref.values("pvalues");
  ASSERT_EQ(set.size(), expected.size());
  for (std::size_t i = 0; i < set.size(); ++i) {
    EXPECT_NEAR(set[i].pValue, expected[i], 1e-12) << i;
    EXPECT_EQ(set[i].inSet, expected[i] >= 0.10) << i;
  }
  // The forecast with the least mean loss is the last one left; the one nearly a loss
  // unit worse every month is out.
  std::size_t best = 0;
  for (std::size_t i = 1; i < losses.size(); ++i)
    if (std::accumulate(losses[i].begin(), losses[i].end(), 0.0) < std::accumulate(losses[best].begin(), losses[best].end(), 0.0)) best = i;
  EXPECT_EQ(set[best].pValue, 1.0);
  EXPECT_FALSE(set[3].inSet);
}

TEST(ModelConfidenceSet, KeepsForecastsThatCannotBeToldApart) {
  NormalDraws draws(4);
  std::vector<double> a(120), b(120);
  for (std::size_t t = 0; t < a.size(); ++t) {
    a[t] = 1 + draws.next();
    b[t] = a[t];
  }
  const std::vector<McsMember> twins = modelConfidenceSet({a, b}, 3);
  ASSERT_EQ(twins.size(), 2u);
  EXPECT_TRUE(twins[0].inSet && twins[1].inSet);
  // From its seed: the same set and p-values again.
  std::vector<double> c(a);
  for (double& v : c) v += 0.1 * draws.next() + 0.05;
  const std::vector<McsMember> once = modelConfidenceSet({a, c}, 3);
  const std::vector<McsMember> again = modelConfidenceSet({a, c}, 3);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(once[i].pValue, again[i].pValue);
  EXPECT_EQ(std::max(once[0].pValue, once[1].pValue), 1.0);
}

TEST(ModelConfidenceSet, EmptyForLossesItCannotUse) {
  EXPECT_TRUE(modelConfidenceSet({}, 3).empty());
  EXPECT_TRUE(modelConfidenceSet({std::vector<double>(20, 1.0), std::vector<double>(19, 1.0)}, 3).empty());
  EXPECT_TRUE(modelConfidenceSet({std::vector<double>(5, 1.0)}, 3).empty());
  const std::vector<std::vector<double>> two{std::vector<double>(10, 1.0), std::vector<double>(10, 2.0)};
  EXPECT_TRUE(modelConfidenceSetFromResamples(two, {std::vector<int>(10, 10)}).empty());
  EXPECT_TRUE(modelConfidenceSetFromResamples(two, {std::vector<int>(9, 0)}).empty());
  const std::vector<McsMember> alone = modelConfidenceSet({std::vector<double>(20, 1.0)}, 3);
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_TRUE(alone[0].inSet);
  EXPECT_EQ(alone[0].pValue, 1.0);
}

TEST(StationaryBootstrap, BlocksHaveTheStatedMeanLengthAndWrapRound) {
  // By hand: rho 0.5 gives alpha = 1 / (0.25 x 2.25) = 16/9, and (16/9 x 431)^(1/3) = 9.16.
  EXPECT_EQ(stationaryBlockLength(431, 3, 0.5), 10);
  EXPECT_EQ(stationaryBlockLength(431, 12, 0.5), 12);
  EXPECT_EQ(stationaryBlockLength(431, 3, 0.0), 3);
  // rho 0.9: alpha = 3.24 / (0.01 x 3.61) = 89.75, (89.75 x 431)^(1/3) = 33.8.
  EXPECT_EQ(stationaryBlockLength(431, 3, 0.9), 34);
  EXPECT_EQ(stationaryBlockLength(40, 3, 0.99), 10);
  EXPECT_EQ(stationaryBlockLength(8, 12, 0.5), 2);
  // The set's rule follows its most persistent relative loss.
  const std::vector<double> alternating{1, -1, 1, -1, 1, -1, 1, -1, 1, -1, 1, -1};
  EXPECT_EQ(confidenceSetBlockLength({alternating, std::vector<double>(12, 0.0)}, 1),
            stationaryBlockLength(12, 1, 0.0));
  const std::vector<std::vector<int>>& resamples = stationaryResamples(200, 8, 500, 1);
  ASSERT_EQ(resamples.size(), 500u);
  long starts = 0, steps = 0, wraps = 0;
  for (const std::vector<int>& r : resamples) {
    ASSERT_EQ(r.size(), 200u);
    for (std::size_t t = 1; t < r.size(); ++t) {
      ASSERT_GE(r[t], 0);
      ASSERT_LT(r[t], 200);
      ++steps;
      if (r[t] == 0 && r[t - 1] == 199) ++wraps;
      else if (r[t] != r[t - 1] + 1) ++starts;
    }
  }
  // A new block with probability 1/8 (a restart that lands on the next index is not seen).
  EXPECT_NEAR(static_cast<double>(starts) / static_cast<double>(steps), 1.0 / 8 * (1 - 1.0 / 200), 0.005);
  EXPECT_GT(wraps, 0);
  EXPECT_EQ(stationaryResamples(200, 8, 500, 1), resamples);  // the same from the same seed
}


// A set whose elimination steps' own p-values fall (to 0) after the first two: a
// forecast's MCS p-value is the largest of them up to its own step, so a forecast that
// leaves later is never easier to reject than one that left before it, and at the 10 %
// level the set keeps exactly those at 10 % or more (here one at 9.7 % is out and two at
// 15.7 % are in, where the fifth's own step alone would have put it out).
TEST(ModelConfidenceSet, PValuesNeverFallAlongTheEliminationAndTheLevelIsTenPercent) {
  const ReferenceFigures ref("mcs_falling");
  const auto [losses, resamples] = confidenceSetInput(ref);
  const std::vector<double>& steps = ref.values("step_pvalues");
  ASSERT_EQ(steps.size(), 4u);
  ASSERT_LT(steps[2], steps[1]);  // the case the running maximum is for
  const std::vector<double>& expected = ref.values("pvalues");
  const bool kept[] = {true, false, true, true, true};
  for (const std::vector<McsMember>& set :
       {modelConfidenceSetFromResamples(losses, resamples), modelConfidenceSetFromResamples(losses, resamples, 0.10)}) {
    ASSERT_EQ(set.size(), 5u);
    for (std::size_t i = 0; i < set.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(set[i].pValue, expected[i], 1e-12);
      EXPECT_EQ(set[i].inSet, kept[i]);
    }
  }
  // The set on its own resamples keeps, at its default level, those at 10 % or more.
  for (const McsMember& m : modelConfidenceSet(losses, 3)) EXPECT_EQ(m.inSet, m.pValue >= 0.10) << m.pValue;
}

}  // namespace
}  // namespace oxby::stats
