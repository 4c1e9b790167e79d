/*
 * Gathers for each model its forecasts and the baselines they are measured against, as ratio
 * series with one entry per backtest month and NaN where there is none. forecastFamilies fills a
 * family in a set order: the fixed model, the refits if there are any, the baselines, and last the
 * combinations, which read the tracks already there. combinationsAt makes the same combinations
 * for one month from values the caller supplies. Both go through addKnownErrors and combined, so
 * past errors are counted alike. The keys and names label the tracks, and forecastsCsv writes them
 * all out.
 */
#include "backtest/forecast_family.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "backtest/backtest_scores.h"
#include "backtest/report_text.h"
#include "backtest/stats/combination.h"

namespace oxby::backtest {

namespace {

// Marks a month without a forecast. Test for it with std::isfinite, since NaN compares unequal
// even to itself.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

bool isSP500(int m) { return modelTarget(m).series == kSP500; }

std::vector<double> noneFor(const BacktestResult& r) { return std::vector<double>(r.months.size(), kNone); }

// The forecasts joined in a combination: the fixed model, its refit where there is one,
// and the baselines; the restricted forecasts are variants of these and stay out.
std::vector<const std::vector<double>*> combinationCandidates(const ModelFamily& f) {
  // The order here, forecasts and then baselines, is also that of the error lists, the weights and
  // the values given to combinationsAt. The pointers lead into the family's own tracks and are
  // void once its vectors grow.
  std::vector<const std::vector<double>*> out;
  for (const ForecastTrack& t : f.forecasts) {
    if (t.variant == ForecastVariant::Fixed || t.variant == ForecastVariant::Refit) out.push_back(&t.ratio);
  }
  for (const BaselineTrack& b : f.baselines) out.push_back(&b.ratio);
  return out;
}

// Sorts its own copy, so the caller's order stands. An even count averages the middle two: 0.98,
// 1.00, 1.02 and 1.10 give 1.01. The vector must not be empty.
double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The errors of the combined forecasts of model m at past month `row`, added to
// `knownErrors` when the outcome is known and every forecast made one.
void addKnownErrors(const MonthlyHistory& h, const BacktestResult& r, int m,
                    const std::vector<const std::vector<double>*>& c, std::size_t row,
                    std::vector<std::vector<double>>& knownErrors) {
  const MonthResult& past = r.months[row];
  const auto i = static_cast<std::size_t>(m - 1);
  if (!past.known[i]) return;
  // A past month counts for all candidates or for none, so the error lists stay equally long and
  // the weights compare errors of the same months.
  if (!std::all_of(c.begin(), c.end(), [&](const std::vector<double>* t) { return std::isfinite((*t)[row]); })) return;
  for (std::size_t j = 0; j < c.size(); ++j)
    knownErrors[j].push_back(forecastError(h, m, past.k, (*c[j])[row], past.realised[i]));
}

// Needs at least one value, all of them finite, and one error list per value in the same order.
Combinations combined(std::span<const double> values, const std::vector<std::vector<double>>& knownErrors) {
  Combinations out;
  double sum = 0;
  for (double v : values) sum += v;
  out.mean = sum / static_cast<double>(values.size());
  out.median = medianOf(std::vector<double>(values.begin(), values.end()));
  // The first list speaks for the rest, as addKnownErrors lengthens them together.
  if (knownErrors.front().empty()) {
    out.weighted = out.mean;  // nothing known yet: equal weights
    return out;
  }
  const std::vector<double> w = stats::discountedMspeWeights(knownErrors, kCombinationDiscount);
  for (std::size_t j = 0; j < values.size(); ++j) out.weighted += w[j] * values[j];
  return out;
}

// The three combinations, month by month, of forecasts all present that month. The
// discounted-MSPE weights use only the errors of forecasts whose outcome was published
// by the month the combination is made.
void addCombinations(const MonthlyHistory& h, const BacktestResult& r, ModelFamily& f) {
  const int m = f.model;
  const std::vector<const std::vector<double>*> c = combinationCandidates(f);
  ForecastTrack mean{ForecastVariant::Mean, noneFor(r)};
  ForecastTrack median{ForecastVariant::Median, noneFor(r)};
  ForecastTrack weighted{ForecastVariant::DiscountedMspe, noneFor(r)};
  std::vector<std::vector<double>> knownErrors(c.size());
  // Moves only forward, so each past month enters knownErrors at most once over the whole run.
  std::size_t published = 0;  // months before this one have had their outcome counted
  std::vector<double> values(c.size());
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const int k = r.months[row].k;
    // Relies on the months being in ascending order of k. It runs before the check for missing
    // values, so a month that gets no combination still has its newly known errors counted.
    for (; published < r.months.size() && r.months[published].k <= lastKnownForecast(m, k); ++published)
      addKnownErrors(h, r, m, c, published, knownErrors);
    for (std::size_t j = 0; j < c.size(); ++j) values[j] = (*c[j])[row];
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) continue;
    const Combinations today = combined(values, knownErrors);
    mean.ratio[row] = today.mean;
    median.ratio[row] = today.median;
    weighted.ratio[row] = today.weighted;
  }
  // Added only after the last use of c: growing f.forecasts may move the tracks that c points
  // into.
  f.forecasts.push_back(std::move(mean));
  f.forecasts.push_back(std::move(median));
  f.forecasts.push_back(std::move(weighted));
}

