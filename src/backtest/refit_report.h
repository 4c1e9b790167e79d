#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backtest/backtest_report.h"
#include "backtest/backtest_scores.h"
#include "backtest/monthly_history.h"
#include "backtest/walk_forward_refit.h"

namespace oxby::backtest {

// Each refitted model against its fixed twin on the months both forecast, per period,
// scored as a forecast is against a baseline: the refit is the forecast, the fixed
// model the baseline it is set against.
struct RefitComparison : PairScore {
  int model = 1;
  Period period = Period::All;
};
std::vector<RefitComparison> compareWithFixed(stats::SimulationCache& cache, const MonthlyHistory& history, const BacktestResult& fixed,
                                              const RefitRun& refit);
// backtest-refit-vs-fixed.csv
std::string comparisonCsv(const std::vector<RefitComparison>& rows);

// What the reports show of the refit, worked out once: the refitted models' figures
// as those of the fixed run, and their comparison with the fixed models.
struct RefitFigures {
  RunFigures run;
  std::vector<RefitComparison> comparison;
};
// `scores` are the refitted models' rows of the run's scores.
RefitFigures refitFigures(stats::SimulationCache& cache, const MonthlyHistory& history, const BacktestResult& fixed, const RefitRun& refit,
                          std::vector<ScoreRow> scores);

// The terminal section of the refit: how many forecast months each model was
// refitted in and why not in the others, the refitted twins scored as the fixed
// models are, and the portfolios chosen from their forecasts.
std::string refitReport(const MonthlyHistory& history, const RefitRun& refit, const RefitFigures& figures);

// The refit's part of backtest.html: the months refitted, the comparison with the fixed
// models and the coefficients.
std::string refitHtml(const MonthlyHistory& history, const RefitRun& refit, const RefitFigures& figures);

// The coefficients of every model, the fixed ones beside those refitted as of the last
// month of the data, with the refit's Newey-West standard errors and t values. One
// row per intercept and term.
std::string coefficientsCsv(const MonthlyHistory& history, const RefitRun& refit);

// The rows the refit adds to a results file whose first column names a model or a
// portfolio: the same rows for the refitted twins, named with a "_refit" suffix.
// `csv` is the file as written for the refit alone, header first.
std::string refitRows(const std::string& csv);

// What the refit adds to the output folder's files: its portfolios' rows of
// backtest-portfolio-stats.csv (without a header, to follow the fixed models' rows),
// and in full the coefficients, the comparison with the fixed models and the refitted
// portfolios year by year.
struct RefitFiles {
  std::string portfolioStatsRows;
  std::vector<std::pair<std::string, std::string>> files;
};
RefitFiles refitFiles(const MonthlyHistory& history, const RefitRun& refit, const RefitFigures& figures);

}  // namespace oxby::backtest
