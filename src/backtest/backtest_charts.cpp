#include "backtest/backtest_charts.h"

#include "backtest/backtest_scores.h"

#include <iterator>

namespace oxby::backtest {

namespace {

constexpr const char* kRealisedColour = "#7fa6d9";
constexpr const char* kPredictedColour = "#c0161b";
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
  switch (horizonOf(m)) {
    case 3: return "3 months ahead";
    case 6: return "6 months ahead";
    default: return "one year ahead";
  }
}

const char* spanText(int m) {
  switch (horizonOf(m)) {
    case 3: return "3 months";
    case 6: return "6 months";
    default: return "12 months";
  }
}

std::string modelChartTitle(int m) {
  const SeriesId s = modelTarget(m).series;
  const std::string ahead = aheadText(m);
  if (s == kSP500) return "S&P 500, " + ahead + ": predicted and realised change";
  if (s == kTBond) return "Bond rate, " + ahead + ": predicted and realised rate";
  if (s == kTBill) return "Bill rate, " + ahead + ": predicted and realised rate";
  return "Inflation, " + ahead + ": predicted and realised rise of consumer prices";
}

std::string modelChartAxis(int m) {
  const SeriesId s = modelTarget(m).series;
  const std::string span = spanText(m);
  if (s == kSP500) return "change over the " + span + " to the month, %";
  if (s == kTBond) return "30-year bond rate, %";
  if (s == kTBill) return "3-month bill discount rate, %";
  return "rise of consumer prices over " + span + ", %";
}

std::string predictedName(int m) {
  if (modelTarget(m).series == kCPI) return std::string("predicted ") + spanText(m) + " after the latest prices";
  return std::string("predicted ") + spanText(m) + " before";
}

// What a model's ratio means to a reader at the month it is for: the change in
// percent for the S&P 500 and consumer prices, the rate itself for the rates.
double shownValue(const MonthlyHistory& h, int m, int k, double ratio) {
  if (scoredInPoints(m)) return ratio * h.at(modelTarget(m).series, k);
  return (ratio - 1.0) * 100.0;
}

}  // namespace

Chart modelChart(const MonthlyHistory& h, const BacktestResult& r, int m) {
  std::string id = modelKey(m);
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
  return c;
}

namespace {

struct PortfolioStyle {
  PortfolioKind kind;
  const char* colour;
  double width;
  const char* dash;
};
// Drawn in this order: the wide bills line underneath the conservative portfolio,
// which often holds nothing but bills, so both stay visible.
constexpr PortfolioStyle kPortfolioStyles[]{
    {PortfolioKind::Bills, "#b0b0b0", 4.5, ""},
    {PortfolioKind::Bonds, "#8c564b", 1.4, ""},
    {PortfolioKind::Stocks, "#1f4e9c", 1.6, ""},
    {PortfolioKind::StocksBonds6040, "#9467bd", 1.6, "2 3"},
    {PortfolioKind::Conservative, "#1a8a1a", 1.8, "8 4"},
    {PortfolioKind::Aggressive, "#c0161b", 2.0, ""},
};

Chart portfolioChart(const MonthlyHistory& h, const PortfolioTracks& tracks, Chart c, bool growth) {
  // The legend names the suggested portfolios first, then the benchmarks.
  for (PortfolioKind kind : kPortfolioKinds) {
    for (std::size_t i = 0; i < std::size(kPortfolioStyles); ++i)
      if (kPortfolioStyles[i].kind == kind) c.legendOrder.push_back(i);
  }
  for (const PortfolioStyle& style : kPortfolioStyles) {
    const PortfolioTrack& track = tracks[static_cast<std::size_t>(style.kind)];
    ChartLine line{portfolioTitle(style.kind), style.colour, {}, style.width, style.dash, true};
    for (const ValuePoint& p : valuePath(h, track, Period::All))
      line.points.emplace_back(monthEndX(h, p.k), growth ? 100 * p.value : 100 * p.drawdown);
    c.lines.push_back(line);
  }
  return c;
}

}  // namespace

Chart growthChart(const MonthlyHistory& h, const PortfolioTracks& tracks) {
  Chart c = chartFrame("growth", "Growth of 100 in the six portfolios, each bought in December",
                       "value of 100 invested (log scale)", "year");
  c.logScale = true;
  return portfolioChart(h, tracks, c, true);
}

Chart drawdownChart(const MonthlyHistory& h, const PortfolioTracks& tracks) {
  Chart c = chartFrame("drawdowns", "How far each portfolio fell below its highest value so far",
                       "fall from the highest month-end value, %", "year");
  // Portfolios that never fell run along 0, the top of the scale.
  c.roomAbove = 0.03;
  return portfolioChart(h, tracks, c, false);
}

namespace {

DrawnChart drawn(std::string fileName, const Chart& chart) { return {std::move(fileName), chart.id, svgElement(chart)}; }

}  // namespace

std::vector<DrawnChart> backtestCharts(const MonthlyHistory& h, const BacktestResult& r, const PortfolioTracks& tracks) {
  std::vector<DrawnChart> charts;
  for (int m = 1; m <= kModelCount; ++m) {
    std::string name = "backtest-" + modelKey(m) + ".svg";
    for (char& ch : name)
      if (ch == '_') ch = '-';
    charts.push_back(drawn(name, modelChart(h, r, m)));
  }
  if (!r.years.empty()) {
    charts.push_back(drawn("backtest-growth.svg", growthChart(h, tracks)));
    charts.push_back(drawn("backtest-drawdowns.svg", drawdownChart(h, tracks)));
  }
  return charts;
}

}  // namespace oxby::backtest
