#pragma once

#include <array>

#include "model/observation_table.h"
#include "model/series_catalogue.h"

namespace oxby {

// An operand of the spread kinds: one of the eight series, or the earnings yield
// derived from the price/earnings ratio.
using Operand = int;
inline constexpr Operand kEarningsYield = kSeriesCount + 1;

// The models reach back 61 months before the evaluation month (consumer prices).
inline constexpr int kModelLookback = 61;

// The latest index of a series at evaluation month n: consumer prices and
// unemployment are published two months late and so end at n - 2.
int latestIndex(SeriesId s, int n);

// The earnings yield of a price/earnings ratio, in percent: the reciprocal first,
// then times 100.
inline double earningsYieldOf(double priceEarnings) { return (1.0 / priceEarnings) * 100.0; }

// What the predictors read: slots n - 61 to n of every series, copied out of the
// table once, and the earnings yield of each of those months, worked out once,
// since a forecast reads the same months many times over.
// Precondition: 61 <= n <= 400 (so every slot copied exists).
class ModelWindow {
 public:
  ModelWindow(const ObservationTable& table, int n);
  // The evaluation month.
  int month() const { return n_; }
  // Series s at slot t, for t from n - 61 to n.
  double at(SeriesId s, int t) const {
    return static_cast<double>(values_[static_cast<std::size_t>(s - 1)][static_cast<std::size_t>(t - first_)]);
  }
  double earningsYield(int t) const { return earningsYield_[static_cast<std::size_t>(t - first_)]; }
  // A series value, or the earnings yield, at slot t.
  double operand(Operand a, int t) const { return a == kEarningsYield ? earningsYield(t) : at(a, t); }

 private:
  int n_;
  int first_;  // slot n - 61, the oldest one read
  std::array<std::array<float, kModelLookback + 1>, kSeriesCount> values_;
  std::array<double, kModelLookback + 1> earningsYield_;
};

// The mean of the k latest values of s (slots R down to R - k + 1), most recent
// month first, with the running sum kept in single precision.
float movingAverage(const ModelWindow& w, SeriesId s, int k);

// The mean over i = i0 ... i1 of a step rule: sum <- step(i, sum), rounded to
// single precision after every step, then divided by the number of steps.
template <typename Step>
float windowMean(int i0, int i1, Step step) {
  float sum = 0.0f;
  for (int i = i0; i <= i1; ++i) sum = static_cast<float>(step(i, static_cast<double>(sum)));
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(i1 - i0 + 1));
}

// The predictors at the window's month N, each in double, evaluated in the order
// its formula shows; only the averages are rounded to single precision.
double level(const ModelWindow& w, SeriesId s);                                       // S[N]
double changeRatio(const ModelWindow& w, SeriesId s, int k);                          // S[R] / S[R - k]
double spread(const ModelWindow& w, Operand a, Operand b);                            // a(N) - b(N)
double spreadChange(const ModelWindow& w, Operand a, Operand b, int k);               // the spread's k-month change
double ratioToMovingAverage(const ModelWindow& w, SeriesId s, int k);                 // S[R] / movingAverage
double spreadVsMovingAverages(const ModelWindow& w, SeriesId a, SeriesId b, int k);  // spread less MA(a) - MA(b)
double spreadVsWindowMean(const ModelWindow& w, Operand a, Operand b, int k);         // spread less its k-month mean
double yieldCurve(const ModelWindow& w);                                              // TBILL[N] / TBOND[N]
double yieldCurveChange(const ModelWindow& w, int k);
double yieldCurveVsWindowMean(const ModelWindow& w, int k);
// The 12-month consumer price ratio d months before the latest price value.
double inflationRatio(const ModelWindow& w, int d);
double inflationChange(const ModelWindow& w, int d);
double inflationVsWindowMean(const ModelWindow& w, int k);

}  // namespace oxby
