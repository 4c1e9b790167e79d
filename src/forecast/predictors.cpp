/*
 * Turns the monthly series into the numbers the regression models use: ratios, spreads and their
 * distance from recent averages. A ModelWindow first copies the 62 months ending at the evaluation
 * month, and the functions then read that copy and never the table. They keep no state, so they
 * can be called in any order, but the grouping of each formula fixes how it rounds.
 */
#include "forecast/predictors.h"

#include <algorithm>
#include <cstddef>

namespace oxby {

int latestIndex(SeriesId s, int n) { return n - seriesInfo(s).lagMonths; }

// Copies both ends, n - 61 and n, hence the + 1 on the length. At n = 100 that is slots 39 to 100,
// and slot 39 lands at index 0.
ModelWindow::ModelWindow(const ObservationTable& table, int n) : n_(n), first_(n - kModelLookback) {
  const auto first = static_cast<std::ptrdiff_t>(first_);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const auto& slots = table.slots(s);
    std::copy(slots.begin() + first, slots.begin() + first + kModelLookback + 1,
              values_[static_cast<std::size_t>(s - 1)].begin());
  }
  const auto& pe = values_[static_cast<std::size_t>(kSPPEM - 1)];
  for (std::size_t i = 0; i < pe.size(); ++i) earningsYield_[i] = earningsYieldOf(static_cast<double>(pe[i]));
}

// Starts at the latest published value: for consumer prices at n = 100 and k = 3 it averages slots
// 98, 97 and 96.
float movingAverage(const ModelWindow& w, SeriesId s, int k) {
  const int r = latestIndex(s, w.month());
  // A float sum of two floats is the double sum rounded to single precision.
  float sum = 0.0f;
  for (int i = 0; i < k; ++i) sum = static_cast<float>(w.at(s, r - i)) + sum;
  return static_cast<float>(static_cast<double>(sum) / static_cast<double>(k));
}

// Reads month n itself without the publication lag, so it suits only series that already have a
// value for that month.
double level(const ModelWindow& w, SeriesId s) { return w.at(s, w.month()); }

double changeRatio(const ModelWindow& w, SeriesId s, int k) {
  const int r = latestIndex(s, w.month());
  return w.at(s, r) / w.at(s, r - k);
}

double spread(const ModelWindow& w, Operand a, Operand b) {
  const int n = w.month();
  return w.operand(a, n) - w.operand(b, n);
}

double spreadChange(const ModelWindow& w, Operand a, Operand b, int k) {
  const int n = w.month();
  // Equals the spread now less the spread k months ago. With 8 and 7 now and 7.5 and 7 then, 1 -
  // 7.5 + 7 gives 0.5.
  return ((w.operand(a, n) - w.operand(b, n)) - w.operand(a, n - k)) + w.operand(b, n - k);
}

double ratioToMovingAverage(const ModelWindow& w, SeriesId s, int k) {
  return w.at(s, latestIndex(s, w.month())) / static_cast<double>(movingAverage(w, s, k));
}

double spreadVsMovingAverages(const ModelWindow& w, SeriesId a, SeriesId b, int k) {
  const int n = w.month();
  const float averageA = movingAverage(w, a, k);
  const float averageB = movingAverage(w, b, k);
  const float d = static_cast<float>(static_cast<double>(averageA) - static_cast<double>(averageB));
  return (w.at(a, n) - w.at(b, n)) - static_cast<double>(d);
}

double spreadVsWindowMean(const ModelWindow& w, Operand a, Operand b, int k) {
  const int n = w.month();
  const float m = windowMean(0, k - 1, [&](int i, double sum) { return (w.operand(a, n - i) + sum) - w.operand(b, n - i); });
  return (w.operand(a, n) - w.operand(b, n)) - static_cast<double>(m);
}

double yieldCurve(const ModelWindow& w) {
  const int n = w.month();
  return w.at(kTBill, n) / w.at(kTBond, n);
}

double yieldCurveChange(const ModelWindow& w, int k) {
  const int n = w.month();
  // Dividing by the old bill rate and multiplying by the old bond rate divides by the old yield
  // curve.
  return ((w.at(kTBill, n) / w.at(kTBond, n)) / w.at(kTBill, n - k)) * w.at(kTBond, n - k);
}

double yieldCurveVsWindowMean(const ModelWindow& w, int k) {
  const int n = w.month();
  const float m = windowMean(0, k - 1, [&](int i, double sum) { return (w.at(kTBill, n - i) / w.at(kTBond, n - i)) + sum; });
  return (w.at(kTBill, n) / w.at(kTBond, n)) / static_cast<double>(m);
}

double inflationRatio(const ModelWindow& w, int d) {
  const int n = w.month();
  return w.at(kCPI, n - 2 - d) / w.at(kCPI, n - 14 - d);
}

double inflationChange(const ModelWindow& w, int d) { return inflationRatio(w, 0) - inflationRatio(w, d); }

double inflationVsWindowMean(const ModelWindow& w, int k) {
  const int n = w.month();
  // Takes k steps from the latest price at n - 2. For k = 48 the last step has i = 49 and reads n
  // - 61, which is what sets kModelLookback.
  const float m = windowMean(2, k + 1, [&](int i, double sum) { return (w.at(kCPI, n - i) / w.at(kCPI, n - i - 12)) + sum; });
  return inflationRatio(w, 0) - static_cast<double>(m);
}

}  // namespace oxby
