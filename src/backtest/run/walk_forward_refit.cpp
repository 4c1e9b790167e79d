#include "backtest/run/walk_forward_refit.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <memory>
#include <cmath>
#include <limits>

#include "backtest/run/outcomes.h"
#include "backtest/stats/calibrated_test.h"
#include "backtest/stats/long_run_variance.h"
#include "backtest/stats/least_squares.h"
#include "backtest/stats/test_size.h"

namespace oxby::backtest {

namespace {

const RegressionModel& fixedModel(int m) { return kRegressionModels[static_cast<std::size_t>(m - 1)]; }

// The latest month t whose pair is known at month n. An outcome is published a
// horizon after its forecast month: the consumer price models' targets end two months
// short of it, and consumer prices come out two months late.
int lastPairMonth(int m, int n) { return n - modelInfo(m).horizon; }

// The pairs of model m known at month n, as a design matrix (a column of ones, then
// the terms) and the realised ratios.
struct Window {
  int first = 0;
  int rows = 0;
  Eigen::MatrixXd x;
  Eigen::VectorXd y;
};

// The target's figure a forecast of model m at month t starts from.
double startingLevel(const MonthlyHistory& history, int m, int t) {
  return history.at(modelInfo(m).series(), t + modelInfo(m).base());
}

// What the refit of model m fits for the pair of month t: the realised ratio, or for a
// target refitted in changes the change in points that ratio stands for.
double fittedOutcome(const MonthlyHistory& history, int m, int t, double ratio) {
  return modelInfo(m).refitsChanges() ? (ratio - 1.0) * startingLevel(history, m, t) : ratio;
}

// The predicted ratio at month n of a fitted outcome.
double predictedRatio(const MonthlyHistory& history, int m, int n, double outcome) {
  return modelInfo(m).refitsChanges() ? 1.0 + outcome / startingLevel(history, m, n) : outcome;
}

// Fills the window; false when a value in it is not finite.
bool fillWindow(const TermHistory& terms, const MonthlyHistory& history, int m, Window& w) {
  const int cols = termCount(m) + 1;
  w.x.resize(w.rows, cols);
  w.y.resize(w.rows);
  for (int i = 0; i < w.rows; ++i) {
    const int t = w.first + i;
    double ratio = 0;
    if (!realisedRatio(history, m, t, ratio) || !std::isfinite(ratio)) return false;
    w.y(i) = fittedOutcome(history, m, t, ratio);
    w.x(i, 0) = 1.0;
    for (int j = 1; j < cols; ++j) {
      const double v = terms.term(m, j - 1, t);
      if (!std::isfinite(v)) return false;
      w.x(i, j) = v;
    }
  }
  return true;
}

// The pairs model m may use at month n: the last `window` of those known, or all.
RefitFit placeWindow(const TermHistory& terms, int m, int n, RefitWindow window, Window& w) {
  RefitFit fit;
  const int last = lastPairMonth(m, n);
  w.first = terms.first();
  if (!window.expanding() && last - window.months + 1 > w.first) w.first = last - window.months + 1;
  w.rows = last >= w.first ? last - w.first + 1 : 0;
  fit.firstPair = w.first;
  fit.pairs = w.rows;
  fit.status = w.rows < kPairsPerTerm * termCount(m) ? RefitStatus::kTooShort : RefitStatus::kRefitted;
  return fit;
}

// The coefficients of a window's least squares, and (X'X)^-1 where asked for.
struct Solution {
  bool fullRank = false;
  Eigen::VectorXd beta;
  Eigen::MatrixXd inverseGram;  // (X'X)^-1 of the unscaled design
};

Solution solve(const Window& w, bool withInverse) {
  Solution s;
  const stats::ScaledLeastSquares ls(w.x);
  if (!ls.fullRank()) return s;
  s.fullRank = true;
  s.beta = ls.solve(w.y);
  if (withInverse) s.inverseGram = ls.inverseGram();
  return s;
}

// The long-run covariance of the scores x_t u_t of consecutive months: their
// autocovariances up to `lags` months apart, weighted down linearly (Bartlett), since
// overlapping forecasts share outcomes. The middle of the Newey-West sandwich.
Eigen::MatrixXd neweyWestScoreCovariance(const Eigen::MatrixXd& x, const Eigen::VectorXd& u, int lags) {
  const Eigen::MatrixXd score = x.array().colwise() * u.array();
  const Eigen::Index rows = score.rows();
  Eigen::MatrixXd sum = score.transpose() * score;
  for (Eigen::Index l = 1; l <= lags && l < rows; ++l) {
    const double weight = stats::bartlettWeight(static_cast<int>(l), lags);
    const Eigen::MatrixXd gamma = score.bottomRows(rows - l).transpose() * score.topRows(rows - l);
    sum += weight * (gamma + gamma.transpose());
  }
  return sum;
}

// The terms of model m at month n can be forecast from.
bool finiteTermsAt(const TermHistory& terms, int m, int n) {
  if (!terms.has(n)) return false;
  for (int j = 0; j < termCount(m); ++j) {
    if (!std::isfinite(terms.term(m, j, n))) return false;
  }
  return true;
}

// Newey-West standard errors of the coefficients, horizon - 1 lags.
void addStandardErrors(const Window& w, const Solution& s, int m, RefitFit& result) {
  const Eigen::VectorXd u = w.y - w.x * s.beta;
  const Eigen::MatrixXd covariance = s.inverseGram * neweyWestScoreCovariance(w.x, u, modelInfo(m).horizon - 1) * s.inverseGram;
  for (Eigen::Index j = 0; j < covariance.rows(); ++j) {
    result.standardError[static_cast<std::size_t>(j)] = std::sqrt(covariance(j, j));
  }
}

RefitFit fit(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window,
             bool withErrors) {
  Window w;
  RefitFit result = placeWindow(terms, m, n, window, w);
  if (result.status != RefitStatus::kRefitted) return result;
  if (!finiteTermsAt(terms, m, n) || !fillWindow(terms, history, m, w)) {
    result.status = RefitStatus::kNotANumber;
    return result;
  }
  const Solution s = solve(w, true);
  if (!s.fullRank) {
    result.status = RefitStatus::kRankDeficient;
    return result;
  }
  Eigen::VectorXd at(termCount(m) + 1);
  at(0) = 1.0;
  result.coefficient[0] = s.beta(0);
  result.forecast = s.beta(0);
  for (int j = 1; j <= termCount(m); ++j) {
    at(j) = terms.term(m, j - 1, n);
    result.coefficient[static_cast<std::size_t>(j)] = s.beta(j);
    result.forecast += s.beta(j) * terms.term(m, j - 1, n);
  }
  const Eigen::VectorXd weight = s.inverseGram * at;
  for (Eigen::Index j = 0; j < weight.size(); ++j) result.weight[static_cast<std::size_t>(j)] = weight(j);
  result.forecast = predictedRatio(history, m, n, result.forecast);
  if (withErrors) addStandardErrors(w, s, m, result);
  return result;
}

// The columns of the design kept when slopes are dropped: the intercept and each term
// j with keep[j].
Window keptColumns(const Window& w, const std::array<bool, kMaxModelTerms>& keep, int termsOfModel) {
  Window kept;
  kept.first = w.first;
  kept.rows = w.rows;
  kept.y = w.y;
  int cols = 1;
  for (int j = 0; j < termsOfModel; ++j) cols += keep[static_cast<std::size_t>(j)] ? 1 : 0;
  kept.x.resize(w.rows, cols);
  kept.x.col(0) = w.x.col(0);
  int c = 1;
  for (int j = 0; j < termsOfModel; ++j) {
    if (keep[static_cast<std::size_t>(j)]) kept.x.col(c++) = w.x.col(j + 1);
  }
  return kept;
}

}  // namespace

RefitFit refitSignRestricted(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window) {
  RefitFit result = fit(terms, history, m, n, window, false);
  if (result.status != RefitStatus::kRefitted) return result;
  const RegressionModel& model = fixedModel(m);
  std::array<bool, kMaxModelTerms> keep{};
  for (int j = 0; j < model.termCount; ++j) keep[static_cast<std::size_t>(j)] = true;
  Window w;
  bool filled = false;
  // Dropping a term can turn another one's sign on the refit; drop again until every
  // slope left has the fixed model's sign (at most once per term).
  for (;;) {
    bool dropped = false;
    for (int j = 0; j < model.termCount; ++j) {
      const auto i = static_cast<std::size_t>(j);
      if (keep[i] && model.terms[i].coefficient * result.coefficient[i + 1] < 0) {
        keep[i] = false;
        dropped = true;
      }
    }
    if (!dropped) return result;
    if (!filled) {
      placeWindow(terms, m, n, window, w);
      fillWindow(terms, history, m, w);
      filled = true;
    }
    const Solution s = solve(keptColumns(w, keep, model.termCount), false);
    if (!s.fullRank) {
      result.status = RefitStatus::kRankDeficient;
      return result;
    }
    result.coefficient.fill(0.0);
    result.coefficient[0] = s.beta(0);
    result.forecast = s.beta(0);
    int c = 1;
    for (int j = 0; j < model.termCount; ++j) {
      if (!keep[static_cast<std::size_t>(j)]) continue;
      result.coefficient[static_cast<std::size_t>(j + 1)] = s.beta(c);
      result.forecast += s.beta(c) * terms.term(m, j, n);
      ++c;
    }
    result.forecast = predictedRatio(history, m, n, result.forecast);
  }
}

std::optional<double> prevailingMean(const TermHistory& terms, const MonthlyHistory& history, int m, int n,
                                     RefitWindow window) {
  Window w;
  if (placeWindow(terms, m, n, window, w).status != RefitStatus::kRefitted) return std::nullopt;
  double sum = 0;
  for (int t = w.first; t < w.first + w.rows; ++t) {
    double ratio = 0;
    if (!realisedRatio(history, m, t, ratio) || !std::isfinite(ratio)) return std::nullopt;
    sum += fittedOutcome(history, m, t, ratio);
  }
  return predictedRatio(history, m, n, sum / w.rows);
}

bool refitPairs(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window,
                stats::Regression& pairs) {
  Window w;
  if (placeWindow(terms, m, n, window, w).status != RefitStatus::kRefitted) return false;
  if (!fillWindow(terms, history, m, w)) return false;
  pairs.columns.assign(static_cast<std::size_t>(w.x.cols()), std::vector<double>(static_cast<std::size_t>(w.rows)));
  pairs.y.resize(static_cast<std::size_t>(w.rows));
  for (int i = 0; i < w.rows; ++i) {
    for (Eigen::Index j = 0; j < w.x.cols(); ++j)
      pairs.columns[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)] = w.x(i, j);
    pairs.y[static_cast<std::size_t>(i)] = w.y(i);
  }
  return true;
}

