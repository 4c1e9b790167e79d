/*
 * Boils a track record and the current outlook down to the plain figures that summary sentences
 * are built from. summaryFigures settles one headline period, finds the best baseline of each
 * model in it, and has horizonFigures gather the verdicts and the confidence set for that pairing.
 * The outlook then supplies today's forecast, how the bands held and the rows beyond the data. The
 * rows' plausible flags are read as they stand, so markPlausibility has to run on the outlook
 * first.
 */
#include "backtest/judge/outlook_summary.h"

#include <algorithm>
#include <cmath>

#include "backtest/judge/backtest_scores.h"
#include "backtest/judge/plausibility.h"

namespace oxby::backtest {

namespace {

bool has(const std::vector<ScoreRow>& rows, Period p) {
  return std::any_of(rows.begin(), rows.end(), [&](const ScoreRow& r) { return r.period == p; });
}

// The first year of the outcomes judged after the fitted period.
int firstOutcomeYear(const MonthlyHistory& h, const BacktestResult& r) {
  // Model 1 (index 0) stands for the whole run here. The first match is returned, so the year is
  // the earliest one only if r.months is in time order.
  for (const MonthResult& month : r.months)
    if (month.known[0] && outcomeInPeriod(h, 1, month.k, Period::OutOfSample)) return h.yearOf(outcomeMonth(1, month.k));
  return kLastFittedYear + 1;
}

HorizonFigures horizonFigures(const TrackRecord& record, int m, Period p, SourceId best) {
  HorizonFigures out;
  out.horizon = modelInfo(m).horizon;
  out.baseline = sourceInfo(best).words;
  for (const ScoreRow& row : record.scores) {
    // Rows against other baselines are passed over, so beat and modelLost speak of the best
    // baseline alone.
    if (row.model != m || row.period != p || row.baseline != best) continue;
    const Verdict v = row.squared.verdict;
    // Other verdicts leave judged false, which keeps "no test could decide" apart from "the test
    // found no difference".
    out.judged = out.judged || v == Verdict::ModelBetter || v == Verdict::BaselineBetter || v == Verdict::NoDifference;
    if (v == Verdict::ModelBetter) out.beat.push_back(sourceInfo(row.forecast).words);
    // A loss counts only for the model itself; other forecasts that do worse than the baseline
    // leave no trace.
    if (v == Verdict::BaselineBetter && row.forecast == SourceId::Model) out.modelLost = true;
  }
  for (const ConfidenceMember& c : record.confidence) {
    // Squared loss, to match the row.squared verdicts used above.
    if (c.model != m || c.period != p || c.loss != Loss::Squared) continue;
    // Counted before the inSet check, so dropped forecasts are included: five members with two in
    // the set give candidates 5 and two entries in kept.
    ++out.candidates;
    if (!c.inSet) continue;
    out.kept.push_back(sourceInfo(c.source).words);
    if (c.source == SourceId::Model) out.modelKept = true;
  }
  return out;
}

// Points into outlook.rows, so it holds only while the outlook lives and its rows are not changed;
// null when the model has no row of its own.
const OutlookRow* modelRow(const Outlook& outlook, int m) {
  for (const OutlookRow& row : outlook.rows)
    if (row.model == m && row.source == SourceId::Model) return &row;
  return nullptr;
}

std::string bandOwner(int m) {
  const Model& model = modelInfo(m);
  const int h = model.horizon;
  return "the " + (h == 12 ? std::string("1-year") : std::to_string(h) + "-month") + " " +
         model.targetInfo().plainName + " model";
}

std::optional<StopFigures> stopFigures(const MonthlyHistory& h) {
  if (!h.stop) return std::nullopt;
  // tableLast and blank are month keys, while longLabel takes a position in the history.
  // Subtracting the first month's key converts them: with a first key of 100, key 130 is position
  // 30.
  const int first = h.keyOf(0);
  return StopFigures{h.longLabel(h.length() - 1), h.longLabel(h.stop->tableLast - first),
                     std::string(seriesColumnName(h.stop->series)), h.longLabel(h.stop->blank - first), h.stop->gap};
}

// The outlook's rows beyond the data: the forecasts, in words with why, and the count of
// those whose band alone is.
void implausibleFigures(const MonthlyHistory& h, const Outlook& outlook, SummaryFigures& f) {
  for (const OutlookRow& row : outlook.rows) {
    if (row.plausible) continue;
    const int m = row.model;
    const std::optional<std::string> why =
        beyondRange(historicalRange(h, m), m, outlook.now[static_cast<std::size_t>(m - 1)], row.value);
    // The row was marked implausible but its forecast is within the range, so it must be a band
    // end that lies beyond it.
    if (!why) {
      ++f.implausibleBands;
      continue;
    }
    f.implausible.push_back(std::string(sourceInfo(row.source).words) + "'s " + figureWords(m, row.value) + " for " +
                            modelInfo(m).targetInfo().words + " in " + horizonWords(m) + " " + *why);
  }
}

}  // namespace

SummaryFigures summaryFigures(const MonthlyHistory& h, const BacktestResult& r, const TrackRecord& record,
                              const Outlook& outlook) {
  SummaryFigures f;
  // A single out-of-sample row is enough to choose that period for all models; a model without
  // rows in it is then left out rather than shown on fitted months.
  const Period p = has(record.scores, Period::OutOfSample) ? Period::OutOfSample : Period::Fitted;
  f.fitted = p == Period::Fitted;
  f.sinceYear = firstOutcomeYear(h, r);
  for (const TargetInfo& target : kTargets) {
    TargetFigures t;
    t.target = target.words;
    for (const Model& model : kModels) {
      if (model.target != target.target) continue;
      const int m = model.number;
      if (const std::optional<SourceId> best = bestBaseline(record.scores, m, p))
        t.horizons.push_back(horizonFigures(record, m, p, *best));
    }
    // Added even when no model of the target had a baseline to compare with, so horizons may be
    // empty.
    f.targets.push_back(t);
  }
  constexpr int kYearSP500 = 3;
  if (const OutlookRow* row = modelRow(outlook, kYearSP500)) {
    f.today = TodayFigures{row->value, row->change, row->inConfidenceSet, h.longLabel(outlook.asOf),
                           h.longLabel(outcomeMonth(kYearSP500, outlook.asOf)), row->lean};
    // inside80 is a share, so 0.78 becomes 78 percent.
    if (row->coverage) f.band = BandFigures{bandOwner(kYearSP500), 100.0 * row->coverage->inside80};
  }
  for (int m = 1; m <= kModelCount; ++m) {
    const OutlookRow* row = modelRow(outlook, m);
    if (!row || !row->coverage) continue;
    const double held = 100.0 * row->coverage->inside80;
    // The strict comparison keeps the lower-numbered model when two bands held equally often.
    if (!f.worstBand || held < f.worstBand->held80) f.worstBand = BandFigures{bandOwner(m), held};
  }
  f.stop = stopFigures(h);
  implausibleFigures(h, outlook, f);
  return f;
}

}  // namespace oxby::backtest
