#include "backtest/stats/long_run_variance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace oxby::stats {

namespace {

// The sum over the windows of the squared window sums, from the centred partial sums
// p[0..n] (p[0] = p[n] = 0) of one series: windows that start before the series,
// windows inside it, windows that run past its end.
double windowSquares(const double* p, std::ptrdiff_t n, std::ptrdiff_t m) {
  double sum = 0;
  for (std::ptrdiff_t j = 1; j <= m; ++j) sum += p[j] * p[j];
  for (std::ptrdiff_t k = 0; k + m + 1 <= n; ++k) {
    const double inside = p[k + m + 1] - p[k];
    sum += inside * inside;
  }
  for (std::ptrdiff_t k = n - m; k < n; ++k) sum += p[k] * p[k];
  return sum;
}

// The same for kBatch series side by side from their raw partial sums
// (p[t * kBatch + l], p[0] = 0), each window's sum centred on its series' mean as it
// is taken: a window of w months holds w means.
void batchWindowSquares(const double* p, std::ptrdiff_t n, std::ptrdiff_t m, const double mean[kBatch],
                        double sums[kBatch]) {
  const double* total = p + n * kBatch;
  for (int l = 0; l < kBatch; ++l) sums[l] = 0;
  for (std::ptrdiff_t j = 1; j <= m; ++j)
    for (int l = 0; l < kBatch; ++l) {
      const double inside = p[j * kBatch + l] - static_cast<double>(j) * mean[l];
      sums[l] += inside * inside;
    }
  const double width = static_cast<double>(m + 1);
  for (std::ptrdiff_t k = 0; k + m + 1 <= n; ++k)
    for (int l = 0; l < kBatch; ++l) {
      const double inside = p[(k + m + 1) * kBatch + l] - p[k * kBatch + l] - width * mean[l];
      sums[l] += inside * inside;
    }
  for (std::ptrdiff_t k = n - m; k < n; ++k)
    for (int l = 0; l < kBatch; ++l) {
      const double inside = total[l] - p[k * kBatch + l] - static_cast<double>(n - k) * mean[l];
      sums[l] += inside * inside;
    }
}

double tFromWindows(double mean, double squares, int length, int m) {
  const double variance = squares / (static_cast<double>(length) * (m + 1));
  if (!(variance > 0)) return std::numeric_limits<double>::quiet_NaN();
  return mean / std::sqrt(variance / length);
}

}  // namespace

double bartlettWeight(int lag, int lags) {
  if (lag < 0) lag = -lag;
  if (lag > lags) return 0;
  return 1.0 - static_cast<double>(lag) / static_cast<double>(lags + 1);
}

double bartlettLongRunVariance(std::span<const double> x, int lags, double centre) {
  const auto n = static_cast<std::ptrdiff_t>(x.size());
  if (n == 0) return 0;
  const std::ptrdiff_t m = std::clamp<std::ptrdiff_t>(lags, 0, n - 1);
  // partial[t] = sum of the centred series before t.
  std::vector<double> partial(static_cast<std::size_t>(n) + 1, 0.0);
  for (std::ptrdiff_t t = 0; t < n; ++t) partial[t + 1] = partial[t] + (x[t] - centre);
  // Windows [k, k + m] for k = -m .. n - 1, cut to the series.
  double sum = 0;
  for (std::ptrdiff_t k = -m; k < n; ++k) {
    const double inside = partial[std::min(k + m + 1, n)] - partial[std::max<std::ptrdiff_t>(k, 0)];
    sum += inside * inside;
  }
  return sum / (static_cast<double>(n) * static_cast<double>(m + 1));
}

double bartlettMeanT(const double* x, int length, int lags, std::vector<double>& scratch) {
  if (length < 2) return std::numeric_limits<double>::quiet_NaN();
  const int m = std::clamp(lags, 0, length - 1);
  double mean = 0;
  for (int t = 0; t < length; ++t) mean += x[t];
  mean /= length;
  scratch.resize(static_cast<std::size_t>(length) + 1);
  double* partial = scratch.data();
  partial[0] = 0;
  for (int t = 0; t < length; ++t) partial[t + 1] = partial[t] + (x[t] - mean);
  // Rounding leaves the last partial sum a hair off zero; the windows past the end take it as zero.
  partial[length] = 0;
  return tFromWindows(mean, windowSquares(partial, length, m), length, m);
}