bool CoefficientVerdicts::termSignificant(std::size_t j) const {
  return tested && j > 0 && j < terms.size() && size && stats::sizeHolds(*size) && terms[j].pTwoSided < 0.05;
}

std::string RefitWindow::text() const { return expanding() ? "expanding" : std::to_string(months) + " months"; }

bool parseRefitWindow(const std::string& text, RefitWindow& window) {
  if (text == "all") {
    window.months = 0;
    return true;
  }
  int months = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), months);
  if (ec != std::errc() || end != text.data() + text.size() || months < 1 || months > 9999) return false;
  window.months = months;
  return true;
}

int termCount(int m) { return fixedModel(m).termCount; }

double fittedErrorScale(const MonthlyHistory& history, int m, int k) {
  const double scale = forecastError(history, m, k, 1.0, 0.0);
  return modelInfo(m).refitsChanges() ? scale / startingLevel(history, m, k) : scale;
}

TermHistory::TermHistory(const MonthlyHistory& history) {
  ForecastTables tables(history);
  ObservationTable table;
  first_ = history.length();
  for (int k = 0; k < history.length(); ++k) {
    const int n = tables.tableFor(k, table);
    if (!canEvaluateModels(n)) {
      if (!terms_.empty()) break;
      continue;
    }
    if (terms_.empty()) first_ = k;
    const ModelWindow w(table, n);
    auto& month = terms_.emplace_back();
    for (int m = 1; m <= kModelCount; ++m) {
      const RegressionModel& model = fixedModel(m);
      for (int t = 0; t < model.termCount; ++t) {
        const ModelTerm& z = model.terms[static_cast<std::size_t>(t)];
        month[static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(t)] = predictorValue(w, z.predictor) - z.centre;
      }
    }
  }
}

