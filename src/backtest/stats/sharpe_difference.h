#pragma once

#include <optional>
#include <span>

// The difference of two Sharpe ratios of monthly returns (excess returns, so the
// ratio is mean / standard deviation), tested by the delta method of Ledoit and Wolf
// (2008) with a Bartlett HAC covariance of (r1, r2, r1^2, r2^2).
namespace oxby::stats {

// Bandwidth of the HAC covariance: floor(4 (T / 100)^(2/9)) (Newey and West, 1994).
int sharpeBandwidth(int length);

struct SharpeDifference {
  double difference = 0;  // SR1 - SR2, monthly
  double se = 0;
  double p = 1;           // two-sided, normal
};

// Empty when the lengths differ, fewer than 8 months, a value is not finite, or a
// series has no spread.
std::optional<SharpeDifference> sharpeDifference(std::span<const double> r1, std::span<const double> r2);

}  // namespace oxby::stats
