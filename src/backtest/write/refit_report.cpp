/*
 * Reports how the models refitted at each forecast month did against the fixed ones, as terminal
 * text, CSV files and a part of the page. The run supplies the counts, the latest fits and their
 * tests, while the figures supply scores, comparisons and portfolios worked out beforehand. Little
 * is calculated here beyond t values and which side erred less; most of the code decides what to
 * show and what to leave blank. Models are numbered from 1 but stored from 0, and terms count the
 * intercept as 0, so both need shifting by one at each lookup. The portfolio sections depend on
 * the run having at least one year.
 */
#include "backtest/write/refit_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "backtest/write/backtest_report.h"
#include "backtest/judge/backtest_scores.h"
#include "backtest/write/portfolio_report.h"
#include "backtest/write/report_text.h"
#include "backtest/stats/test_size.h"
#include "backtest/write/score_files.h"

namespace oxby::backtest {

namespace {

const char* statusText(RefitStatus s) {
  // There is no default case, so a compiler that warns of unhandled enum values can point out a
  // new status. The words go into the CSV as well as the page, so they must not contain a comma.
  switch (s) {
    case RefitStatus::kRefitted: return "refitted";
    case RefitStatus::kTooShort: return "too few pairs";
    case RefitStatus::kRankDeficient: return "rank deficient";
    case RefitStatus::kNotANumber: return "not a number in the window";
  }
  return "";
}

std::string countsTable(const RefitRun& refit) {
  std::string out = "Model               Refitted  Too few pairs  Rank deficient  Not a number\n";
  char line[128];
  for (int m = 1; m <= kModelCount; ++m) {
    const RefitCounts& c = refit.counts[static_cast<std::size_t>(m - 1)];
    // The widths repeat the spacing of the heading typed out above, 19 + 1 + 8 = 28 characters up
    // to the end of "Refitted", so the two have to be changed together.
    std::snprintf(line, sizeof line, "%-19s %8d %14d %15d %13d\n", modelInfo(m).name, c.refitted, c.tooShort,
                  c.rankDeficient, c.notANumber);
    out += line;
  }
  return out;
}

// Only the two suggested portfolios depend on the forecasts; the benchmarks are
// the fixed models' rows.
std::vector<PortfolioStats> suggestedOnly(std::vector<PortfolioStats> stats) {
  // The list was taken by value, so erasing here leaves the caller's figures whole for the tables
  // that show the benchmarks.
  std::erase_if(stats, [](const PortfolioStats& s) { return !isSuggested(s.portfolio); });
  return stats;
}

std::string refitSide(const LossScore& s, bool refitLostLess) {
  // The caller compares with a strict "less than", so equal errors name the fixed side.
  return markedSide(s, refitLostLess ? "refit" : "fixed");
}

std::string comparisonTable(const std::vector<RefitComparison>& rows) {
  std::string out = "REFITTED AGAINST FIXED, on the months both forecast (outcomes by period)\n";
  out += "p: the primary test of the absolute and of the squared errors. Better: the side\n";
  out += "that erred less on each; * where the test says so at 5 %, ? where the errors are\n";
  out += "too dependent to judge.\n\n";
  // The first six widths must match those of the row pattern in the loop below, and the two p
  // columns those that primaryPColumn writes.
  out += formatted("%-19s %-14s%5s%6s%6s%7s%7s %s\n", "Model", "Outcomes", "Mths", "Fixed", "Refit", "abs p", "sq p",
                   "Better");
  // All outcomes repeat the one period when a model's outcomes lie on one side of 1989.
  auto periods = [&](int m) {
    // Counts the model's rows: two periods and their total make three, one period and its total
    // make two.
    return std::count_if(rows.begin(), rows.end(), [&](const RefitComparison& r) { return r.model == m; });
  };
  char line[128];
  for (const RefitComparison& r : rows) {
    // With fewer than three rows the total would say the same as the single period above it, so it
    // is dropped.
    if (r.period == Period::All && periods(r.model) < 3) continue;
    std::snprintf(line, sizeof line, "%-19s %-14s%5d%6.2f%6.2f", modelInfo(r.model).name,
                  periodWords(r.period, PeriodWords::Short), r.months, r.baselineMae, r.mae);
    std::string text = line;
    // The errors are still shown for a short series; only the p values and the better side give
    // way to the remark.
    if (r.months < kFewestMonthsToJudge) {
      text += "   too few to judge";
    } else {
      // The first side goes by the mean absolute error, the second by the root mean square, so
      // they can differ: errors of 2.10 against 2.30 with squares of 3.40 against 3.20 read as
      // refit/fixed, before any marks.
      text += primaryPColumn(r.absolute) + primaryPColumn(r.squared) + " " + refitSide(r.absolute, r.mae < r.baselineMae) + "/" +
              refitSide(r.squared, r.rmse < r.baselineRmse);
    }
    out += text + "\n";
  }
  return out;
}

}  // namespace

std::string comparisonCsv(const std::vector<RefitComparison>& rows) {
  std::string out = "model,period,months,fixed_mae,refit_mae,nw_dm_t,nw_dm_p,fixed_rmse,refit_rmse," + lossHeader("abs") +
                    "," + lossHeader("sq") + "\n";
  // No row is dropped here, unlike in the terminal table, so a total that repeats a single period
  // stays in the file.
  for (const RefitComparison& r : rows) {
    out += std::string(modelInfo(r.model).key) + "," + periodKey(r.period) + "," + std::to_string(r.months) + "," +
           fullNumber(r.baselineMae) + "," + fullNumber(r.mae) + ",";
    // Without a comparison the lone comma stands between two empty fields, t and p, which keeps
    // the errors after them in their columns.
    if (r.comparison) out += fullNumber(r.comparison->t) + "," + fullNumber(r.comparison->p);
    else out += ",";
    // No comma is written between the last error and the loss columns, so lossColumns has to begin
    // with its own.
    out += "," + fullNumber(r.baselineRmse) + "," + fullNumber(r.rmse) + lossColumns(r.absolute) + lossColumns(r.squared);
    out += "\n";
  }
  return out;
}

std::string refitReport(const MonthlyHistory& h, const RefitRun& refit, const RefitFigures& figures) {
  std::string out = "REFITTED MODELS, window " + refit.window.text() + "\n";
  out += "Each model's terms re-estimated by least squares at every forecast month on\n";
  out += "the pairs whose outcome was known then. Months without a refit:\n\n";
  out += countsTable(refit) + "\n";
  out += scoreTables(h, refit.result, figures.run.scores);
  out += comparisonTable(figures.comparison) + "\n";
  // With no December in the refitted run there is no first or last year to name, and front() on an
  // empty vector is undefined, so the report ends here.
  if (refit.result.years.empty()) return out;
  // Only Decembers where every model was refitted have a refitted portfolio.
  out += "REFITTED PORTFOLIOS: chosen from the refitted forecasts, Decembers " +
         std::to_string(h.yearOf(refit.result.years.front().k)) + " to " +
         std::to_string(h.yearOf(refit.result.years.back().k)) + "\n\n";
  out += portfolioStatsTable(h, figures.run.tracks, figures.run.portfolioStats);
  return out;
}

std::string refitRows(const std::string& csv) {
  std::string out;
  // The first line is taken to be the header and dropped, since the rows are meant to go under one
  // that is already written. Text without a line break has no rows and gives an empty string.
  std::size_t start = csv.find('\n');
  if (start == std::string::npos) return out;
  ++start;
  while (start < csv.size()) {
    std::size_t end = csv.find('\n', start);
    // A last line without a line break is still taken, and leaves with one.
    if (end == std::string::npos) end = csv.size();
    const std::size_t comma = csv.find(',', start);
    // The key ends at the first comma of its own line. If the line has none, find returns a comma
    // further on or npos, both beyond the end, and the whole line counts as the key. So "x,all,30"
    // becomes "x_refit,all,30" and "x" becomes "x_refit".
    const std::size_t keyEnd = comma < end ? comma : end;
    out.append(csv, start, keyEnd - start);
    out += "_refit";
    out.append(csv, keyEnd, end - keyEnd);
    out += "\n";
    start = end + 1;
  }
  return out;
}

RefitFiles refitFiles(const MonthlyHistory& h, const RefitRun& refit, const RefitFigures& figures) {
  RefitFiles out;
  // Coefficients and comparison are written for any run, even one with no year to hold a portfolio
  // in.
  out.files.emplace_back("backtest-coefficients.csv", coefficientsCsv(h, refit));
  out.files.emplace_back("backtest-refit-vs-fixed.csv", comparisonCsv(figures.comparison));
  // Without years the portfolio file is not added and the extra statistics rows keep their initial
  // state, so a caller must not count on either.
  if (!refit.result.years.empty()) {
    const PortfolioTrack& mixed = figures.run.tracks[static_cast<std::size_t>(PortfolioKind::StocksBonds6040)];
    // Order matters: the benchmarks are removed first, then the rows that remain lose their header
    // and get "_refit" on their keys. Otherwise benchmarks that don't depend on the forecasts
    // would appear as refitted portfolios.
    out.portfolioStatsRows = refitRows(portfolioStatsCsv(suggestedOnly(figures.run.portfolioStats)));
    out.files.emplace_back("backtest-portfolios-refit.csv", portfoliosCsv(h, refit.result, mixed));
  }
  return out;
}

namespace {

// A term's primary test, its verdict (the intercept, the predicted ratio at the
// centres, has none), and the model's measured sizes.
std::string primaryColumns(const CoefficientVerdicts& v, std::size_t j) {
  // Six commas for the six primary columns, each field bringing the comma before it. The paths
  // below also write six, whatever they leave blank; a new column has to be added to each of them.
  if (!v.tested || j >= v.terms.size()) return ",,,,,,";
  const stats::CoefficientTest& t = v.terms[j];
  std::string out = "," + fullNumber(t.se) + ",";
  // The intercept keeps its standard error and the model's sizes, but its t, p and verdict are
  // left empty.
  if (j > 0) {
    out += fullNumber(t.stat) + "," + fullNumber(t.pTwoSided) + ",";
    // A size that was not measured counts as one that does not hold. This is asked before
    // significance, so a term with a small p still reads "too dependent to judge" when the test's
    // false-alarm rate is off.
    const bool holds = v.size && stats::sizeHolds(*v.size);
    out += !holds ? "too dependent to judge" : v.termSignificant(j) ? "beyond chance" : "no effect shown";
  } else {
    out += ",,";
  }
  out += "," + (v.size ? fullNumber(*v.size) : std::string()) + "," + (v.sizeNeweyWest ? fullNumber(*v.sizeNeweyWest) : std::string());
  return out;
}

}  // namespace

std::string coefficientsCsv(const MonthlyHistory& h, const RefitRun& refit) {
  std::string out = "model,term,predictor,centre,fixed,refit,std_error,t_value,as_of,window,first_pair,pairs,status,"
                    "primary_se,primary_t,primary_p,verdict,size_5pct,newey_west_size_5pct\n";
  // An expanding window has no length to give, so the column holds a word there and a number of
  // months otherwise. Anything reading the file must accept both.
  const std::string window = refit.window.expanding() ? "all" : std::to_string(refit.window.months);
  for (int m = 1; m <= kModelCount; ++m) {
    const RegressionModel& model = kRegressionModels[static_cast<std::size_t>(m - 1)];
    const RefitFit& f = refit.latest[static_cast<std::size_t>(m - 1)];
    const bool ok = f.status == RefitStatus::kRefitted;
    // Runs up to and including termCount, because 0 is the intercept. A model with 3 terms gives 4
    // rows, and row 2 reads the second term at terms[1] but the refitted value at coefficient[2].
    for (int j = 0; j <= model.termCount; ++j) {
      const auto i = static_cast<std::size_t>(j);
      out += std::string(modelInfo(m).key) + "," + std::to_string(j) + ",";
      if (j == 0) {
        // The two commas leave the centre empty, since an intercept is not measured from one.
        out += "intercept,," + fullNumber(model.intercept);
      } else {
        const ModelTerm& z = model.terms[i - 1];
        out += predictorTitle(z.predictor) + "," + fullNumber(z.centre) + "," + fullNumber(z.coefficient);
      }
      out += ",";
      // The fitted values are read only after a successful fit. Otherwise two commas leave the
      // refit, its error and its t empty, and the status column says why.
      if (ok) {
        out += fullNumber(f.coefficient[i]) + "," + fullNumber(f.standardError[i]) + ",";
        // A term's t value tests it against no effect; the intercept is the predicted
        // ratio at the centres, near 1, and a test against 0 would say nothing.
        if (j > 0) out += fullNumber(f.coefficient[i] / f.standardError[i]);
      } else {
        out += ",,";
      }
      // With no pairs there is no first month to label, so that field is empty while the count
      // still shows 0.
      out += "," + h.label(refit.asOf) + "," + window + "," + (f.pairs > 0 ? h.label(f.firstPair) : std::string()) +
             "," + std::to_string(f.pairs) + "," + statusText(f.status);
      out += primaryColumns(refit.latestTests[static_cast<std::size_t>(m - 1)], i) + "\n";
    }
  }
  return out;
}

namespace {

std::string countsHtml(const RefitRun& refit) {
  std::string out = "<table class=\"refit-counts\">\n<tr><th class=\"name\">Model</th><th>Refitted</th>"
                    "<th>Too few pairs</th><th>Rank deficient</th><th>Not a number</th></tr>\n";
  for (int m = 1; m <= kModelCount; ++m) {
    const RefitCounts& c = refit.counts[static_cast<std::size_t>(m - 1)];
    out += "<tr data-model=\"" + std::string(modelInfo(m).key) + "\">" + tableCell(escapeMarkup(std::string(modelInfo(m).name)), "name") +
           tableCell(std::to_string(c.refitted)) + tableCell(std::to_string(c.tooShort)) +
           tableCell(std::to_string(c.rankDeficient)) + tableCell(std::to_string(c.notANumber)) + "</tr>\n";
  }
  return out + "</table>\n";
}

std::string comparisonHtml(const std::vector<RefitComparison>& rows) {
  std::string out = "<table class=\"refit-vs-fixed\">\n<tr><th class=\"name\">Model</th><th class=\"name\">Outcomes"
                    "</th><th>Months</th><th>Fixed error</th><th>Refitted error</th>" + primaryPHeads("abs") +
                    primaryPHeads("squared") + "<th class=\"name\">Better (abs / squared)</th></tr>\n";
  for (const RefitComparison& r : rows) {
    // Errors of models that forecast a change in points carry that unit, the others percent, so
    // errors of different models can't be compared without looking at it.
    const std::string unit = modelInfo(r.model).inPoints() ? " pt" : " %";
    out += "<tr data-model=\"" + std::string(modelInfo(r.model).key) + "\" data-period=\"" + periodKey(r.period) + "\">" +
           tableCell(escapeMarkup(std::string(modelInfo(r.model).name)), "name") +
           tableCell(periodWords(r.period, PeriodWords::Short), "name") +
           tableCell(std::to_string(r.months)) + tableCell(formatted("%.2f", r.baselineMae) + unit, "fixed_mae") +
           tableCell(formatted("%.2f", r.mae) + unit, "refit_mae");
    // The p cells are added before the check on the number of months, so a row with too few keeps
    // the same number of cells as the others.
    out += primaryPCells(r.absolute, "abs") + primaryPCells(r.squared, "sq");
    if (r.months < kFewestMonthsToJudge) {
      out += tableCell("too few to judge", "name few") + "</tr>\n";
      continue;
    }
    // One decided test, of the absolute or the squared errors, is enough for the row to lose its
    // "unsure" look. The colour then follows the mean absolute error, while the text names both
    // sides.
    const bool any = decided(r.absolute.verdict) || decided(r.squared.verdict);
    const std::string text = refitSide(r.absolute, r.mae < r.baselineMae) + " / " + refitSide(r.squared, r.rmse < r.baselineRmse);
    out += tableCell(text, !any ? "name unsure" : r.mae < r.baselineMae ? "name better-model" : "name better-baseline") +
           "</tr>\n";
  }
  return out + "</table>\n";
}

// Coefficients range over many powers of ten; one notation with four significant
// figures lets a reader compare any two at a glance.
std::string coefficientText(double v) { return formatted("%.3e", v); }

std::string coefficientsHtml(const MonthlyHistory& h, const RefitRun& refit) {
  std::string out = "<table class=\"coefficients\">\n<tr><th class=\"name\">Model, term</th><th>Fixed</th>"
                    "<th>Refitted</th><th>Std. error</th><th>t</th><th>Primary t</th><th>p</th></tr>\n";
  for (int m = 1; m <= kModelCount; ++m) {
    const RegressionModel& model = kRegressionModels[static_cast<std::size_t>(m - 1)];
    const RefitFit& f = refit.latest[static_cast<std::size_t>(m - 1)];
    const CoefficientVerdicts& v = refit.latestTests[static_cast<std::size_t>(m - 1)];
    const bool ok = f.status == RefitStatus::kRefitted;
    std::string sizeText;
    // The size is a fraction, so 0.051 shows as 5.1 %. A model without a measured size gets no
    // remark at all, because the text stays empty.
    if (v.size) sizeText = formatted(", primary test's measured size %.1f %%", 100 * *v.size) +
                           (stats::sizeHolds(*v.size) ? "" : " (too dependent to judge)");
    // A heading row spans the table's seven columns and gives either the number of pairs and their
    // first month or the reason there was no fit. The rows below rely on it for that reason, as
    // they only show blanks.
    out += "<tr class=\"model\" data-model=\"" + std::string(modelInfo(m).key) + "\"><td class=\"name\" colspan=\"7\"><b>" +
           escapeMarkup(std::string(modelInfo(m).name)) + "</b>, " +
           (ok ? std::to_string(f.pairs) + " pairs from " + h.label(f.firstPair) : std::string(statusText(f.status))) +
           sizeText + "</td></tr>\n";
    for (int j = 0; j <= model.termCount; ++j) {
      const auto i = static_cast<std::size_t>(j);
      const double fixed = j == 0 ? model.intercept : model.terms[i - 1].coefficient;
      const std::string name = j == 0 ? "intercept" : predictorTitle(model.terms[i - 1].predictor);
      out += "<tr class=\"baseline\" data-model=\"" + std::string(modelInfo(m).key) + "\" data-term=\"" + std::to_string(j) + "\">" +
             tableCell(escapeMarkup(name), "name") + tableCell(coefficientText(fixed), "fixed");
      // The fixed coefficient is shown even without a refit. Five empty cells after the name and
      // the fixed value fill the seven columns.
      if (!ok) {
        out += tableCell("") + tableCell("") + tableCell("") + tableCell("") + tableCell("") + "</tr>\n";
        continue;
      }
      // Worked out for the intercept as well, but its cell below is left empty.
      const double t = f.coefficient[i] / f.standardError[i];
      out += tableCell(coefficientText(f.coefficient[i]), "refit") +
             tableCell(coefficientText(f.standardError[i]), "std_error") +
             tableCell(j == 0 ? std::string() : formatted("%.2f", t), "t_value");
      // The primary test has nothing to show for the intercept, for a model that was not tested,
      // or for a term beyond the end of its list. The last two conditions also guard the lookups
      // that follow.
      if (j == 0 || !v.tested || i >= v.terms.size()) {
        out += tableCell("", "primary_t") + tableCell("", "primary_p") + "</tr>\n";
        continue;
      }
      const std::string p = formatted("%.3f", v.terms[i].pTwoSided);
      out += tableCell(formatted("%.2f", v.terms[i].stat), "primary_t") +
             tableCell(v.termSignificant(i) ? "<strong>" + p + "</strong>" : p, "primary_p") + "</tr>\n";
    }
  }
  return out + "</table>\n";
}

}  // namespace

std::string refitHtml(const MonthlyHistory& h, const RefitRun& refit, const RefitFigures& figures) {
  std::string out = "<h2>Refitted models, window " + escapeMarkup(refit.window.text()) + "</h2>\n";
  // The limits in this text, such as three pairs per term, are typed out and not taken from a
  // constant, so they must be changed by hand along with the rule they describe.
  out += "<p>At every forecast month each model's terms (the same predictors, in the same order) and an intercept "
         "are estimated again by least squares on the pairs whose outcome was known then, and the refitted model "
         "forecasts that month. Nothing later is used. A month with fewer than three pairs per term, or with a term "
         "constant or a combination of the others over the window, gets no refitted forecast.</p>\n";
  out += "<h3>Forecast months with and without a refit</h3>\n" + countsHtml(refit);
  out += "<h3>Refitted against fixed, on the months both forecast</h3>\n<p>The primary test of the absolute and of "
         "the squared errors, refitted less fixed, with its p under the AR(1) null and under the bootstrap, the "
         "stricter in bold. * marks the side the test finds better beyond chance at 5 % under both, ? errors too "
         "dependent to judge.</p>\n";
  out += comparisonHtml(figures.comparison);
  // The 5 % level and the range of 2 to 9 % are plain text here too; the marks themselves come
  // from the tests stored with the run.
  out += "<h3>Coefficients as of " + h.longLabel(refit.asOf) + "</h3>\n<p>The fixed coefficients beside those "
         "refitted on the pairs known at the last month of the data, with Newey-West standard errors (h &minus; 1 lags), "
         "all in scientific notation to four significant figures, and the primary test of each term against no "
         "effect. A p-value is marked where the test finds the term beyond chance at 5 % and its measured false-alarm "
         "rate for the model, on outcomes drawn unrelated to the terms, lies within 2 to 9 %. The bill rate's refit "
         "fits the change of the rate in points, so its coefficients are in points where the fixed ones are in the "
         "ratio.</p>\n";
  out += coefficientsHtml(h, refit);
  return out;
}

}  // namespace oxby::backtest
