/*
 * Estimates the long-run variance of a series from its projections on a few cosines, and the t of
 * its mean from that variance. ewcCosines builds a table with one row per time and one column per
 * cosine. One ewcMeanT takes such a table and a scratch buffer, so that both can be reused across
 * series of one length; the other builds them and forwards.
 */
#include "backtest/stats/ewc.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>

namespace oxby::stats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A series of n values has only n - 1 such cosines beside the constant; the one with j = n is zero
// at every point.
bool projectable(std::size_t length, int count) {
  return length >= 2 && count >= 1 && static_cast<std::size_t>(count) < length;
}

// The projections are taken of the series less its mean: the cosines' sums are zero
// only to rounding, and a series with no spread must have no variance.
double meanOf(std::span<const double> x) {
  double sum = 0;
  for (double v : x) sum += v;
  return sum / static_cast<double>(x.size());
}

}  // namespace

int ewcCosineCount(int length, int horizon) {
  const double share = horizon >= 12 ? 0.2 : 0.4;
  // A length of 120 gives a cube root of 14400, about 24.3, hence 10 cosines below horizon 12 and
  // 5 from there on. The product is taken in double, as length squared could overflow an int.
  const int rule = static_cast<int>(std::lround(share * std::cbrt(static_cast<double>(length) * length)));
  return std::clamp(rule, 1, std::max(length - 1, 1));
}

std::vector<double> ewcCosines(int length, int count) {
  std::vector<double> cosines(static_cast<std::size_t>(std::max(length, 0)) * static_cast<std::size_t>(std::max(count, 0)));
  // This scale makes the squares of each cosine with j below length sum to 1, so a squared
  // projection is itself a variance estimate.
  const double scale = std::sqrt(2.0 / length);
  for (int t = 0; t < length; ++t)
    for (int j = 1; j <= count; ++j)
      cosines[static_cast<std::size_t>(t) * static_cast<std::size_t>(count) + static_cast<std::size_t>(j - 1)] =
          scale * std::cos(std::numbers::pi * j * (t + 0.5) / length);
  return cosines;
}

double ewcMeanT(std::span<const double> x, std::span<const double> cosines, int count, std::vector<double>& scratch) {
  if (!projectable(x.size(), count) || cosines.size() != x.size() * static_cast<std::size_t>(count)) return kNaN;
  const double length = static_cast<double>(x.size());
  const double mean = meanOf(x);
  std::vector<double>& lambda = scratch;
  lambda.assign(static_cast<std::size_t>(count), 0.0);
  for (std::size_t t = 0; t < x.size(); ++t) {
    const double* row = cosines.data() + t * static_cast<std::size_t>(count);
    const double centred = x[t] - mean;
    for (int j = 0; j < count; ++j) lambda[static_cast<std::size_t>(j)] += row[j] * centred;
  }
  double omega = 0;
  for (double l : lambda) omega += l * l;
  omega /= count;
  // Written as a negation so that NaN is refused along with zero.
  if (!(omega > 0)) return kNaN;
  return mean / std::sqrt(omega / length);
}

double ewcMeanT(std::span<const double> x, int count) {
  if (!projectable(x.size(), count)) return kNaN;
  std::vector<double> scratch;
  return ewcMeanT(x, ewcCosines(static_cast<int>(x.size()), count), count, scratch);
}

// Sums the table column by column, so it needs no buffer, and returns a zero variance as it is
// where ewcMeanT gives NaN.
double ewcLongRunVariance(std::span<const double> x, int count) {
  if (!projectable(x.size(), count)) return kNaN;
  const std::vector<double> cosines = ewcCosines(static_cast<int>(x.size()), count);
  const double mean = meanOf(x);
  double omega = 0;
  for (int j = 0; j < count; ++j) {
    double lambda = 0;
    for (std::size_t t = 0; t < x.size(); ++t)
      lambda += cosines[t * static_cast<std::size_t>(count) + static_cast<std::size_t>(j)] * (x[t] - mean);
    omega += lambda * lambda;
  }
  return omega / count;
}

}  // namespace oxby::stats
