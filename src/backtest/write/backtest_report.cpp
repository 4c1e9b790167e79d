/*
 * Builds the terminal reports and two CSV files as strings and hands them back; nothing is written
 * to disk here. Both reports open with the same heading and go through the trimming helper last,
 * so padded table columns leave no blanks at line ends. The CSV functions write a header and then
 * rows whose loops run in the header's column order, so a column added to one must be added to the
 * other. Months are matched with the refit, and years with the 60/40 track, by position alone, so
 * these must cover the same periods in the same order.
 */
#include "backtest/write/backtest_report.h"

#include "backtest/judge/backtest_scores.h"
#include "backtest/write/report_text.h"
#include "backtest/write/portfolio_report.h"
#include "backtest/write/score_files.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace oxby::backtest {

namespace {

// Turns fractions into whole percents, each padded to three characters, so 0.6, 0.4 and 0 give "
// 60/ 40/  0" and the columns line up. Each is rounded alone, so the three may not add up exactly.
std::string weights(const Holdings& w) {
  return formatted("%3.0f/%3.0f/%3.0f", 100 * w.weight[kStocks], 100 * w.weight[kBonds], 100 * w.weight[kBills]);
}

// Cuts the blanks at the end of each line and closes every line with a newline, also a last one
// that had none: "a  \n\nb" becomes "a\n\nb\n". Empty text stays empty.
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
    // Steps over the newline. After a last line without one, this lands beyond the text and ends
    // the loop.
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
    // The 1 counts the blank before the word: a line of 70 takes a word of 8 to reach 79, while a
    // word of 9 starts a new line. Words are never split.
    if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      // The indent already parts the line from its first word, so no further blank is added to it.
      line = "  ";
    } else if (!line.empty() && line != "  ") {
      line += " ";
    }
    line += word;
    start = end + 1;
  }
  return out + line + "\n";
}

// Nine significant digits are enough to read any single-precision value back exactly.
std::string csvNumber(double v) { return formatted("%.9g", v); }

// A weight as the program stores it, a single-precision fraction, in the fewest digits
// that read back as that float.
std::string weightText(double w) {
  char text[32];
  // The cast to float matters: to_chars then gives 0.1 for a stored 0.1f, where the widened double
  // would need a long tail of digits. It writes no closing zero, hence the string built from both
  // ends.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<float>(w));
  return ec == std::errc{} ? std::string(text, end) : std::string();
}

// The cash left over, rounded to a ten-millionth first, finer than single precision
// tells apart in the weights it is left from, so that a fully invested portfolio
// shows 0 cash and not a remnant of their rounding.
std::string cashText(double cash) {
  const double rounded = std::round(cash * 1e7) / 1e7;
  // The comparison also catches negative zero: a remnant of -0.000000003 rounds to -0 and is
  // written as 0, without a sign.
  return weightText(rounded == 0 ? 0.0 : rounded);
}

// A model's refitted prediction, empty in the months it has none (its outcome is
// marked unknown there); the realised ratio is that of the fixed model's columns.
std::string refitColumns(const RefitRun& refit, std::size_t row) {
  std::string out;
  for (int m = 1; m <= kModelCount; ++m) {
    out += ",";
    // Models count from 1 but the status array from 0. The comma is written before this test, so a
    // month without a refit still keeps its empty cell.
    if (refit.status[row][static_cast<std::size_t>(m - 1)] == RefitStatus::kRefitted) {
      out += csvNumber(static_cast<double>(refit.result.months[row].predicted.y(m)));
    }
  }
  return out;
}

// The title, how the history was read and the months it holds.
std::string reportHeading(const MonthlyHistory& h, const std::string& sourceName) {
  std::string out = "OXBY BACKTEST  " + sourceName + "\n";
  for (const std::string& note : h.notes) out += wrapped(note);
  // The last month is at length() - 1, so length() - 3 is two months earlier; the history must
  // hold at least three months for that index to lie within it.
  return out + "Data " + h.longLabel(0) + " to " + h.longLabel(h.length() - 1) +
         " (consumer prices and unemployment to " + h.longLabel(h.length() - 3) + ")\n\n";
}

}  // namespace

// The closing sentence is joined straight to the body, so the body should end with a newline.
std::string shortReport(const MonthlyHistory& h, const std::string& sourceName, const std::string& body) {
  return trimLines(reportHeading(h, sourceName) + body +
                   "The score tables, the portfolios and the tests are in the files written and\n"
                   "in backtest.html; --full shows them here too.\n");
}

