#pragma once

#include <Eigen/Dense>

// Least squares through a column-pivoting QR of the unit-scaled design, for the
// backtest's own sources (Eigen is not part of what its headers give to others).
namespace oxby::stats {

// Columns are scaled to unit length before the QR, so this is a bound on how nearly
// one term may be a combination of the others (a relative pivot of the R factor);
// anything closer is treated as rank deficient rather than fitted with wild
// coefficients.
inline constexpr double kRankTolerance = 1e-10;

class ScaledLeastSquares {
 public:
  explicit ScaledLeastSquares(const Eigen::MatrixXd& x);
  // False for a design with a column of zeros or one column (nearly) a combination of
  // the others: it has no coefficients.
  bool fullRank() const { return fullRank_; }
  // The coefficients of y on the design (full rank only).
  Eigen::VectorXd solve(const Eigen::VectorXd& y) const;
  // (X'X)^-1 of the unscaled design (full rank only).
  Eigen::MatrixXd inverseGram() const;

 private:
  Eigen::VectorXd norm_;
  Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr_;
  bool fullRank_ = false;
};

}  // namespace oxby::stats
