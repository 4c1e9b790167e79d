#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/run/forecast_family.h"
#include "backtest/run/portfolio_returns.h"
#include "backtest/stats/sharpe_difference.h"
#include "backtest/run/walk_forward_refit.h"

namespace oxby::backtest {

// The track record's verdicts on the whole family of forecasts at once: every score,
// the forecasts that cannot be told from the best (the model confidence set), the
// refitted coefficients' tests and the portfolios' Sharpe ratios and certainty
// equivalents.

enum class Loss { Absolute, Squared };
const char* lossKey(Loss l);  // "abs", "sq"

// One forecast's place in the confidence set of its target, horizon, period and loss.
struct ConfidenceMember {
  int model = 1;
  Period period = Period::All;
  Loss loss = Loss::Squared;
  SourceId source = SourceId::Model;
  bool inSet = false;
  double pValue = 0;
  int months = 0;        // the months every candidate forecast
};
// The candidates are every forecast of the family and its baselines, on the months all
// of them forecast; 10 % level.
inline constexpr double kConfidenceLevel = 0.10;

inline constexpr std::array<Period, 3> kPeriods{Period::Fitted, Period::OutOfSample, Period::All};

// A suggested portfolio against a benchmark: the difference of their Sharpe ratios on
// the monthly returns above bills.
struct PortfolioTest {
  std::string portfolio;  // "aggressive", "aggressive_refit"
  PortfolioKind against = PortfolioKind::StocksBonds6040;
  Period period = Period::All;
  int months = 0;
  double sharpe = 0;         // monthly
  double againstSharpe = 0;  // monthly
  std::optional<stats::SharpeDifference> difference;
};
// Each portfolio's certainty-equivalent return at risk aversion 3, percent a year.
struct PortfolioCer {
  std::string portfolio;  // "conservative", ..., "aggressive_refit"
  std::string title;      // "Conservative", ..., "Aggressive, refit"
  Period period = Period::All;
  int months = 0;
  double cer = 0;
};

struct TrackRecord {
  std::array<ModelFamily, kModelCount> families;
  std::vector<ScoreRow> scores;
  std::vector<ConfidenceMember> confidence;
  std::vector<PortfolioTest> portfolioTests;
  std::vector<PortfolioCer> portfolioCers;
};

// `families` and `scores` as forecastFamilies and scoreRows make them for this run.
// The confidence sets of the families are found side by side on the run's threads.
TrackRecord trackRecord(RunResources& run, const MonthlyHistory& history, const BacktestResult& fixed,
                        const PortfolioTracks& fixedTracks, const PortfolioTracks* refitTracks,
                        std::array<ModelFamily, kModelCount> families, std::vector<ScoreRow> scores);

// The best baseline of a model in a period: the one with the smallest squared error.
std::optional<SourceId> bestBaseline(const std::vector<ScoreRow>& rows, int m, Period p);

}  // namespace oxby::backtest
