#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backtest/judge/judged_run.h"
#include "backtest/run/backtest_pipeline.h"
#include "backtest/write/backtest_charts.h"

namespace oxby::backtest {

// What a run shows and writes: the terminal report and every result file by name,
// the page last.
struct RunOutput {
  std::string report;      // the plain words, the outlook and the headline table
  std::string fullReport;  // every table (--full)
  std::vector<std::pair<std::string, std::string>> files;
};
RunOutput runOutput(const BacktestRun& run, const JudgedRun& judged);

// The charts of a run, drawn once for their files and for the page.
struct RunCharts {
  std::vector<DrawnChart> charts;  // the models' and the portfolios'
  std::vector<DrawnChart> fans;    // the outlook's, one per target
  std::vector<DrawnChart> when;    // when each forecast gained out of sample
};
// backtest.html: every table and chart of the run in one page, the summary's
// sentences at its top.
std::string backtestPage(const BacktestRun& run, const JudgedRun& judged, const RunCharts& charts,
                         const std::vector<std::string>& summary);

}  // namespace oxby::backtest
