/*
 * Gathers, for each model, its own forecasts, their combinations and the baselines as tracks that
 * share one row per month of the fixed run, with NaN for no forecast. forecastFamilies must add
 * the baselines before it calls combinationTracks, which reads its inputs from the tracks already
 * in the family; the combinations are then inserted ahead of the baselines. combinationsAt does
 * the same work for a single month through the same two helpers, so both paths weight alike.
 */
#include "backtest/run/forecast_family.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "backtest/run/outcomes.h"
#include "backtest/stats/combination.h"

namespace oxby::backtest {

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

bool isSP500(int m) { return modelInfo(m).target == Target::SP500; }

std::vector<double> noneFor(const BacktestResult& r) { return std::vector<double>(r.months.size(), kNone); }

// The forecasts joined in a combination: the fixed model, its refit where there is one,
// and the baselines; the restricted forecasts are variants of these and stay out.
std::vector<const std::vector<double>*> combinationCandidates(const ModelFamily& f) {
  // These point into f.tracks, so they hold only until that vector is changed. Their order fixes
  // which value and which error list belong together.
  std::vector<const std::vector<double>*> out;
  for (const Track& t : f.tracks)
    if (isCombined(t.source)) out.push_back(&t.ratio);
  return out;
}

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
  // All or none: a month that one forecast lacks is skipped for the others too, which keeps the
  // error lists equally long and aligned month by month.
  if (!std::all_of(c.begin(), c.end(), [&](const std::vector<double>* t) { return std::isfinite((*t)[row]); })) return;
  for (std::size_t j = 0; j < c.size(); ++j)
    knownErrors[j].push_back(forecastError(h, m, past.k, (*c[j])[row], past.realised[i]));
}

// Expects at least one value and one error list for each, in the same order. As the lists grow
// together, the first being empty means they all are.
Combinations combined(std::span<const double> values, const std::vector<std::vector<double>>& knownErrors) {
  double sum = 0;
  for (double v : values) sum += v;
  const double mean = sum / static_cast<double>(values.size());
  const double median = medianOf(std::vector<double>(values.begin(), values.end()));
  double weighted = 0;
  if (knownErrors.front().empty()) {
    weighted = mean;  // nothing known yet: equal weights
  } else {
    const std::vector<double> w = stats::discountedMspeWeights(knownErrors, kCombinationDiscount);
    for (std::size_t j = 0; j < values.size(); ++j) weighted += w[j] * values[j];
  }
  return {mean, median, weighted};
}

// The combinations, month by month, of forecasts all present that month. The
// discounted-MSPE weights use only the errors of forecasts whose outcome was published
// by the month the combination is made.
std::vector<Track> combinationTracks(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f) {
  const int m = f.model;
  const std::vector<const std::vector<double>*> c = combinationCandidates(f);
  std::vector<Track> out;
  for (SourceId s : combinationSources()) out.push_back({s, noneFor(r)});
  std::vector<std::vector<double>> knownErrors(c.size());
  // This cursor only moves forward, so a past month's errors are added once, oldest first. It
  // relies on the backtest's months rising in k.
  std::size_t published = 0;  // months before this one have had their outcome counted
  std::vector<double> values(c.size());
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const int k = r.months[row].k;
    for (; published < r.months.size() && r.months[published].k <= lastKnownForecast(m, k); ++published)
      addKnownErrors(h, r, m, c, published, knownErrors);
    for (std::size_t j = 0; j < c.size(); ++j) values[j] = (*c[j])[row];
    // The row stays NaN, but the errors that became known by this month have already been counted
    // for later rows.
    if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) continue;
    const Combinations today = combined(values, knownErrors);
    // Matched by position: combinationSources() has to list the mean, the median and the weighted
    // forecast in the order combined() returns them.
    for (std::size_t j = 0; j < today.size(); ++j) out[j].ratio[row] = today[j];
  }
  return out;
}

std::vector<double> baselineRatios(const MonthlyHistory& h, const BacktestResult& r, const TermHistory& terms, int m,
                                   SourceId b, RefitWindow window) {
  std::vector<double> out = noneFor(r);
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    const int k = r.months[row].k;
    if (b != SourceId::PrevailingMean) {
      // With no mean to be had for month k, the row keeps its NaN.
      out[row] = baselineRatio(h, b, m, k);
    } else if (const std::optional<double> mean = prevailingMean(terms, h, m, k, window)) {
      out[row] = *mean;
    }
  }
  return out;
}

std::vector<double> floored(const MonthlyHistory& h, const BacktestResult& r, int m, std::vector<double> ratio) {
  for (std::size_t row = 0; row < r.months.size(); ++row) {
    // With a floor of 1.03 a ratio of 0.98 becomes 1.03 and 1.05 stays; a missing forecast stays
    // missing instead of turning into the floor.
    if (std::isfinite(ratio[row])) ratio[row] = std::max(ratio[row], zeroPremiumRatio(h, modelInfo(m).horizon, r.months[row].k));
  }
  return ratio;
}

}  // namespace

bool Track::has(std::size_t i) const { return std::isfinite(ratio[i]); }

