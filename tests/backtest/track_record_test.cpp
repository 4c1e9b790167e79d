#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "backtest/backtest_scores.h"
#include "backtest/forecast_family.h"
#include "backtest/monthly_history.h"
#include "backtest/portfolio_returns.h"
#include "backtest/stats/test_size.h"
#include "backtest/track_record.h"
#include "backtest/walk_forward_refit.h"

namespace oxby::backtest {
namespace {

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

// The whole table as the tool reads it, earnings and dividends three months late,
// refitted on 240 months: every forecast, baseline and score of the track record.
struct WholeTable {
  MonthlyHistory history;
  BacktestResult fixed;
  RefitRun refit;
  std::array<ModelFamily, kModelCount> families;
  std::vector<ScoreRow> scores;
};

const WholeTable& wholeTable() {
  static const WholeTable table = [] {
    WholeTable t;
    const HistoryLoad load = loadHistory(kRoot / "data/source/us-monthly.csv");
    EXPECT_TRUE(load.ok()) << load.error;
    t.history = load.history;
    t.fixed = runBacktest(t.history, programModels());
    t.refit = runRefit(t.history, t.fixed, programModels(), RefitWindow{240});
    t.families = forecastFamilies(t.history, t.fixed, &t.refit);
    t.scores = scoreRows(t.history, t.fixed, t.families);
    return t;
  }();
  return table;
}

// Every verdict of the whole table stands on a test whose false-alarm rate, measured on
// series as long and as dependent as the loss differences, lies within 2 to 9 %; where
// it does not, the verdict is withheld. On the same series the old Newey-West test with
// h - 1 lags says "significant" far more often than 5 %: a return to it fails here.
TEST(TrackRecord, EveryVerdictStandsOnAMeasuredSize) {
  const WholeTable& t = wholeTable();
  ASSERT_GT(t.scores.size(), 400u);
  int judged = 0;
  int withheld = 0;
  double primarySum = 0;
  double neweyWestSum = 0;
  for (const ScoreRow& row : t.scores) {
    for (bool squared : {false, true}) {
      const LossScore& s = squared ? row.squared : row.absolute;
      SCOPED_TRACE(forecastKey(row.model, row.forecast) + " " + periodKey(row.period) + " " + baselineKey(row.baseline) +
                   (squared ? " sq" : " abs"));
      if (s.verdict == Verdict::TooFew || s.verdict == Verdict::Untested) continue;
      if (s.verdict == Verdict::TooDependent) {
        EXPECT_FALSE(stats::sizeHolds(s.size)) << s.size;
        ++withheld;
        continue;
      }
      EXPECT_GE(s.size, stats::kSizeLow);
      EXPECT_LE(s.size, stats::kSizeHigh);
      const std::vector<double> d = lossDifferences(t.history, t.fixed, t.families[static_cast<std::size_t>(row.model - 1)],
                                                    row.forecast, row.baseline, row.period, squared);
      ASSERT_EQ(static_cast<int>(d.size()), row.months);
      EXPECT_EQ(stats::measuredSize(d, horizonOf(row.model)), s.size);  // repeats from its seed
      primarySum += s.size;
      neweyWestSum += stats::measuredSizeNeweyWest(d, horizonOf(row.model));
      ++judged;
    }
  }
  ASSERT_GT(judged, 400);
  EXPECT_LT(withheld, judged);
  // On these series the Newey-West test's false alarms run at several times 5 %.
  EXPECT_GT(neweyWestSum / judged, 2 * primarySum / judged);
  EXPECT_GT(neweyWestSum / judged, 0.15);
}

}  // namespace
}  // namespace oxby::backtest
