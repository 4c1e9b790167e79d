#pragma once

#include <array>

#include "forecast/predictors.h"
#include "model/forecast_vector.h"
#include "model/observation_table.h"

namespace oxby {

enum class PredictorKind {
  kLevel,                   // S[N]
  kChangeRatio,             // S[R] / S[R - k]
  kSpread,                  // a(N) - b(N)
  kSpreadChange,            // the spread now less the spread k months ago
  kRatioToMovingAverage,    // S[R] / movingAverage(S, k)
  kSpreadVsMovingAverages,  // the spread less the difference of two moving averages
  kSpreadVsWindowMean,      // the spread less its own k-month mean
  kYieldCurve,              // TBILL[N] / TBOND[N]
  kYieldCurveChange,        // the yield curve now over the yield curve k months ago
  kYieldCurveVsWindowMean,  // the yield curve over its own k-month mean
  kInflationChange,         // the 12-month price ratio now less the one d months ago
  kInflationVsWindowMean,   // the 12-month price ratio now less its k-month mean
};

// A predictor kind with its arguments; unused arguments are 0. The month count k
// is also the d of the inflation kinds.
struct Predictor {
  PredictorKind kind;
  Operand a = 0;
  Operand b = 0;
  int k = 0;
};

// Builders that let the model table read like the model listings.
namespace predictor {
constexpr Predictor level(SeriesId s) { return {PredictorKind::kLevel, s, 0, 0}; }
constexpr Predictor changeRatio(SeriesId s, int k) { return {PredictorKind::kChangeRatio, s, 0, k}; }
constexpr Predictor spread(Operand a, Operand b) { return {PredictorKind::kSpread, a, b, 0}; }
constexpr Predictor spreadChange(Operand a, Operand b, int k) { return {PredictorKind::kSpreadChange, a, b, k}; }
constexpr Predictor ratioToMovingAverage(SeriesId s, int k) { return {PredictorKind::kRatioToMovingAverage, s, 0, k}; }
constexpr Predictor spreadVsMovingAverages(SeriesId a, SeriesId b, int k) {
  return {PredictorKind::kSpreadVsMovingAverages, a, b, k};
}
constexpr Predictor spreadVsWindowMean(Operand a, Operand b, int k) {
  return {PredictorKind::kSpreadVsWindowMean, a, b, k};
}
constexpr Predictor yieldCurve() { return {PredictorKind::kYieldCurve, 0, 0, 0}; }
constexpr Predictor yieldCurveChange(int k) { return {PredictorKind::kYieldCurveChange, 0, 0, k}; }
constexpr Predictor yieldCurveVsWindowMean(int k) { return {PredictorKind::kYieldCurveVsWindowMean, 0, 0, k}; }
constexpr Predictor inflationChange(int d) { return {PredictorKind::kInflationChange, 0, 0, d}; }
constexpr Predictor inflationVsWindowMean(int k) { return {PredictorKind::kInflationVsWindowMean, 0, 0, k}; }
}  // namespace predictor

// One term of a model: coefficient x (predictor - centre), stored in single precision.
struct ModelTerm {
  Predictor predictor;
  double centre;
  double coefficient;
};

inline constexpr int kMaxModelTerms = 10;

// Y = Z1 + intercept + Z2 + ... + Zk, added in that order.
struct RegressionModel {
  double intercept;
  int termCount;
  std::array<ModelTerm, kMaxModelTerms> terms;
};

inline constexpr int kModelCount = 12;

// The twelve fixed models, in the order of the ForecastVector.
extern const std::array<RegressionModel, kModelCount> kRegressionModels;

constexpr bool operator==(const Predictor& x, const Predictor& y) {
  return x.kind == y.kind && x.a == y.a && x.b == y.b && x.k == y.k;
}

// The value of a predictor at the window's month, in double.
double predictorValue(const ModelWindow& w, const Predictor& p);

// The models reach back 61 months (consumer prices at n - 61) and read nothing
// after month n, so an evaluation month must lie from 62 to 400.
inline constexpr int kFirstEvaluationMonth = 62;
constexpr bool canEvaluateModels(int n) { return n >= kFirstEvaluationMonth && n <= kMaxObservations; }

// Evaluates Y(1) to Y(12) at evaluation month n. Precondition: canEvaluateModels(n);
// for any other n nothing is read and every result is 0.
ForecastVector evaluateModels(const ObservationTable& table, int n);

}  // namespace oxby
