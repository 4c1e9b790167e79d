#pragma once

#include <cstddef>

#include "backtest/run/monthly_history.h"
#include "model/series_catalogue.h"

namespace oxby::testing {

// The history as it stood at month n: the market series to n, consumer prices and
// unemployment to n - 2.
inline backtest::MonthlyHistory cutAt(const backtest::MonthlyHistory& h, int n) {
  backtest::MonthlyHistory cut = h;
  for (SeriesId s = 1; s <= kSeriesCount; ++s)
    cut.of(s).resize(static_cast<std::size_t>(n + 1 - seriesInfo(s).lagMonths));
  return cut;
}

}  // namespace oxby::testing
