#pragma once

#include <vector>

#include "backtest/stats/clark_west.h"

namespace oxby::testing {

// A refit's design of an intercept and one term x_t (t a pair month from 0): the
// forecast at each month n of `forecastMonths` fitted on the `window` latest pairs
// known then (pair months up to n - h), its weights from the 2 x 2 inverse of X'X
// written out; none fitted where fewer pairs are known.
inline stats::RefitDesign twoColumnDesign(const std::vector<double>& term, const std::vector<int>& forecastMonths,
                                          int window, int horizon) {
  stats::RefitDesign d;
  d.columns = 2;
  d.horizon = horizon;
  for (double x : term) d.rows.insert(d.rows.end(), {1.0, x});
  for (int n : forecastMonths) {
    stats::RefitDesign::Month m;
    m.outcome = n;
    m.last = n - horizon;
    m.first = m.last - window + 1;
    if (m.first < 0 || n >= static_cast<int>(term.size())) {
      m.first = 0;
      m.last = -1;
    } else {
      double sx = 0, sxx = 0;
      for (int t = m.first; t <= m.last; ++t) {
        sx += term[static_cast<std::size_t>(t)];
        sxx += term[static_cast<std::size_t>(t)] * term[static_cast<std::size_t>(t)];
      }
      const double det = window * sxx - sx * sx;
      const double x = term[static_cast<std::size_t>(n)];
      m.weights = {(sxx - sx * x) / det, (-sx + window * x) / det};
    }
    d.months.push_back(m);
  }
  return d;
}

// The same with every pair month a forecast month.
inline stats::RefitDesign twoColumnDesign(const std::vector<double>& term, int window, int horizon) {
  std::vector<int> months;
  for (int n = 0; n < static_cast<int>(term.size()); ++n) months.push_back(n);
  return twoColumnDesign(term, months, window, horizon);
}

}  // namespace oxby::testing
