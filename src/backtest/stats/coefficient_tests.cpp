// The refitted coefficients' tests and their measured false-alarm rates: both solve
// the same least squares, so both live here, beside the one copy of the sandwich.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "backtest/stats/distributions.h"
#include "backtest/stats/primary_test.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/test_size.h"

namespace oxby::stats {

namespace {

constexpr double kRankTolerance = 1e-10;

// A design fitted once: everything a new outcome series needs for its coefficients
// and their sandwich standard errors.
struct FittedDesign {
  int rows = 0;
  int cols = 0;
  Eigen::MatrixXd x;           // rows x cols
  Eigen::MatrixXd inverseGram;  // (X'X)^-1
  Eigen::MatrixXd projector;    // (X'X)^-1 X', cols x rows
};

std::optional<FittedDesign> fitDesign(const Regression& regression) {
  const auto cols = static_cast<Eigen::Index>(regression.columns.size());
  const auto rows = static_cast<Eigen::Index>(regression.y.size());
  if (cols == 0 || rows < 8 || rows <= cols) return std::nullopt;
  FittedDesign f;
  f.rows = static_cast<int>(rows);
  f.cols = static_cast<int>(cols);
  f.x.resize(rows, cols);
  for (Eigen::Index j = 0; j < cols; ++j) {
    const std::vector<double>& column = regression.columns[static_cast<std::size_t>(j)];
    if (static_cast<Eigen::Index>(column.size()) != rows) return std::nullopt;
    for (Eigen::Index t = 0; t < rows; ++t) {
      if (!std::isfinite(column[static_cast<std::size_t>(t)])) return std::nullopt;
      f.x(t, j) = column[static_cast<std::size_t>(t)];
    }
  }
  // The rank from a pivoting QR of the unit-scaled design, as the refit decides it.
  const Eigen::VectorXd norm = f.x.colwise().norm().transpose();
  if ((norm.array() == 0.0).any()) return std::nullopt;
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(f.x * norm.cwiseInverse().asDiagonal());
  qr.setThreshold(kRankTolerance);
  if (qr.rank() < cols) return std::nullopt;
  const Eigen::MatrixXd scaledInverse = qr.solve(Eigen::MatrixXd::Identity(rows, rows)).eval();  // (XD^-1)^+
  f.projector = norm.cwiseInverse().asDiagonal() * scaledInverse;
  f.inverseGram = f.projector * f.projector.transpose();
  return f;
}

// Coefficients and sandwich standard errors of an outcome series on a fitted design,
// with the Bartlett long-run covariance of the scores x_t u_t at `lags` lags:
//   Cov = (X'X)^-1 Omega (X'X)^-1, Omega = sum_{t,s} (1 - |t - s| / (lags + 1))+ s_t s_s',
// Omega by the same window sums as the long-run variance of a mean. The buffers are
// the caller's, so the simulations allocate nothing per replication.
struct SandwichBuffers {
  std::vector<double> beta, residual, partial, omega, window;
};

void sandwich(const FittedDesign& f, const double* y, int lags, SandwichBuffers& b, std::vector<double>& se) {
  const int n = f.rows, k = f.cols;
  const int m = std::clamp(lags, 0, n - 1);
  b.beta.assign(static_cast<std::size_t>(k), 0.0);
  for (int j = 0; j < k; ++j) {
    double sum = 0;
    for (int t = 0; t < n; ++t) sum += f.projector(j, t) * y[t];
    b.beta[static_cast<std::size_t>(j)] = sum;
  }
  b.residual.assign(y, y + n);
  for (int j = 0; j < k; ++j)
    for (int t = 0; t < n; ++t) b.residual[static_cast<std::size_t>(t)] -= f.x(t, j) * b.beta[static_cast<std::size_t>(j)];
  // partial[(t) * k + j] = sum of the scores of term j before month t.
  b.partial.assign(static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(k), 0.0);
  for (int t = 0; t < n; ++t)
    for (int j = 0; j < k; ++j)
      b.partial[static_cast<std::size_t>((t + 1) * k + j)] =
          b.partial[static_cast<std::size_t>(t * k + j)] + f.x(t, j) * b.residual[static_cast<std::size_t>(t)];
  b.omega.assign(static_cast<std::size_t>(k * k), 0.0);
  b.window.resize(static_cast<std::size_t>(k));
  for (int w = -m; w < n; ++w) {
    const int hi = std::min(w + m + 1, n), lo = std::max(w, 0);
    for (int j = 0; j < k; ++j)
      b.window[static_cast<std::size_t>(j)] =
          b.partial[static_cast<std::size_t>(hi * k + j)] - b.partial[static_cast<std::size_t>(lo * k + j)];
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j)
        b.omega[static_cast<std::size_t>(i * k + j)] += b.window[static_cast<std::size_t>(i)] * b.window[static_cast<std::size_t>(j)];
  }
  se.assign(static_cast<std::size_t>(k), 0.0);
  for (int c = 0; c < k; ++c) {
    double v = 0;
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j)
        v += f.inverseGram(c, i) * b.omega[static_cast<std::size_t>(i * k + j)] * f.inverseGram(j, c);
    se[static_cast<std::size_t>(c)] = std::sqrt(std::max(v, 0.0) / (m + 1));
  }
}


