#pragma once

#include <string>

#include "backtest/judge/track_record.h"

namespace oxby::backtest {

// The track record as the files, the terminal and the page show it.

// backtest-confidence-set.csv: target,horizon,period,loss,forecast,in_set,p_value; the
// forecast by its source's key ("model", "refit", "no_change"), as the outlook names it.
std::string confidenceSetCsv(const TrackRecord& record);
// backtest-portfolio-tests.csv
std::string portfolioTestsCsv(const TrackRecord& record);

// The headline table per target and horizon, with the forecasts each confidence set
// keeps: the terminal's one table of the record by default.
std::string trackRecordHeadline(const TrackRecord& record, bool refitted);
// The terminal section: the headline table per target and horizon, the confidence
// sets, the refitted coefficients' tests and the portfolios' tests.
std::string trackRecordReport(const MonthlyHistory& history, const TrackRecord& record, const RefitRun* refit);
// The same for backtest.html.
std::string trackRecordHtml(const MonthlyHistory& history, const TrackRecord& record, bool refitted);

}  // namespace oxby::backtest
