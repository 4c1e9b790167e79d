#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/catalogue/sources.h"
#include "backtest/run/monthly_history.h"
#include "backtest/run/walk_forward_refit.h"

namespace oxby::backtest {

// Every forecast of one model's target and horizon that the track record judges, month
// by month over the backtest's forecast months: the fixed model, its refitted twin, the
// restricted S&P 500 forecasts, the combinations of them all, and the baselines they
// are set against.

// One forecast's predicted ratios, parallel to the backtest's months; not a number in a
// month it has none.
struct Track {
  SourceId source = SourceId::Model;
  std::vector<double> ratio;
  bool has(std::size_t i) const;
};

struct ModelFamily {
  int model = 1;
  // The forecasts in the order of the sources (the model, the restricted forecast, the
  // refit, its restricted twin, the combinations), then the baselines in the order of
  // baselinesOf(model).
  std::vector<Track> tracks;
  // With a refit: the refit's forecasts as weights on its outcomes, month by month
  // parallel to the tracks, for Clark-West; shared with the refit's run, not copied.
  std::shared_ptr<const stats::RefitDesign> refitDesign;
  const Track* track(SourceId s) const;
  std::vector<const Track*> forecasts() const;
  std::vector<const Track*> baselines() const;
};

// The discount of older squared errors in the combination weights.
inline constexpr double kCombinationDiscount = 0.9;

// The families of the twelve models. Without a refit there is no refitted forecast, the
// prevailing mean takes every pair known (an expanding window) and the combinations
// join the fixed model and the baselines.
std::array<ModelFamily, kModelCount> forecastFamilies(const MonthlyHistory& history, const BacktestResult& fixed,
                                                      const RefitRun* refit);

// The combinations of one month, in the order of combinationSources(): the mean, the
// median and the weighting by discounted past squared errors.
using Combinations = std::array<double, kCombinationCount>;
// The combinations a family would make at month n from `values`, the ratios at n of
// the forecasts it combines, in the family's order: the fixed model, the refit where
// the family has one, then its baselines. The weights come from the errors of the
// family's forecasts whose outcome is published by month n, so a month after the
// backtest's last (today) is combined as the backtest would have. Empty when a value is
// missing or not a number, or their count is not the family's.
std::optional<Combinations> combinationsAt(const MonthlyHistory& history, const BacktestResult& result,
                                           const ModelFamily& family, std::span<const double> values, int n);

// The S&P 500 ratio whose total return over the horizon (price change plus the dividend
// yield of month k) equals the bill return over it: a zero expected equity premium.
double zeroPremiumRatio(const MonthlyHistory& history, int horizon, int k);

// The latest forecast month whose outcome is published at month n: n less the horizon
// (consumer prices come out two months late, and their targets end two months short).
int lastKnownForecast(int m, int n);

}  // namespace oxby::backtest
