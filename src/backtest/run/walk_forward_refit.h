#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/run/monthly_history.h"
#include "backtest/stats/clark_west.h"
#include "backtest/stats/primary_test.h"
#include "forecast/regression_models.h"

namespace oxby::backtest {

// The walk-forward refit: each of the twelve models keeps its terms (the same
// predictors in the same order, each less the centre of the fixed model) and gets new
// coefficients at every forecast month N, by least squares on the pairs (terms at
// month t, realised ratio of t) whose outcome was already published at N. An investor
// at N could have made exactly this forecast: nothing after N is read.

// How many of the latest pairs each fit uses; 0 uses every pair known (an expanding
// window).
struct RefitWindow {
  int months = 0;
  bool expanding() const { return months == 0; }
  // "240 months" or "expanding".
  std::string text() const;
};

// Reads "all" or a whole number of months from 1 to 9999; false for anything else.
bool parseRefitWindow(const std::string& text, RefitWindow& window);

// A fit needs at least this many pairs per term of the model.
inline constexpr int kPairsPerTerm = 3;
// Coefficients: the intercept first, then one per term.
inline constexpr int kMaxRefitCoefficients = kMaxModelTerms + 1;

// The centred terms of every model at every month the models can be evaluated,
// worked out once for all the fits.
class TermHistory {
 public:
  explicit TermHistory(const MonthlyHistory& history);
  // Months from first() to last() have terms; first() > last() when none has.
  int first() const { return first_; }
  int last() const { return first_ + static_cast<int>(terms_.size()) - 1; }
  bool has(int k) const { return k >= first() && k <= last(); }
  // Term t (0-based) of model m (1-based) at month k: the predictor less its centre.
  double term(int m, int t, int k) const {
    return terms_[static_cast<std::size_t>(k - first_)][static_cast<std::size_t>(m - 1)][static_cast<std::size_t>(t)];
  }

 private:
  int first_ = 0;
  std::vector<std::array<std::array<double, kMaxModelTerms>, kModelCount>> terms_;
};

// The number of terms of model m, without the intercept.
int termCount(int m);

enum class RefitStatus {
  kRefitted,
  kTooShort,       // fewer pairs than kPairsPerTerm per term
  kRankDeficient,  // a term is constant, or a combination of the others, over the window
  kNotANumber,     // a term or an outcome in the window, or a term at N, is not finite
};

struct RefitFit {
  RefitStatus status = RefitStatus::kTooShort;
  int firstPair = 0;  // month of the oldest pair used
  int pairs = 0;      // pairs in the window
  std::array<double, kMaxRefitCoefficients> coefficient{};  // intercept, then the terms
  double forecast = 0;                                      // the predicted ratio at N
  // The fitted outcome forecast at N as weights on the window's cross products of
  // the design with the outcomes, (X'X)^-1 x_N: forecast = weight . X'y.
  std::array<double, kMaxRefitCoefficients> weight{};
  // Newey-West standard errors of the coefficients (filled by refitWithErrors only).
  std::array<double, kMaxRefitCoefficients> standardError{};
};

// One fit of model m as of month n.
RefitFit refitModel(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window);
// The same fit with heteroskedasticity-and-overlap-robust standard errors (Newey-West,
// horizon - 1 lags), for the coefficients shown to the reader.
RefitFit refitWithErrors(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window);

// The same fit with every slope whose sign is the opposite of the fixed model's set to
// zero and the remaining terms fitted again on the same pairs, until every slope left
// has its fixed sign (Campbell and Thompson, 2008): a refit may not turn a predictor's
// effect the wrong way round. With every slope dropped it is the prevailing mean.
RefitFit refitSignRestricted(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window);

// The prevailing mean of model m at month n: the mean realised ratio over the pairs the
// refit of month n uses, the refit's zero-slope twin (Welch and Goyal, 2008). Empty
// where the refit has too few pairs or an outcome in the window is not finite.
std::optional<double> prevailingMean(const TermHistory& terms, const MonthlyHistory& history, int m, int n,
                                     RefitWindow window);

// The pairs of the fit of model m at month n: the design (a column of ones, then the
// terms) column by column and the realised ratios; false where the window cannot be
// fitted.
bool refitPairs(const TermHistory& terms, const MonthlyHistory& history, int m, int n, RefitWindow window,
                stats::Regression& pairs);

// What each status counts, per model, over the backtest's forecast months.
struct RefitCounts {
  int refitted = 0;
  int tooShort = 0;
  int rankDeficient = 0;
  int notANumber = 0;
};

// The refitted coefficients' tests as of the last month: the primary test of each term
// against no effect, and the rate at which it says "significant" on outcomes drawn
// independently of the terms.
struct CoefficientVerdicts {
  bool tested = false;
  std::vector<stats::CoefficientTest> terms;  // intercept first
  std::optional<double> size;                 // primary test, per model
  std::optional<double> sizeNeweyWest;        // the old Newey-West h - 1 test
  bool termSignificant(std::size_t j) const;  // j > 0, p < 0.05 and the size holds
};

struct RefitRun {
  RefitWindow window;
  // The refitted twin of the backtest: the same forecast months, the refitted
  // predictions, and a model's outcome marked unknown in the months it has no refit;
  // portfolios for the Decembers where all twelve refits exist.
  BacktestResult result;
  std::array<RefitCounts, kModelCount> counts{};
  // Month by month, parallel to result.months: whether model m was refitted.
  std::vector<std::array<RefitStatus, kModelCount>> status;
  // Each model refitted as of the last month of the data, with standard errors.
  int asOf = -1;
  std::array<RefitFit, kModelCount> latest{};
  // Their coefficients' primary tests and measured sizes.
  std::array<CoefficientVerdicts, kModelCount> latestTests{};
  // Each model's refits as weights on the outcomes they were fitted to, month by
  // month parallel to result.months, pair months counted from the first with terms:
  // what Clark-West's null simulates on. Its monthly changes' autocorrelation is the
  // target's as known at the first forecast out of sample, so that no month that
  // verdict scores goes into the null it is read against.
  std::array<std::shared_ptr<const stats::RefitDesign>, kModelCount> designs{};
};

// A unit error of model m's fitted outcome at forecast month k in the forecast's own
// unit (forecastError): the level of a rate refitted on ratios, 1 for a rate refitted
// in changes of points, 100 for the ratios of the S&P 500 and consumer prices.
double fittedErrorScale(const MonthlyHistory& history, int m, int k);

// The first-order autocorrelation of model m's target's monthly changes in the unit
// its refit fits (the change of the log, or of points for a target refitted in
// changes), as an investor could have measured it at forecast month n: from the first
// month of the series to the latest published at n, bias-corrected
// (stats::biasCorrectedAutocorrelation) and held within +-0.99; 0 where fewer than 8
// changes are known.
double monthlyChangeAutocorrelation(const MonthlyHistory& history, int m, int n);

// Refits the twelve models at every forecast month of `fixed` and chooses the
// Decembers' portfolios from the refitted forecasts through the program's own
// allocation. The months are refitted side by side on the run's threads.
RefitRun runRefit(RunResources& resources, const MonthlyHistory& history, const BacktestResult& fixed,
                  const ModelHooks& models, RefitWindow window);

// "SPDIVM - TBILL, change over 12 months", for tables and CSV files.
std::string predictorTitle(const Predictor& p);

}  // namespace oxby::backtest
