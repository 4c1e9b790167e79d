/*
 * Turns the results of a backtest run into a plain text report, two CSV tables and a set of line
 * charts. The text report scores the models separately for the fitted and the out-of-sample
 * months, then lists the portfolios chosen each December. The functions only read the history and
 * the result, and return strings or charts for the caller to store. Returns, weights and error
 * rates are kept as fractions and multiplied by 100 where percentages are printed or drawn, while
 * the CSV tables keep returns and weights as fractions.
 */
#include "backtest/backtest_report.h"

#include "backtest/portfolio_report.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace oxby::backtest {

namespace {

// The attribute lets the compiler check the arguments against the pattern, as it does for printf.
// Strings must therefore be passed as c_str(). The result holds at most 511 characters; vsnprintf
// cuts off the rest, so long text is joined with += instead.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

const char* periodTitle(Period p) {
  switch (p) {
    case Period::Fitted: return "FORECASTS UP TO DEC 1989 (the period the models were fitted on)";
    case Period::OutOfSample: return "FORECASTS AFTER DEC 1989 (out of sample)";
    case Period::All: return "ALL FORECASTS";
  }
  return "";
}

// First and last month of a period among the forecasts, or false if it has none.
bool periodSpan(const MonthlyHistory& h, const BacktestResult& r, Period p, int& first, int& last) {
  // Month indexes start at 0, so -1 can mark that no month has been found yet. The months are
  // taken in stored order, which must be ascending for first and last to be the two ends. When the
  // answer is false, last keeps the caller's value.
  first = -1;
  for (const MonthResult& m : r.months) {
    if (!inPeriod(h, m.k, p)) continue;
    if (first < 0) first = m.k;
    last = m.k;
  }
  return first >= 0;
}

void scoreTable(std::string& out, const MonthlyHistory& h, const BacktestResult& r, Period p) {
  int first = 0;
  int last = 0;
  // A period without forecasts adds nothing at all, not even its title.
  if (!periodSpan(h, r, p, first, last)) return;
  out += periodTitle(p);
  out += "\n";
  out += "Forecasts as of " + h.longLabel(first) + " to " + h.longLabel(last) + "\n\n";
  out += "                              -------- model --------    ----- no change -----\n";
  out += "Model                Months   Mean abs err   Hit rate   Mean abs err    Up rate\n";
  const auto scores = scoreModels(h, r, p);
  for (int m = 1; m <= kModelCount; ++m) {
    const ModelScore& s = scores[static_cast<std::size_t>(m - 1)];
    // With no scored months there are no means or rates to show, so the row ends after the count
    // of 0.
    if (s.months == 0) {
      out += format("%-19s %7d\n", modelTitle(m).c_str(), 0);
      continue;
    }
    out += format("%-19s %7d %12.2f %%  %7.1f %% %12.2f %%  %7.1f %%\n", modelTitle(m).c_str(), s.months,
                  100 * s.meanAbsError(), 100 * s.hitRate(), 100 * s.noChangeMeanAbsError(), 100 * s.upRate());
  }
  out += "\n";
}

// Each number is padded to three places, so a split of 0.6, 0.4 and 0 gives " 60/ 40/  0" and the
// columns stay aligned. Cash is not printed; it is what the three leave over.
std::string weights(const Holdings& w) {
  return format("%3.0f/%3.0f/%3.0f", 100 * w.weight[kStocks], 100 * w.weight[kBonds], 100 * w.weight[kBills]);
}

// Removes the blanks that padded columns leave at line ends. Empty lines stay, and the last line
// gets a line break even if it had none: "ab  \n\ncd" becomes "ab\n\ncd\n".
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

// A note in lines of at most 79 characters, broken at blanks, later lines indented.
std::string wrapped(const std::string& note) {
  constexpr std::size_t kWidth = 79;
  std::string out;
  std::string line;
  std::size_t start = 0;
  while (start < note.size()) {
    std::size_t end = note.find(' ', start);
    if (end == std::string::npos) end = note.size();
    const std::string word = note.substr(start, end - start);
    // The 1 counts the blank that would go before the word. A line of 70 characters still takes a
    // word of 8 (70 + 1 + 8 = 79), but a word of 9 starts a new line. Words are never split, so
    // one longer than the width runs past it.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = "  ";
    } else if (!line.empty() && line != "  ") {
      line += " ";
    }
    line += word;
    start = end + 1;
  }
  return out + line + "\n";
}

// Places a month at its beginning: January 1990 is 1990.0 and July 1990 is 1990.5.
double decimalYear(const MonthlyHistory& h, int k) { return h.yearOf(k) + (h.monthOf(k) - 1) / 12.0; }