double monthlyChangeAutocorrelation(const MonthlyHistory& history, int m, int n) {
  const SeriesId s = modelInfo(m).series();
  const bool inPoints = modelInfo(m).refitsChanges();
  const int latest = std::min(n + modelInfo(m).base(), static_cast<int>(history.of(s).size()) - 1);
  // The figure whose change the refit's outcome sums; the series stops at the first
  // month that has none.
  auto fitted = [&](int t, double& v) {
    const double x = history.at(s, t);
    v = inPoints ? x : (x > 0 ? std::log(x) : std::numeric_limits<double>::quiet_NaN());
    return std::isfinite(v);
  };
  std::vector<double> changes;
  double before = 0;
  if (latest < 1 || !fitted(0, before)) return 0;
  for (int t = 1; t <= latest; ++t) {
    double now = 0;
    if (!fitted(t, now)) break;
    changes.push_back(now - before);
    before = now;
  }
  if (changes.size() < 8) return 0;
  const int length = static_cast<int>(changes.size());
  return stats::biasCorrectedAutocorrelation(stats::firstOrderAutocorrelation(changes), length);
}

RefitFit refitModel(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window) {
  return fit(terms, history, m, n, window, false);
}

RefitFit refitWithErrors(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window) {
  return fit(terms, history, m, n, window, true);
}