// The prevailing mean is worked out for each month from the window and may not exist yet, which
// leaves NaN. The other baselines come straight from baselineRatio and ignore the window.
std::vector<double> baselineRatios(const MonthlyHistory& h, const BacktestResult& r, const TermHistory& terms, int m,
                                   Baseline b, RefitWindow window) {
  std::vector<double> out = noneFor(r);
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const int k = r.months[row].k;
    if (b != Baseline::PrevailingMean) {
      out[row] = baselineRatio(h, b, m, k);
    } else if (const std::optional<double> mean = prevailingMean(terms, h, m, k, window)) {
      out[row] = *mean;
    }
  }
  return out;
}

// Raises each forecast to at least the ratio at which stocks would earn no more than bills. It
// works on its own copy, so the unrestricted track keeps its values, and missing months stay
// missing.
std::vector<double> floored(const MonthlyHistory& h, const BacktestResult& r, int m, std::vector<double> ratio) {
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    if (std::isfinite(ratio[row])) ratio[row] = std::max(ratio[row], zeroPremiumRatio(h, horizonOf(m), r.months[row].k));
  }
  return ratio;
}

}  // namespace

// What follows the model's prefix in a forecast's key; the fixed model has the bare prefix. The
// switch has no default, so a compiler that warns of unhandled enum values will point here when a
// variant is added.
const char* variantSuffix(ForecastVariant v) {
  switch (v) {
    case ForecastVariant::Fixed: return "";
    case ForecastVariant::FixedRestricted: return "_ct";
    case ForecastVariant::Refit: return "_refit";
    case ForecastVariant::RefitRestricted: return "_refit_ct";
    case ForecastVariant::Mean: return "_mean";
    case ForecastVariant::Median: return "_median";
    case ForecastVariant::DiscountedMspe: return "_dmspe";
  }
  return "";
}

const char* variantName(ForecastVariant v) {
  switch (v) {
    case ForecastVariant::Fixed: return "fixed";
    case ForecastVariant::FixedRestricted: return "fixed restricted";
    case ForecastVariant::Refit: return "refitted";
    case ForecastVariant::RefitRestricted: return "refit restricted";
    case ForecastVariant::Mean: return "mean of all";
    case ForecastVariant::Median: return "median of all";
    case ForecastVariant::DiscountedMspe: return "weighted by past errors";
  }
  return "";
}

// forecastsCsv joins this to modelKey, as in sp500_3m_no_change, so changing a key renames a
// column of that file.
const char* baselineKey(Baseline b) {
  switch (b) {
    case Baseline::NoChange: return "no_change";
    case Baseline::Drift: return "drift";
    case Baseline::RecentInflation: return "recent_inflation";
    case Baseline::PrevailingMean: return "prevailing_mean";
  }
  return "";
}

const char* baselineName(Baseline b) {
  switch (b) {
    case Baseline::NoChange: return "no change";
    case Baseline::Drift: return "drift";
    case Baseline::RecentInflation: return "recent inflation";
    case Baseline::PrevailingMean: return "prevailing mean";
  }
  return "";
}

// The order sets that of the baseline tracks, and through them the CSV columns and the values
// combinationsAt expects. With a refit, an S&P 500 model has 5 series to combine (2 forecasts, 3
// baselines) and a rate model 4.
std::vector<Baseline> baselinesOf(int m) {
  const SeriesId s = modelTarget(m).series;
  if (s == kSP500) return {Baseline::NoChange, Baseline::Drift, Baseline::PrevailingMean};
  if (s == kCPI) return {Baseline::NoChange, Baseline::RecentInflation, Baseline::PrevailingMean};
  return {Baseline::NoChange, Baseline::PrevailingMean};
}

bool ForecastTrack::has(std::size_t i) const { return std::isfinite(ratio[i]); }
bool BaselineTrack::has(std::size_t i) const { return std::isfinite(ratio[i]); }

// Null where the family has no such track, as for a refit when none was run. The pointer is void
// once forecasts grows.
const ForecastTrack* ModelFamily::forecast(ForecastVariant v) const {
  for (const ForecastTrack& t : forecasts)
    if (t.variant == v) return &t;
  return nullptr;
}

const BaselineTrack* ModelFamily::baseline(Baseline b) const {
  for (const BaselineTrack& t : baselines)
    if (t.baseline == b) return &t;
  return nullptr;
}

// The latest month whose forecast has its outcome by month n: at n = 100 a 6-month forecast counts
// if it was made at month 94 or before. This keeps later outcomes out of the weights.
int lastKnownForecast(int m, int n) { return n - horizonOf(m); }

