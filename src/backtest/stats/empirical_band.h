#pragma once

#include <optional>
#include <span>

// A forecast band from the forecast's own past errors (outcome - forecast): the band
// is the forecast plus the errors' quantiles.
namespace oxby::stats {

struct Band {
  double low80 = 0, high80 = 0, low95 = 0, high95 = 0;  // quantiles of the errors
};

// Quantiles 0.10/0.90 and 0.025/0.975 of the last `most` errors (the end of the
// span is the most recent), by linear interpolation between order statistics:
// position (n - 1) q of the sorted errors. Empty for fewer than 40 errors or one that
// is not finite.
std::optional<Band> empiricalBand(std::span<const double> knownErrors, int most = 240);

}  // namespace oxby::stats
