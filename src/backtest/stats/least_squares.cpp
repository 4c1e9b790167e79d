/*
 * Fits least squares by factoring a design whose columns are scaled to unit length, then undoes
 * the scaling in the coefficients and in the inverse Gram matrix.
 */
#include "backtest/stats/least_squares.h"

namespace oxby::stats {

ScaledLeastSquares::ScaledLeastSquares(const Eigen::MatrixXd& x) : norm_(x.colwise().norm().transpose()) {
  // Leaving here keeps the reciprocal norms finite. The factorization is then never computed and
  // fullRank_ stays false, so callers must test fullRank() before using the other methods.
  if ((norm_.array() == 0.0).any()) return;
  const Eigen::MatrixXd scaled = x * norm_.cwiseInverse().asDiagonal();
  qr_.setThreshold(kRankTolerance);
  qr_.compute(scaled);
  fullRank_ = qr_.rank() == x.cols();
}

Eigen::VectorXd ScaledLeastSquares::solve(const Eigen::VectorXd& y) const {
  return (qr_.solve(y).array() / norm_.array()).matrix();
}

Eigen::MatrixXd ScaledLeastSquares::inverseGram() const {
  // (X'X)^-1 = D^-1 P R^-1 R^-T P' D^-1 for X D^-1 = Q R P'.
  const Eigen::Index cols = qr_.cols();
  const Eigen::MatrixXd r = qr_.matrixR().topLeftCorner(cols, cols).triangularView<Eigen::Upper>();
  const Eigen::MatrixXd rInverse = r.triangularView<Eigen::Upper>().solve(Eigen::MatrixXd::Identity(cols, cols));
  const Eigen::MatrixXd p = qr_.colsPermutation();
  const Eigen::MatrixXd a = p * rInverse;
  return norm_.cwiseInverse().asDiagonal() * (a * a.transpose()) * norm_.cwiseInverse().asDiagonal();
}

}  // namespace oxby::stats
