/*
 * Turns a table of losses into model confidence set p-values by bootstrap elimination. The usual
 * path picks a block length from the losses, draws resampled month indices from the seed, and
 * reduces each forecast to its mean and its mean in every resample. The losses are not needed
 * after that: the elimination works from these means alone, dropping one forecast per step until a
 * single one is left. Because the forecasts share each resample, their differences keep the
 * movements they have in common.
 */
#include "backtest/stats/model_confidence_set.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <tuple>

#include "backtest/stats/random_draws.h"
#include "backtest/stats/test_size.h"

namespace oxby::stats {

namespace {

using Losses = std::vector<std::vector<double>>;
using Resamples = std::vector<std::vector<int>>;

bool usable(const Losses& losses) {
  // Later code sizes its loops by the first series, so series of unequal length must be refused
  // here.
  if (losses.empty() || losses.front().size() < 8) return false;
  for (const std::vector<double>& l : losses) {
    if (l.size() != losses.front().size()) return false;
    for (double v : l)
      if (!std::isfinite(v)) return false;
  }
  return true;
}

// A resample as stretches [begin, end) of consecutive months: each forecast's sum
// over a stretch is then a difference of its partial sums. A block that wraps round
// the end is two stretches.
struct Stretch {
  int begin = 0;
  int end = 0;
};

void stretchesOf(const std::vector<int>& indices, int length, std::vector<Stretch>& out) {
  out.clear();
  for (std::size_t t = 0; t < indices.size(); ++t) {
    const int i = indices[t];
    // With length 5, the indices 3, 4, 0, 1 become [3, 5) and [0, 2): the wrap to 0 does not match
    // the end 5 and opens a new stretch.
    if (!out.empty() && out.back().end == i && i < length)
      ++out.back().end;
    else
      out.push_back({i, i + 1});
  }
}

// means[i] and resampled[i][b]: each forecast's mean loss, and its mean over every resample.
void meanLosses(const Losses& losses, const Resamples& resamples, std::vector<double>& means,
                std::vector<std::vector<double>>& resampled) {
  const std::size_t count = losses.size(), length = losses.front().size();
  means.assign(count, 0.0);
  resampled.assign(count, std::vector<double>(resamples.size(), 0.0));
  // partial[i][t] is the sum of forecast i's losses before month t, so a stretch costs one
  // subtraction however long it is.
  std::vector<std::vector<double>> partial(count, std::vector<double>(length + 1, 0.0));
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t t = 0; t < length; ++t) partial[i][t + 1] = partial[i][t] + losses[i][t];
    means[i] = partial[i][length] / static_cast<double>(length);
  }
  std::vector<Stretch> stretches;
  for (std::size_t b = 0; b < resamples.size(); ++b) {
    stretchesOf(resamples[b], static_cast<int>(length), stretches);
    for (std::size_t i = 0; i < count; ++i) {
      const double* p = partial[i].data();
      double sum = 0;
      for (const Stretch s : stretches) sum += p[s.end] - p[s.begin];
      resampled[i][b] = sum / static_cast<double>(length);
    }
  }
}

// One elimination step over the forecasts still in the set: the T-max p-value and the
// forecast with the largest t, which leaves the set next.
struct Step {
  double p = 1;
  std::size_t worst = 0;
};

Step eliminationStep(const std::vector<std::size_t>& set, const std::vector<double>& means,
                     const std::vector<std::vector<double>>& resampled) {
  const std::size_t draws = resampled.front().size();
  double setMean = 0;
  for (std::size_t i : set) setMean += means[i];
  setMean /= static_cast<double>(set.size());
  // The set's average must be rebuilt for each resample at every step, because it changes whenever
  // a forecast leaves.
  std::vector<double> setResampled(draws, 0.0);
  for (std::size_t i : set)
    for (std::size_t b = 0; b < draws; ++b) setResampled[b] += resampled[i][b];
  for (double& v : setResampled) v /= static_cast<double>(set.size());

  Step step;
  double tMax = -INFINITY;
  std::vector<double> resampledMax(draws, -INFINITY);
  for (std::size_t i : set) {
    const double d = means[i] - setMean;
    double variance = 0;
    for (std::size_t b = 0; b < draws; ++b) {
      // Subtracting d centres the resampled excess loss on the observed one, which imposes the
      // null of equal expected loss. The mean square of these gaps is the bootstrap variance of d.
      const double gap = resampled[i][b] - setResampled[b] - d;
      variance += gap * gap;
    }
    variance /= static_cast<double>(draws);
    // A forecast whose loss is the set's average in every resample says nothing.
    const double scale = variance > 0 ? std::sqrt(variance) : 0;
    const double t = scale > 0 ? d / scale : 0;
    // The strict comparison gives a tie to the forecast that comes first in the set.
    if (t > tMax) {
      tMax = t;
      step.worst = i;
    }
    for (std::size_t b = 0; b < draws; ++b) {
      const double centred = scale > 0 ? (resampled[i][b] - setResampled[b] - d) / scale : 0;
      resampledMax[b] = std::max(resampledMax[b], centred);
    }
  }
  // If 30 of 1000 resampled maxima reach tMax, p is 0.03. When all forecasts are identical, tMax
  // and every maximum are 0, and counting equality gives p = 1.
  const auto atLeast = std::count_if(resampledMax.begin(), resampledMax.end(), [&](double v) { return v >= tMax; });
  step.p = static_cast<double>(atLeast) / static_cast<double>(draws);
  return step;
}

}  // namespace

