/*
 * Gathers a judged run into one in-memory result: two terminal reports and a list of file names
 * with their bytes. runOutput builds the reports first, then the CSV files, then the charts, and
 * last calls backtestPage, which composes the page from those same charts. A refit is optional
 * throughout: its report, its page section and its files are added only when the run has one.
 */
#include "backtest/write/run_output.h"

#include "backtest/write/backtest_html.h"
#include "backtest/write/backtest_report.h"
#include "backtest/write/forecast_files.h"
#include "backtest/write/outlook_files.h"
#include "backtest/write/portfolio_report.h"
#include "backtest/write/portfolio_tear_sheet.h"
#include "backtest/write/refit_report.h"
#include "backtest/write/score_files.h"
#include "backtest/write/summary_text.h"
#include "backtest/write/svg_chart.h"
#include "backtest/write/track_record_report.h"
#include "backtest/write/when_files.h"

namespace oxby::backtest {

// judged must be the judgement of this same run: whenever run.refit is set, judged.refitted is
// dereferenced without a further check.
std::string backtestPage(const BacktestRun& run, const JudgedRun& judged, const RunCharts& charts,
                         const std::vector<std::string>& summary) {
  const MonthlyHistory& h = run.history;
  const RunFigures& figures = judged.figures;
  const std::string refitSection = trackRecordHtml(h, judged.record, run.refit.has_value()) +
                                   (run.refit ? refitHtml(h, *run.refit, *judged.refitted) : std::string());
  // These values are matched by position, so their order must follow what htmlReport's parameter
  // expects.
  return htmlReport({h, run.result, run.sourceName, figures.scores, figures.tracks, figures.portfolioStats,
                     charts.charts, refitSection, outlookHtml(h, judged.outlook, charts.fans), summaryHtml(summary),
                     tearSheetHtml(h, figures.tracks, judged.refittedTracks(), Period::OutOfSample), whenHtml(charts.when)});
}

RunOutput runOutput(const BacktestRun& run, const JudgedRun& judged) {
  const MonthlyHistory& h = run.history;
  const BacktestResult& result = run.result;
  const RunFigures& figures = judged.figures;
  const RefitRun* refit = run.refitOrNull();
  RunOutput out;
  const std::vector<std::string> summary = summarySentences(judged.summary);
  // Both reports take this text, and the page gets the same sentences, so the three cannot
  // disagree.
  const std::string wordsAndOutlook = summaryText(summary) + outlookTable(h, judged.outlook);
  out.report = shortReport(h, run.sourceName, wordsAndOutlook + trackRecordHeadline(judged.record, refit != nullptr));
  out.fullReport = scoreReport(h, result, run.sourceName, figures, wordsAndOutlook);
  if (refit) out.fullReport += "\n" + refitReport(h, *refit, *judged.refitted);
  out.fullReport += "\n" + trackRecordReport(h, judged.record, refit);

  // The refitted twins follow the fixed models' rows in the same files.
  const RefitFiles refitAdds = refit ? refitFiles(h, *refit, *judged.refitted) : RefitFiles{};
  // A reference into out, so what is added below lands in the returned value. A new file name here
  // belongs in resultFileNames() too.
  std::vector<std::pair<std::string, std::string>>& files = out.files;
  files = {{"backtest-months.csv", monthsCsv(h, result, refit)},
           {"backtest-forecasts.csv", forecastsCsv(h, result, run.families)},
           {"backtest-scores.csv", scoresCsv(judged.scores)},
           {"backtest-confidence-set.csv", confidenceSetCsv(judged.record)}};
  files.emplace_back("backtest-outlook.csv", outlookCsv(h, judged.outlook));
  files.emplace_back("backtest-monthly-returns.csv", monthlyReturnsCsv(h, monthlyReturns(h)));
  // Without an outcome out of sample there is nothing to say when.
  if (!judged.when.empty()) files.emplace_back("backtest-when.csv", whenCsv(h, judged.when));
  // Guards the lookup as well as the files: tracks is indexed by the enum's value, so it must keep
  // the order of PortfolioKind.
  if (!result.years.empty()) {
    const PortfolioTrack& mixed = figures.tracks[static_cast<std::size_t>(PortfolioKind::StocksBonds6040)];
    files.emplace_back("backtest-portfolios.csv", portfoliosCsv(h, result, mixed));
    // The refit's rows go under the header already written, so they must have the same columns and
    // no header of their own.
    files.emplace_back("backtest-portfolio-stats.csv",
                       portfolioStatsCsv(figures.portfolioStats) + refitAdds.portfolioStatsRows);
    files.emplace_back("backtest-portfolio-tests.csv", portfolioTestsCsv(judged.record));
  }
  files.insert(files.end(), refitAdds.files.begin(), refitAdds.files.end());
  RunCharts charts;
  charts.charts = backtestCharts(h, result, figures.tracks, judged.refittedTracks());
  charts.fans = outlookCharts(h, judged.outlook);
  charts.when = whenCharts(h, judged.when);
  // Pointers, so that the three lists are walked without copying them.
  for (const auto* drawn : {&charts.fans, &charts.charts, &charts.when})
    for (const DrawnChart& chart : *drawn) files.emplace_back(chart.fileName, svgFile(chart.svg));
  files.emplace_back("backtest.html", backtestPage(run, judged, charts, summary));
  return out;
}

}  // namespace oxby::backtest
