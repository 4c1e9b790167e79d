/*
 * Bundles a run's scores with its portfolio tracks, and adds portfolio statistics only when the
 * run has years.
 */
#include "backtest/judge/run_figures.h"

#include <utility>

namespace oxby::backtest {

RunFigures runFigures(const MonthlyHistory& h, const BacktestResult& r, std::vector<ScoreRow> scores) {
  RunFigures f;
  f.scores = std::move(scores);
  f.tracks = portfolioTracks(h, r);
  if (!r.years.empty()) f.portfolioStats = portfolioStats(h, f.tracks);
  return f;
}

}  // namespace oxby::backtest
