#include "backtest/backtest_scores.h"

#include "backtest/report_text.h"

#include <algorithm>
#include <cmath>

namespace oxby::backtest {

namespace {

// The drift baseline looks back ten years, or as far as the data go.
constexpr int kDriftMonths = 120;
// Last year's inflation: consumer prices of the latest published month against
// those twelve months before it.
constexpr int kLatestPrices = 2;
constexpr int kYearBeforeLatest = 14;

struct Sums {
  int n = 0;
  double abs = 0;
  double squares = 0;
  void add(double e) {
    ++n;
    abs += std::fabs(e);
    squares += e * e;
  }
  double mae() const { return n ? abs / n : 0; }
  double rmse() const { return n ? std::sqrt(squares / n) : 0; }
};

}  // namespace

const char* baselineKey(Baseline b) {
  switch (b) {
    case Baseline::NoChange: return "no_change";
    case Baseline::Drift: return "drift";
    case Baseline::RecentInflation: return "recent_inflation";
  }
  return "";
}

const char* baselineName(Baseline b) {
  switch (b) {
    case Baseline::NoChange: return "no change";
    case Baseline::Drift: return "drift";
    case Baseline::RecentInflation: return "recent inflation";
  }
  return "";
}

std::vector<Baseline> baselinesOf(int m) {
  const SeriesId s = modelTarget(m).series;
  if (s == kSP500) return {Baseline::NoChange, Baseline::Drift};
  if (s == kCPI) return {Baseline::NoChange, Baseline::RecentInflation};
  return {Baseline::NoChange};
}

int horizonOf(int m) {
  static constexpr int kHorizons[3]{3, 6, 12};
  return kHorizons[(m - 1) % 3];
}

std::string modelKey(int m) {
  static constexpr const char* kKeys[4]{"sp500", "tbond", "tbill", "cpi"};
  return std::string(kKeys[(m - 1) / 3]) + "_" + std::to_string(horizonOf(m)) + "m";
}

std::string modelName(int m) {
  static constexpr const char* kNames[4]{"S&P 500", "Bond rate", "Bill rate", "Inflation"};
  static constexpr const char* kHorizons[3]{"3 months", "6 months", "1 year"};
  return std::string(kNames[(m - 1) / 3]) + ", " + kHorizons[(m - 1) % 3];
}

bool scoredInPoints(int m) {
  const SeriesId s = modelTarget(m).series;
  return s == kTBond || s == kTBill;
}

int outcomeMonth(int m, int k) { return k + modelTarget(m).ahead; }

bool outcomeInPeriod(const MonthlyHistory& h, int m, int k, Period p) { return inPeriod(h, outcomeMonth(m, k), p); }

double baselineRatio(const MonthlyHistory& h, Baseline b, int m, int k) {
  const int horizon = horizonOf(m);
  switch (b) {
    case Baseline::NoChange: return 1.0;
    case Baseline::Drift: {
      const int span = k < kDriftMonths ? k : kDriftMonths;
      if (span <= 0) return 1.0;
      const double monthly = std::log(h.at(kSP500, k) / h.at(kSP500, k - span)) / span;
      return std::exp(monthly * horizon);
    }
    case Baseline::RecentInflation: {
      const double year = h.at(kCPI, k - kLatestPrices) / h.at(kCPI, k - kYearBeforeLatest);
      return std::pow(year, horizon / 12.0);
    }
  }
  return 1.0;
}

double forecastError(const MonthlyHistory& h, int m, int k, double predicted, double realised) {
  const double scale = scoredInPoints(m) ? h.at(modelTarget(m).series, k) : 100.0;
  return (predicted - realised) * scale;
}

bool directionHit(double predicted, double realised) {
  if (realised == 1.0) return false;
  return (predicted > 1.0 && realised > 1.0) || (predicted < 1.0 && realised < 1.0);
}

std::vector<ScoreRow> scoreRows(const MonthlyHistory& h, const BacktestResult& r) {
  std::vector<ScoreRow> rows;
  for (int m = 1; m <= kModelCount; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
      for (Baseline b : baselinesOf(m)) {
        Sums model;
        Sums baseline;
        int hits = 0;
        int ups = 0;
        std::vector<double> differences;
        for (const MonthResult& month : r.months) {
          if (!month.known[i] || !outcomeInPeriod(h, m, month.k, p)) continue;
          const double predicted = static_cast<double>(month.predicted.y(m));
          const double realised = month.realised[i];
          const double e = forecastError(h, m, month.k, predicted, realised);
          const double be = forecastError(h, m, month.k, baselineRatio(h, b, m, month.k), realised);
          model.add(e);
          baseline.add(be);
          differences.push_back(std::fabs(e) - std::fabs(be));
          hits += directionHit(predicted, realised) ? 1 : 0;
          ups += realised > 1.0 ? 1 : 0;
        }
        if (model.n == 0) continue;
        ScoreRow row;
        row.model = m;
        row.period = p;
        row.baseline = b;
        row.months = model.n;
        row.mae = model.mae();
        row.rmse = model.rmse();
        row.baselineMae = baseline.mae();
        row.baselineRmse = baseline.rmse();
        row.comparison = stats::dieboldMariano(differences, horizonOf(m) - 1);
        row.hitRate = static_cast<double>(hits) / model.n;
        row.shareUp = static_cast<double>(ups) / model.n;
        rows.push_back(row);
      }
    }
  }
  return rows;
}

