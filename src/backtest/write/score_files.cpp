/*
 * Turns judged scores into text in three forms: the rows of a CSV file, the aligned tables of the
 * terminal and cells for the HTML page. scoresCsv joins small helpers that each bring their own
 * commas, so header and helpers must change together. scoreTables takes one period at a time,
 * finds the span of its outcomes, measures the column widths and then prints the rows in the order
 * given. The CSV file uses fullNumber for its figures, while the tables and cells round.
 */
#include "backtest/write/score_files.h"

#include <algorithm>
#include <cmath>

#include "backtest/run/outcomes.h"
#include "backtest/write/report_text.h"

namespace oxby::backtest {

// These words are written into the CSV file, so changing one changes the file for its readers.
// Untested gives an empty field.
const char* verdictKey(Verdict v) {
  switch (v) {
    case Verdict::TooFew: return "too few to judge";
    case Verdict::Untested: return "";
    case Verdict::TooDependent: return "too dependent to judge";
    case Verdict::ModelBetter: return "model";
    case Verdict::BaselineBetter: return "baseline";
    case Verdict::NoDifference: return "no difference";
  }
  // Reached only by a value outside the cases above; without a default, a compiler can warn when a
  // new verdict is not handled.
  return "";
}

namespace {

// Each column brings its comma before it, so a missing test still fills its two places with empty
// fields and the later columns stay put.
std::string testColumns(const std::optional<stats::MeanTest>& t) {
  if (!t) return ",,";
  return "," + fullNumber(t->stat) + "," + fullNumber(t->pTwoSided);
}

// The primary test's t and p, then the p under each of its nulls and the null whose p
// is the larger (the AR(1) on a tie): the p before them.
std::string calibratedColumns(const std::optional<stats::MeanTest>& t) {
  // Five commas for five columns: t, p, the two nulls' p and the name of the stricter null.
  if (!t) return ",,,,,";
  return testColumns(t) + "," + fullNumber(t->pTwoSidedAr1) + "," + fullNumber(t->pTwoSidedBootstrap) + "," +
         (t->bootstrapStricter ? "bootstrap" : "ar1");
}

// A share of the months in percent, like the errors beside it, worked out from the
// count itself so that 79 months in 100 are written 79 and not 79.00000000000001.
std::string percentOf(double share, int months) {
  // share is a fraction, not a percentage. For 2 months in 3, 0.6667 * 3 rounds back to 2, and 100
  // * 2 / 3 is written.
  const double count = std::round(share * months);
  return fullNumber(100.0 * count / months);
}

}  // namespace

// Nine columns in the order of lossHeader: five of the primary test, two of hln, the size and the
// verdict. The text starts with a comma, which lossHeader's does not.
std::string lossColumns(const LossScore& s) {
  return calibratedColumns(s.primary) + testColumns(s.hln) + "," + fullNumber(s.size) + "," + verdictKey(s.verdict);
}

// The caller picks the side from the errors alone; the mark only adds what the test says of it.
// Any other verdict leaves the side bare.
std::string markedSide(const LossScore& s, const std::string& side) {
  if (decided(s.verdict)) return side + "*";
  if (s.verdict == Verdict::TooDependent) return side + "?";
  return side;
}

// Both forms are 7 wide, so a row without a test keeps its columns in line: 0.012 becomes two
// spaces and the figure.
std::string primaryPColumn(const LossScore& s) {
  return s.primary ? formatted("%7.3f", s.primary->pTwoSided) : formatted("%7s", "-");
}

// The two flags are opposites, so exactly one of the cells is bold when there is a test. The order
// must match primaryPHeads.
std::string primaryPCells(const LossScore& s, const std::string& prefix) {
  if (!s.primary) return tableCell("-", (prefix + "-p-ar1").c_str()) + tableCell("-", (prefix + "-p-bootstrap").c_str());
  const auto cell = [&](double p, bool stricter, const char* null) {
    const std::string text = formatted("%.3f", p);
    return tableCell(stricter ? "<b>" + text + "</b>" : text, (prefix + "-p-" + null).c_str());
  };
  return cell(s.primary->pTwoSidedAr1, !s.primary->bootstrapStricter, "ar1") +
         cell(s.primary->pTwoSidedBootstrap, s.primary->bootstrapStricter, "bootstrap");
}

std::string primaryPHeads(const std::string& loss) {
  return "<th>p, " + loss + ": AR(1)</th><th>p, " + loss + ": bootstrap</th>";
}

std::string lossHeader(const std::string& p) {
  return p + "_t," + p + "_p," + p + "_p_ar1," + p + "_p_bootstrap," + p + "_stricter_null," + p + "_hln_t," + p +
         "_hln_p," + p + "_size_5pct," + p + "_verdict";
}

// Each row has 36 fields, as the header does: 12 up to share_up, 9 for each of the two losses and
// 6 after them. A missing figure leaves its field empty and never drops it.
std::string scoresCsv(const std::vector<ScoreRow>& rows) {
  std::string out =
      "model,period,baseline,months,mae,rmse,baseline_mae,baseline_rmse,nw_dm_t,nw_dm_p,hit_rate,share_up," +
      lossHeader("abs") + "," + lossHeader("sq") +
      ",r2_os,cw_t,cw_p,cw_size_5pct,cw_verdict,cer_gain\n";
  for (const ScoreRow& row : rows) {
    out += columnKey(row.model, row.forecast) + "," + periodKey(row.period) + "," + sourceInfo(row.baseline).key + "," +
           std::to_string(row.months);
    for (double v : {row.mae, row.rmse, row.baselineMae, row.baselineRmse}) out += "," + fullNumber(v);
    out += ",";
    // The comma before the first field is already written, so a missing comparison needs just the
    // one between its two empty fields.
    if (row.comparison) out += fullNumber(row.comparison->t) + "," + fullNumber(row.comparison->p);
    else out += ",";
    out += "," + percentOf(row.hitRate, row.months) + "," + percentOf(row.shareUp, row.months);
    out += lossColumns(row.absolute) + lossColumns(row.squared) + "," + fullNumber(row.r2os);
    // The p here is pAbove, the one-sided one, unlike the two-sided p of the loss tests.
    out += row.clarkWest ? "," + fullNumber(row.clarkWest->stat) + "," + fullNumber(row.clarkWest->pAbove) : ",,";
    out += "," + fullNumber(row.clarkWestSize) + "," + verdictKey(row.clarkWestVerdict);
    out += "," + (row.cerGain ? fullNumber(*row.cerGain) : std::string()) + "\n";
  }
  return out;
}

namespace {

// First and last outcome month of a period over all the models, or false if none.
bool outcomeSpan(const MonthlyHistory& h, const BacktestResult& r, Period p, int& first, int& last) {
  // Below any month's index, so the first outcome found sets both ends. Outcomes 14 and then 12
  // give 14 to 14, then 12 to 14.
  first = -1;
  for (const MonthResult& month : r.months) {
    for (int m = 1; m <= kModelCount; ++m) {
      // Models count from 1 but known from 0, hence the shift.
      if (!month.known[static_cast<std::size_t>(m - 1)] || !outcomeInPeriod(h, m, month.k, p)) continue;
      const int o = outcomeMonth(m, month.k);
      if (first < 0 || o < first) first = o;
      if (first < 0 || o > last) last = o;
    }
  }
  return first >= 0;
}

// The widths of a score table's figures: those of the usual figures, wider where a
// figure of the table needs it (an R2os of -33027.4 against a baseline that hardly
// erred), always with two spaces before it.
struct ScoreColumns {
  // Wide enough for the headings too: "Months" takes all 6, "abs err" and "rms err" 7 of their 8.
  int months = 6;
  int mae = 8;
  int rmse = 8;
  int r2os = 7;
};

// The figure -33027.4 has 8 characters, so a width of 7 grows to 10; 12.5 needs only 6 and leaves
// it at 7.
int fitted(int width, const std::string& figure) { return std::max(width, static_cast<int>(figure.size()) + 2); }

// Measures just the rows of this period, so one extreme figure does not widen the other tables.
// The formats must stay those modelLine and baselineLine print with, or the columns no longer fit.
ScoreColumns scoreColumns(const std::vector<ScoreRow>& rows, Period p) {
  ScoreColumns w;
  for (const ScoreRow& row : rows) {
    if (row.period != p) continue;
    w.months = fitted(w.months, std::to_string(row.months));
    for (double error : {row.mae, row.baselineMae}) w.mae = fitted(w.mae, formatted("%.2f", error));
    for (double error : {row.rmse, row.baselineRmse}) w.rmse = fitted(w.rmse, formatted("%.2f", error));
    w.r2os = fitted(w.r2os, r2osText(row));
  }
  return w;
}

// The model's own errors, hit rate and share of rises, without R2os or p, which exist only against
// a baseline.
std::string modelLine(const ScoreRow& row, const ScoreColumns& w) {
  std::string line = formatted("%-19s%*d%*.2f%*.2f   hit %.1f %%, up %.1f %%", modelInfo(row.model).name, w.months,
                               row.months, w.mae, row.mae, w.rmse, row.rmse, 100 * row.hitRate, 100 * row.shareUp);
  if (row.tooFewToJudge()) line += "  too few to judge";
  return line + "\n";
}

// Equal errors count for the baseline, as the callers compare with a strict less-than.
std::string sideWord(const LossScore& s, bool modelLostLess) {
  return markedSide(s, modelLostLess ? "model" : "base");
}

std::string baselineLine(const ScoreRow& row, const ScoreColumns& w) {
  std::string line = formatted("  %-17s%*d%*.2f%*.2f", sourceInfo(row.baseline).name, w.months, row.months, w.mae,
                               row.baselineMae, w.rmse, row.baselineRmse);
  line += formatted("%*s", w.r2os, r2osText(row).c_str());
  line += primaryPColumn(row.absolute) + primaryPColumn(row.squared);
  if (row.tooFewToJudge()) return line + "\n";
  line += "  " + sideWord(row.absolute, row.mae < row.baselineMae) + "/" +
          sideWord(row.squared, row.rmse < row.baselineRmse);
  return line + "\n";
}

}  // namespace

// Serves both the measuring in scoreColumns and the printing in baselineLine, so the width always
// fits the text. A value such as -0.04 would round to "-0.0", hence withoutZeroMinus.
std::string r2osText(const ScoreRow& row) {
  return std::isfinite(row.r2os) ? withoutZeroMinus(formatted("%.1f", row.r2os)) : "-";
}

std::string scoreTables(const MonthlyHistory& h, const BacktestResult& r, const std::vector<ScoreRow>& rows) {
  std::string out;
  out += "Errors of the S&P 500 and inflation in percent change, of the bond and bill\n";
  out += "rates in percentage points. Hit: the direction called right (a flat outcome is\n";
  out += "a miss). Up: the share of outcomes that rose. R2os: 1 - the model's squared\n";
  out += "errors over the baseline's, in %. p: the primary test of the absolute and of the\n";
  out += "squared errors. Better: the side that erred less on each (abs/sq); * where the\n";
  out += "test says so at 5 %, ? where the errors are too dependent to judge.\n\n";
  for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
    int first = 0;
    int last = 0;
    // A period without rows or without a known outcome gets no table; past this line first and
    // last are real months.
    if (!periodShown(rows, p) || !outcomeSpan(h, r, p, first, last)) continue;
    out += periodWords(p, PeriodWords::TerminalScores);
    out += "\nOutcomes " + h.longLabel(first) + " to " + h.longLabel(last) + "\n\n";
    const ScoreColumns w = scoreColumns(rows, p);
    // The two widths of 7 after R2os are those of primaryPColumn and must change with it.
    out += formatted("%-19s%*s%*s%*s%*s%7s%7s  %s\n", "Model, baseline", w.months, "Months", w.mae, "abs err", w.rmse,
                     "rms err", w.r2os, "R2os", "abs p", "sq p", "Better");
    for (const ScoreRow& row : rows) {
      if (row.period != p) continue;
      // The row against NoChange opens a model's block, so it must come first among that model's
      // rows; otherwise baselines would stand under the model before.
      if (row.baseline == SourceId::NoChange) out += modelLine(row, w);
      out += baselineLine(row, w);
    }
    out += "\n";
  }
  return out;
}

}  // namespace oxby::backtest
