#pragma once

#include <optional>
#include <vector>

#include "backtest/judge/backtest_scores.h"
#include "backtest/judge/outlook.h"
#include "backtest/judge/outlook_summary.h"
#include "backtest/judge/refit_comparison.h"
#include "backtest/judge/run_figures.h"
#include "backtest/judge/track_record.h"
#include "backtest/judge/when_series.h"
#include "backtest/run/backtest_pipeline.h"

namespace oxby::backtest {

// What the track record says of a run: every score, the figures of the fixed models
// and of their refitted twins, when each forecast gained, the confidence sets and portfolio tests, today's
// outlook and the figures the summary is worded from.
struct JudgedRun {
  std::vector<ScoreRow> scores;
  RunFigures figures;
  std::optional<RefitFigures> refitted;
  TrackRecord record;
  std::vector<WhenSeries> when;  // when each forecast gained, out of sample
  Outlook outlook;
  SummaryFigures summary;
  const PortfolioTracks* refittedTracks() const { return refitted ? &refitted->run.tracks : nullptr; }
};

JudgedRun judgeRun(RunResources& resources, const BacktestRun& run);

}  // namespace oxby::backtest
