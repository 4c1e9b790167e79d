// The refitted coefficients' tests and their measured false-alarm rates: both solve
// the same least squares, so both live here, beside the one copy of the sandwich.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "backtest/stats/distributions.h"
#include "backtest/stats/least_squares.h"
#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/null_share.h"
#include "backtest/stats/primary_test.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/test_size.h"

namespace oxby::stats {

namespace {

// A design fitted once: what a new outcome series needs for its coefficients and
// their sandwich standard errors. With G = X'X and Q = X G^-1 (rows x cols), the
// coefficients are Q'y, and the sandwich's diagonal,
//   (G^-1 Omega G^-1)_cc with Omega = sum_{t,s} w_|t-s| x_t u_t u_s x_s',
// is the Bartlett long-run sum of the one series z_t = Q_tc u_t.
struct FittedDesign {
  int rows = 0;
  int cols = 0;
  std::vector<double> x;  // column-major, rows x cols
  std::vector<double> q;  // column-major, rows x cols
  std::vector<double> qRows;  // row-major: the cols values of each month side by side
};

std::optional<FittedDesign> fitDesign(const Regression& regression) {
  const auto cols = static_cast<Eigen::Index>(regression.columns.size());
  const auto rows = static_cast<Eigen::Index>(regression.y.size());
  if (cols == 0 || rows < 8 || rows <= cols) return std::nullopt;
  Eigen::MatrixXd x(rows, cols);
  for (Eigen::Index j = 0; j < cols; ++j) {
    const std::vector<double>& column = regression.columns[static_cast<std::size_t>(j)];
    if (static_cast<Eigen::Index>(column.size()) != rows) return std::nullopt;
    for (Eigen::Index t = 0; t < rows; ++t) x(t, j) = column[static_cast<std::size_t>(t)];
  }
  if (!x.allFinite()) return std::nullopt;
  for (double v : regression.y)
    if (!std::isfinite(v)) return std::nullopt;
  // The rank as the refit decides it.
  const ScaledLeastSquares ls(x);
  if (!ls.fullRank()) return std::nullopt;
  const Eigen::MatrixXd inverseGram = ls.inverseGram();
  const Eigen::MatrixXd q = x * inverseGram;
  FittedDesign f;
  f.rows = static_cast<int>(rows);
  f.cols = static_cast<int>(cols);
  f.x.assign(x.data(), x.data() + x.size());
  f.q.assign(q.data(), q.data() + q.size());
  f.qRows.resize(f.q.size());
  for (Eigen::Index t = 0; t < rows; ++t)
    for (Eigen::Index j = 0; j < cols; ++j) f.qRows[static_cast<std::size_t>(t * cols + j)] = q(t, j);
  return f;
}

// Coefficients (beta) and sandwich standard errors (se) of outcome y on a fitted
// design, Bartlett with `lags` lags; from column `first` on (1 skips the intercept).
// The buffers are the caller's, so the simulations allocate nothing per replication.
struct Sandwich {
  std::vector<double> beta, se, residual, partial;
};

OXBY_VECTOR_CLONES void fitOutcome(const FittedDesign& f, const double* y, int lags, int first, Sandwich& s) {
  const int n = f.rows, k = f.cols;
  const int m = std::clamp(lags, 0, n - 1);
  s.beta.assign(static_cast<std::size_t>(k), 0.0);
  s.se.assign(static_cast<std::size_t>(k), 0.0);
  double* beta = s.beta.data();
  for (int t = 0; t < n; ++t) {
    const double* row = f.qRows.data() + static_cast<std::ptrdiff_t>(t) * k;
    for (int j = 0; j < k; ++j) beta[j] += row[j] * y[t];
  }
  s.residual.assign(y, y + n);
  for (int j = 0; j < k; ++j) {
    const double* x = f.x.data() + static_cast<std::ptrdiff_t>(j) * n;
    const double b = s.beta[static_cast<std::size_t>(j)];
    for (int t = 0; t < n; ++t) s.residual[static_cast<std::size_t>(t)] -= x[t] * b;
  }
  // partial[t * k + c]: the sum of z_c before month t, every coefficient's side by
  // side so their running sums do not wait on each other.
  s.partial.assign(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(k), 0.0);
  double* p = s.partial.data();
  const double* q = f.qRows.data();
  for (int t = 0; t < n; ++t) {
    const double u = s.residual[static_cast<std::size_t>(t)];
    const double* before = p + static_cast<std::ptrdiff_t>(t) * k;
    double* next = p + static_cast<std::ptrdiff_t>(t + 1) * k;
    const double* row = q + static_cast<std::ptrdiff_t>(t) * k;
    for (int c = 0; c < k; ++c) next[c] = before[c] + row[c] * u;
  }
  // Windows of m + 1 months, those that run past either end included.
  double* sums = s.se.data();
  for (int w = -m; w < n; ++w) {
    const double* hi = p + static_cast<std::ptrdiff_t>(std::min(w + m + 1, n)) * k;
    const double* lo = p + static_cast<std::ptrdiff_t>(std::max(w, 0)) * k;
    for (int c = first; c < k; ++c) {
      const double inside = hi[c] - lo[c];
      sums[c] += inside * inside;
    }
  }
  for (int c = first; c < k; ++c) sums[c] = std::sqrt(sums[c] / (m + 1));
}

// The null distribution of each coefficient's t on this design: outcomes an AR(1)
// with the residuals' first-order autocorrelation, independent of the terms, each t
// from the same sandwich as the real one. Element j holds |t| of coefficient j, sorted.
using CoefficientNull = std::vector<std::vector<double>>;

CoefficientNull simulateNullAfresh(SimulationCache& cache, const FittedDesign& f, const std::vector<double>& residuals,
                                   int lags) {
  const double rho = firstOrderAutocorrelation(residuals);
  const double start = 1.0 / std::sqrt(1.0 - rho * rho);
  CoefficientNull null(static_cast<std::size_t>(f.cols), std::vector<double>(kCoefficientNullDraws));
  // Chunks of outcomes on the cache's threads, each writing its own places.
  constexpr int kChunk = 50;
  cache.normalRow(kCoefficientNullSeed, kCoefficientNullDraws, 0, f.rows);  // the pool first, on every thread
  cache.workers().forEach((kCoefficientNullDraws + kChunk - 1) / kChunk, [&](std::size_t c) {
    std::vector<double> y(static_cast<std::size_t>(f.rows));
    Sandwich s;
    const int first = static_cast<int>(c) * kChunk;
    for (int r = first; r < std::min(first + kChunk, kCoefficientNullDraws); ++r) {
      const std::span<const float> e = cache.normalRow(kCoefficientNullSeed, kCoefficientNullDraws, r, f.rows);
      y[0] = start * e[0];
      for (std::size_t t = 1; t < y.size(); ++t) y[t] = rho * y[t - 1] + e[t];
      fitOutcome(f, y.data(), lags, 0, s);
      for (std::size_t j = 0; j < s.se.size(); ++j)
        null[j][static_cast<std::size_t>(r)] = s.se[j] > 0 ? std::fabs(s.beta[j] / s.se[j]) : 0.0;
    }
  });
  for (std::vector<double>& t : null) std::sort(t.begin(), t.end());
  return null;
}

// The backtest tests a model's coefficients and then measures that test's size on
// the same regression: the run's cache keeps the null of each design for the second.
const CoefficientNull& simulateNull(SimulationCache& cache, const FittedDesign& f, const std::vector<double>& residuals,
                                    int lags) {
  return cache.coefficientNulls.get({f.x, residuals, lags}, [&] { return simulateNullAfresh(cache, f, residuals, lags); });
}

// Share of (replication, term) pairs whose |t| passes its 5 % critical value, on
// AR(1) outcomes with the residuals' first-order autocorrelation, independent of the
// terms, drawn from `seed` (not the seed of the primary test's own null).
std::optional<double> coefficientRejectionRate(SimulationCache& cache, const Regression& regression, int horizon, bool primary,
                                               int replications, std::uint64_t seed) {
  const std::optional<FittedDesign> f = fitDesign(regression);
  if (!f || f->cols < 2 || replications < 1) return std::nullopt;
  const int lags = primary ? primaryBandwidth(f->rows, horizon) : horizon - 1;
  Sandwich s;
  fitOutcome(*f, regression.y.data(), lags, 1, s);
  const double rho = firstOrderAutocorrelation(s.residual);
  std::vector<double> critical(static_cast<std::size_t>(f->cols), normalQuantile(0.975));
  if (primary) {
    const CoefficientNull& null = simulateNull(cache, *f, s.residual, lags);
    for (std::size_t j = 0; j < critical.size(); ++j) critical[j] = nullCritical(null[j]);
  }
  const double start = 1.0 / std::sqrt(1.0 - rho * rho);
  std::vector<double> y(static_cast<std::size_t>(f->rows));
  long rejections = 0;
  for (int r = 0; r < replications; ++r) {
    const std::span<const float> e = cache.normalRow(seed, replications, r, f->rows);
    y[0] = start * e[0];
    for (std::size_t t = 1; t < y.size(); ++t) y[t] = rho * y[t - 1] + e[t];
    fitOutcome(*f, y.data(), lags, 1, s);
    for (std::size_t j = 1; j < s.se.size(); ++j)
      if (s.se[j] > 0 && std::fabs(s.beta[j] / s.se[j]) > critical[j]) ++rejections;
  }
  return static_cast<double>(rejections) / (static_cast<double>(replications) * (f->cols - 1));
}

}  // namespace

std::optional<std::vector<CoefficientTest>> primaryCoefficientTests(SimulationCache& cache, const Regression& regression,
                                                                    int horizon) {
  const std::optional<FittedDesign> f = fitDesign(regression);
  if (!f) return std::nullopt;
  const int bandwidth = primaryBandwidth(f->rows, horizon);
  Sandwich s;
  fitOutcome(*f, regression.y.data(), bandwidth, 0, s);
  const CoefficientNull& null = simulateNull(cache, *f, s.residual, bandwidth);
  std::vector<CoefficientTest> tests(static_cast<std::size_t>(f->cols));
  for (std::size_t j = 0; j < tests.size(); ++j) {
    CoefficientTest& c = tests[j];
    c.estimate = s.beta[j];
    c.se = s.se[j];
    c.bandwidth = bandwidth;
    if (c.se > 0) {
      c.stat = c.estimate / c.se;
      c.pTwoSided = nullShare(null[j], c.stat);
    } else {
      c.stat = std::nan("");
      c.pTwoSided = std::nan("");
    }
  }
  return tests;
}

std::optional<double> measuredCoefficientSize(SimulationCache& cache, const Regression& regression, int horizon,
                                              int replications, std::uint64_t seed) {
  return coefficientRejectionRate(cache, regression, horizon, true, replications, seed);
}

std::optional<double> measuredCoefficientSizeNeweyWest(SimulationCache& cache, const Regression& regression,
                                                       int horizon, int replications, std::uint64_t seed) {
  return coefficientRejectionRate(cache, regression, horizon, false, replications, seed);
}

}  // namespace oxby::stats