namespace {

CoefficientVerdicts coefficientVerdicts(stats::SimulationCache& cache, const TermHistory& terms, const MonthlyHistory& h,
                                        int m, const RefitRun& refit) {
  CoefficientVerdicts v;
  stats::Regression pairs;
  if (refit.asOf < 0 || !refitPairs(terms, h, m, refit.asOf, refit.window, pairs)) return v;
  const auto tests = stats::primaryCoefficientTests(cache, pairs, modelInfo(m).horizon);
  if (!tests) return v;
  v.tested = true;
  v.terms = *tests;
  v.size = stats::measuredCoefficientSize(cache, pairs, modelInfo(m).horizon);
  v.sizeNeweyWest = stats::measuredCoefficientSizeNeweyWest(cache, pairs, modelInfo(m).horizon);
  return v;
}

// The month whose published history Clark-West's null measures the targets' monthly
// changes on: the first forecast out of sample, or the last forecast where none is.
int nullChangesMonth(const MonthlyHistory& history, const BacktestResult& fixed) {
  for (const MonthResult& month : fixed.months)
    if (inPeriod(history, month.k, Period::OutOfSample)) return month.k;
  return fixed.months.empty() ? history.length() - 1 : fixed.months.back().k;
}

// Model m's design over the term history, its months parallel to `fits`.
stats::RefitDesign refitDesign(const TermHistory& terms, int m, const BacktestResult& fixed,
                               const std::vector<std::array<RefitFit, kModelCount>>& fits, double changeAutocorrelation) {
  stats::RefitDesign d;
  d.columns = termCount(m) + 1;
  d.horizon = modelInfo(m).horizon;
  d.changeAutocorrelation = changeAutocorrelation;
  const auto k = static_cast<std::size_t>(d.columns);
  d.rows.assign(static_cast<std::size_t>(std::max(terms.last() - terms.first() + 1, 0)) * k, 0.0);
  for (int t = terms.first(); t <= terms.last(); ++t) {
    double* row = &d.rows[static_cast<std::size_t>(t - terms.first()) * k];
    row[0] = 1.0;
    // A month with a term that is not a number is in no fitted window.
    for (std::size_t j = 1; j < k; ++j) {
      const double v = terms.term(m, static_cast<int>(j) - 1, t);
      row[j] = std::isfinite(v) ? v : 0.0;
    }
  }
  d.months.resize(fits.size());
  for (std::size_t row = 0; row < fits.size(); ++row) {
    const RefitFit& f = fits[row][static_cast<std::size_t>(m - 1)];
    stats::RefitDesign::Month& month = d.months[row];
    month.outcome = fixed.months[row].k - terms.first();
    if (f.status != RefitStatus::kRefitted) continue;
    month.first = f.firstPair - terms.first();
    month.last = month.first + f.pairs - 1;
    month.weights.assign(f.weight.begin(), f.weight.begin() + d.columns);
  }
  return d;
}

void count(RefitCounts& c, RefitStatus s) {
  switch (s) {
    case RefitStatus::kRefitted: ++c.refitted; break;
    case RefitStatus::kTooShort: ++c.tooShort; break;
    case RefitStatus::kRankDeficient: ++c.rankDeficient; break;
    case RefitStatus::kNotANumber: ++c.notANumber; break;
  }
}

}  // namespace

