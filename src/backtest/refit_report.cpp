#include "backtest/refit_report.h"

#include <cstdio>

#include "backtest/backtest_report.h"
#include "backtest/backtest_scores.h"
#include "backtest/portfolio_report.h"

namespace oxby::backtest {

namespace {

std::string csvNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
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

}  // namespace

std::string refitReport(const MonthlyHistory& h, const RefitRun& refit) {
  std::string out = "REFITTED MODELS, window " + refit.window.text() + "\n";
  out += "Each model's terms re-estimated by least squares at every forecast month on\n";
  out += "the pairs whose outcome was known then. Months without a refit:\n\n";
  out += countsTable(refit) + "\n";
  out += scoreTables(h, refit.result, scoreRows(h, refit.result));
  if (refit.result.years.empty()) return out;
  out += "PORTFOLIOS FROM THE REFITTED FORECASTS, Decembers " + std::to_string(h.yearOf(refit.result.years.front().k)) +
         " to " + std::to_string(h.yearOf(refit.result.years.back().k)) + " (every model refitted)\n\n";
  const PortfolioTracks tracks = portfolioTracks(h, refit.result);
  out += portfolioStatsTable(h, tracks, portfolioStats(h, tracks));
  return out;
}

std::string refitRows(const std::string& csv) {
  std::string out;
  std::size_t start = csv.find('\n');
  if (start == std::string::npos) return out;
  ++start;
  while (start < csv.size()) {
    std::size_t end = csv.find('\n', start);
    if (end == std::string::npos) end = csv.size();
    const std::size_t comma = csv.find(',', start);
    const std::size_t keyEnd = comma < end ? comma : end;
    out.append(csv, start, keyEnd - start);
    out += "_refit";
    out.append(csv, keyEnd, end - keyEnd);
    out += "\n";
    start = end + 1;
  }
  return out;
}

RefitFiles refitFiles(const MonthlyHistory& h, const RefitRun& refit) {
  RefitFiles out;
  out.scoreRows = refitRows(scoresCsv(scoreRows(h, refit.result)));
  out.files.emplace_back("backtest-coefficients.csv", coefficientsCsv(h, refit));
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
    for (int j = 0; j <= model.termCount; ++j) {
      const auto i = static_cast<std::size_t>(j);
      out += modelKey(m) + "," + std::to_string(j) + ",";
      if (j == 0) {
        out += "intercept,," + csvNumber(model.intercept);
      } else {
        const ModelTerm& z = model.terms[i - 1];
        out += predictorTitle(z.predictor) + "," + csvNumber(z.centre) + "," + csvNumber(z.coefficient);
      }
      out += ",";
      if (ok) {
        out += csvNumber(f.coefficient[i]) + "," + csvNumber(f.standardError[i]) + ",";
        // A term's t value tests it against no effect; the intercept is the predicted
        // ratio at the centres, near 1, and a test against 0 would say nothing.
        if (j > 0) out += csvNumber(f.coefficient[i] / f.standardError[i]);
      } else {
        out += ",,";
      }
      out += "," + h.label(refit.asOf) + "," + window + "," + (f.pairs > 0 ? h.label(f.firstPair) : std::string()) +
             "," + std::to_string(f.pairs) + "," + statusText(f.status) + "\n";
    }
  }
  return out;
}

}  // namespace oxby::backtest
