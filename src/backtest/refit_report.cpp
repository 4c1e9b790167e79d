#include "backtest/refit_report.h"

#include <cstdio>

#include "backtest/backtest_report.h"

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

}  // namespace

std::string refitReport(const MonthlyHistory& h, const RefitRun& refit) {
  std::string out = "REFITTED MODELS, window " + refit.window.text() +
                    ": each model's terms re-estimated at every forecast month\n"
                    "on the pairs whose outcome was known then. Months with no refit:\n\n";
  out += "Model                Refitted  Too few pairs  Rank deficient  Not a number\n";
  char line[128];
  for (int m = 1; m <= kModelCount; ++m) {
    const RefitCounts& c = refit.counts[static_cast<std::size_t>(m - 1)];
    std::snprintf(line, sizeof line, "%-19s %9d %14d %15d %13d\n", modelTitle(m).c_str(), c.refitted, c.tooShort,
                  c.rankDeficient, c.notANumber);
    out += line;
  }
  out += "\n";
  out += scoreReport(h, refit.result, "refitted models, window " + refit.window.text());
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
