#include "backtest/judge/outlook.h"

#include "backtest/judge/backtest_scores.h"
#include "backtest/judge/plausibility.h"
#include "forecast/forecast_report.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oxby::backtest {

namespace {

// The month the outcome of model m's forecast at month k is first known.
int knownFrom(int m, int k) { return outcomeMonth(m, k) + modelInfo(m).lag(); }

// A level (the S&P 500, consumer prices) has its errors in logs, 100 log(outcome /
// forecast), so that its band, the forecast times exp(error / 100), stays above zero
// however far the errors reach; a rate has them in points, outcome less forecast.
bool errorsInLogs(int m) { return !modelInfo(m).inPoints(); }

double bandError(const MonthlyHistory& h, int m, int k, double predicted, double realised) {
  if (!errorsInLogs(m)) return -forecastError(h, m, k, predicted, realised);
  if (!(predicted > 0) || !(realised > 0)) return std::nan("");
  return 100.0 * std::log(realised / predicted);
}

// The forecast ratio that an error of the band moves today's ratio to.
double movedRatio(const MonthlyHistory& h, int m, int asOf, double ratio, double error) {
  if (errorsInLogs(m)) return ratio * std::exp(error / 100.0);
  return ratio + error / h.at(modelInfo(m).series(), asOf);
}

// The past errors of a source's forecasts of model m whose outcome is known, as
// bandError measures them, oldest first; `outside` marks those whose outcome fell
// after the fitted period.
std::vector<stats::DatedError> pastErrors(const MonthlyHistory& h, const BacktestResult& r, const Track* track, int m,
                                          std::vector<bool>& outside) {
  std::vector<stats::DatedError> errors;
  if (!track) return errors;
  const auto i = static_cast<std::size_t>(m - 1);
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const MonthResult& month = r.months[row];
    const double ratio = track->ratio[row];
    if (!month.known[i] || !std::isfinite(ratio)) continue;
    const double error = bandError(h, m, month.k, ratio, month.realised[i]);
    if (!std::isfinite(error)) continue;
    errors.push_back({month.k, knownFrom(m, month.k), error});
    outside.push_back(outcomeInPeriod(h, m, month.k, Period::OutOfSample));
  }
  return errors;
}

struct Today {
  ObservationTable table;
  int n = 0;
};

OutlookRow outlookRow(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f, const Today& today,
                      int asOf, SourceId source, double ratio, double now, stats::SimulationCache* cache) {
  const int m = f.model;
  OutlookRow row;
  row.model = m;
  row.source = source;
  row.value = reportedForecast(m, ratio, today.table, today.n);
  row.change = modelInfo(m).target == Target::SP500 ? static_cast<double>(static_cast<float>(100.0 * ratio - 100.0))
                                               : row.value - now;
  std::vector<bool> outside;
  const std::vector<stats::DatedError> errors = pastErrors(h, r, f.track(source), m, outside);
  std::vector<double> known;
  for (const stats::DatedError& e : errors)
    if (e.knownFrom <= asOf) known.push_back(e.error);
  // The report turns the ratio each error moves today's forecast to into the figure
  // it shows.
  auto shown = [&](const stats::Band& b) {
    auto figure = [&](double e) { return reportedForecast(m, movedRatio(h, m, asOf, ratio, e), today.table, today.n); };
    return stats::Band{figure(b.low80), figure(b.high80), figure(b.low95), figure(b.high95)};
  };
  if (const std::optional<stats::Band> band = stats::empiricalBand(known)) {
    row.band = shown(*band);
    row.bandErrors = std::min(static_cast<int>(known.size()), stats::kMostErrorsForBand);
    row.fewErrors = stats::fewErrorsForBand(row.bandErrors, modelInfo(m).horizon);
  }
  row.lean = stats::bandLean(known);
  row.coverage = stats::bandCoverage(errors, outside);
  const stats::ConformalRecord calibrated = stats::conformalBands(errors, asOf, outside);
  if (calibrated.today) {
    row.calibrated = *calibrated.today;
    row.calibrated->band = shown(calibrated.today->band);
  }
  row.calibratedCoverage = calibrated.coverage;
  // With no step the levels stay nominal: the empirical bands' own record.
  if (cache && row.coverage)
    row.coverageTests = stats::bandTests(*cache, stats::conformalBands(errors, asOf, outside, 0.0).hits,
                                         modelInfo(m).horizon);
  return row;
}

// Today's ratio of each forecast a family combines, in its order: the model, its refit
// where the family has one, then the baselines; not a number where one has none today.
std::vector<double> combinedToday(const ModelFamily& f, const std::vector<std::pair<SourceId, double>>& today) {
  std::vector<double> values;
  auto ratioOf = [&](SourceId s) {
    for (const auto& [source, ratio] : today)
      if (source == s) return ratio;
    return std::numeric_limits<double>::quiet_NaN();
  };
  for (const Track& t : f.tracks)
    if (isCombined(t.source)) values.push_back(ratioOf(t.source));
  return values;
}

void markConfidenceSet(const std::vector<ConfidenceMember>& confidence, Outlook& outlook) {
  for (OutlookRow& row : outlook.rows) {
    for (const ConfidenceMember& c : confidence)
      if (c.model == row.model && c.period == kOutlookSetPeriod && c.loss == kOutlookSetLoss && c.source == row.source)
        row.inConfidenceSet = c.inSet;
  }
}

}  // namespace

Outlook makeOutlook(const MonthlyHistory& h, const BacktestResult& r, const ModelHooks& models,
                    const std::array<ModelFamily, kModelCount>& families, const RefitRun* refit,
                    const std::vector<ConfidenceMember>* confidence, stats::SimulationCache* cache) {
  Outlook outlook;
  outlook.asOf = h.length() - 1;
  Today today;
  today.n = ForecastTables(h).tableFor(outlook.asOf, today.table);
  const ForecastVector forecast = models.forecast(today.table, today.n);
  const bool refitted = refit && refit->asOf == outlook.asOf;
  const TermHistory terms(h);
  const RefitWindow window = refit ? refit->window : RefitWindow{};
  for (int m = 1; m <= kModelCount; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    const ModelFamily& f = families[i];
    const double now = reportedNow(m, today.table, today.n);
    outlook.now[i] = now;
    // Today's ratio of each forecast that has one, in the order the outlook shows them.
    std::vector<std::pair<SourceId, double>> ratios{{SourceId::Model, static_cast<double>(forecast.y(m))}};
    if (refitted && refit->latest[i].status == RefitStatus::kRefitted)
      ratios.emplace_back(SourceId::Refit, refit->latest[i].forecast);
    for (SourceId b : baselinesOf(m)) {
      if (b != SourceId::PrevailingMean) {
        ratios.emplace_back(b, baselineRatio(h, b, m, outlook.asOf));
      } else if (const std::optional<double> mean = prevailingMean(terms, h, m, outlook.asOf, window)) {
        ratios.emplace_back(SourceId::PrevailingMean, *mean);
      }
    }
    const std::vector<double> values = combinedToday(f, ratios);
    if (const std::optional<Combinations> c = combinationsAt(h, r, f, values, outlook.asOf))
      for (std::size_t j = 0; j < c->size(); ++j) ratios.emplace_back(combinationSources()[j], (*c)[j]);
    for (const auto& [source, ratio] : ratios)
      outlook.rows.push_back(outlookRow(h, r, f, today, outlook.asOf, source, ratio, now, cache));
  }
  if (confidence) markConfidenceSet(*confidence, outlook);
  markPlausibility(h, outlook);
  return outlook;
}

}  // namespace oxby::backtest
