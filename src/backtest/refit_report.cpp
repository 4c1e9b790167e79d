/*
 * Turns a finished refit run into text: the terminal section and the CSV strings for the output
 * folder, which it returns and leaves to the caller to write. compareWithFixed pairs the fixed and
 * refitted runs month by month, and its rows feed both the terminal table and the comparison CSV.
 * The refitted run otherwise goes through the same score and portfolio functions as a run of its
 * own, and refitRows then marks the resulting CSV rows as the refit's. An empty list of portfolio
 * years drops the portfolio parts.
 */
#include "backtest/refit_report.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "backtest/backtest_report.h"
#include "backtest/backtest_scores.h"
#include "backtest/portfolio_report.h"

namespace oxby::backtest {

namespace {

// The shortest text that reads back as the same double.
std::string fullNumber(double v) {
  // The shortest form of a double takes at most 24 characters, so 32 are enough. to_chars writes
  // no terminating zero, hence the string built from the two pointers.
  char text[32];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

const char* statusText(RefitStatus s) {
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
    // The widths follow the header line above: 19 characters of name, then numbers right-aligned
    // under the ends of their titles. Change both together.
    std::snprintf(line, sizeof line, "%-19s %8d %14d %15d %13d\n", modelName(m).c_str(), c.refitted, c.tooShort,
                  c.rankDeficient, c.notANumber);
    out += line;
  }
  return out;
}

// Only the two suggested portfolios depend on the forecasts; the benchmarks are
// the fixed models' rows.
std::vector<PortfolioStats> suggestedOnly(std::vector<PortfolioStats> stats) {
  std::erase_if(stats, [](const PortfolioStats& s) { return !isSuggested(s.portfolio); });
  return stats;
}

const char* periodTitle(Period p) {
  switch (p) {
    case Period::Fitted: return "up to Dec 1989";
    case Period::OutOfSample: return "after Dec 1989";
    case Period::All: return "all";
  }
  return "";
}

std::string comparisonTable(const std::vector<RefitComparison>& rows) {
  std::string out = "REFITTED AGAINST FIXED, on the months both forecast (outcomes by period)\n";
  out += "DM t below 0: the refitted model erred less; * marks p < 0.05.\n\n";
  out += "Model               Outcomes       Months  Fixed err  Refit err   DM t      p\n";
  char line[128];
  for (const RefitComparison& r : rows) {
    std::snprintf(line, sizeof line, "%-19s %-14s %6d %10.2f %10.2f", modelName(r.model).c_str(), periodTitle(r.period),
                  r.months, r.fixedMae, r.refitMae);
    std::string text = line;
    if (r.comparison) {
      // The buffer is reused here, which works because its first part has already been copied into
      // text. The star needs enough months as well as p below 0.05, so no row is both starred and
      // called too few to judge.
      std::snprintf(line, sizeof line, " %6.2f %6.3f%s", r.comparison->t, r.comparison->p,
                    r.comparison->p < 0.05 && r.months >= kFewestMonthsToJudge ? " *" : "");
      text += line;
    }
    if (r.months < kFewestMonthsToJudge) text += "  too few to judge";
    out += text + "\n";
  }
  return out;
}

}  // namespace

// Both mean errors of a row come from the same months, those where both runs have a known result,
// so neither model gains from an easier set of months. A model and period without such a month
// gets no row.
std::vector<RefitComparison> compareWithFixed(const MonthlyHistory& h, const BacktestResult& fixed,
                                              const RefitRun& refit) {
  std::vector<RefitComparison> rows;
  for (int m = 1; m <= kModelCount; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
      RefitComparison row;
      row.model = m;
      row.period = p;
      std::vector<double> differences;
      // The two runs are matched by position, so the refit must hold the same forecast months in
      // the same order as the fixed run.
      for (std::size_t k = 0; k < fixed.months.size(); ++k) {
        const MonthResult& a = fixed.months[k];
        const MonthResult& b = refit.result.months[k];
        if (!a.known[i] || !b.known[i] || !outcomeInPeriod(h, m, a.k, p)) continue;
        const double e = std::fabs(forecastError(h, m, a.k, static_cast<double>(a.predicted.y(m)), a.realised[i]));
        const double r = std::fabs(forecastError(h, m, a.k, static_cast<double>(b.predicted.y(m)), a.realised[i]));
        row.fixedMae += e;
        row.refitMae += r;
        // Refit minus fixed: absolute errors of 3 and 5 give -2, so a negative mean, and with it a
        // negative t, favours the refit.
        differences.push_back(r - e);
      }
      row.months = static_cast<int>(differences.size());
      // Leaves before the divisions below, which would otherwise be 0/0.
      if (row.months == 0) continue;
      row.fixedMae /= row.months;
      row.refitMae /= row.months;
      // Forecasts made every month for several months ahead overlap, so their errors are
      // correlated up to the horizon less one month: 11 lags for a twelve-month forecast.
      row.comparison = stats::dieboldMariano(differences, horizonOf(m) - 1);
      rows.push_back(row);
    }
  }
  return rows;
}

std::string comparisonCsv(const std::vector<RefitComparison>& rows) {
  std::string out = "model,period,months,fixed_mae,refit_mae,dm_t,p_value\n";
  for (const RefitComparison& r : rows) {
    out += modelKey(r.model) + "," + periodKey(r.period) + "," + std::to_string(r.months) + "," +
           fullNumber(r.fixedMae) + "," + fullNumber(r.refitMae) + ",";
    // Without a test result the row still gets its last comma, so it keeps seven columns with the
    // final two empty.
    if (r.comparison) out += fullNumber(r.comparison->t) + "," + fullNumber(r.comparison->p);
    else out += ",";
    out += "\n";
  }
  return out;
}

