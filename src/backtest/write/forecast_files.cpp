/*
 * Builds the forecasts CSV, walking families and their tracks in the same nested order for header
 * and rows so that numbers meet their columns; each track needs a ratio for every month of the
 * result.
 */
#include "backtest/write/forecast_files.h"

#include "backtest/write/report_text.h"

namespace oxby::backtest {

std::string forecastsCsv(const MonthlyHistory& h, const BacktestResult& r,
                         const std::array<ModelFamily, kModelCount>& families) {
  std::string out = "month";
  for (const ModelFamily& f : families)
    for (const Track& t : f.tracks) out += "," + columnKey(f.model, t.source);
  out += "\n";
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    out += h.label(r.months[row].k);
    for (const ModelFamily& f : families)
      for (const Track& t : f.tracks) out += "," + fullNumber(t.ratio[row]);
    out += "\n";
  }
  return out;
}

}  // namespace oxby::backtest
