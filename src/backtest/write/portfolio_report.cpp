/*
 * Writes the portfolios' monthly returns and summary figures as CSV text, and the same summary as
 * an aligned terminal table. The CSV keeps full numbers as fractions, while the table scales them
 * to percent and rounds them through one shared row pattern. The table walks the statistics in the
 * order given and opens a heading whenever the period changes, so the caller must pass the rows
 * grouped by period, with those for all years last.
 */
#include "backtest/write/portfolio_report.h"

#include "backtest/judge/backtest_scores.h"
#include "backtest/write/report_text.h"

#include <cstdio>

namespace oxby::backtest {

namespace {

std::string optionalNumber(const std::optional<double>& v) { return v ? fullNumber(*v) : std::string(); }

// A figure of the table, or blanks where it cannot be had.
std::string cell(const std::optional<double>& v, const char* pattern, double scale) {
  if (!v) return "";
  char text[32];
  std::snprintf(text, sizeof text, pattern, scale * *v);
  return withoutZeroMinus(text);
}

// Nine columns and eight spaces make 78 characters, within the terminal's 80. Heads and rows share
// the pattern, so a width changed here moves both.
constexpr const char* kRowPattern = "%-18s %8s %7s %5s %7s %7s %6s %6s %6s\n";

std::string columnHeads() {
  char line[120];
  std::snprintf(line, sizeof line, kRowPattern, "", "Growth", "Return", "Vol.", "Worst", "Drawdn", "Sharpe", "Real",
                "Turn.");
  return line;
}

std::string statsRow(const PortfolioStats& s) {
  char line[120];
  // A scale of 100 turns a fraction into percent: 0.0712 prints as 7.1%. The temporary strings
  // behind c_str() live until snprintf has returned.
  std::snprintf(line, sizeof line, kRowPattern, portfolioTitle(s.portfolio).c_str(), cell(s.growth, "%.0f", 1).c_str(),
                cell(s.annualReturn, "%.1f%%", 100).c_str(), cell(s.volatility, "%.1f%%", 100).c_str(),
                cell(s.worstYear, "%.1f%%", 100).c_str(), cell(s.maxDrawdown, "%.1f%%", 100).c_str(),
                cell(s.sharpe, "%.2f", 1).c_str(), cell(s.realReturn, "%.1f%%", 100).c_str(),
                cell(s.turnover, "%.1f%%", 100).c_str());
  return line;
}

}  // namespace

std::string monthlyReturnsCsv(const MonthlyHistory& h, const std::vector<MonthReturns>& returns) {
  std::string out = "month,stocks,bonds,bills\n";
  for (const MonthReturns& r : returns) {
    out += h.label(r.k) + "," + fullNumber(r.stocks) + "," + fullNumber(r.bonds) + "," + fullNumber(r.bills) + "\n";
  }
  return out;
}

std::string portfolioStatsCsv(const std::vector<PortfolioStats>& stats) {
  std::string out =
      "portfolio,period,years,growth,annual_return,volatility,worst_year,max_drawdown,sharpe,real_return,turnover\n";
  for (const PortfolioStats& s : stats) {
    // A missing figure still gets its comma, so later columns stay under their heads.
    out += portfolioKey(s.portfolio) + "," + periodKey(s.period) + "," + std::to_string(s.years) + "," +
           fullNumber(s.growth) + "," + fullNumber(s.annualReturn) + "," + fullNumber(s.volatility) + "," +
           fullNumber(s.worstYear) + "," + fullNumber(s.maxDrawdown) + "," + optionalNumber(s.sharpe) + "," +
           optionalNumber(s.realReturn) + "," + optionalNumber(s.turnover) + "\n";
  }
  return out;
}

std::string portfolioStatsTable(const MonthlyHistory& h, const PortfolioTracks& tracks,
                                const std::vector<PortfolioStats>& stats) {
  std::string out;
  if (stats.empty()) return out;
  out += "PORTFOLIOS, each bought in December and held untraded for the next 12 months\n";
  out += "Growth of 100; returns per year; volatility of the monthly returns per year;\n";
  out += "drawdown the deepest fall of the month-end value; real after consumer prices\n";
  const bool bothPeriods = bothPeriodsHeld(stats);
  std::optional<Period> current;
  for (const PortfolioStats& s : stats) {
    // With one period held, the rows for all years would repeat it. Leaving the loop, rather than
    // skipping the row, relies on those rows coming last.
    if (s.period == Period::All && !bothPeriods) break;
    // An empty optional differs from any period, so the first row opens a heading too.
    if (current != s.period) {
      current = s.period;
      int first = -1;
      int last = -1;
      // The first track's Decembers stand for the whole section, so the tracks must cover the same
      // ones.
      for (const HeldYear& y : tracks.front().years) {
        if (!heldInPeriod(h, y.december, s.period)) continue;
        if (first < 0) first = y.december;
        last = y.december;
      }
      char line[160];
      std::snprintf(line, sizeof line, "\nBought Dec %d to Dec %d (%d years): %s\n", h.yearOf(first), h.yearOf(last),
                    s.years, periodWords(s.period, PeriodWords::TerminalPortfolios));
      out += line;
      if (s.years < kFewestDecembersToJudge) out += "Too few years to judge the portfolios by\n";
      out += columnHeads();
    }
    out += statsRow(s);
  }
  return out;
}

}  // namespace oxby::backtest
