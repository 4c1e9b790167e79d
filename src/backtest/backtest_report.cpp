#include "backtest/backtest_report.h"

#include "backtest/backtest_scores.h"
#include "backtest/portfolio_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace oxby::backtest {

namespace {

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

std::string weights(const Holdings& w) {
  return format("%3.0f/%3.0f/%3.0f", 100 * w.weight[kStocks], 100 * w.weight[kBonds], 100 * w.weight[kBills]);
}

std::string trimLines(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t stop = end;
    while (stop > start && text[stop - 1] == ' ') --stop;
    out.append(text, start, stop - start);
    out += '\n';
    start = end + 1;
  }
  return out;
}

double decimalYear(const MonthlyHistory& h, int k) { return h.yearOf(k) + (h.monthOf(k) - 1) / 12.0; }

std::string csvNumber(double v) { return format("%.9g", v); }

// A model's refitted prediction, empty in the months it has none (its outcome is
// marked unknown there); the realised ratio is that of the fixed model's columns.
std::string refitColumns(const RefitRun& refit, std::size_t row) {
  std::string out;
  for (int m = 1; m <= kModelCount; ++m) {
    out += ",";
    if (refit.status[row][static_cast<std::size_t>(m - 1)] == RefitStatus::kRefitted) {
      out += csvNumber(static_cast<double>(refit.result.months[row].predicted.y(m)));
    }
  }
  return out;
}

}  // namespace

std::string scoreReport(const MonthlyHistory& h, const BacktestResult& r, const std::string& sourceName) {
  std::string out;
  out += "OXBY BACKTEST  " + sourceName + "\n";
  out += "Data " + h.longLabel(0) + " to " + h.longLabel(h.length() - 1) +
         " (consumer prices and unemployment to " + h.longLabel(h.length() - 3) + ")\n";
  out += "\n" + scoreTables(h, r, scoreRows(h, r));

  if (r.years.empty()) return trimLines(out);
  out += "SUGGESTED PORTFOLIOS, each held for the year after the December it was chosen\n";
  out += "Weights stocks/bonds/bills in %, the rest cash; returns over the next 12 months\n\n";
  out += "       Conservative            Aggressive               100% bills 100% stocks\n";
  out += "Dec    weights      return     weights      return        return      return\n";
  for (const PortfolioYear& y : r.years) {
    out += format("%4d   %s  %7.1f%%     %s  %7.1f%%     %7.1f%%    %7.1f%%\n", h.yearOf(y.k),
                  weights(y.suggestion.conservative).c_str(), 100 * y.conservative,
                  weights(y.suggestion.aggressive).c_str(), 100 * y.aggressive, 100 * y.returns.bills,
                  100 * y.returns.stocks);
  }
  out += "\n";
  const PortfolioTracks tracks = portfolioTracks(h, r);
  out += portfolioStatsTable(h, tracks, portfolioStats(h, tracks));
  return trimLines(out);
}

std::string monthsCsv(const MonthlyHistory& h, const BacktestResult& r, const RefitRun* refit) {
  std::string out = "month";
  for (int m = 1; m <= kModelCount; ++m) out += "," + modelKey(m) + "_predicted";
  for (int m = 1; m <= kModelCount; ++m) out += "," + modelKey(m) + "_realised";
  if (refit) {
    for (int m = 1; m <= kModelCount; ++m) out += "," + modelKey(m) + "_refit_predicted";
  }
  out += "\n";
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const MonthResult& month = r.months[row];
    out += h.label(month.k);
    for (int m = 1; m <= kModelCount; ++m) out += "," + csvNumber(static_cast<double>(month.predicted.y(m)));
    for (int m = 1; m <= kModelCount; ++m) {
      const auto i = static_cast<std::size_t>(m - 1);
      out += ",";
      if (month.known[i]) out += csvNumber(month.realised[i]);
    }
    if (refit) out += refitColumns(*refit, row);
    out += "\n";
  }
  return out;
}

std::string portfoliosCsv(const MonthlyHistory& h, const BacktestResult& r) {
  std::string out =
      "december,conservative_stocks,conservative_bonds,conservative_bills,conservative_cash,"
      "aggressive_stocks,aggressive_bonds,aggressive_bills,aggressive_cash,"
      "stocks_return,bonds_return,bills_return,conservative_return,aggressive_return,"
      "conservative_growth,aggressive_growth,bills_growth,stocks_growth,"
      "stocks_bonds_60_40_return,bonds_growth,stocks_bonds_60_40_growth\n";
  const PortfolioTrack mixed = portfolioTracks(h, r)[static_cast<std::size_t>(PortfolioKind::StocksBonds6040)];
  Growth g;
  double bondsGrowth = 1;
  double mixedGrowth = 1;
  for (std::size_t i = 0; i < r.years.size(); ++i) {
    const PortfolioYear& y = r.years[i];
    const double mixedReturn = mixed.years[i].yearReturn();
    bondsGrowth *= 1 + y.returns.bonds;
    mixedGrowth *= 1 + mixedReturn;
    g.conservative *= 1 + y.conservative;
    g.aggressive *= 1 + y.aggressive;
    g.bills *= 1 + y.returns.bills;
    g.stocks *= 1 + y.returns.stocks;
    out += h.label(y.k);
    for (const Holdings* w : {&y.suggestion.conservative, &y.suggestion.aggressive}) {
      out += "," + csvNumber(w->weight[kStocks]) + "," + csvNumber(w->weight[kBonds]) + "," + csvNumber(w->weight[kBills]) +
             "," + csvNumber(w->cash());
    }
    for (double v : {y.returns.stocks, y.returns.bonds, y.returns.bills, y.conservative, y.aggressive, 100 * g.conservative,
                     100 * g.aggressive, 100 * g.bills, 100 * g.stocks, mixedReturn, 100 * bondsGrowth, 100 * mixedGrowth})
      out += "," + csvNumber(v);
    out += "\n";
  }
  return out;
}

