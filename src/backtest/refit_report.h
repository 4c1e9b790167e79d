#pragma once

#include <string>

#include "backtest/monthly_history.h"
#include "backtest/walk_forward_refit.h"

namespace oxby::backtest {

// The terminal section of the refit: how many forecast months each model was
// refitted in and why not in the others, then the refitted twins scored as the
// fixed models are.
std::string refitReport(const MonthlyHistory& history, const RefitRun& refit);

// The coefficients of every model, the fixed ones beside those refitted as of the last
// month of the data, with the refit's Newey-West standard errors and t values. One
// row per intercept and term.
std::string coefficientsCsv(const MonthlyHistory& history, const RefitRun& refit);

}  // namespace oxby::backtest
