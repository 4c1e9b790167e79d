/*
 * Builds month-by-month series that show when a forecast did better or worse than its model's best
 * baseline out of sample. whenSeries picks the baseline and calls seriesOf for each forecast of
 * the family. There, addOutcomes and, where the scores have a certainty-equivalent gain,
 * addTimedReturns write into one map keyed by month, so both kinds of figures meet in the same
 * point. The map is then flattened into the series in month order.
 */
#include "backtest/judge/when_series.h"

#include "backtest/judge/track_record.h"
#include "backtest/run/equity_timing.h"
#include "backtest/run/outcomes.h"
#include "backtest/stats/rolling_figures.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace oxby::backtest {

namespace {

bool scoresGiveCerGain(const std::vector<ScoreRow>& scores, int m, SourceId f, SourceId b) {
  // One matching out-of-sample row with cerGain set is enough.
  return std::any_of(scores.begin(), scores.end(), [&](const ScoreRow& r) {
    return r.model == m && r.forecast == f && r.baseline == b && r.period == Period::OutOfSample && r.cerGain;
  });
}

// The outcomes out of sample both forecasts have, with their errors.
void addOutcomes(const MonthlyHistory& h, const BacktestResult& r, int m, const Track& f, const Track& b,
                 std::map<int, WhenPoint>& points) {
  const auto i = static_cast<std::size_t>(m - 1);
  std::vector<WhenPoint*> shown;
  std::vector<double> errors;
  std::vector<double> baselineErrors;
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const MonthResult& month = r.months[row];
    if (!month.known[i] || !f.has(row) || !b.has(row) || !outcomeInPeriod(h, m, month.k, Period::OutOfSample)) continue;
    // Keyed by the month the outcome falls in, not the month of the forecast, which is kept in
    // forecastMonth.
    WhenPoint& p = points[outcomeMonth(m, month.k)];
    p.forecastMonth = month.k;
    p.error = forecastError(h, m, month.k, f.ratio[row], month.realised[i]);
    p.baselineError = forecastError(h, m, month.k, b.ratio[row], month.realised[i]);
    // Pointers into the map stay valid while more points are added, since std::map doesn't move
    // its elements; a vector of points would break this.
    shown.push_back(&p);
    errors.push_back(p.error);
    baselineErrors.push_back(p.baselineError);
  }
  // Both figures run along the lists in order, so r.months must be in time order. Position t in
  // the results belongs to shown[t].
  const std::vector<double> cumulative = stats::cumulativeSquaredErrorGain(errors, baselineErrors);
  const std::vector<double> r2 = stats::rollingOutOfSampleR2(errors, baselineErrors, kRollingMonths);
  for (std::size_t t = 0; t < shown.size(); ++t) {
    shown[t]->cumulativeGain = cumulative[t];
    // From a share to percent: 0.05 becomes 5.
    shown[t]->rollingR2 = 100 * r2[t];
  }
}

// The timed stock returns out of sample both forecasts give, at their return months.
void addTimedReturns(const MonthlyHistory& h, const BacktestResult& r, int m, const Track& f, const Track& b,
                     std::map<int, WhenPoint>& points) {
  const int horizon = modelInfo(m).horizon;
  const std::vector<double> timed = timedReturns(h, r, f.ratio, horizon);
  const std::vector<double> timedBaseline = timedReturns(h, r, b.ratio, horizon);
  std::vector<int> months;
  std::vector<double> a;
  std::vector<double> base;
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    // A forecast made in month k is timed on the return of the month after, so both the period
    // test and the point's key use k + 1.
    const int k = r.months[row].k + 1;
    // Both returns must be finite, which keeps a and base paired month by month for the rolling
    // gain.
    if (!std::isfinite(timed[row]) || !std::isfinite(timedBaseline[row]) || !inPeriod(h, k, Period::OutOfSample)) continue;
    months.push_back(k);
    a.push_back(timed[row]);
    base.push_back(timedBaseline[row]);
  }
  const std::vector<double> gain = stats::rollingCertaintyEquivalentGain(a, base, kRollingMonths, kRiskAversion);
  // The check comes before points[...], because that lookup would create an empty point for a
  // month without a gain. A month with a gain but no outcome does get a point, whose other figures
  // keep their defaults.
  for (std::size_t t = 0; t < months.size(); ++t)
    if (std::isfinite(gain[t])) points[months[t]].rollingCerGain = gain[t];
}

WhenSeries seriesOf(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& family, const Track& f,
                    SourceId baseline, const std::vector<ScoreRow>& scores) {
  WhenSeries s;
  s.model = family.model;
  s.forecast = f.source;
  s.baseline = baseline;
  // Dereferenced without a check: the caller must make sure the family has a track for this
  // baseline, as whenSeries does.
  const Track& b = *family.track(baseline);
  std::map<int, WhenPoint> points;
  addOutcomes(h, r, family.model, f, b, points);
  s.hasCerGain = scoresGiveCerGain(scores, family.model, f.source, baseline);
  if (s.hasCerGain) addTimedReturns(h, r, family.model, f, b, points);
  // The map iterates by ascending key, so the points come out in month order whichever of the two
  // steps added them.
  for (auto& [k, p] : points) {
    p.k = k;
    s.points.push_back(p);
  }
  return s;
}

}  // namespace

std::vector<WhenSeries> whenSeries(const MonthlyHistory& h, const BacktestResult& r,
                                   const std::array<ModelFamily, kModelCount>& families,
                                   const std::vector<ScoreRow>& scores) {
  std::vector<WhenSeries> out;
  for (const ModelFamily& family : families) {
    const std::optional<SourceId> best = bestBaseline(scores, family.model, Period::OutOfSample);
    // No out-of-sample score, or no track for the best baseline, leaves the whole family out.
    if (!best || !family.track(*best)) continue;
    for (const Track* f : family.forecasts()) {
      WhenSeries s = seriesOf(h, r, family, *f, *best, scores);
      // A forecast that shares no out-of-sample month with the baseline gets no series, so the
      // result holds no empty ones.
      if (!s.points.empty()) out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace oxby::backtest
