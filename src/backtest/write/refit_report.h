#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backtest/judge/refit_comparison.h"
#include "backtest/write/backtest_report.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/run/monthly_history.h"
#include "backtest/run/walk_forward_refit.h"

namespace oxby::backtest {

// backtest-refit-vs-fixed.csv
std::string comparisonCsv(const std::vector<RefitComparison>& rows);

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
