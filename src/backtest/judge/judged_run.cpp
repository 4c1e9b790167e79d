/*
 * Runs the judging steps on a finished backtest in order of dependence, starting with the scores,
 * which the later steps read whole or filtered to one forecast.
 */
#include "backtest/judge/judged_run.h"

namespace oxby::backtest {

JudgedRun judgeRun(RunResources& resources, const BacktestRun& run) {
  const MonthlyHistory& h = run.history;
  JudgedRun judged;
  judged.scores = scoreRows(resources, h, run.result, run.families);
  judged.when = whenSeries(h, run.result, run.families, judged.scores);
  judged.figures = runFigures(h, run.result, rowsOf(judged.scores, SourceId::Model));
  if (run.refit)
    judged.refitted = refitFigures(resources.cache, h, run.result, *run.refit, rowsOf(judged.scores, SourceId::Refit));
  judged.record = trackRecord(resources, h, run.result, judged.figures.tracks, judged.refittedTracks(), run.families,
                              judged.scores);
  // Needs the finished track record, whose confidence sets mark the outlook's rows; the summary in
  // turn needs both.
  judged.outlook = makeOutlook(h, run.result, run.models, run.families, run.refitOrNull(), &judged.record.confidence,
                               &resources.cache);
  judged.summary = summaryFigures(h, run.result, judged.record, judged.outlook);
  return judged;
}

}  // namespace oxby::backtest
