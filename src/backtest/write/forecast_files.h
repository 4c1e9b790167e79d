#pragma once

#include <array>
#include <string>

#include "backtest/run/forecast_family.h"

namespace oxby::backtest {

// backtest-forecasts.csv: one row per forecast month, the predicted ratio of every
// forecast of every family ("sp500_3m", "sp500_3m_refit", ..., "sp500_3m_dmspe") and of
// its baselines ("sp500_3m_no_change", ..., "sp500_3m_prevailing_mean"); empty where
// there is none.
std::string forecastsCsv(const MonthlyHistory& history, const BacktestResult& result,
                         const std::array<ModelFamily, kModelCount>& families);

}  // namespace oxby::backtest
