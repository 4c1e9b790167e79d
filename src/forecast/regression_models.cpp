/*
 * Computes the twelve forecast ratios from fixed linear models held in one constant table. At
 * compile time sharePredictors reduces the terms of all models to a list of distinct predictors
 * and records which entry each term uses. At run time evaluateModels copies the months it needs
 * into a ModelWindow, has predictorValue work out each distinct predictor once, and then sums
 * every model from those shared values. Nothing is kept between calls, so the result depends only
 * on the table and the evaluation month.
 */
#include "forecast/regression_models.h"

namespace oxby {

using namespace predictor;

// Each row: predictor, centre, coefficient. The constants are those the models were
// fitted with; a predictor shared by several models may carry a slightly different
// centre in each, and each model keeps its own.
constexpr std::array<RegressionModel, kModelCount> kRegressionModels{{
    // Y(1): the S&P 500 index three months ahead, over SP500[N].
    {1.016539,
     6,
     {{
         {changeRatio(kTBond, 6), 1.020811, -0.3026972},
         {level(kSPDivM), 3.957908, 0.01669547},
         {spreadChange(kEarningsYield, kTBond, 3), -0.04883721, -0.01710522},
         {spread(kSPDivM, kTBill), -2.787642, 0.005570856},
         {changeRatio(kSP500, 6), 1.038146, -0.1048315},
         {changeRatio(kPrime, 12), 1.053917, -0.03462818},
     }}},
    // Y(2): the S&P 500 index six months ahead.
    {1.033522,
     9,
     {{
         {spreadVsMovingAverages(kSPDivM, kTBill, 24), -0.1233083, 0.02895533},
         {level(kSPDivM), 3.957908, 0.03296857},
         {spreadChange(kTBond, kTBill, 6), 0.04019934, -0.01611029},
         {ratioToMovingAverage(kTBond, 6), 1.0075, -0.4533433},
         {inflationChange(24), 0.0012955, 0.3953},
         {changeRatio(kCPI, 6), 1.027007, -1.086765},
         {ratioToMovingAverage(kSPDivM, 48), 1.009555, 0.090996},
         {changeRatio(kPrime, 12), 1.053917, -0.05227},
         {spreadVsMovingAverages(kTBond, kTBill, 48), 0.113104, -0.009553},
     }}},
    // Y(3): the S&P 500 index one year ahead.
    {1.06686,
     10,
     {{
         {spreadChange(kSPDivM, kTBill, 12), -0.1321926, 0.037208},
         {level(kSPDivM), 3.957908, 0.123299},
         {ratioToMovingAverage(kCPI, 48), 1.106326, -1.299308},
         {ratioToMovingAverage(kUnemp, 12), 1.00369, 0.279856},
         {spreadChange(kTBond, kTBill, 12), 0.063787, -0.014157},
         {inflationChange(6), 0.00058986, -1.0752},
         {inflationChange(24), 0.0012955, 0.8957},
         {changeRatio(kPrime, 12), 1.053917, -0.057924},
         {changeRatio(kSPPEM, 6), 1.011999, -0.101598},
         {changeRatio(kSPDivM, 12), 1.011105, -0.104051},
     }}},
    // Y(4): the bond rate three months ahead, over TBOND[N].
    {1.00995,
     6,
     {{
         {spreadChange(kSPDivM, kTBill, 12), -0.132393, -0.006429},
         {changeRatio(kSP500, 6), 1.038146, 0.126375},
         {spread(kEarningsYield, kTBond), 0.676312, 0.00634},
         {changeRatio(kSP500, 24), 1.138564, 0.043443},
         {changeRatio(kPrime, 1), 1.003344, -0.209677},
         {yieldCurve(), 0.896514, 0.052364},
     }}},
    // Y(5): the bond rate six months ahead.
    {1.020206,
     8,
     {{
         {spreadChange(kSPDivM, kTBill, 12), -0.132193, -0.011488},
         {ratioToMovingAverage(kSP500, 6), 1.0132, 0.422853},
         {spread(kEarningsYield, kTBond), 0.676312, 0.011096},
         {changeRatio(kSP500, 24), 1.138564, 0.084159},
         {spreadChange(kSPDivM, kTBill, 3), -0.032757, 0.011538},
         {spread(kTBond, kTBill), 0.7750166, -0.009194},
         {spreadChange(kSPDivM, kTBond, 24), -0.347043, 0.009165},
         {spreadChange(kEarningsYield, kTBond, 6), -0.113721, -0.009118},
     }}},
    // Y(6): the bond rate one year ahead.
    {1.04108,
     7,
     {{
         {spread(kEarningsYield, kTBond), 0.676312, 0.030057},
         {ratioToMovingAverage(kSP500, 24), 1.05994, 0.4653455},
         {spread(kTBond, kTBill), 0.775017, -0.023074},
         {spreadChange(kSPDivM, kTBond, 24), -0.347043, 0.019154},
         {inflationVsWindowMean(12), 0.00051651, 1.683},
         {changeRatio(kSPDivM, 24), 1.026595, -0.078223},
         {spreadVsWindowMean(kEarningsYield, kTBond, 12), -0.097904, -0.018065},
     }}},
    // Y(7): the bill discount rate three months ahead, over TBILL[N].
    {1.017176,
     8,
     {{
         {ratioToMovingAverage(kSP500, 12), 1.030104, 0.4642302},
         {spread(kEarningsYield, kTBill), 1.451328, 0.01696969},
         {spreadChange(kSPDivM, kTBond, 12), -0.195748, -0.024995},
         {spreadChange(kTBond, kTBill, 6), 0.04019934, 0.023266},
         {changeRatio(kUnemp, 24), 1.044055, -0.108005},
         {level(kSPDivM), 3.957908, -0.021432},
         {changeRatio(kCPI, 6), 1.027007, 1.021452},
         {ratioToMovingAverage(kSPDivM, 48), 1.00955, -0.116483},
     }}},
    // Y(8): the bill discount rate six months ahead.
    {1.03563,
     8,
     {{
         {spread(kSPDivM, kTBill), -2.787642, 0.042023},
         {ratioToMovingAverage(kSP500, 24), 1.05994, 0.487777},
         {changeRatio(kCPI, 6), 1.027007, 3.564004},
         {spreadChange(kTBond, kTBill, 3), 0.021096, 0.044394},
         {ratioToMovingAverage(kUnemp, 24), 1.00871, -0.301316},
         {changeRatio(kSP500, 6), 1.038146, 0.375039},
         {changeRatio(kTBond, 12), 1.039422, 0.236683},
         {spreadVsMovingAverages(kSPDivM, kTBond, 48), -0.377625, -0.023238},
     }}},
    // Y(9): the bill discount rate one year ahead.
    {1.068292,
     8,
     {{
         {spread(kSPDivM, kTBill), -2.787642, 0.0528395},
         {changeRatio(kSP500, 24), 1.138564, 0.4173902},
         {spread(kEarningsYield, kTBond), 0.6763111, 0.03654822},
         {spreadVsMovingAverages(kSPDivM, kTBond, 12), -0.09879569, -0.1074818},
         {yieldCurveVsWindowMean(48), 1.008827, -0.2072433},
         {yieldCurveChange(12), 1.018534, 0.213136},
         {ratioToMovingAverage(kSP500, 12), 1.030104, 0.3923},
         {spread(kEarningsYield, kTBill), 1.451329, 0.015725},
     }}},
    // Y(10): consumer prices three months after the latest value, over CPI[N - 2].
    {1.013479,
     5,
     {{
         {ratioToMovingAverage(kCPI, 12), 1.024498, 0.440849},
         {spreadVsWindowMean(kTBond, kTBill, 24), 0.056154, -0.002445},
         {ratioToMovingAverage(kTBond, 3), 1.002916, 0.061574},
         {inflationChange(3), 0.00031287, -0.1308},
         {spreadVsWindowMean(kEarningsYield, kTBill, 48), -0.203613, 0.000516},
     }}},
    // Y(11): consumer prices six months after the latest value.
    {1.027305,
     7,
     {{
         {ratioToMovingAverage(kCPI, 12), 1.024498, 0.870189},
         {spreadVsWindowMean(kTBond, kTBill, 24), 0.056154, -0.004954},
         {spreadChange(kSPDivM, kTBond, 1), -0.016744, -0.007567},
         {spread(kEarningsYield, kTBill), 1.451329, 0.001023},
         {inflationVsWindowMean(48), 0.00148362, -0.0734},
         {yieldCurveChange(12), 1.018534, 0.005807},
         {changeRatio(kSP500, 6), 1.038146, 0.013486},
     }}},
    // Y(12): consumer prices twelve months after the latest value.
    {1.055884,
     8,
     {{
         {ratioToMovingAverage(kCPI, 12), 1.024498, 1.640951},
         {yieldCurveChange(12), 1.018534, 0.060477},
         {spread(kEarningsYield, kTBill), 1.451329, 0.002899},
         {ratioToMovingAverage(kSPDivM, 24), 1.002696, -0.040132},
         {spreadVsWindowMean(kSPDivM, kTBill, 6), -0.028184, -0.004194},
         {spreadVsWindowMean(kEarningsYield, kTBill, 48), -0.203613, 0.001944},
         {changeRatio(kTBond, 1), 1.003352, 0.090805},
         {spreadVsWindowMean(kTBond, kTBill, 24), 0.056154, -0.002038},
     }}},
}};

// Unpacks the arguments that a table row stores as data and calls the matching function. Each kind
// uses only some of a, b and k, so a new kind needs an enumerator, a builder that fills the right
// fields and a case here. The inflation kinds receive their month distance through k.
double predictorValue(const ModelWindow& w, const Predictor& p) {
  switch (p.kind) {
    case PredictorKind::kLevel: return level(w, p.a);
    case PredictorKind::kChangeRatio: return changeRatio(w, p.a, p.k);
    case PredictorKind::kSpread: return spread(w, p.a, p.b);
    case PredictorKind::kSpreadChange: return spreadChange(w, p.a, p.b, p.k);
    // The first operand must be a stored series here, as in the other kinds that go through
    // movingAverage, latestIndex or at(). kEarningsYield is one past the last series and is
    // understood only by ModelWindow::operand, which the kinds kSpread, kSpreadChange and
    // kSpreadVsWindowMean use.
    case PredictorKind::kRatioToMovingAverage: return ratioToMovingAverage(w, p.a, p.k);
    case PredictorKind::kSpreadVsMovingAverages: return spreadVsMovingAverages(w, p.a, p.b, p.k);
    case PredictorKind::kSpreadVsWindowMean: return spreadVsWindowMean(w, p.a, p.b, p.k);
    case PredictorKind::kYieldCurve: return yieldCurve(w);
    case PredictorKind::kYieldCurveChange: return yieldCurveChange(w, p.k);
    case PredictorKind::kYieldCurveVsWindowMean: return yieldCurveVsWindowMean(w, p.k);
    case PredictorKind::kInflationChange: return inflationChange(w, p.k);
    case PredictorKind::kInflationVsWindowMean: return inflationVsWindowMean(w, p.k);
  }
  // Not reached for the twelve enumerators, which all return above. Leaving out a default label
  // lets a compiler warn when a new kind has no case.
  return 0.0;
}

namespace {

// Many models share a predictor (the same kind and arguments, often with its own
// centre). Each distinct predictor is worked out once per forecast; the value is
// the same either way.
struct SharedPredictors {
  // Sized for the case that no two terms are alike, 12 x 10 = 120 entries, so sharing can never
  // overflow it. Only the first count entries are meaningful; the rest are zero-filled.
  std::array<Predictor, kModelCount * kMaxModelTerms> distinct{};
  int count = 0;
  std::array<std::array<int, kMaxModelTerms>, kModelCount> slot{};  // term -> distinct entry
};

// Walks the models in table order and gives each predictor the next free entry when it is first
// met. Model 1 fills entries 0 to 5. In model 2 the first term is new and becomes entry 6, the
// second is the dividend level already stored as entry 1, and the third becomes entry 7. The
// centre and coefficient take no part in the comparison, since they belong to the term.
constexpr SharedPredictors sharePredictors() {
  SharedPredictors shared;
  for (std::size_t m = 0; m < kModelCount; ++m) {
    const RegressionModel& model = kRegressionModels[m];
    // termCount must equal the number of rows written for the model. Rows beyond it are ignored,
    // so a count that is too small drops terms silently. A count that is too large takes in a
    // zero-filled row, which means the level of series 0, and at() would then index outside its
    // array.
    for (std::size_t t = 0; t < static_cast<std::size_t>(model.termCount); ++t) {
      const Predictor& p = model.terms[t].predictor;
      // A linear search is enough, as it runs during compilation. It ends either on an equal entry
      // or at count, and the latter means the predictor is new.
      int found = 0;
      while (found < shared.count && !(shared.distinct[static_cast<std::size_t>(found)] == p)) ++found;
      if (found == shared.count) shared.distinct[static_cast<std::size_t>(shared.count++)] = p;
      shared.slot[m][t] = found;
    }
  }
  return shared;
}

// Being constexpr, this needs the model table to be defined above it as a constant expression.
// Editing the table is enough to rebuild the sharing; no index has to be kept up by hand.
constexpr SharedPredictors kShared = sharePredictors();

}  // namespace

ForecastVector evaluateModels(const ObservationTable& table, int n) {
  ForecastVector y;
  // This must come before the window is built: the ModelWindow constructor does no range check,
  // and a small n would make it copy from before the first slot.
  if (!canEvaluateModels(n)) return y;
  const ModelWindow w(table, n);
  std::array<double, kShared.distinct.size()> value{};
  for (std::size_t i = 0; i < static_cast<std::size_t>(kShared.count); ++i) value[i] = predictorValue(w, kShared.distinct[i]);
  for (std::size_t m = 0; m < kModelCount; ++m) {
    const RegressionModel& model = kRegressionModels[m];
    auto term = [&](std::size_t t) {
      const ModelTerm& z = model.terms[t];
      // Each term is rounded to single precision before it is added, while the running sum stays
      // in double. Dropping the inner cast would change the last digits of the forecasts.
      return static_cast<double>(
          static_cast<float>(z.coefficient * (value[static_cast<std::size_t>(kShared.slot[m][t])] - z.centre)));
    };
    // The first term is added unconditionally, so every model needs at least one. When all
    // predictors equal their centres the terms vanish and the intercept is the forecast. If in
    // model 1 only the dividend level is off, by one point above its centre, the result is
    // 1.016539 + 0.01669547 = 1.03323447, a rise of about 3.3% over the index at month N.
    double sum = term(0) + model.intercept;
    for (std::size_t t = 1; t < static_cast<std::size_t>(model.termCount); ++t) sum += term(t);
    y.values[m] = static_cast<float>(sum);
  }
  return y;
}

}  // namespace oxby