RefitRun runRefit(RunResources& resources, const MonthlyHistory& history, const BacktestResult& fixed,
                  const ModelHooks& models, RefitWindow window) {
  RefitRun run;
  run.window = window;
  const TermHistory terms(history);
  run.result.firstForecast = fixed.firstForecast;
  run.result.lastForecast = fixed.lastForecast;
  run.result.months.reserve(fixed.months.size());
  run.status.reserve(fixed.months.size());
  // Every month's refits at once; then, in order, what they add up to.
  std::vector<std::array<RefitFit, kModelCount>> fits(fixed.months.size());
  resources.workers.forEach(fits.size(), [&](std::size_t row) {
    for (int m = 1; m <= kModelCount; ++m)
      fits[row][static_cast<std::size_t>(m - 1)] = refitModel(terms, history, m, fixed.months[row].k, window);
  });
  ForecastTables tables(history);
  ObservationTable table;
  for (std::size_t row = 0; row < fixed.months.size(); ++row) {
    const MonthResult& month = fixed.months[row];
    MonthResult refitted = month;
    auto& status = run.status.emplace_back();
    bool all = true;
    for (int m = 1; m <= kModelCount; ++m) {
      const auto i = static_cast<std::size_t>(m - 1);
      const RefitFit& f = fits[row][i];
      status[i] = f.status;
      count(run.counts[i], f.status);
      const bool ok = f.status == RefitStatus::kRefitted;
      // Stored in single precision, as the program stores a model's result.
      refitted.predicted.y(m) = ok ? static_cast<float>(f.forecast) : 0.0f;
      refitted.known[i] = month.known[i] && ok;
      all = all && ok;
    }
    if (choosesPortfolios(history, month.k) && all && models.allocate) {
      const int n = tables.tableFor(month.k, table);
      run.result.years.push_back(portfolioYear(history, month.k, models.allocate(refitted.predicted, table, n)));
    }
    run.result.months.push_back(refitted);
  }
  const int changesMonth = nullChangesMonth(history, fixed);
  for (int m = 1; m <= kModelCount; ++m)
    run.designs[static_cast<std::size_t>(m - 1)] = std::make_shared<const stats::RefitDesign>(
        refitDesign(terms, m, fixed, fits, monthlyChangeAutocorrelation(history, m, changesMonth)));
  run.asOf = terms.last();
  for (int m = 1; m <= kModelCount; ++m)
    run.latest[static_cast<std::size_t>(m - 1)] = refitWithErrors(terms, history, m, run.asOf, window);
  resources.workers.forEach(kModelCount, [&](std::size_t i) {
    run.latestTests[i] = coefficientVerdicts(resources.cache, terms, history, static_cast<int>(i) + 1, run);
  });
  return run;
}

std::string predictorTitle(const Predictor& p) {
  auto name = [](Operand a) {
    return a == kEarningsYield ? std::string("EARNINGS YIELD") : std::string(seriesInfo(a).fileName);
  };
  const std::string k = std::to_string(p.k);
  const std::string months = p.k == 1 ? " month" : " months";
  auto pair = [&] { return name(p.a) + " - " + name(p.b); };
  switch (p.kind) {
    case PredictorKind::kLevel: return name(p.a);
    case PredictorKind::kChangeRatio: return name(p.a) + " over its value " + k + months + " before";
    case PredictorKind::kSpread: return pair();
    case PredictorKind::kSpreadChange: return pair() + " change over " + k + months;
    case PredictorKind::kRatioToMovingAverage: return name(p.a) + " over its " + k + "-month average";
    case PredictorKind::kSpreadVsMovingAverages: return pair() + " less the difference of their " + k + "-month averages";
    case PredictorKind::kSpreadVsWindowMean: return pair() + " less its " + k + "-month mean";
    case PredictorKind::kYieldCurve: return "TBILL / TBOND";
    case PredictorKind::kYieldCurveChange: return "TBILL / TBOND over its value " + k + " months before";
    case PredictorKind::kYieldCurveVsWindowMean: return "TBILL / TBOND over its " + k + "-month mean";
    case PredictorKind::kInflationChange: return "12-month CPI ratio less its value " + k + months + " before";
    case PredictorKind::kInflationVsWindowMean: return "12-month CPI ratio less its " + k + "-month mean";
  }
  return "";
}

}  // namespace oxby::backtest