std::string refitReport(const MonthlyHistory& h, const BacktestResult& fixed, const RefitRun& refit) {
  std::string out = "REFITTED MODELS, window " + refit.window.text() + "\n";
  out += "Each model's terms re-estimated by least squares at every forecast month on\n";
  out += "the pairs whose outcome was known then. Months without a refit:\n\n";
  out += countsTable(refit) + "\n";
  out += scoreTables(h, refit.result, scoreRows(h, refit.result));
  out += comparisonTable(compareWithFixed(h, fixed, refit)) + "\n";
  // Must come before the heading below, which reads the first and last year of the list.
  if (refit.result.years.empty()) return out;
  out += "PORTFOLIOS FROM THE REFITTED FORECASTS, Decembers " + std::to_string(h.yearOf(refit.result.years.front().k)) +
         " to " + std::to_string(h.yearOf(refit.result.years.back().k)) + " (every model refitted)\n\n";
  const PortfolioTracks tracks = portfolioTracks(h, refit.result);
  out += portfolioStatsTable(h, tracks, portfolioStats(h, tracks));
  return out;
}

// Drops the header and puts the suffix at the end of the first column: "name,mae" followed by
// "abc,1.5" gives "abc_refit,1.5". The first column must hold no comma of its own, as quotes are
// not interpreted.
std::string refitRows(const std::string& csv) {
  std::string out;
  std::size_t start = csv.find('\n');
  if (start == std::string::npos) return out;
  ++start;
  while (start < csv.size()) {
    std::size_t end = csv.find('\n', start);
    // A last line without a line break is still taken, and gets one in the output.
    if (end == std::string::npos) end = csv.size();
    const std::size_t comma = csv.find(',', start);
    // The search for a comma can run past this line or find nothing, and npos is larger than any
    // position. In both cases the whole line is the key.
    const std::size_t keyEnd = comma < end ? comma : end;
    out.append(csv, start, keyEnd - start);
    out += "_refit";
    out.append(csv, keyEnd, end - keyEnd);
    out += "\n";
    start = end + 1;
  }
  return out;
}

RefitFiles refitFiles(const MonthlyHistory& h, const BacktestResult& fixed, const RefitRun& refit) {
  RefitFiles out;
  out.scoreRows = refitRows(scoresCsv(scoreRows(h, refit.result)));
  out.files.emplace_back("backtest-coefficients.csv", coefficientsCsv(h, refit));
  out.files.emplace_back("backtest-refit-vs-fixed.csv", comparisonCsv(compareWithFixed(h, fixed, refit)));
  // With no portfolio years the statistics rows stay empty and the portfolio file is not added.
  if (!refit.result.years.empty()) {
    const PortfolioTracks tracks = portfolioTracks(h, refit.result);
    out.portfolioStatsRows = refitRows(portfolioStatsCsv(suggestedOnly(portfolioStats(h, tracks))));
    out.files.emplace_back("backtest-portfolios-refit.csv", portfoliosCsv(h, refit.result));
  }
  return out;
}

std::string coefficientsCsv(const MonthlyHistory& h, const RefitRun& refit) {
  std::string out = "model,term,predictor,centre,fixed,refit,std_error,t_value,as_of,window,first_pair,pairs,status\n";
  const std::string window = refit.window.expanding() ? "all" : std::to_string(refit.window.months);
  for (int m = 1; m <= kModelCount; ++m) {
    const RegressionModel& model = kRegressionModels[static_cast<std::size_t>(m - 1)];
    const RefitFit& f = refit.latest[static_cast<std::size_t>(m - 1)];
    const bool ok = f.status == RefitStatus::kRefitted;
    // Row 0 is the intercept. Row j above 0 is term j, found at j - 1 in the model's terms but at
    // j in the fit's arrays, where slot 0 belongs to the intercept.
    for (int j = 0; j <= model.termCount; ++j) {
      const auto i = static_cast<std::size_t>(j);
      out += modelKey(m) + "," + std::to_string(j) + ",";
      if (j == 0) {
        out += "intercept,," + fullNumber(model.intercept);
      } else {
        const ModelTerm& z = model.terms[i - 1];
        out += predictorTitle(z.predictor) + "," + fullNumber(z.centre) + "," + fullNumber(z.coefficient);
      }
      out += ",";
      if (ok) {
        out += fullNumber(f.coefficient[i]) + "," + fullNumber(f.standardError[i]) + ",";
        // A term's t value tests it against no effect; the intercept is the predicted
        // ratio at the centres, near 1, and a test against 0 would say nothing.
        if (j > 0) out += fullNumber(f.coefficient[i] / f.standardError[i]);
      } else {
        // Two commas stand for the two written in the other branch, so the later columns keep
        // their places when there is no fit. The fixed coefficient and the status still appear.
        out += ",,";
      }
      out += "," + h.label(refit.asOf) + "," + window + "," + (f.pairs > 0 ? h.label(f.firstPair) : std::string()) +
             "," + std::to_string(f.pairs) + "," + statusText(f.status) + "\n";
    }
  }
  return out;
}

}  // namespace oxby::backtest