std::string scoreReport(const MonthlyHistory& h, const BacktestResult& r, const std::string& sourceName,
                        const RunFigures& figures, const std::string& outlook) {
  std::string out = reportHeading(h, sourceName) + outlook + scoreTables(h, r, figures.scores);

  // Without a single portfolio year, the report ends after the score tables rather than showing an
  // empty portfolio table.
  if (r.years.empty()) return trimLines(out);
  out += "SUGGESTED PORTFOLIOS, each held for the year after the December it was chosen\n";
  out += "Weights stocks/bonds/bills in %, the rest cash; returns over the next 12 months\n\n";
  out += "       Conservative            Aggressive               100% bills 100% stocks\n";
  out += "Dec    weights      return     weights      return        return      return\n";
  for (const PortfolioYear& y : r.years) {
    // Returns are held as fractions and shown in percent: 0.123 prints as 12.3%.
    out += formatted("%4d   %s  %7.1f%%     %s  %7.1f%%     %7.1f%%    %7.1f%%\n", h.yearOf(y.k),
                  weights(y.suggestion.conservative).c_str(), 100 * y.conservative,
                  weights(y.suggestion.aggressive).c_str(), 100 * y.aggressive, 100 * y.returns.bills,
                  100 * y.returns.stocks);
  }
  out += "\n";
  out += portfolioStatsTable(h, figures.tracks, figures.portfolioStats);
  return trimLines(out);
}

// Writes predictions, then outcomes, then refits, in the same order in header and rows. A null
// refit leaves its columns out of both.
std::string monthsCsv(const MonthlyHistory& h, const BacktestResult& r, const RefitRun* refit) {
  std::string out = "month";
  for (int m = 1; m <= kModelCount; ++m) out += "," + std::string(modelInfo(m).key) + "_predicted";
  for (int m = 1; m <= kModelCount; ++m) out += "," + std::string(modelInfo(m).key) + "_realised";
  if (refit) {
    for (int m = 1; m <= kModelCount; ++m) out += "," + std::string(modelInfo(m).key) + "_refit_predicted";
  }
  out += "\n";
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const MonthResult& month = r.months[row];
    out += h.label(month.k);
    for (int m = 1; m <= kModelCount; ++m) out += "," + csvNumber(static_cast<double>(month.predicted.y(m)));
    for (int m = 1; m <= kModelCount; ++m) {
      const auto i = static_cast<std::size_t>(m - 1);
      out += ",";
      // Only the number depends on the outcome being known; the comma does not, so later cells
      // stay under their headings.
      if (month.known[i]) out += csvNumber(month.realised[i]);
    }
    if (refit) out += refitColumns(*refit, row);
    out += "\n";
  }
  return out;
}

std::string portfoliosCsv(const MonthlyHistory& h, const BacktestResult& r, const PortfolioTrack& mixed) {
  std::string out =
      "december,conservative_stocks,conservative_bonds,conservative_bills,conservative_cash,"
      "aggressive_stocks,aggressive_bonds,aggressive_bills,aggressive_cash,"
      "stocks_return,bonds_return,bills_return,conservative_return,aggressive_return,"
      "conservative_growth,aggressive_growth,bills_growth,stocks_growth,"
      "stocks_bonds_60_40_return,bonds_growth,stocks_bonds_60_40_growth\n";
  Growth g;
  // Growth factors multiplied by one plus each year's return and written times 100: returns of
  // 0.10 and then -0.05 give 110 and 104.5. A row's growth already includes the year that follows
  // its December.
  double bondsGrowth = 1;
  double mixedGrowth = 1;
  for (std::size_t i = 0; i < r.years.size(); ++i) {
    const PortfolioYear& y = r.years[i];
    // Taken by position, so the mixed track needs a year for each one in the result.
    const double mixedReturn = mixed.years[i].yearReturn();
    bondsGrowth *= 1 + y.returns.bonds;
    mixedGrowth *= 1 + mixedReturn;
    g.conservative *= 1 + y.conservative;
    g.aggressive *= 1 + y.aggressive;
    g.bills *= 1 + y.returns.bills;
    g.stocks *= 1 + y.returns.stocks;
    out += h.label(y.k);
    for (const Holdings* w : {&y.suggestion.conservative, &y.suggestion.aggressive}) {
      out += "," + weightText(w->weight[kStocks]) + "," + weightText(w->weight[kBonds]) + "," +
             weightText(w->weight[kBills]) + "," + cashText(w->cash());
    }
    // The order follows the header from stocks_return on. Returns stay fractions, while growth is
    // per 100 invested.
    for (double v : {y.returns.stocks, y.returns.bonds, y.returns.bills, y.conservative, y.aggressive, 100 * g.conservative,
                     100 * g.aggressive, 100 * g.bills, 100 * g.stocks, mixedReturn, 100 * bondsGrowth, 100 * mixedGrowth})
      out += "," + csvNumber(v);
    out += "\n";
  }
  return out;
}

}  // namespace oxby::backtest