// Share of (replication, term) pairs with |t| > critical, outcomes an AR(1) with the
// residuals' first-order autocorrelation, independent of the design.
std::optional<double> coefficientRejectionRate(const Regression& regression, int lags, double critical,
                                               int replications, std::uint64_t seed) {
  const std::optional<FittedDesign> f = fitDesign(regression);
  if (!f || f->cols < 2 || replications < 1) return std::nullopt;
  SandwichBuffers buffers;
  std::vector<double> se;
  sandwich(*f, regression.y.data(), lags, buffers, se);
  const double rho = firstOrderAutocorrelation(buffers.residual);
  const double start = 1.0 / std::sqrt(1.0 - rho * rho);
  std::vector<double> y(static_cast<std::size_t>(f->rows));
  long rejections = 0;
  for (int r = 0; r < replications; ++r) {
    const std::span<const float> e = normalPoolRow(seed, replications, r, f->rows);
    y[0] = start * e[0];
    for (int t = 1; t < f->rows; ++t) y[static_cast<std::size_t>(t)] = rho * y[static_cast<std::size_t>(t - 1)] + e[static_cast<std::size_t>(t)];
    sandwich(*f, y.data(), lags, buffers, se);
    for (int j = 1; j < f->cols; ++j) {
      const double s = se[static_cast<std::size_t>(j)];
      if (s > 0 && std::fabs(buffers.beta[static_cast<std::size_t>(j)] / s) > critical) ++rejections;
    }
  }
  return static_cast<double>(rejections) / (static_cast<double>(replications) * (f->cols - 1));
}

}  // namespace

std::optional<std::vector<CoefficientTest>> primaryCoefficientTests(const Regression& regression, int horizon) {
  const std::optional<FittedDesign> f = fitDesign(regression);
  if (!f) return std::nullopt;
  for (double v : regression.y)
    if (!std::isfinite(v)) return std::nullopt;
  const int bandwidth = primaryBandwidth(f->rows, horizon);
  SandwichBuffers buffers;
  std::vector<double> se;
  sandwich(*f, regression.y.data(), bandwidth, buffers, se);
  std::vector<CoefficientTest> tests(static_cast<std::size_t>(f->cols));
  for (std::size_t j = 0; j < tests.size(); ++j) {
    CoefficientTest& c = tests[j];
    c.estimate = buffers.beta[j];
    c.se = se[j];
    c.bandwidth = bandwidth;
    if (c.se > 0) {
      c.stat = c.estimate / c.se;
      c.pTwoSided = fixedBPValues(c.stat, f->rows, bandwidth).pTwoSided;
    } else {
      c.stat = std::nan("");
      c.pTwoSided = std::nan("");
    }
  }
  return tests;
}

std::optional<double> measuredCoefficientSize(const Regression& regression, int horizon, int replications,
                                              std::uint64_t seed) {
  const int rows = static_cast<int>(regression.y.size());
  if (rows < 8) return std::nullopt;
  const int bandwidth = primaryBandwidth(rows, horizon);
  return coefficientRejectionRate(regression, bandwidth, fixedBCriticalValue(rows, bandwidth), replications, seed);
}

std::optional<double> measuredCoefficientSizeNeweyWest(const Regression& regression, int horizon, int replications,
                                                       std::uint64_t seed) {
  return coefficientRejectionRate(regression, horizon - 1, normalQuantile(0.975), replications, seed);
}

}  // namespace oxby::stats