std::string forecastsCsv(const MonthlyHistory& h, const BacktestResult& r,
                         const std::array<ModelFamily, kModelCount>& families) {
  std::string out = "month";
  // The header and the rows below walk families, forecasts and baselines in the same order; change
  // one loop and the other must follow, or values land under the wrong names.
  for (const ModelFamily& f : families) {
    for (const ForecastTrack& t : f.forecasts) out += "," + forecastKey(f.model, t.variant);
    for (const BaselineTrack& b : f.baselines) out += "," + modelKey(f.model) + "_" + baselineKey(b.baseline);
  }
  out += "\n";
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    out += h.label(r.months[row].k);
    for (const ModelFamily& f : families) {
      for (const ForecastTrack& t : f.forecasts) out += "," + fullNumber(t.ratio[row]);
      for (const BaselineTrack& b : f.baselines) out += "," + fullNumber(b.ratio[row]);
    }
    out += "\n";
  }
  return out;
}

double zeroPremiumRatio(const MonthlyHistory& h, int horizon, int k) {
  const double d = h.at(kTBill, k);
  // Turns the bill's discount quote into a yield on a 365-day year, then into a monthly fraction:
  // 5 % gives 1825 / 355.5 = 5.13 %, or 0.00428 a month.
  const double billMonth = 365.0 * d / (360.0 - 0.9 * d) / 1200.0;
  const double bills = std::pow(1.0 + billMonth, horizon) - 1.0;
  const double dividends = h.at(kSPDivM, k) * horizon / 1200.0;
  // Dividends come off because the ratio is of the index alone, and stocks match bills once
  // dividends are added. With that 5 % quote, a 2 % dividend yield and 12 months it is 1 + 0.0526
  // - 0.02 = 1.0326.
  return 1.0 + bills - dividends;
}

std::optional<Combinations> combinationsAt(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f,
                                           std::span<const double> values, int n) {
  const std::vector<const std::vector<double>*> c = combinationCandidates(f);
  // A wrong count or a missing value gives no result, rather than a combination of fewer series
  // with weights set against the wrong ones.
  if (values.size() != c.size() || values.empty()) return std::nullopt;
  if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  std::vector<std::vector<double>> knownErrors(c.size());
  // Counts the errors afresh from the first month, since only one month is asked for; n need not
  // be a month of the backtest.
  for (std::size_t row = 0; row < r.months.size() && r.months[row].k <= lastKnownForecast(f.model, n); ++row)
    addKnownErrors(h, r, f.model, c, row, knownErrors);
  return combined(values, knownErrors);
}

std::array<ModelFamily, kModelCount> forecastFamilies(const MonthlyHistory& h, const BacktestResult& fixed,
                                                      const RefitRun* refit) {
  const TermHistory terms(h);
  // The prevailing mean uses the refit's window, so the two are estimated on like terms; without a
  // refit the default window serves.
  const RefitWindow window = refit ? refit->window : RefitWindow{};
  std::array<ModelFamily, kModelCount> out;
  for (int m = 1; m <= kModelCount; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    ModelFamily& f = out[i];
    f.model = m;
    ForecastTrack model{ForecastVariant::Fixed, noneFor(fixed)};
    for (std::size_t row = 0; row < fixed.months.size(); ++row)
      model.ratio[row] = static_cast<double>(fixed.months[row].predicted.y(m));
    // Copied, not moved, since the floor on the next line still reads model.ratio.
    f.forecasts.push_back(model);
    if (isSP500(m)) f.forecasts.push_back({ForecastVariant::FixedRestricted, floored(h, fixed, m, model.ratio)});
    if (refit) {
      ForecastTrack refitted{ForecastVariant::Refit, noneFor(fixed)};
      ForecastTrack restricted{ForecastVariant::RefitRestricted, noneFor(fixed)};
      for (std::size_t row = 0; row < fixed.months.size(); ++row) {
        // Rows of the refit stand for the same months as rows of the fixed run. A month that was
        // not refitted stays NaN in both refit tracks.
        if (refit->status[row][i] != RefitStatus::kRefitted) continue;
        refitted.ratio[row] = static_cast<double>(refit->result.months[row].predicted.y(m));
        if (!isSP500(m)) continue;
        // A separate estimation with its own status, so the restricted track can lack a month that
        // the plain refit has.
        const RefitFit r = refitSignRestricted(terms, h, m, fixed.months[row].k, window);
        if (r.status == RefitStatus::kRefitted) restricted.ratio[row] = static_cast<double>(static_cast<float>(r.forecast));
      }
      f.forecasts.push_back(std::move(refitted));
      if (isSP500(m)) f.forecasts.push_back({ForecastVariant::RefitRestricted, floored(h, fixed, m, restricted.ratio)});
    }
    for (Baseline b : baselinesOf(m)) f.baselines.push_back({b, baselineRatios(h, fixed, terms, m, b, window)});
    // Must come last: the combinations take in whatever fixed, refit and baseline tracks the
    // family holds at this point.
    addCombinations(h, fixed, f);
  }
  return out;
}

}  // namespace oxby::backtest
