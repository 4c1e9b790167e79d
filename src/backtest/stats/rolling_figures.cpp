/*
 * Scores a forecast against a baseline through time, as a running sum or over a moving window. The
 * windowed figures share one helper, which checks the inputs, slides the window and stores each
 * result at its last element; the caller passes the figure in as a function. No state is kept
 * between calls, and each window is computed afresh.
 */
#include "backtest/stats/rolling_figures.h"

#include "backtest/stats/certainty_equivalent.h"
#include "backtest/stats/oos_r2.h"

#include <cstddef>
#include <limits>

namespace oxby::stats {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// The figure of each window of `window` elements, at the window's last element.
template <class Figure>
std::vector<double> rolling(std::span<const double> a, std::span<const double> b, int window, Figure figure) {
  if (a.size() != b.size() || window <= 0) return {};
  const auto w = static_cast<std::size_t>(window);
  std::vector<double> out(a.size(), kNone);
  // With window 3, t = 2 reads elements 0 to 2. Starting at w - 1 keeps the unsigned offset from
  // wrapping; a window longer than the series leaves every element NaN.
  for (std::size_t t = w - 1; t < a.size(); ++t) out[t] = figure(a.subspan(t + 1 - w, w), b.subspan(t + 1 - w, w));
  return out;
}

}  // namespace

std::vector<double> cumulativeSquaredErrorGain(std::span<const double> errors, std::span<const double> baselineErrors) {
  if (errors.size() != baselineErrors.size()) return {};
  std::vector<double> out(errors.size());
  double sum = 0;
  for (std::size_t t = 0; t < errors.size(); ++t) {
    // An error of 1 against a baseline error of 2 adds 3. A NaN makes this and all later elements
    // NaN.
    sum += baselineErrors[t] * baselineErrors[t] - errors[t] * errors[t];
    out[t] = sum;
  }
  return out;
}

std::vector<double> rollingOutOfSampleR2(std::span<const double> errors, std::span<const double> baselineErrors,
                                         int window) {
  return rolling(errors, baselineErrors, window, [](std::span<const double> e, std::span<const double> b) {
    return outOfSampleR2(e, b);
  });
}

std::vector<double> rollingCertaintyEquivalentGain(std::span<const double> returns,
                                                   std::span<const double> baselineReturns, int window,
                                                   double riskAversion) {
  return rolling(returns, baselineReturns, window, [&](std::span<const double> a, std::span<const double> b) {
    return certaintyEquivalentReturn(a, riskAversion) - certaintyEquivalentReturn(b, riskAversion);
  });
}

}  // namespace oxby::stats
