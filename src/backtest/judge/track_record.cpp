/*
 * Gathers the verdicts on a run: confidence sets per model family and period, and Sharpe ratio
 * tests and certainty equivalents per portfolio. trackRecord takes over the families and scores,
 * spreads the confidence sets over the worker threads, then joins them and adds the portfolio
 * figures in sequence. The fixed run's portfolios come first, and the refitted ones follow when
 * they exist. bestBaseline stands apart and works on score rows alone.
 */
#include "backtest/judge/track_record.h"

#include <algorithm>
#include <cmath>

#include "backtest/run/equity_timing.h"
#include "backtest/stats/certainty_equivalent.h"
#include "backtest/stats/model_confidence_set.h"
#include "backtest/stats/sharpe_difference.h"
#include "backtest/stats/test_size.h"

namespace oxby::backtest {

namespace {


// The sets of one family in one period, on both losses.
std::vector<ConfidenceMember> confidenceSets(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f,
                                             Period p) {
  std::vector<ConfidenceMember> out;
  const int m = f.model;
  const auto i = static_cast<std::size_t>(m - 1);
  const std::vector<Track>& c = f.tracks;
  {
    std::vector<std::vector<double>> errors(c.size());
    for (std::size_t row = 0; row < r.months.size(); ++row) {
      const MonthResult& month = r.months[row];
      if (!month.known[i] || !outcomeInPeriod(h, m, month.k, p)) continue;
      // A month counts only if all candidates forecast it. This keeps the error lists equally long
      // and aligned month by month, as a joint comparison needs.
      if (!std::all_of(c.begin(), c.end(), [&](const Track& x) { return x.has(row); })) continue;
      for (std::size_t j = 0; j < c.size(); ++j)
        errors[j].push_back(forecastError(h, m, month.k, c[j].ratio[row], month.realised[i]));
    }
    // Too few common months give no members at all, rather than a set with everything in it.
    // Reading front() requires a family with at least one track.
    if (static_cast<int>(errors.front().size()) < kFewestMonthsToJudge) return out;
    for (Loss loss : {Loss::Absolute, Loss::Squared}) {
      // A fresh copy for each loss, since the signed errors are overwritten: an error of -2
      // becomes 2 as absolute loss and 4 as squared loss.
      std::vector<std::vector<double>> losses = errors;
      for (std::vector<double>& e : losses)
        for (double& v : e) v = loss == Loss::Absolute ? std::fabs(v) : v * v;
      const std::vector<stats::McsMember> set = stats::modelConfidenceSet(losses, modelInfo(m).horizon, kConfidenceLevel);
      for (std::size_t j = 0; j < set.size(); ++j) {
        // Members are matched to candidates by position: set[j] is taken as the result for c[j].
        out.push_back({m, p, loss, c[j].source, set[j].inSet, set[j].pValue,
                       static_cast<int>(errors.front().size())});
      }
    }
  }
  return out;
}

// A portfolio's monthly returns over the years held in a period, and those of bills over
// the same months.
std::vector<double> monthlyReturnsOf(const MonthlyHistory& h, const PortfolioTrack& track, Period p) {
  std::vector<double> out;
  for (const HeldYear& y : track.years) {
    if (!heldInPeriod(h, y.december, p)) continue;
    // The values are growth since the start of the held year, so the base returns to 1 for each
    // year. Values of 1.02 and 1.0404 give two monthly returns of 2 %.
    double before = 1;
    for (double value : y.value) {
      out.push_back(value / before - 1.0);
      before = value;
    }
  }
  return out;
}

// Subtracts month by month, so bills must cover the same months as r and be no shorter.
std::vector<double> above(const std::vector<double>& r, const std::vector<double>& bills) {
  std::vector<double> out(r.size());
  for (std::size_t t = 0; t < r.size(); ++t) out[t] = r[t] - bills[t];
  return out;
}

double sharpeOf(const std::vector<double>& excess) {
  if (excess.size() < 2) return 0;
  double sum = 0;
  double squares = 0;
  for (double v : excess) {
    sum += v;
    squares += v * v;
  }
  const double n = static_cast<double>(excess.size());
  const double mean = sum / n;
  const double variance = squares / n - mean * mean;
  return variance > 0 ? mean / std::sqrt(variance) : 0;
}

// Against 100 % bills, whose return above bills is nil, the difference is the
// portfolio's own Sharpe ratio, and it is tested by the primary test of the mean
// return above bills: a Sharpe ratio is zero exactly when that mean is. Returns too
// dependent to judge get no test.
std::optional<stats::SharpeDifference> againstBills(stats::SimulationCache& cache, const std::vector<double>& excess) {
  const auto t = stats::primaryMeanTest(cache, excess, 1);
  // A zero statistic is turned away too, because it is the divisor below.
  if (!t || t->tooDependent || t->stat == 0) return std::nullopt;
  const double sr = sharpeOf(excess);
  // The middle figure is the standard error implied by the test: a ratio of 0.2 with a statistic
  // of 2.5 gives 0.08, so ratio over error leads back to the statistic.
  return stats::SharpeDifference{sr, std::fabs(sr / t->stat), t->pTwoSided};
}

void addPortfolioFigures(stats::SimulationCache& cache, const MonthlyHistory& h, const PortfolioTracks& tracks, const std::string& suffix,
                         bool benchmarksToo, TrackRecord& out) {
  // Tracks are looked up by the numeric value of PortfolioKind, so the order of the array and of
  // the enum must agree.
  const PortfolioTrack& bills = tracks[static_cast<std::size_t>(PortfolioKind::Bills)];
  // All years only where they join both periods; alone they would repeat the one.
  const bool bothPeriods =
      !monthlyReturnsOf(h, bills, Period::Fitted).empty() && !monthlyReturnsOf(h, bills, Period::OutOfSample).empty();
  for (Period p : kPeriods) {
    const std::vector<double> billReturns = monthlyReturnsOf(h, bills, p);
    // The bill track decides whether a period has any held months; an empty one is skipped for all
    // portfolios.
    if (billReturns.empty() || (p == Period::All && !bothPeriods)) continue;
    for (const PortfolioTrack& track : tracks) {
      const bool suggested = isSuggested(track.kind);
      // Benchmarks don't depend on the forecasts' coefficients, so the refit call leaves them out
      // and their rows are not repeated.
      if (!suggested && !benchmarksToo) continue;
      const std::vector<double> r = monthlyReturnsOf(h, track, p);
      const std::string key = portfolioKey(track.kind) + (suggested ? suffix : "");
      const std::string title = portfolioTitle(track.kind) + (suggested && !suffix.empty() ? ", refit" : "");
      // Taken from the full returns, not from those above bills that the Sharpe ratios use.
      out.portfolioCers.push_back({key, title, p, static_cast<int>(r.size()), stats::certaintyEquivalentReturn(r, kRiskAversion)});
      // Benchmarks get a certainty equivalent but no test, as they are what the others are tested
      // against.
      if (!suggested) continue;
      const std::vector<double> excess = above(r, billReturns);
      for (PortfolioKind against : {PortfolioKind::StocksBonds6040, PortfolioKind::Stocks, PortfolioKind::Bills}) {
        PortfolioTest t;
        t.portfolio = key;
        t.against = against;
        t.period = p;
        t.months = static_cast<int>(r.size());
        t.sharpe = sharpeOf(excess);
        // Bills above themselves are zero in each month, so there is no ratio on that side to
        // compare; againstSharpe keeps its 0 and a test of the mean takes over.
        if (against == PortfolioKind::Bills) {
          t.difference = againstBills(cache, excess);
        } else {
          const std::vector<double> other = above(monthlyReturnsOf(h, tracks[static_cast<std::size_t>(against)], p), billReturns);
          t.againstSharpe = sharpeOf(other);
          t.difference = stats::sharpeDifference(excess, other);
        }
        out.portfolioTests.push_back(t);
      }
    }
  }
}

}  // namespace

const char* lossKey(Loss l) { return l == Loss::Absolute ? "abs" : "sq"; }

TrackRecord trackRecord(RunResources& run, const MonthlyHistory& h, const BacktestResult& fixed,
                        const PortfolioTracks& fixedTracks, const PortfolioTracks* refitTracks,
                        std::array<ModelFamily, kModelCount> families, std::vector<ScoreRow> scores) {
  TrackRecord out;
  out.families = std::move(families);
  out.scores = std::move(scores);
  // One slot per family and period. With three periods, j = 7 is family 7 / 3 = 2 and period 7 % 3
  // = 1. Tasks write to their own slot, so they need no lock, and the vector must not be resized
  // while they run.
  std::vector<std::vector<ConfidenceMember>> sets(out.families.size() * kPeriods.size());
  run.workers.forEach(sets.size(), [&](std::size_t j) {
    sets[j] = confidenceSets(h, fixed, out.families[j / kPeriods.size()], kPeriods[j % kPeriods.size()]);
  });
  // Joined in slot order, so the result doesn't depend on which thread finished first.
  for (const std::vector<ConfidenceMember>& set : sets) out.confidence.insert(out.confidence.end(), set.begin(), set.end());
  if (!fixedTracks.front().years.empty()) addPortfolioFigures(run.cache, h, fixedTracks, "", true, out);
  if (refitTracks && !refitTracks->front().years.empty())
    addPortfolioFigures(run.cache, h, *refitTracks, "_refit", false, out);
  return out;
}

std::optional<SourceId> bestBaseline(const std::vector<ScoreRow>& rows, int m, Period p) {
  const ScoreRow* best = nullptr;
  for (const ScoreRow& r : rows) {
    // Baselines are compared through the rows of the model's own forecast, so a baseline that was
    // scored only against other forecasts can't be chosen.
    if (r.model != m || r.period != p || r.forecast != SourceId::Model) continue;
    // The smallest root mean squared error is also the smallest mean squared error. On a tie the
    // earlier row stays.
    if (!best || r.baselineRmse < best->baselineRmse) best = &r;
  }
  if (!best) return std::nullopt;
  return best->baseline;
}

}  // namespace oxby::backtest
