/*
 * Walks the errors once in order of forecast month, draws an 80 % and a 95 % band for each month
 * and scores that month's error against them. Two queues ordered by the month an outcome becomes
 * known drive the walk: KnownErrors releases errors into a sorted window, and the pending misses
 * move the two miss levels. Each month first learns, then draws, then queues its own result, so no
 * outcome acts on a band before it is known. The same learning and drawing at asOf give today's
 * band.
 */
#include "backtest/stats/conformal_band.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>

namespace oxby::stats {

namespace {

constexpr double kNominalMiss80 = 0.20;
constexpr double kNominalMiss95 = 0.05;

// The empirical band's ends moved out (or in) by (f - 1) / 2 of its width each.
std::pair<double, double> scaled(double low, double high, double factor) {
  // A band from -2 to 4 with factor 1.1 moves each end by 0.05 * 6 = 0.3, to -2.3 and 4.3. A
  // factor below 1 makes the move negative and draws both ends in.
  const double move = (factor - 1.0) * (high - low) / 2.0;
  return {low - move, high + move};
}

Band bandAt(std::span<const double> sorted, double miss80, double miss95) {
  const Band nominal = bandOfSorted(sorted);
  const auto [low80, high80] = scaled(nominal.low80, nominal.high80, calibratedWidthFactor(kNominalMiss80, miss80));
  const auto [low95, high95] = scaled(nominal.low95, nominal.high95, calibratedWidthFactor(kNominalMiss95, miss95));
  // The two levels move separately, so the scaled 95 % band can end up inside the 80 % one.
  return Band{low80, high80, std::min(low95, low80), std::max(high95, high80)};
}

// The errors known at each month in turn, the last `most` of them kept sorted.
class KnownErrors {
 public:
  KnownErrors(std::span<const DatedError> errors, std::size_t most) : errors_(errors), most_(most) {
    // The index breaks ties, so errors first known in the same month come out in forecast order
    // and need no rebuild.
    for (std::size_t i = 0; i < errors.size(); ++i) byKnown_.push({errors[i].knownFrom, i});
  }
  // Months must not go down from call to call, since a released error stays in. The span views
  // sorted_ and holds only until a later call changes the window.
  std::span<const double> at(int month) {
    bool inOrder = true;
    bool added = false;
    for (; !byKnown_.empty() && byKnown_.top().first <= month; byKnown_.pop()) {
      const std::size_t i = byKnown_.top().second;
      // Between calls known_ is ascending, so its back is the latest forecast known. After one
      // late arrival the window is left alone until rebuild.
      inOrder = inOrder && (known_.empty() || i > known_.back());
      if (inOrder) slideIn(i);
      known_.push_back(i);
      added = true;
    }
    if (added && !inOrder) rebuild();
    return sorted_;
  }

 private:
  // An error later than all known joins the window, and the oldest leaves a full one.
  void slideIn(std::size_t i) {
    const double e = errors_[i].error;
    sorted_.insert(std::lower_bound(sorted_.begin(), sorted_.end(), e), e);
    if (sorted_.size() > most_) {
      // Here known_ does not hold i yet. With most_ 3 and five errors known, sorted_ has grown to
      // 4 and index 5 + 1 - 4 = 2 is the oldest in the window.
      const double old = errors_[known_[known_.size() + 1 - sorted_.size()]].error;
      sorted_.erase(std::lower_bound(sorted_.begin(), sorted_.end(), old));
    }
  }
  // Outcomes known out of the order of their forecasts: the window is the latest errors
  // by forecast month, sorted afresh.
  void rebuild() {
    std::sort(known_.begin(), known_.end());
    const std::size_t from = known_.size() > most_ ? known_.size() - most_ : 0;
    sorted_.clear();
    for (std::size_t j = from; j < known_.size(); ++j) sorted_.push_back(errors_[known_[j]].error);
    std::sort(sorted_.begin(), sorted_.end());
  }