bool periodShown(const std::vector<ScoreRow>& rows, Period p) {
  auto has = [&](Period q) { return std::any_of(rows.begin(), rows.end(), [&](const ScoreRow& r) { return r.period == q; }); };
  if (p != Period::All) return has(p);
  return has(Period::Fitted) && has(Period::OutOfSample);
}

namespace {

// A share of the months in percent, like the errors beside it, worked out from the
// count itself so that 79 months in 100 are written 79 and not 79.00000000000001.
std::string percentOf(double share, int months) {
  const double count = std::round(share * months);
  return fullNumber(100.0 * count / months);
}

}  // namespace

std::string scoresCsv(const std::vector<ScoreRow>& rows) {
  std::string out = "model,period,baseline,months,mae,rmse,baseline_mae,baseline_rmse,dm_t,p_value,hit_rate,share_up\n";
  for (const ScoreRow& row : rows) {
    out += modelKey(row.model) + "," + periodKey(row.period) + "," + baselineKey(row.baseline) + "," +
           std::to_string(row.months);
    for (double v : {row.mae, row.rmse, row.baselineMae, row.baselineRmse}) out += "," + fullNumber(v);
    out += ",";
    if (row.comparison) out += fullNumber(row.comparison->t) + "," + fullNumber(row.comparison->p);
    else out += ",";
    out += "," + percentOf(row.hitRate, row.months) + "," + percentOf(row.shareUp, row.months) + "\n";
  }
  return out;
}

namespace {

// First and last outcome month of a period over all the models, or false if none.
bool outcomeSpan(const MonthlyHistory& h, const BacktestResult& r, Period p, int& first, int& last) {
  first = -1;
  for (const MonthResult& month : r.months) {
    for (int m = 1; m <= kModelCount; ++m) {
      if (!month.known[static_cast<std::size_t>(m - 1)] || !outcomeInPeriod(h, m, month.k, p)) continue;
      const int o = outcomeMonth(m, month.k);
      if (first < 0 || o < first) first = o;
      if (first < 0 || o > last) last = o;
    }
  }
  return first >= 0;
}

std::string modelLine(const ScoreRow& row) {
  std::string line = formatted("%-19s%6d%8.2f%8.2f%6.1f%6.1f", modelName(row.model).c_str(), row.months, row.mae, row.rmse,
                            100 * row.hitRate, 100 * row.shareUp);
  if (row.tooFewToJudge()) line += "  too few to judge";
  return line + "\n";
}

std::string baselineLine(const ScoreRow& row) {
  std::string line = formatted("  %-17s%6s%8.2f%8.2f%12s", baselineName(row.baseline), "", row.baselineMae,
                            row.baselineRmse, "");
  if (!row.comparison) return line + formatted("%7s%7s", "-", "-") + "\n";
  line += formatted("%7.2f%7.3f", row.comparison->t, row.comparison->p);
  if (row.tooFewToJudge()) return line + "\n";
  line += row.significant() ? " * " : "   ";
  line += row.modelBetter() ? "model" : "baseline";
  return line + "\n";
}

}  // namespace

std::string scoreTables(const MonthlyHistory& h, const BacktestResult& r, const std::vector<ScoreRow>& rows) {
  std::string out;
  out += "Errors of the S&P 500 and inflation in percent change, of the bond and bill\n";
  out += "rates in percentage points. Hit: the direction called right (a flat outcome is\n";
  out += "a miss). Up: the share of outcomes that rose. DM t below 0: the model erred\n";
  out += "less than the baseline; * marks a difference unlikely to be chance (p < 0.05).\n\n";
  for (Period p : {Period::Fitted, Period::OutOfSample, Period::All}) {
    int first = 0;
    int last = 0;
    if (!periodShown(rows, p) || !outcomeSpan(h, r, p, first, last)) continue;
    out += periodWords(p, PeriodWords::TerminalScores);
    out += "\nOutcomes " + h.longLabel(first) + " to " + h.longLabel(last) + "\n\n";
    out += formatted("%-19s%6s%8s%8s%6s%6s%7s%7s%s\n", "Model, baseline", "Months", "abs err", "rms err", "Hit %",
                  "Up %", "DM t", "p", "   Better");
    for (const ScoreRow& row : rows) {
      if (row.period != p) continue;
      if (row.baseline == Baseline::NoChange) out += modelLine(row);
      out += baselineLine(row);
    }
    out += "\n";
  }
  return out;
}

}  // namespace oxby::backtest