int stationaryBlockLength(int length, int horizon, double rho) {
  // Holding rho away from 1 and -1 keeps the denominator of alpha above zero.
  rho = std::clamp(rho, -0.99, 0.99);
  const double alpha = 4 * rho * rho / ((1 - rho) * (1 - rho) * (1 + rho) * (1 + rho));
  // For rho 0.5 and 120 months, alpha is about 1.78, the cube root of 213.3 is about 5.98, and the
  // rule gives 6.
  const int rule = static_cast<int>(std::ceil(std::cbrt(alpha * length)));
  const int most = std::max(1, (length + 3) / 4);
  // The cap is applied last and so wins over the horizon: 20 months at horizon 12 give 5.
  return std::min(std::max(rule, horizon), most);
}

int confidenceSetBlockLength(const Losses& losses, int horizon) {
  if (losses.empty() || losses.front().empty()) return 1;
  const std::size_t length = losses.front().size();
  std::vector<double> average(length, 0.0), relative(length);
  for (const std::vector<double>& l : losses)
    for (std::size_t t = 0; t < length; ++t) average[t] += l[t] / static_cast<double>(losses.size());
  // Starting from 0 means that negative autocorrelations never lengthen the block.
  double rho = 0;
  for (const std::vector<double>& l : losses) {
    for (std::size_t t = 0; t < length; ++t) relative[t] = l[t] - average[t];
    rho = std::max(rho, firstOrderAutocorrelation(relative));
  }
  return stationaryBlockLength(static_cast<int>(length), horizon, rho);
}

Resamples stationaryResamples(int length, int block, int resamples, std::uint64_t seed) {
  Resamples out;
  if (length < 1) return out;
  Engine engine(seed);
  // A new block at each index with probability 1/block is a block of geometric
  // length: 1 + floor(ln(1 - u) / ln(1 - 1/block)), one draw per block.
  const double keep = block > 1 ? std::log(1.0 - 1.0 / block) : 0.0;
  const auto n = static_cast<std::uint64_t>(length);
  out.assign(static_cast<std::size_t>(resamples), std::vector<int>(static_cast<std::size_t>(length)));
  for (std::vector<int>& indices : out) {
    // The inner loop advances t; count is at least 1, so every pass makes progress.
    for (std::size_t t = 0; t < indices.size();) {
      int index = static_cast<int>(uniformIndex(engine, n));
      const double u = uniform01(engine);
      // For block 4 and u = 0.5, ln 0.5 / ln 0.75 is about 2.41, so the run is 3 months.
      const double run = block > 1 ? 1 + std::floor(std::log(1.0 - u) / keep) : 1;
      // The run is capped while still a double, so that a huge value converts to an integer within
      // range.
      const std::size_t count = std::min(indices.size() - t, static_cast<std::size_t>(std::min(run, 1e9)));
      for (std::size_t i = 0; i < count; ++i, ++t) {
        indices[t] = index;
        index = index + 1 == length ? 0 : index + 1;
      }
    }
  }
  return out;
}

std::vector<McsMember> modelConfidenceSetFromResamples(const Losses& losses, const Resamples& resamples,
                                                       double alpha) {
  if (!usable(losses) || resamples.empty()) return {};
  const auto length = static_cast<int>(losses.front().size());
  for (const std::vector<int>& r : resamples) {
    if (r.size() != losses.front().size()) return {};
    // The indices become offsets into the partial sums, so one outside the series would read
    // beyond them.
    if (std::any_of(r.begin(), r.end(), [&](int t) { return t < 0 || t >= length; })) return {};
  }
  std::vector<double> means;
  std::vector<std::vector<double>> resampled;
  meanLosses(losses, resamples, means, resampled);

  std::vector<McsMember> members(losses.size());
  std::vector<std::size_t> set(losses.size());
  for (std::size_t i = 0; i < set.size(); ++i) set[i] = i;
  double largest = 0;
  while (set.size() > 1) {
    const Step step = eliminationStep(set, means, resampled);
    // The running maximum keeps p-values from falling along the elimination order: steps of 0.02,
    // 0.15 and 0.08 are recorded as 0.02, 0.15 and 0.15. At alpha 0.10 only the first of these
    // forecasts is out.
    largest = std::max(largest, step.p);
    members[step.worst].pValue = largest;
    set.erase(std::find(set.begin(), set.end(), step.worst));
  }
  // The last forecast is never tested; a lone candidate skips the loop and also gets 1.
  members[set.front()].pValue = 1;
  for (McsMember& m : members) m.inSet = m.pValue >= alpha;
  return members;
}

std::vector<McsMember> modelConfidenceSet(const Losses& losses, int horizon, double alpha, int resamples,
                                          std::uint64_t seed) {
  // This check comes before the block length is estimated, because that estimate indexes every
  // series by the first one's length.
  if (!usable(losses) || resamples < 1) return {};
  const int length = static_cast<int>(losses.front().size());
  return modelConfidenceSetFromResamples(
      losses, stationaryResamples(length, confidenceSetBlockLength(losses, horizon), resamples, seed), alpha);
}

}  // namespace oxby::stats