// Nine significant digits are enough to restore any single-precision number exactly.
std::string csvNumber(double v) { return format("%.9g", v); }

}  // namespace

std::string scoreReport(const MonthlyHistory& h, const BacktestResult& r, const std::string& sourceName) {
  std::string out;
  out += "OXBY BACKTEST  " + sourceName + "\n";
  for (const std::string& note : h.notes) out += wrapped(note);
  // Consumer prices and unemployment end two months before the other series. With 100 months,
  // numbered 0 to 99, the data ends at month 99 and these two at month 97. The history must hold
  // at least three months, or the index becomes negative.
  out += "Data " + h.longLabel(0) + " to " + h.longLabel(h.length() - 1) +
         " (consumer prices and unemployment to " + h.longLabel(h.length() - 3) + ")\n";
  out += "Each model's predicted ratio against the realised one; no change means a ratio\n";
  out += "of 1, and its Up column gives the share of months that went up.\n\n";
  scoreTable(out, h, r, Period::Fitted);
  scoreTable(out, h, r, Period::OutOfSample);

  // Without a December to report, the text ends after the score tables, trimmed in the same way as
  // the full report.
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

std::string monthsCsv(const MonthlyHistory& h, const BacktestResult& r) {
  static constexpr std::array<const char*, 4> kKeys{"sp500", "tbond", "tbill", "cpi"};
  static constexpr std::array<const char*, 3> kHorizons{"3m", "6m", "12m"};
  // Models are numbered from 1 in groups of three horizons per series. Model 8 gives (8 - 1) / 3 =
  // 2 and (8 - 1) % 3 = 1, hence "tbill_6m".
  auto column = [](int m) {
    return std::string(kKeys[static_cast<std::size_t>((m - 1) / 3)]) + "_" + kHorizons[static_cast<std::size_t>((m - 1) % 3)];
  };
  std::string out = "month";
  for (int m = 1; m <= kModelCount; ++m) out += "," + column(m) + "_predicted";
  for (int m = 1; m <= kModelCount; ++m) out += "," + column(m) + "_realised";
  out += "\n";
  // Each row must follow the header: first all predictions, then all realised ratios, both in
  // model order.
  for (const MonthResult& month : r.months) {
    out += h.label(month.k);
    for (int m = 1; m <= kModelCount; ++m) out += "," + csvNumber(static_cast<double>(month.predicted.y(m)));
    for (int m = 1; m <= kModelCount; ++m) {
      const auto i = static_cast<std::size_t>(m - 1);
      out += ",";
      // An outcome that is not known leaves its field empty, but the comma is already written, so
      // later columns keep their places.
      if (month.known[i]) out += csvNumber(month.realised[i]);
    }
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
  // Copies the one track needed, since the set returned by the call is gone after this statement.
  // Its years are read below with the index of r.years, so both lists must run in step.
  const PortfolioTrack mixed = portfolioTracks(h, r)[static_cast<std::size_t>(PortfolioKind::StocksBonds6040)];
  Growth g;
  double bondsGrowth = 1;
  double mixedGrowth = 1;
  for (std::size_t i = 0; i < r.years.size(); ++i) {
    const PortfolioYear& y = r.years[i];
    const double mixedReturn = mixed.years[i].yearReturn();
    // Growth is compounded before the row is written, so a December's row shows the value a year
    // later. Bond returns of 0.10 and then -0.05 give 1.1 and 1.045, written as 110 and 104.5.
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
    // The order here must match the header from stocks_return onward. Returns are written as
    // fractions, growth as the value of 100 invested.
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
  // The settings shared by all charts. The marker stands at the start of the year after the last
  // fitted one, which is where decimalYear puts the first out-of-sample month.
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
    // Replaces the shared label, because these points stand at the dates of the values and not at
    // forecast months.
    c.xLabel = "year";
    c.logScale = true;
    ChartLine cons{"conservative portfolio", "#2ca02c", {}};
    ChartLine aggr{"aggressive portfolio", predictedColour, {}};
    ChartLine bills{"100% bills", "#7f7f7f", {}};
    ChartLine stocks{"100% stocks", realisedColour, {}};
    Growth g;
    // The end of the first December: for December 1979 this is 1980.0. All four lines start there
    // at 100, and the first year's result follows at 1981.0.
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
    // The lines are copied into the chart here, so all points must have been added before this.
    c.lines = {cons, aggr, bills, stocks};
    charts.emplace_back("backtest-portfolios.svg", c);
  }
  return charts;
}

}  // namespace oxby::backtest
