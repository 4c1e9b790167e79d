#include "backtest/write/backtest_charts.h"

#include "backtest/judge/backtest_scores.h"
#include "backtest/write/portfolio_tear_sheet.h"

#include <algorithm>
#include <iterator>

namespace oxby::backtest {

namespace {

// Colours of a palette that readers with the common colour-vision deficiencies can
// still tell apart; every line also differs in width or dash.
constexpr const char* kRealisedColour = "#56b4e9";   // sky blue
constexpr const char* kPredictedColour = "#d55e00";  // vermillion
constexpr const char* kNoChangeColour = "#000000";
constexpr const char* kFittedColour = "#999999";
// The models' outcomes fall in the fitted period up to December 1989; the line
// between the periods is drawn at the end of that month.
constexpr double kPeriodsSplit = kLastFittedYear + 1.0;

// The middle of a month, for values that belong to the whole month.
double monthX(const MonthlyHistory& h, int k) { return h.yearOf(k) + (h.monthOf(k) - 0.5) / 12.0; }
// The end of a month, for month-end values of a portfolio.
double monthEndX(const MonthlyHistory& h, int k) { return h.yearOf(k) + h.monthOf(k) / 12.0; }

Chart chartFrame(std::string id, std::string title, std::string yLabel, std::string xLabel) {
  Chart c;
  c.id = std::move(id);
  c.title = std::move(title);
  c.yLabel = std::move(yLabel);
  c.xLabel = std::move(xLabel);
  c.markerX = kPeriodsSplit;
  c.beforeMarker = "fitted period";
  c.afterMarker = "out of sample";
  return c;
}

const char* aheadText(int m) {
  switch (modelInfo(m).horizon) {
    case 3: return "3 months ahead";
    case 6: return "6 months ahead";
    default: return "one year ahead";
  }
}

const char* spanText(int m) {
  switch (modelInfo(m).horizon) {
    case 3: return "3 months";
    case 6: return "6 months";
    default: return "12 months";
  }
}

std::string modelChartTitle(int m) {
  const SeriesId s = modelInfo(m).series();
  const std::string ahead = aheadText(m);
  if (s == kSP500) return "S&P 500, " + ahead + ": predicted and realised change";
  if (s == kTBond) return "Bond rate, " + ahead + ": predicted and realised rate";
  if (s == kTBill) return "Bill rate, " + ahead + ": predicted and realised rate";
  return "Inflation, " + ahead + ": predicted and realised rise of consumer prices";
}

std::string modelChartAxis(int m) {
  const SeriesId s = modelInfo(m).series();
  const std::string span = spanText(m);
  if (s == kSP500) return "change over the " + span + " to the month, %";
  if (s == kTBond) return "30-year bond rate, %";
  if (s == kTBill) return "3-month bill discount rate, %";
  return "rise of consumer prices over " + span + ", %";
}

std::string predictedName(int m) {
  if (modelInfo(m).series() == kCPI) return std::string("predicted ") + spanText(m) + " after the latest prices";
  return std::string("predicted ") + spanText(m) + " before";
}

// What a model's ratio means to a reader at the month it is for: the change in
// percent for the S&P 500 and consumer prices, the rate itself for the rates.
double shownValue(const MonthlyHistory& h, int m, int k, double ratio) {
  if (modelInfo(m).inPoints()) return ratio * h.at(modelInfo(m).series(), k);
  return (ratio - 1.0) * 100.0;
}

}  // namespace

Chart modelChart(const MonthlyHistory& h, const BacktestResult& r, int m) {
  std::string id = std::string(modelInfo(m).key);
  Chart c = chartFrame(id, modelChartTitle(m), modelChartAxis(m), "month the forecast is for");
  ChartLine realised{"realised", kRealisedColour, {}, 3.2, "", true};
  ChartLine predicted{predictedName(m), kPredictedColour, {}, 1.3, "", false};
  const auto i = static_cast<std::size_t>(m - 1);
  for (const MonthResult& month : r.months) {
    if (!month.known[i]) continue;
    const double x = monthX(h, outcomeMonth(m, month.k));
    realised.points.emplace_back(x, shownValue(h, m, month.k, month.realised[i]));
    predicted.points.emplace_back(x, shownValue(h, m, month.k, static_cast<double>(month.predicted.y(m))));
  }
  c.lines = {realised, predicted};
  if (modelInfo(m).inPoints()) {
    // A rate that is merely carried forward also tracks the realised rate, a few
    // months late: the model is worth what it adds to that.
    ChartLine noChange{std::string("no change: the rate ") + spanText(m) + " before", kNoChangeColour, {}, 1.0, "4 3",
                       false};
    for (const MonthResult& month : r.months)
      if (month.known[i]) noChange.points.emplace_back(monthX(h, outcomeMonth(m, month.k)), shownValue(h, m, month.k, 1.0));
    c.lines.push_back(noChange);
  }
  return c;
}

Chart changeChart(const MonthlyHistory& h, const BacktestResult& r, int m) {
  Chart c;
  c.id = std::string(modelInfo(m).key) + "_change";
  const std::string rate = modelInfo(m).series() == kTBond ? "Bond rate" : "Bill rate";
  c.title = rate + ", " + aheadText(m) + ": predicted against realised change";
  c.xLabel = std::string("predicted change over ") + spanText(m) + ", percentage points";
  c.yLabel = "realised change, percentage points";
  c.timeAxis = false;
  ChartLine fitted{"outcome up to Dec 1989 (fitted)", kFittedColour, {}, 1, "", true, true};
  ChartLine outside{"outcome after Dec 1989 (out of sample)", kPredictedColour, {}, 1, "", true, true};
  const auto i = static_cast<std::size_t>(m - 1);
  double lo = 0;
  double hi = 0;
  for (const MonthResult& month : r.months) {
    if (!month.known[i]) continue;
    const double now = h.at(modelInfo(m).series(), month.k);
    const double predicted = (static_cast<double>(month.predicted.y(m)) - 1.0) * now;
    const double realised = (month.realised[i] - 1.0) * now;
    ChartLine& dots = outcomeInPeriod(h, m, month.k, Period::Fitted) ? fitted : outside;
    dots.points.emplace_back(predicted, realised);
    lo = std::min({lo, predicted, realised});
    hi = std::max({hi, predicted, realised});
  }
  // Where a forecast that called the change exactly would lie.
  ChartLine equal{"predicted = realised", kNoChangeColour, {{lo, lo}, {hi, hi}}, 1.0, "4 3", false};
  c.lines = {fitted, outside, equal};
  return c;
}

namespace {

// Drawn in this order: the wide bills line underneath the conservative portfolio,
// which often holds nothing but bills, so both stay visible.
constexpr PortfolioKind kDrawingOrder[]{PortfolioKind::Bills,           PortfolioKind::Bonds,
                                        PortfolioKind::Stocks,          PortfolioKind::StocksBonds6040,
                                        PortfolioKind::Conservative,    PortfolioKind::Aggressive};

ChartLine portfolioLine(const MonthlyHistory& h, const PortfolioTrack& track, const LineStyle& style, std::string name,
                        bool growth, Period period) {
  ChartLine line{std::move(name), style.colour, {}, style.width, style.dash, true};
  for (const ValuePoint& p : valuePath(h, track, period))
    line.points.emplace_back(monthEndX(h, p.k), growth ? 100 * p.value : 100 * p.drawdown);
  return line;
}

Chart portfolioChart(const MonthlyHistory& h, const PortfolioCharting& p, Chart c, bool growth) {
  // The legend names the suggested portfolios first, then the benchmarks, then the
  // refitted models' portfolios.
  for (PortfolioKind kind : kPortfolioKinds) {
    for (std::size_t i = 0; i < std::size(kDrawingOrder); ++i)
      if (kDrawingOrder[i] == kind) c.legendOrder.push_back(i);
  }
  for (PortfolioKind kind : kDrawingOrder)
    c.lines.push_back(portfolioLine(h, p.tracks[static_cast<std::size_t>(kind)], portfolioLineStyle(kind),
                                    portfolioTitle(kind), growth, p.period));
  if (p.refitTracks) {
    for (PortfolioKind kind : {PortfolioKind::Conservative, PortfolioKind::Aggressive}) {
      const PortfolioTrack& track = (*p.refitTracks)[static_cast<std::size_t>(kind)];
      ChartLine line = portfolioLine(h, track, portfolioLineStyle(kind, true), portfolioTitle(kind) + ", refitted",
                                     growth, p.period);
      if (line.points.empty()) continue;
      // A refit needs months of outcomes first, so its portfolios may start later.
      const int first = valuePath(h, track, p.period).front().k;
      if (first != valuePath(h, p.tracks.front(), p.period).front().k)
        line.name += " (from Dec " + std::to_string(h.yearOf(first)) + ")";
      c.legendOrder.push_back(c.lines.size());
      c.lines.push_back(line);
    }
  }
  return c;
}

std::string periodTitle(Period p) {
  return p == Period::OutOfSample ? ", bought from December 1989 on" : ", each bought in December";
}

}  // namespace

LineStyle portfolioLineStyle(PortfolioKind kind, bool refitted) {
  if (refitted) return kind == PortfolioKind::Aggressive ? LineStyle{"#e69f00", 1.8, "5 2"} : LineStyle{"#000000", 1.4, "8 3 2 3"};
  switch (kind) {
    case PortfolioKind::Conservative: return {"#009e73", 1.8, "8 4"};   // bluish green
    case PortfolioKind::Aggressive: return {"#d55e00", 2.0, ""};        // vermillion
    case PortfolioKind::Bills: return {"#bbbbbb", 4.5, ""};             // grey, wide
    case PortfolioKind::Bonds: return {"#56b4e9", 1.6, "6 2 1 2"};      // sky blue
    case PortfolioKind::Stocks: return {"#0072b2", 1.6, ""};            // blue
    case PortfolioKind::StocksBonds6040: return {"#cc79a7", 1.8, "2 3"};  // reddish purple
  }
  return {"#000000", 1.6, ""};
}

Chart growthChart(const MonthlyHistory& h, const PortfolioCharting& p) {
  Chart c = chartFrame(p.period == Period::OutOfSample ? "growth_out_of_sample" : "growth",
                       "Growth of 100 in the portfolios" + periodTitle(p.period), "value of 100 invested (log scale)",
                       "year");
  c.logScale = true;
  return portfolioChart(h, p, c, true);
}

Chart drawdownChart(const MonthlyHistory& h, const PortfolioCharting& p) {
  Chart c = chartFrame(p.period == Period::OutOfSample ? "drawdowns_out_of_sample" : "drawdowns",
                       "How far each portfolio fell below its highest value so far" +
                           std::string(p.period == Period::OutOfSample ? ", from December 1989" : ""),
                       "fall from the highest month-end value, %", "year");
  // Portfolios that never fell run along 0, the top of the scale.
  c.roomAbove = 0.03;
  return portfolioChart(h, p, c, false);
}

namespace {

DrawnChart drawn(std::string fileName, const Chart& chart) {
  return {std::move(fileName), chart.id, svgElement(chart), phoneSvgElement(chart)};
}

}  // namespace

std::string chartFigure(const DrawnChart& chart) {
  return "<figure>\n<div class=\"chart-page\">\n" + chart.svg + "</div>\n<div class=\"chart-phone\">\n" + chart.phoneSvg +
         "</div>\n</figure>\n";
}

std::string chartFileName(const std::string& id) {
  std::string name = "backtest-" + id + ".svg";
  for (char& ch : name)
    if (ch == '_') ch = '-';
  return name;
}

std::vector<DrawnChart> backtestCharts(const MonthlyHistory& h, const BacktestResult& r, const PortfolioTracks& tracks,
                                       const PortfolioTracks* refitTracks) {
  std::vector<DrawnChart> charts;
  for (int m = 1; m <= kModelCount; ++m) {
    const Chart chart = modelChart(h, r, m);
    charts.push_back(drawn(chartFileName(chart.id), chart));
    if (!modelInfo(m).inPoints()) continue;
    const Chart change = changeChart(h, r, m);
    charts.push_back(drawn(chartFileName(change.id), change));
  }
  if (!r.years.empty()) {
    for (Period p : {Period::All, Period::OutOfSample}) {
      const PortfolioCharting charting{tracks, refitTracks, p};
      if (valuePath(h, tracks.front(), p).empty()) continue;
      const Chart growth = growthChart(h, charting);
      const Chart drawdowns = drawdownChart(h, charting);
      charts.push_back(drawn(chartFileName(growth.id), growth));
      charts.push_back(drawn(chartFileName(drawdowns.id), drawdowns));
    }
    for (DrawnChart& chart : rollingCharts(h, tracks, refitTracks)) charts.push_back(std::move(chart));
  }
  return charts;
}

}  // namespace oxby::backtest
