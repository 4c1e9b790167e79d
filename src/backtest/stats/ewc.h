#pragma once

#include <span>
#include <vector>

// The equal-weighted cosine (EWC) long-run variance of a series and the t of its
// mean (Lazarus, Lewis, Stock and Watson, 2018): the series is projected on the
// first nu cosines of its length,
//   Lambda_j = sqrt(2 / T) sum_t cos(pi j (t - 1/2) / T) d_t,   j = 1..nu,
// and the long-run variance is the mean of the nu squared projections. Each cosine
// sums to zero over the series, so the projections, and the variance, do not move
// when a constant is added (they are taken of the series less its mean, so that a
// series with no spread has none to rounding either).
namespace oxby::stats {

// The cosines the test takes for a series of `length` months at `horizon` months:
// round(0.4 T^(2/3)) at 3 and 6 months, round(0.2 T^(2/3)) at 12 months and beyond,
// where the loss differences are the most persistent. At least 1, at most T - 1.
int ewcCosineCount(int length, int horizon);

// The cosines of a series of `length` months, sqrt(2 / T) cos(pi j (t - 1/2) / T),
// laid out [t][j - 1] (t from 0), `count` to a month.
std::vector<double> ewcCosines(int length, int count);

// Omega = (1 / nu) sum_j Lambda_j^2 with nu = `count`; NaN when the series is
// shorter than 2 or count is not within 1..T-1.
double ewcLongRunVariance(std::span<const double> x, int count);

// The t of the mean, mean / sqrt(Omega / T); NaN when Omega is not positive or the
// series cannot be projected (as above).
double ewcMeanT(std::span<const double> x, int count);

// The same t from cosines made by ewcCosines(x.size(), count), for a caller that
// computes many of one length; `scratch` holds the projections, so such a caller
// allocates nothing after the first.
double ewcMeanT(std::span<const double> x, std::span<const double> cosines, int count, std::vector<double>& scratch);

}  // namespace oxby::stats