// Null when the family has no such track, as for the refit in a run without one. The pointer lasts
// only while tracks is unchanged.
const Track* ModelFamily::track(SourceId s) const {
  for (const Track& t : tracks)
    if (t.source == s) return &t;
  return nullptr;
}

std::vector<const Track*> ModelFamily::forecasts() const {
  std::vector<const Track*> out;
  for (const Track& t : tracks)
    if (!isBaseline(t.source)) out.push_back(&t);
  return out;
}

std::vector<const Track*> ModelFamily::baselines() const {
  std::vector<const Track*> out;
  for (const Track& t : tracks)
    if (isBaseline(t.source)) out.push_back(&t);
  return out;
}

// With a horizon of 12, month 100 knows the outcomes of forecasts made up to month 88.
int lastKnownForecast(int m, int n) { return n - modelInfo(m).horizon; }

double zeroPremiumRatio(const MonthlyHistory& h, int horizon, int k) {
  const double d = h.at(kTBill, k);
  // Turns a discount rate on a 360-day year into a yield on a 365-day one, then into a monthly
  // fraction: 4 percent becomes about 4.097, or 0.00341 a month.
  const double billMonth = 365.0 * d / (360.0 - 0.9 * d) / 1200.0;
  const double bills = std::pow(1.0 + billMonth, horizon) - 1.0;
  // Dividends are added up, not compounded as the bills are. With bills at 4 percent, a 2 percent
  // yield and 12 months, the ratio is 1 + 0.0417 - 0.02 = 1.0217.
  const double dividends = h.at(kSPDivM, k) * horizon / 1200.0;
  return 1.0 + bills - dividends;
}

std::optional<Combinations> combinationsAt(const MonthlyHistory& h, const BacktestResult& r, const ModelFamily& f,
                                           std::span<const double> values, int n) {
  const std::vector<const std::vector<double>*> c = combinationCandidates(f);
  // Only the count can be checked here; values in another order would be paired with the wrong
  // errors.
  if (values.size() != c.size() || values.empty()) return std::nullopt;
  if (!std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); })) return std::nullopt;
  std::vector<std::vector<double>> knownErrors(c.size());
  // Replays the errors from the first month on each call. When n lies past the last row, the size
  // test ends the loop.
  for (std::size_t row = 0; row < r.months.size() && r.months[row].k <= lastKnownForecast(f.model, n); ++row)
    addKnownErrors(h, r, f.model, c, row, knownErrors);
  return combined(values, knownErrors);
}

std::array<ModelFamily, kModelCount> forecastFamilies(const MonthlyHistory& h, const BacktestResult& fixed,
                                                      const RefitRun* refit) {
  const TermHistory terms(h);
  const RefitWindow window = refit ? refit->window : RefitWindow{};
  std::array<ModelFamily, kModelCount> out;
  for (int m = 1; m <= kModelCount; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    ModelFamily& f = out[i];
    f.model = m;
    Track model{SourceId::Model, noneFor(fixed)};
    for (std::size_t row = 0; row < fixed.months.size(); ++row)
      model.ratio[row] = static_cast<double>(fixed.months[row].predicted.y(m));
    f.tracks.push_back(model);
    if (isSP500(m)) f.tracks.push_back({SourceId::ModelRestricted, floored(h, fixed, m, model.ratio)});
    if (refit) {
      Track refitted{SourceId::Refit, noneFor(fixed)};
      Track restricted{SourceId::RefitRestricted, noneFor(fixed)};
      for (std::size_t row = 0; row < fixed.months.size(); ++row) {
        // The fixed run's row also indexes the refit's status and months, so both runs must cover
        // the same months. A month not refitted stays NaN in both tracks.
        if (refit->status[row][i] != RefitStatus::kRefitted) continue;
        refitted.ratio[row] = static_cast<double>(refit->result.months[row].predicted.y(m));
        if (!isSP500(m)) continue;
        // A second fit of the same month under the sign restriction, which can fail where the
        // plain refit succeeded. Its forecasts are floored as well before they become a track.
        const RefitFit r = refitSignRestricted(terms, h, m, fixed.months[row].k, window);
        if (r.status == RefitStatus::kRefitted) restricted.ratio[row] = static_cast<double>(static_cast<float>(r.forecast));
      }
      f.tracks.push_back(std::move(refitted));
      f.refitDesign = refit->designs[i];
      if (isSP500(m)) f.tracks.push_back({SourceId::RefitRestricted, floored(h, fixed, m, restricted.ratio)});
    }
    // Marks where the baselines will start. An S&P 500 model with a refit has four tracks by now,
    // so its combinations go in at index 4.
    const std::size_t forecasts = f.tracks.size();
    for (SourceId b : baselinesOf(m)) f.tracks.push_back({b, baselineRatios(h, fixed, terms, m, b, window)});
    std::vector<Track> combinations = combinationTracks(h, fixed, f);
    f.tracks.insert(f.tracks.begin() + static_cast<std::ptrdiff_t>(forecasts), combinations.begin(), combinations.end());
  }
  return out;
}

}  // namespace oxby::backtest