namespace {

// Few lags: the windows are summed one by one.
void ar1BatchNarrow(const float* const rows[kBatch], int length, double rho, double start, int m,
                    double stats[kBatch], std::vector<double>& scratch) {
  // partial[t * kBatch + l]: the sum of series l before month t, not centred.
  scratch.resize(static_cast<std::size_t>(length + 1) * kBatch);
  double* partial = scratch.data();
  double x[kBatch];
  for (int l = 0; l < kBatch; ++l) {
    partial[l] = 0;
    x[l] = start * rows[l][0];
    partial[kBatch + l] = x[l];
  }
  for (int t = 1; t < length; ++t) {
    double* next = partial + static_cast<std::ptrdiff_t>(t + 1) * kBatch;
    const double* before = next - kBatch;
    for (int l = 0; l < kBatch; ++l) {
      x[l] = rho * x[l] + static_cast<double>(rows[l][t]);
      next[l] = before[l] + x[l];
    }
  }
  double mean[kBatch];
  for (int l = 0; l < kBatch; ++l) mean[l] = partial[static_cast<std::ptrdiff_t>(length) * kBatch + l] / length;
  double squares[kBatch];
  batchWindowSquares(partial, length, m, mean, squares);
  for (int l = 0; l < kBatch; ++l) stats[l] = tFromWindows(mean[l], squares[l], length, m);
}

// Many lags: with P~ the centred partial sums (P~_0 = P~_n = 0), the windows' squared
// sums add up to 2 (Q - C), Q = sum_{t=1..n-1} P~_t^2 and C = sum_{k=1..n-m-1}
// P~_k P~_{k+m+1}. Q comes from sums taken while the series is made
// (P~_t = P_t - t mean), C from one pass over n - m - 1 months instead of n + m windows.
OXBY_VECTOR_CLONES void ar1BatchWide(const float* const rows[kBatch], int n, double rho, double start, int m, double stats[kBatch],
                  std::vector<double>& scratch) {
  scratch.resize(static_cast<std::size_t>(n + 1) * kBatch);
  double* partial = scratch.data();
  double x[kBatch], squares[kBatch], weighted[kBatch];
  for (int l = 0; l < kBatch; ++l) {
    partial[l] = 0;
    x[l] = start * rows[l][0];
    partial[kBatch + l] = x[l];
    squares[l] = x[l] * x[l];
    weighted[l] = x[l];
  }
  for (int t = 1; t < n; ++t) {
    double* next = partial + static_cast<std::ptrdiff_t>(t + 1) * kBatch;
    const double* before = next - kBatch;
    const double month = t + 1;
    for (int l = 0; l < kBatch; ++l) {
      x[l] = rho * x[l] + static_cast<double>(rows[l][t]);
      next[l] = before[l] + x[l];
      squares[l] += next[l] * next[l];
      weighted[l] += month * next[l];
    }
  }
  // sum_{t=1..n} P~_t^2 = sum P_t^2 - 2 mean sum t P_t + mean^2 n (n + 1) (2n + 1) / 6.
  const double count = n;
  const double sumSquares = count * (count + 1) * (2 * count + 1) / 6;
  double mean[kBatch], q[kBatch], c[kBatch];
  for (int l = 0; l < kBatch; ++l) {
    mean[l] = partial[static_cast<std::ptrdiff_t>(n) * kBatch + l] / count;
    q[l] = squares[l] - 2 * mean[l] * weighted[l] + mean[l] * mean[l] * sumSquares;
    c[l] = 0;
  }
  const double gap = m + 1;
  for (int k = 1; k + m + 1 <= n; ++k) {
    const double* low = partial + static_cast<std::ptrdiff_t>(k) * kBatch;
    const double* high = low + static_cast<std::ptrdiff_t>(m + 1) * kBatch;
    const double month = k;
    for (int l = 0; l < kBatch; ++l) c[l] += (low[l] - month * mean[l]) * (high[l] - (month + gap) * mean[l]);
  }
  for (int l = 0; l < kBatch; ++l) stats[l] = tFromWindows(mean[l], 2 * (q[l] - c[l]), n, m);
}

}  // namespace

void ar1BatchMeanT(const float* const rows[kBatch], int length, double rho, double start, int lags,
                   double stats[kBatch], std::vector<double>& scratch) {
  if (length < 2) {
    std::fill(stats, stats + kBatch, std::numeric_limits<double>::quiet_NaN());
    return;
  }
  const int m = std::clamp(lags, 0, length - 1);
  if (4 * m >= length)
    ar1BatchWide(rows, length, rho, start, m, stats, scratch);
  else
    ar1BatchNarrow(rows, length, rho, start, m, stats, scratch);
}

}  // namespace oxby::stats
