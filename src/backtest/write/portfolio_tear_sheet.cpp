/*
 * Builds the page's loss figures for the portfolios and two charts of rolling risk. Both entry
 * points first flatten the fixed tracks and, if given, the refitted ones into one list that pairs
 * each portfolio with the bills of its own run. The tables and charts then rebuild the value paths
 * from that list, turn them into monthly returns and hand these to the statistics functions. The
 * list only points into the tracks, so these must outlive it.
 */
#include "backtest/write/portfolio_tear_sheet.h"

#include "backtest/write/report_text.h"
#include "backtest/stats/downside_risk.h"
#include "backtest/stats/drawdown_episodes.h"

#include <cmath>
#include <map>

namespace oxby::backtest {

namespace {

constexpr int kYear = 12;
constexpr std::size_t kFallsShown = 5;
// As a fraction this is 0.05 %, the point from which one decimal shows 0.1 %.
constexpr double kSmallestFallShown = 0.0005;
// A ratio over a smaller downside deviation or drawdown than this (0.5 %) is shown as
// a dash: over a denominator near zero it would read as a feat (a Calmar ratio of 163
// for a portfolio that never fell) where it is only noise.
constexpr double kSmallestDenominator = 0.005;

// A portfolio as the tear sheet shows it: the six, then the refitted models' two.
struct Shown {
  std::string name;
  std::string key;
  // Borrowed from the caller's tracks, like the bills below; a Shown must not be kept after they
  // are gone.
  const PortfolioTrack* track;
  const PortfolioTrack* bills;  // bills held over the same Decembers
  LineStyle style;              // that of the growth charts, so a reader finds each line again
};

std::vector<Shown> shownPortfolios(const PortfolioTracks& tracks, const PortfolioTracks* refit) {
  std::vector<Shown> out;
  // Tracks are looked up by the value of their kind, so they must stand in the order of the enum.
  const PortfolioTrack* bills = &tracks[static_cast<std::size_t>(PortfolioKind::Bills)];
  for (const PortfolioTrack& track : tracks)
    out.push_back({portfolioTitle(track.kind), portfolioKey(track.kind), &track, bills, portfolioLineStyle(track.kind)});
  if (refit) {
    // Refitted portfolios are measured against the bills of the refitted run, since that run may
    // hold fewer Decembers than the fixed one and the two paths have to match month for month.
    const PortfolioTrack* refitBills = &(*refit)[static_cast<std::size_t>(PortfolioKind::Bills)];
    for (PortfolioKind kind : {PortfolioKind::Conservative, PortfolioKind::Aggressive})
      out.push_back({portfolioTitle(kind) + ", refitted", portfolioKey(kind) + "_refit",
                     &(*refit)[static_cast<std::size_t>(kind)], refitBills, portfolioLineStyle(kind, true)});
  }
  return out;
}

// Month-end returns along a value path, keyed by the month they end.
std::map<int, double> returnsByMonth(const std::vector<ValuePoint>& path) {
  std::map<int, double> out;
  // The first point has no value before it, so a path of 13 points gives 12 returns, and an empty
  // path or a single point gives none.
  for (std::size_t i = 1; i < path.size(); ++i) out[path[i].k] = path[i].value / path[i - 1].value - 1.0;
  return out;
}

// A ratio over `denominator`, a dash where the denominator is too near zero.
std::string ratioCell(const std::optional<double>& v, double denominator, const char* cls) {
  // The size is compared without its sign because drawdowns are negative: -0.004 gives a dash,
  // -0.02 a ratio. A missing downside deviation arrives here as 0 and so gives a dash too.
  if (std::fabs(denominator) < kSmallestDenominator) return tableCell("-", cls);
  return tableCell(v ? withoutZeroMinus(formatted("%.2f", *v)) : std::string(), cls);
}

std::string ratiosTable(const MonthlyHistory& h, const std::vector<Shown>& shown, Period p) {
  std::string out = "<div class=\"wide\"><table class=\"tear-sheet\">\n<tr><th class=\"name\">Portfolio</th>"
                    "<th>Years</th><th>Return</th><th>Downside dev.</th><th>Sortino</th><th>Drawdown</th>"
                    "<th>Calmar</th></tr>\n";
  for (const Shown& s : shown) {
    const std::vector<ValuePoint> path = valuePath(h, *s.track, p);
    const std::vector<ValuePoint> bills = valuePath(h, *s.bills, p);
    // A year of returns takes 13 points, so shorter paths get no row. The bills are read below by
    // the same index as the portfolio, which makes a path of another length unusable.
    if (path.size() <= kYear || bills.size() != path.size()) continue;
    // Points bound the months: 61 points are 60 months, or 5 years.
    const double years = static_cast<double>(path.size() - 1) / kYear;
    // The last value is taken as the whole growth, which holds for a path that starts at 1. A
    // value of 1.6105 after 5 years gives 1.6105^(1/5) - 1, about 10 % a year.
    const double annual = std::pow(path.back().value, 1.0 / years) - 1.0;
    const double billsAnnual = std::pow(bills.back().value, 1.0 / years) - 1.0;
    std::vector<double> returns;
    std::vector<double> targets;
    double deepest = 0;
    for (std::size_t i = 1; i < path.size(); ++i) {
      returns.push_back(path[i].value / path[i - 1].value - 1.0);
      // The bills' return in the same month is the target a portfolio must reach, so the shortfall
      // is measured against a bar that moves from month to month.
      targets.push_back(bills[i].value / bills[i - 1].value - 1.0);
      // Drawdowns are zero or negative, so the minimum is the deepest one, and 0 stays for a path
      // that never fell.
      deepest = std::min(deepest, path[i].drawdown);
    }
    const std::optional<double> downside = stats::downsideDeviation(returns, targets);
    out += "<tr data-tear-sheet=\"" + s.key + "\" data-period=\"" + periodKey(p) + "\">" +
           tableCell(escapeMarkup(s.name), "name") + tableCell(formatted("%.0f", years), "years") +
           tableCell(withoutZeroMinus(formatted("%.1f %%", 100 * annual)), "annual_return") +
           tableCell(downside ? formatted("%.1f %%", 100 * *downside) : std::string(), "downside") +
           ratioCell(stats::sortinoRatio(annual - billsAnnual, downside), downside.value_or(0), "sortino") +
           tableCell(withoutZeroMinus(formatted("%.1f %%", 100 * deepest)), "max_drawdown") +
           ratioCell(stats::calmarRatio(annual, deepest), deepest, "calmar") + "</tr>\n";
  }
  return out + "</table></div>\n";
}

std::string drawdownsTable(const MonthlyHistory& h, const std::vector<Shown>& shown, Period p) {
  std::string out = "<div class=\"wide\"><table class=\"drawdowns\">\n<tr><th class=\"name\">Portfolio</th>"
                    "<th>Fall</th><th class=\"name\">Peak</th><th class=\"name\">Trough</th>"
                    "<th class=\"name\">Recovered</th><th>Months to trough</th><th>Months to recover</th></tr>\n";
  for (const Shown& s : shown) {
    const std::vector<ValuePoint> path = valuePath(h, *s.track, p);
    std::vector<double> values;
    for (const ValuePoint& v : path) values.push_back(v.value);
    // Falls too small to show as 0.1 % are rounding, not losses an investor would notice.
    std::vector<stats::DrawdownEpisode> worst;
    // The full list is asked for and filtered here, so falls too small to show don't use up any of
    // the five places. The loop keeps the order it is given and takes the first that pass, so the
    // worst have to come first.
    for (const stats::DrawdownEpisode& e : stats::worstDrawdowns(values, values.size()))
      if (e.depth <= -kSmallestFallShown && worst.size() < kFallsShown) worst.push_back(e);
    bool first = true;
    for (const stats::DrawdownEpisode& e : worst) {
      out += std::string(first ? "<tr class=\"model\"" : "<tr") + " data-drawdown=\"" + s.key + "\">";
      out += tableCell(first ? escapeMarkup(s.name) : std::string(), "name");
      out += tableCell(withoutZeroMinus(formatted("%.1f %%", 100 * e.depth)), "depth");
      // An episode holds positions in the values, which were copied from the path one for one, so
      // the same positions find the months.
      out += tableCell(h.longLabel(path[e.peak].k), "name") + tableCell(h.longLabel(path[e.trough].k), "name");
      out += tableCell(e.recovery ? h.longLabel(path[*e.recovery].k) : std::string("not yet"), "name");
      // Positions are months apart by one: a peak at 10, a trough at 14 and a recovery at 21 give
      // 4 months down and 7 back up. Without a recovery the second cell stays empty.
      out += tableCell(std::to_string(e.trough - e.peak), "to_trough");
      out += tableCell(e.recovery ? std::to_string(*e.recovery - e.trough) : std::string(), "to_recover") + "</tr>\n";
      first = false;
    }
    if (worst.empty())
      out += "<tr class=\"model\" data-drawdown=\"" + s.key + "\">" + tableCell(escapeMarkup(s.name), "name") +
             "<td colspan=\"6\" class=\"name unsure\">never fell 0.1 % below a month-end high</td></tr>\n";
  }
  return out + "</table></div>\n";
}

}  // namespace

std::string tearSheetHtml(const MonthlyHistory& h, const PortfolioTracks& tracks, const PortfolioTracks* refitTracks,
                          Period p) {
  // Both tables use this one list, so they name the portfolios in the same order. Without refitted
  // tracks their two rows are simply absent.
  const std::vector<Shown> shown = shownPortfolios(tracks, refitTracks);
  std::string out = "<h3>Losses weighed</h3>\n<p>The downside deviation counts only the months a portfolio earned "
                    "less than bills, as the root mean square of the shortfall, per year; the Sortino ratio is the "
                    "return above bills over it. The Calmar ratio is the return per year over the deepest drawdown. "
                    "Higher is better for both. A dash stands for a ratio over a downside deviation or a drawdown "
                    "below 0.5 %: over so small a loss a ratio says nothing.</p>\n";
  out += ratiosTable(h, shown, p);
  out += "<h3>The five worst falls</h3>\n<p>Each fall from a month-end high to the lowest month end before the "
         "value was back at that high.</p>\n";
  out += drawdownsTable(h, shown, p);
  return out;
}

namespace {

// A month's return is drawn at its end: December 1989 lies at 1989 + 12/12 = 1990.0. This puts the
// end of the last fitted year exactly on the chart's marker.
double monthEndX(const MonthlyHistory& h, int k) { return h.yearOf(k) + h.monthOf(k) / 12.0; }

Chart rollingChart(const MonthlyHistory& h, const std::vector<Shown>& shown, bool sharpe) {
  Chart c;
  c.id = sharpe ? "rolling_sharpe" : "rolling_volatility";
  c.title = sharpe ? "Sharpe ratio over the last 36 months" : "Volatility over the last 36 months";
  c.yLabel = sharpe ? "return above bills over volatility, per year" : "volatility of the monthly returns, % a year";
  c.xLabel = "year";
  c.markerX = kLastFittedYear + 1.0;
  c.beforeMarker = "fitted period";
  c.afterMarker = "out of sample";
  for (const Shown& s : shown) {
    if (sharpe && s.key == "bills") continue;  // 0 by definition
    const std::vector<ValuePoint> path = valuePath(h, *s.track, Period::All);
    const std::map<int, double> bills = returnsByMonth(valuePath(h, *s.bills, Period::All));
    std::vector<double> returns;
    std::vector<double> targets;
    std::vector<int> months;
    for (std::size_t i = 1; i < path.size(); ++i) {
      // Bills are matched by month, not by position, and a month they lack is left out. The three
      // vectors grow together, so one index means the same month in each of them.
      const auto b = bills.find(path[i].k);
      if (b == bills.end()) continue;
      returns.push_back(path[i].value / path[i - 1].value - 1.0);
      targets.push_back(b->second);
      months.push_back(path[i].k);
    }
    const stats::RollingFigures f = stats::rollingFigures(returns, targets);
    ChartLine line{s.name, s.style.colour, {}, std::min(s.style.width, 2.0), s.style.dash, true};
    // The rolling figures are read with the index of the months, so they must hold one entry per
    // return passed in. Volatility is a fraction and is scaled to percent; the Sharpe ratio is
    // drawn as it is.
    for (std::size_t i = 0; i < months.size(); ++i)
      line.points.emplace_back(monthEndX(h, months[i]), sharpe ? f.sharpe[i] : 100 * f.volatility[i]);
    c.lines.push_back(line);
  }
  return c;
}

}  // namespace

std::vector<DrawnChart> rollingCharts(const MonthlyHistory& h, const PortfolioTracks& tracks,
                                      const PortfolioTracks* refitTracks) {
  const std::vector<Shown> shown = shownPortfolios(tracks, refitTracks);
  std::vector<DrawnChart> charts;
  for (bool sharpe : {false, true}) {
    const Chart chart = rollingChart(h, shown, sharpe);
    // The chart's id also makes its file name, so renaming one renames the other.
    charts.push_back({chartFileName(chart.id), chart.id, svgElement(chart), phoneSvgElement(chart)});
  }
  return charts;
}

}  // namespace oxby::backtest