  using Entry = std::pair<int, std::size_t>;
  std::span<const DatedError> errors_;
  std::size_t most_;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> byKnown_;
  std::vector<std::size_t> known_;
  std::vector<double> sorted_;
};

bool inside(double e, double low, double high) { return e >= low && e <= high; }

// An outcome's misses, waiting to move the levels until it is known.
struct Pending {
  int knownFrom;
  bool miss80;
  bool miss95;
  bool operator>(const Pending& other) const { return knownFrom > other.knownFrom; }
};

}  // namespace

double calibratedWidthFactor(double nominalMiss, double miss) {
  // At nominal 0.20, a level of 0.05 gives 1.15 and one of 0.40 gives e^-0.2, about 0.82. Both
  // branches give 1 at d = 0.
  const double d = nominalMiss - miss;
  return d >= 0 ? 1.0 + d : std::exp(d);
}

ConformalRecord conformalBands(std::span<const DatedError> errors, int asOf, const std::vector<bool>& counted,
                               double step, int most, int fewest) {
  for (const DatedError& e : errors)
    if (!std::isfinite(e.error)) return {};
  KnownErrors known(errors, static_cast<std::size_t>(std::max(most, 1)));
  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> pending;
  double miss80 = kNominalMiss80;
  double miss95 = kNominalMiss95;
  auto learn = [&](int month) {
    for (; !pending.empty() && pending.top().knownFrom <= month; pending.pop()) {
      // With step 0.2 a hit takes the 80 % level from 0.20 to 0.24, a miss takes it to 0.04. The
      // level is not clamped and may leave 0 to 1.
      miss80 += step * (kNominalMiss80 - (pending.top().miss80 ? 1.0 : 0.0));
      miss95 += step * (kNominalMiss95 - (pending.top().miss95 ? 1.0 : 0.0));
    }
  };
  // At least one error is required even if fewest is 0, because bandOfSorted needs a non-empty
  // sample.
  const auto enough = static_cast<std::size_t>(std::max(fewest, 1));
  ConformalRecord record;
  int months = 0;
  int inside80 = 0;
  int inside95 = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const DatedError& e = errors[i];
    if (e.forecastMonth > asOf) break;  // a band not yet drawn at asOf
    learn(e.forecastMonth);
    const std::span<const double> sorted = known.at(e.forecastMonth);
    if (sorted.size() < enough) continue;
    const Band band = bandAt(sorted, miss80, miss95);
    const bool in80 = inside(e.error, band.low80, band.high80);
    const bool in95 = inside(e.error, band.low95, band.high95);
    // Queued before the counted test, so months left out of the record still move the levels.
    pending.push({e.knownFrom, !in80, !in95});
    if (!counted.empty() && !counted[i]) continue;
    // The sorted errors -1, 0, 0, 2 and an outcome error of 0 give 1 below and 2 equal, hence a
    // PIT of (1 + 1) / 4 = 0.5.
    const auto below = std::lower_bound(sorted.begin(), sorted.end(), e.error) - sorted.begin();
    const auto equal = std::upper_bound(sorted.begin(), sorted.end(), e.error) - sorted.begin() - below;
    record.hits.push_back({in80, in95, (static_cast<double>(below) + 0.5 * static_cast<double>(equal)) /
                                           static_cast<double>(sorted.size())});
    ++months;
    inside80 += in80 ? 1 : 0;
    inside95 += in95 ? 1 : 0;
  }
  if (months > 0)
    record.coverage = BandCoverage{months, static_cast<double>(inside80) / months, static_cast<double>(inside95) / months};
  // Takes in the outcomes that became known after the last forecast month walked.
  learn(asOf);
  const std::span<const double> sorted = known.at(asOf);
  if (sorted.size() >= enough) record.today = CalibratedBand{bandAt(sorted, miss80, miss95), miss80, miss95};
  return record;
}

}  // namespace oxby::stats
