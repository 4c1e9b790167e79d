// The catalogue is the one place that names a model or a forecast source: every key
// must be its own, and what is derived from the table must read as the files expect.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "backtest/catalogue/models.h"
#include "backtest/catalogue/sources.h"

namespace oxby::backtest {
namespace {

TEST(Catalogue, EveryKeyAndNameIsItsOwn) {
  // One set per field, so a text may serve as both a key and a name; only a repeat within the same
  // field makes insert report false and fail.
  std::set<std::string> keys, names, outlookNames, words;
  for (const Source& s : kSources) {
    EXPECT_TRUE(keys.insert(s.key).second) << s.key;
    EXPECT_TRUE(names.insert(s.name).second) << s.name;
    EXPECT_TRUE(outlookNames.insert(s.outlookName).second) << s.outlookName;
    EXPECT_TRUE(words.insert(s.words).second) << s.words;
  }
  std::set<std::string> models;
  for (const Model& m : kModels) {
    EXPECT_TRUE(models.insert(m.key).second) << m.key;
    // Comparing addresses shows that the lookup by number returns the table's own entry, not an
    // equal copy.
    EXPECT_EQ(&modelInfo(m.number), &m);
  }
  // Model numbers run from 1 to 12, so these are the nearest numbers outside on each side.
  EXPECT_THROW(modelInfo(0), std::out_of_range);
  EXPECT_THROW(modelInfo(13), std::out_of_range);
}

TEST(Catalogue, ModelsReadTheirOutcomesWhereTheProgramDoes) {
  struct Case {
    int model;
    SeriesId series;
    int ahead;
    int base;
    bool inPoints;
  };
  // Months count from the forecast month k. Consumer prices start from k - 2, the latest
  // published, so model 10 compares k + 1 with k - 2, three months apart, and model 12 compares k
  // + 10 with k - 2, twelve apart.
  for (const Case& c : {Case{1, kSP500, 3, 0, false}, Case{6, kTBond, 12, 0, true}, Case{8, kTBill, 6, 0, true},
                        Case{10, kCPI, 1, -2, false}, Case{12, kCPI, 10, -2, false}}) {
    SCOPED_TRACE(c.model);
    const Model& m = modelInfo(c.model);
    EXPECT_EQ(m.series(), c.series);
    EXPECT_EQ(m.ahead(), c.ahead);
    EXPECT_EQ(m.base(), c.base);
    EXPECT_EQ(m.inPoints(), c.inPoints);
  }
  EXPECT_EQ(firstModelOf(Target::CPI), 10);
}

TEST(Catalogue, EachModelHasItsOwnBaselinesAndColumns) {
  // Vectors compare element by element, so the order of the baselines is checked as well as their
  // choice.
  EXPECT_EQ(baselinesOf(1), (std::vector<SourceId>{SourceId::NoChange, SourceId::Drift, SourceId::PrevailingMean}));
  EXPECT_EQ(baselinesOf(5), (std::vector<SourceId>{SourceId::NoChange, SourceId::PrevailingMean}));
  EXPECT_EQ(baselinesOf(12),
            (std::vector<SourceId>{SourceId::NoChange, SourceId::RecentInflation, SourceId::PrevailingMean}));
  EXPECT_FALSE(forecastsModel(SourceId::ModelRestricted, 4));
  EXPECT_TRUE(forecastsModel(SourceId::RefitRestricted, 2));
  // The model's own column is the bare model key; other sources add a suffix to it.
  EXPECT_EQ(columnKey(3, SourceId::Model), "sp500_12m");
  EXPECT_EQ(columnKey(3, SourceId::ModelRestricted), "sp500_12m_ct");
  EXPECT_EQ(columnKey(9, SourceId::PrevailingMean), "tbill_12m_prevailing_mean");
  EXPECT_EQ(combinationSources(), (std::array<SourceId, 3>{SourceId::Mean, SourceId::Median, SourceId::Weighted}));
}

}  // namespace
}  // namespace oxby::backtest
