/*
 * Sums both squared-error series in one pass and returns one minus their ratio, with NaN standing
 * for no answer.
 */
#include "backtest/stats/oos_r2.h"

#include <cstddef>
#include <limits>

namespace oxby::stats {

double outOfSampleR2(std::span<const double> modelErrors, std::span<const double> baselineErrors) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  if (modelErrors.size() != baselineErrors.size() || modelErrors.empty()) return kNone;
  double model = 0, baseline = 0;
  for (std::size_t t = 0; t < modelErrors.size(); ++t) {
    model += modelErrors[t] * modelErrors[t];
    baseline += baselineErrors[t] * baselineErrors[t];
  }
  // The negated test also catches a NaN sum, which a plain baseline <= 0 would let through.
  if (!(baseline > 0)) return kNone;
  return 1.0 - model / baseline;
}

}  // namespace oxby::stats