std::vector<std::pair<std::string, Chart>> backtestCharts(const MonthlyHistory& h, const BacktestResult& r) {
  std::vector<std::pair<std::string, Chart>> charts;
  const std::string marker = "fitted | out of sample";
  const std::string xLabel = "month of the forecast";
  auto base = [&](std::string title, std::string yLabel) {
    Chart c;
    c.title = std::move(title);
    c.yLabel = std::move(yLabel);
    c.xLabel = xLabel;
    c.markerX = kLastFittedYear + 1.0;
    c.markerLabel = marker;
    return c;
  };
  const std::string predictedColour = "#d62728";
  const std::string realisedColour = "#1f4e9c";

  // Stocks and consumer prices: the one-year change in percent.
  auto changeChart = [&](const char* file, std::string title, std::string yLabel, const char* lineName, int m) {
    Chart c = base(std::move(title), std::move(yLabel));
    ChartLine predicted{lineName, predictedColour, {}};
    ChartLine realised{"realised", realisedColour, {}};
    const auto target = static_cast<std::size_t>(m - 1);
    for (const MonthResult& month : r.months) {
      const double x = decimalYear(h, month.k);
      predicted.points.emplace_back(x, 100 * static_cast<double>(month.predicted.y(m)) - 100);
      if (month.known[target]) realised.points.emplace_back(x, 100 * month.realised[target] - 100);
    }
    c.lines = {realised, predicted};
    charts.emplace_back(file, c);
  };
  changeChart("backtest-stocks.svg", "S&P 500: predicted and realised change over the next 12 months",
              "change over 12 months, %", "predicted (model Y3)", 3);
  // Rates: the level twelve months ahead, as the report prints it.
  auto rateChart = [&](const char* file, const char* title, SeriesId s, int m) {
    Chart c = base(title, "rate 12 months after the forecast, %");
    ChartLine predicted{"predicted a year before", predictedColour, {}};
    ChartLine realised{"realised", realisedColour, {}};
    for (const MonthResult& month : r.months) {
      const double x = decimalYear(h, month.k);
      const double now = h.at(s, month.k);
      predicted.points.emplace_back(x, static_cast<double>(month.predicted.y(m)) * now);
      if (month.known[static_cast<std::size_t>(m - 1)]) realised.points.emplace_back(x, h.at(s, month.k + 12));
    }
    c.lines = {realised, predicted};
    charts.emplace_back(file, c);
  };
  rateChart("backtest-bonds.svg", "30-year bond rate 12 months ahead: predicted and realised", kTBond, 6);
  rateChart("backtest-bills.svg", "Bill discount rate 12 months ahead: predicted and realised", kTBill, 9);
  // Inflation: consumer prices 12 months after the latest published month.
  changeChart("backtest-inflation.svg", "Inflation: predicted and realised rise of consumer prices over 12 months",
              "12-month rise of consumer prices, %", "predicted (model Y12)", 12);
  // Portfolios: growth of 100 from the first December, on a log scale.
  if (!r.years.empty()) {
    Chart c = base("Growth of 100 in the suggested portfolios, against bills and stocks", "value (log scale)");
    c.xLabel = "year";
    c.logScale = true;
    ChartLine cons{"conservative portfolio", "#2ca02c", {}};
    ChartLine aggr{"aggressive portfolio", predictedColour, {}};
    ChartLine bills{"100% bills", "#7f7f7f", {}};
    ChartLine stocks{"100% stocks", realisedColour, {}};
    Growth g;
    const double x0 = h.yearOf(r.years.front().k) + 1.0;
    for (ChartLine* line : {&cons, &aggr, &bills, &stocks}) line->points.emplace_back(x0, 100);
    for (const PortfolioYear& y : r.years) {
      g.conservative *= 1 + y.conservative;
      g.aggressive *= 1 + y.aggressive;
      g.bills *= 1 + y.returns.bills;
      g.stocks *= 1 + y.returns.stocks;
      const double x = h.yearOf(y.k) + 2.0;  // the December a year later
      cons.points.emplace_back(x, 100 * g.conservative);
      aggr.points.emplace_back(x, 100 * g.aggressive);
      bills.points.emplace_back(x, 100 * g.bills);
      stocks.points.emplace_back(x, 100 * g.stocks);
    }
    c.lines = {cons, aggr, bills, stocks};
    charts.emplace_back("backtest-portfolios.svg", c);
  }
  return charts;
}

}  // namespace oxby::backtest
