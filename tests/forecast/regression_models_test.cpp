#include "forecast/regression_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "store/series_files.h"
#include "support/reference_data.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::fillReferenceData;
using testing::ReferenceData;
using testing::TempDir;
using testing::TestSession;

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

// The nine data files of a folder of the project, loaded as at start-up.
void loadDataFolder(TestSession& session, const TempDir& dir, const std::string& folder) {
  for (const char* name : {"ISTYR", "SP500", "PRIME", "TBILL", "TBOND", "CPI", "UNEMP", "SPDIVM", "SPPEM"}) {
    std::ifstream in(std::filesystem::path(OXBY_SOURCE_DIR) / folder / name, std::ios::binary);
    dir.write(name, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  loadAllData(session.state);
}

// On random-walk histories and on the real data every term, moving average and
// window mean is inexact, so the roundings to single precision show in the last
// bits of the results. The months of the real data after the latest ones are those
// where leaving one model's terms unrounded changes that model's result (every
// model but Y(10), whose terms are too small to move it). The expected values come
// from the independent model of the report (tests/reference/report_reference.py),
// printed by tests/reference/model_results.py (--search found the months).
TEST(EvaluateModels, RealisticDataGiveTheTwelveResultsBitForBit) {
  struct Case {
    const char* folder;
    int n;
    std::array<float, kModelCount> expected;
  };
  const Case cases[] = {
      {"tests/reference/cases/random_walk_01", 69, {1.01232517f, 1.03885376f, 0.979012907f, 0.998440504f, 1.02597737f, 1.05950868f, 1.03681922f, 0.969122052f, 0.817258298f, 1.00970256f, 1.02405405f, 1.04054332f}},
      {"tests/reference/cases/random_walk_06", 76, {0.967660606f, 0.908508837f, 0.828024328f, 1.02604294f, 1.0738045f, 1.12655306f, 1.00710881f, 0.999172151f, 0.948888004f, 1.00977337f, 1.02751458f, 1.08383441f}},
      {"tests/reference/cases/random_walk_09", 72, {1.02520275f, 1.08070242f, 1.09127533f, 0.987992287f, 0.999728203f, 0.89978826f, 0.959868014f, 0.986410797f, 1.05324709f, 1.00659513f, 1.00809085f, 1.01226449f}},
      {"data/1963-1989", 324, {1.00742781f, 1.0283587f, 1.01961029f, 1.02207267f, 1.04524183f, 1.08630621f, 1.01072049f, 0.976572871f, 0.913552403f, 1.01427507f, 1.02796364f, 1.04774821f}},
      {"data/2001-2025", 299, {0.979777694f, 0.965221286f, 0.803906381f, 1.02731478f, 1.03607523f, 1.06441379f, 1.08570099f, 1.105479f, 1.14738774f, 1.00655353f, 1.01510751f, 1.02598107f}},
      {"data/1963-1989", 235, {1.08513868f, 1.17979264f, 1.37348068f, 0.939281046f, 0.888589621f, 0.77573365f, 0.83423239f, 0.789225757f, 0.619893074f, 1.00925291f, 1.01256394f, 1.01960111f}},
      {"data/2001-2025", 230, {1.03964972f, 1.05969322f, 0.913882315f, 1.0002476f, 1.015975f, 1.11061788f, 1.0395174f, 0.942966998f, 1.07217324f, 0.999185205f, 1.01024759f, 1.01502132f}},
      {"data/2001-2025", 257, {0.841258228f, 0.795549512f, 0.720394969f, 0.957590699f, 0.994636595f, 1.05195749f, 1.13116503f, 1.41004288f, 9.14427662f, 1.02540517f, 1.24700296f, 3.27648902f}},
      {"data/2001-2025", 258, {0.793108463f, 0.817614675f, 0.72671169f, 0.950155497f, 0.970669925f, 1.00127149f, 1.14745796f, 1.31112456f, 6.33799362f, 1.02386069f, 1.17484426f, 2.52709961f}},
      {"data/2001-2025", 268, {0.963060975f, 0.901482761f, 0.65042001f, 1.05167747f, 1.06735551f, 1.00213075f, 1.05343866f, 1.07506084f, 1.37534058f, 1.01474094f, 1.05259168f, 1.27020061f}},
      {"data/2001-2025", 293, {0.964791298f, 0.944270372f, 0.819218934f, 0.995512545f, 1.00376582f, 1.01342702f, 1.03698301f, 1.00946343f, 1.04680717f, 1.00788438f, 1.01178956f, 1.01725733f}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TestSession session;
    loadDataFolder(session, dir, c.folder);
    ASSERT_LE(c.n, session.state.table.count(kSP500)) << c.folder;
    const ForecastVector y = evaluateModels(session.state.table, c.n);
    for (int m = 1; m <= kModelCount; ++m) {
      EXPECT_EQ(y.y(m), c.expected[static_cast<std::size_t>(m - 1)]) << "Y(" << m << ") at N = " << c.n << " on " << c.folder;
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
