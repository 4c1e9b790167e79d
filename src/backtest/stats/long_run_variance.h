#pragma once

#include <span>
#include <vector>

// The Bartlett long-run variance of a series, for any number of lags in time
// proportional to the series' length.
namespace oxby::stats {

// Bartlett weight of autocovariance `lag` in a long-run variance with `lags` lags:
// 1 - lag / (lags + 1), and 0 beyond `lags`. Weights that fall off this way keep a
// long-run variance (or covariance matrix) from ever turning negative.
double bartlettWeight(int lag, int lags);

// gamma_0 + 2 sum_{j=1..lags} (1 - j / (lags + 1)) gamma_j, the autocovariances
// gamma_j = (1/T) sum_{t>j} (x_t - m)(x_{t-j} - m) taken around `centre`.
//
// The Bartlett weights count how many windows of lags + 1 consecutive months hold
// both of two months, so the sum equals (1 / (T (lags + 1))) times the sum over every
// such window (those that run past either end included) of the squared sum of the
// centred series inside it: one pass over the partial sums, whatever the lags.
double bartlettLongRunVariance(std::span<const double> x, int lags, double centre);

// The t statistic of a mean, mean / sqrt(V / T), V the Bartlett long-run variance
// with `lags` lags (held within 0..T-1) around the mean; NaN when V is not positive
// or T < 2. `scratch` holds the partial sums, so a caller that computes many
// allocates nothing after the first.
double bartlettMeanT(const double* x, int length, int lags, std::vector<double>& scratch);

// The simulations' inner loops are also built for AVX2 where the compiler can
// (x86-64 with GCC), picked when the program starts on a processor that has it.
// Vector instructions round each operation as the plain ones do and no multiply-add
// is fused, so the figures are the same bit for bit.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define OXBY_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define OXBY_VECTOR_CLONES
#endif

// Series simulated in batches: kBatch series side by side, so the recurrences of
// different series run at once instead of waiting on each other.
inline constexpr int kBatch = 8;

// The same t statistic for kBatch AR(1) series x_0 = start e_0,
// x_t = rho x_{t-1} + e_t, each from its own row of innovations e (at least `length`
// long); rho 0 and start 1 give the innovations themselves.
void ar1BatchMeanT(const float* const rows[kBatch], int length, double rho, double start, int lags,
                   double stats[kBatch], std::vector<double>& scratch);

}  // namespace oxby::stats
