#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backtest/monthly_history.h"
#include "backtest/walk_forward_refit.h"

namespace oxby::backtest {

// The terminal section of the refit: how many forecast months each model was
// refitted in and why not in the others, the refitted twins scored as the fixed
// models are, and the portfolios chosen from their forecasts.
std::string refitReport(const MonthlyHistory& history, const RefitRun& refit);

// The coefficients of every model, the fixed ones beside those refitted as of the last
// month of the data, with the refit's Newey-West standard errors and t values. One
// row per intercept and term.
std::string coefficientsCsv(const MonthlyHistory& history, const RefitRun& refit);

// The rows the refit adds to a results file whose first column names a model or a
// portfolio: the same rows for the refitted twins, named with a "_refit" suffix.
// `csv` is the file as written for the refit alone, header first.
std::string refitRows(const std::string& csv);

// What the refit adds to the output folder's files: the refitted models' rows of
// backtest-scores.csv and their portfolios' rows of backtest-portfolio-stats.csv
// (both without a header, to follow the fixed models' rows), and the coefficients
// file and the refitted portfolios' year by year file in full.
struct RefitFiles {
  std::string scoreRows;
  std::string portfolioStatsRows;
  std::vector<std::pair<std::string, std::string>> files;
};
RefitFiles refitFiles(const MonthlyHistory& history, const RefitRun& refit);

}  // namespace oxby::backtest
