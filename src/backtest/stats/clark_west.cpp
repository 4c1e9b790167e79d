#include "backtest/stats/clark_west.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "backtest/stats/ewc.h"

namespace oxby::stats {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The pair months the comparisons' fits and outcomes reach: lo..hi.
struct Reach {
  int lo = 0;
  int hi = -1;
};

Reach reachOf(const RefitDesign& design, std::span<const std::size_t> months) {
  Reach r{design.pairMonths(), -1};
  for (std::size_t i : months) {
    const RefitDesign::Month& m = design.months[i];
    r.lo = std::min({r.lo, m.first, m.outcome});
    r.hi = std::max({r.hi, m.last, m.outcome});
  }
  return r;
}

// Every month of the comparison has a fit within the design, and a scale.
bool fits(const RefitDesign& design, const NestedComparison& c) {
  if (design.columns < 1 || design.horizon < 1 || c.scales.size() != c.months.size() || c.months.empty()) return false;
  const int pairs = design.pairMonths();
  return std::all_of(c.months.begin(), c.months.end(), [&](std::size_t i) {
    if (i >= design.months.size()) return false;
    const RefitDesign::Month& m = design.months[i];
    return m.fitted() && m.first >= 0 && m.last < pairs && m.outcome >= 0 && m.outcome < pairs &&
           m.weights.size() == static_cast<std::size_t>(design.columns);
  });
}

// What the null simulates, laid out flat: the months any of the comparisons scores,
// each once (their forecasts are made once a draw for all), and for each comparison
// where its months are among them, its outcomes and its scales.
struct Plan {
  Reach reach;
  std::size_t columns = 0;
  std::vector<std::size_t> start;  // a shared month's window: rows start..end of the running sums
  std::vector<std::size_t> end;
  std::vector<double> pairs;       // its length
  std::vector<double> weights;     // [month * columns + j]
  std::vector<std::size_t> outcome;  // its own outcome's month of y, from reach.lo
  struct Comparison {
    std::vector<std::size_t> at;  // in the shared months
    std::vector<double> factor;   // 2 s^2
    bool againstMean = true;
  };
  std::vector<Comparison> comparisons;
};

Plan planOf(const RefitDesign& design, std::span<const NestedComparison> comparisons) {
  Plan plan;
  std::vector<std::size_t> months;
  for (const NestedComparison& c : comparisons) months.insert(months.end(), c.months.begin(), c.months.end());
  std::sort(months.begin(), months.end());
  months.erase(std::unique(months.begin(), months.end()), months.end());
  plan.reach = reachOf(design, months);
  plan.columns = static_cast<std::size_t>(design.columns);
  for (std::size_t i : months) {
    const RefitDesign::Month& m = design.months[i];
    plan.start.push_back(static_cast<std::size_t>(m.first - plan.reach.lo));
    plan.end.push_back(static_cast<std::size_t>(m.last + 1 - plan.reach.lo));
    plan.pairs.push_back(m.last - m.first + 1);
    plan.weights.insert(plan.weights.end(), m.weights.begin(), m.weights.end());
    plan.outcome.push_back(static_cast<std::size_t>(m.outcome - plan.reach.lo));
  }
  for (const NestedComparison& c : comparisons) {
    Plan::Comparison& p = plan.comparisons.emplace_back();
    p.againstMean = c.againstMean;
    for (std::size_t n = 0; n < c.months.size(); ++n) {
      p.at.push_back(static_cast<std::size_t>(std::lower_bound(months.begin(), months.end(), c.months[n]) - months.begin()));
      p.factor.push_back(2 * c.scales[n] * c.scales[n]);
    }
  }
  return plan;
}

// The null's draws are simulated kBlockDraws side by side, each quantity laid out
// [month][draw], so that every step is one short loop over the draws the compiler
// makes vector instructions of; every draw still sums in its own order, whichever
// block and thread it falls to.
constexpr int kBlockDraws = 8;
constexpr std::size_t kB = kBlockDraws;

// The projections of the null's t, folded: month t and month T - 1 - t of a cosine
// j are equal for even j and opposite for odd j, so the projections on odd j are
// those of x_t - x_{T-1-t} and on even j those of x_t + x_{T-1-t} over the first
// half of the months, half the work. In single precision, kCosineBlock cosines at a
// time: the sums then stay in vector registers, and a null needs the t's
// distribution, not their last bits.
constexpr int kCosineBlock = 4;

// One parity's cosines over the first half of the months, [t][q], padded with zeros
// to whole blocks.
struct HalfCosines {
  int count = 0;
  int padded = 0;
  std::vector<float> values;
};

struct FoldedCosines {
  int length = 0;
  int half = 0;  // ceil(T / 2)
  int count = 0;
  HalfCosines odd;   // j = 1, 3, 5, ...
  HalfCosines even;  // j = 2, 4, ...
};

HalfCosines halfCosines(const std::vector<double>& cosines, int half, int count, int firstJ) {
  HalfCosines h;
  h.count = (count - firstJ + 2) / 2;
  h.padded = (h.count + kCosineBlock - 1) / kCosineBlock * kCosineBlock;
  h.values.assign(static_cast<std::size_t>(half) * static_cast<std::size_t>(h.padded), 0.0f);
  for (std::size_t t = 0; t < static_cast<std::size_t>(half); ++t)
    for (std::size_t q = 0; q < static_cast<std::size_t>(h.count); ++q) {
      const std::size_t j = static_cast<std::size_t>(firstJ - 1) + 2 * q;  // column of cosine j
      h.values[t * static_cast<std::size_t>(h.padded) + q] =
          static_cast<float>(cosines[t * static_cast<std::size_t>(count) + j]);
    }
  return h;
}

FoldedCosines foldedCosines(SimulationCache& cache, int length, int count) {
  const std::vector<double>& cosines = cachedEwcCosines(cache, length, count);
  FoldedCosines f;
  f.length = length;
  f.half = (length + 1) / 2;
  f.count = count;
  f.odd = halfCosines(cosines, f.half, count, 1);
  f.even = halfCosines(cosines, f.half, count, 2);
  return f;
}

// The sum of the squared projections of kBlockDraws folded series, [t][draw], on one
// parity's cosines, added to `squares`.
void addSquaredProjections(const float* x, int half, const HalfCosines& c, std::array<double, kB>& squares) {
  for (int qb = 0; qb < c.padded; qb += kCosineBlock) {
    float lambda[kB][kCosineBlock] = {};
    for (int t = 0; t < half; ++t) {
      const float* cos = &c.values[static_cast<std::size_t>(t) * static_cast<std::size_t>(c.padded) + static_cast<std::size_t>(qb)];
      const float* v = x + static_cast<std::size_t>(t) * kB;
      for (std::size_t d = 0; d < kB; ++d)
        for (int q = 0; q < kCosineBlock; ++q) lambda[d][q] += cos[q] * v[d];
    }
    for (std::size_t d = 0; d < kB; ++d)
      for (int q = 0; q < kCosineBlock && qb + q < c.count; ++q) squares[d] += static_cast<double>(lambda[d][q]) * lambda[d][q];
  }
}

// What a block of draws is turned into, with room that is reused block after block.
struct BlockRoom {
  std::vector<double> changes;    // the monthly changes, [(t - lo) * kB + d]
  std::vector<double> y;          // [(t - lo) * kB + d]
  std::vector<double> sums;       // running sums of x_t y_t, [((t - lo) * columns + j) * kB + d], from lo
  std::vector<double> model;      // the refit's forecast, [shared month * kB + d]
  std::vector<double> mean;       // the prevailing mean of its window
  std::vector<double> gapToMean;  // (model - mean)(y - mean)
  std::vector<double> gapToNone;  // model y
  std::vector<float> sum;         // folded: x_t + x_{T-1-t}, [t * kB + d]
  std::vector<float> difference;  // x_t - x_{T-1-t}
};

constexpr double kMostChangeAutocorrelation = 0.99;

// The monthly changes of kBlockDraws rows of normal draws z, side by side in u,
// [i * kB + d]: u_0 = z_0, u_i = rho u_{i-1} + sqrt(1 - rho^2) z_i, for `count` months.
void blockChanges(const std::array<const float*, kB>& z, std::size_t count, double rho, std::vector<double>& u) {
  rho = std::isfinite(rho) ? std::clamp(rho, -kMostChangeAutocorrelation, kMostChangeAutocorrelation) : 0.0;
  const double innovation = std::sqrt(1 - rho * rho);
  u.resize(count * kB);
  if (count == 0) return;
  for (std::size_t d = 0; d < kB; ++d) u[d] = z[d][0];
  for (std::size_t i = 1; i < count; ++i)
    for (std::size_t d = 0; d < kB; ++d)
      u[i * kB + d] = rho * u[(i - 1) * kB + d] + innovation * static_cast<double>(z[d][i]);
}

// The outcomes of the block's draws, room.y = the sums of h consecutive monthly
// changes u for `span` months: one running sum a draw, the month's change added and
// the change h months before taken off.
void blockSums(const std::vector<double>& u, std::size_t span, std::size_t h, BlockRoom& room) {
  room.y.resize(span * kB);
  std::array<double, kB> sum{};
  for (std::size_t i = 0; i < h; ++i)
    for (std::size_t d = 0; d < kB; ++d) sum[d] += u[i * kB + d];
  for (std::size_t i = 0; i < span; ++i) {
    std::copy_n(sum.begin(), kB, &room.y[i * kB]);
    if (i + 1 == span) break;
    for (std::size_t d = 0; d < kB; ++d) sum[d] += u[(i + h) * kB + d] - u[i * kB + d];
  }
}

// Each draw's outcomes, from row r's normal draws, over the months the comparisons
// reach.
void blockOutcomes(SimulationCache& cache, const RefitDesign& design, const Reach& reach, int first, int draws,
                   std::uint64_t seed, int poolLength, BlockRoom& room) {
  const std::size_t h = static_cast<std::size_t>(design.horizon);
  const std::size_t lo = static_cast<std::size_t>(reach.lo);
  const std::size_t span = static_cast<std::size_t>(reach.hi - reach.lo + 1);
  // A block past the last draw repeats the block's first draw, and is not read.
  std::array<const float*, kB> z{};
  for (std::size_t d = 0; d < kB; ++d) {
    const int r = first + static_cast<int>(d) < draws ? first + static_cast<int>(d) : first;
    z[d] = cache.normalRow(seed, draws, r, poolLength).data() + lo;
  }
  blockChanges(z, span + h - 1, design.changeAutocorrelation, room.changes);
  blockSums(room.changes, span, h, room);
}

// The refit's forecasts and its window's mean of the block's outcomes, by the
// running sums, for the shared months.
void blockForecasts(const RefitDesign& design, const Plan& plan, BlockRoom& room) {
  const std::size_t k = plan.columns;
  const std::size_t lo = static_cast<std::size_t>(plan.reach.lo);
  const std::size_t span = static_cast<std::size_t>(plan.reach.hi - plan.reach.lo + 1);
  room.sums.resize((span + 1) * k * kB);
  std::fill(room.sums.begin(), room.sums.begin() + static_cast<std::ptrdiff_t>(k * kB), 0.0);
  for (std::size_t i = 0; i < span; ++i) {
    const double* x = &design.rows[(lo + i) * k];
    std::array<double, kB> y;
    std::copy_n(&room.y[i * kB], kB, y.begin());
    const double* before = &room.sums[i * k * kB];
    double* after = &room.sums[(i + 1) * k * kB];
    for (std::size_t j = 0; j < k; ++j) {
      std::array<double, kB> next;
      for (std::size_t d = 0; d < kB; ++d) next[d] = before[j * kB + d] + x[j] * y[d];
      std::copy_n(next.begin(), kB, after + j * kB);
    }
  }
  const std::size_t months = plan.start.size();
  room.model.resize(months * kB);
  room.mean.resize(months * kB);
  for (std::size_t n = 0; n < months; ++n) {
    const double* end = &room.sums[plan.end[n] * k * kB];
    const double* start = &room.sums[plan.start[n] * k * kB];
    const double* w = &plan.weights[n * k];
    std::array<double, kB> model{};
    for (std::size_t j = 0; j < k; ++j)
      for (std::size_t d = 0; d < kB; ++d) model[d] += w[j] * (end[j * kB + d] - start[j * kB + d]);
    std::copy_n(model.begin(), kB, &room.model[n * kB]);
    for (std::size_t d = 0; d < kB; ++d) room.mean[n * kB + d] = (end[d] - start[d]) / plan.pairs[n];
  }
}

// For every shared month, (m - b)(y - b) with b the prevailing mean and with b = 0
// (no change): f less its factor 2 s^2, the same in every period.
void blockGaps(const Plan& plan, BlockRoom& room) {
  const std::size_t months = plan.start.size();
  room.gapToMean.resize(months * kB);
  room.gapToNone.resize(months * kB);
  for (std::size_t n = 0; n < months; ++n) {
    const double* model = &room.model[n * kB];
    const double* mean = &room.mean[n * kB];
    const double* y = &room.y[plan.outcome[n] * kB];
    for (std::size_t d = 0; d < kB; ++d) {
      room.gapToMean[n * kB + d] = (model[d] - mean[d]) * (y[d] - mean[d]);
      room.gapToNone[n * kB + d] = model[d] * y[d];
    }
  }
}

// f of month n of a comparison for each draw of the block.
std::array<double, kB> blockAdjusted(const Plan::Comparison& c, std::size_t n, const BlockRoom& room) {
  const double* gap = &(c.againstMean ? room.gapToMean : room.gapToNone)[c.at[n] * kB];
  std::array<double, kB> f;
  for (std::size_t d = 0; d < kB; ++d) f[d] = c.factor[n] * gap[d];
  return f;
}

// The null t of one comparison for each draw of the block: f of month t and of its
// mirror T - 1 - t folded as they are made. The folded series are not centred: each
// cosine sums to zero over the months, so f's mean adds nothing to a projection.
std::array<double, kB> blockTs(const Plan::Comparison& c, const FoldedCosines& cosines, BlockRoom& room) {
  const std::size_t length = c.at.size();
  const std::size_t half = static_cast<std::size_t>(cosines.half);
  room.sum.resize(half * kB);
  room.difference.resize(half * kB);
  float* sum = room.sum.data();
  float* difference = room.difference.data();
  double total[kB] = {};
  for (std::size_t t = 0; t < half; ++t) {
    const std::size_t mirror = length - 1 - t;
    const std::array<double, kB> a = blockAdjusted(c, t, room);
    const std::array<double, kB> b = mirror == t ? std::array<double, kB>{} : blockAdjusted(c, mirror, room);
    for (std::size_t d = 0; d < kB; ++d) {
      total[d] += a[d] + b[d];
      sum[t * kB + d] = static_cast<float>(a[d] + b[d]);
      difference[t * kB + d] = static_cast<float>(a[d] - b[d]);
    }
  }
  std::array<double, kB> squares{};
  addSquaredProjections(room.difference.data(), cosines.half, cosines.odd, squares);
  addSquaredProjections(room.sum.data(), cosines.half, cosines.even, squares);
  std::array<double, kB> t{};
  for (std::size_t d = 0; d < kB; ++d) {
    const double omega = squares[d] / cosines.count;
    const double stat = total[d] / static_cast<double>(length) / std::sqrt(omega / static_cast<double>(length));
    t[d] = omega > 0 && std::isfinite(stat) ? stat : 0.0;
  }
  return t;
}

// One set of outcomes y, of every pair month, through the block's steps as its first
// draw: its forecasts and mean in room.model and room.mean at kB strides.
BlockRoom laneOfOutcomes(const RefitDesign& design, const Plan& plan, std::span<const double> y) {
  BlockRoom room;
  const std::size_t span = static_cast<std::size_t>(plan.reach.hi - plan.reach.lo + 1);
  room.y.assign(span * kB, 0.0);
  for (std::size_t i = 0; i < span; ++i) room.y[i * kB] = y[static_cast<std::size_t>(plan.reach.lo) + i];
  blockForecasts(design, plan, room);
  blockGaps(plan, room);
  return room;
}

NestedComparison unscaled(std::span<const std::size_t> months) {
  NestedComparison c;
  c.months.assign(months.begin(), months.end());
  c.scales.assign(months.size(), 1.0);
  return c;
}

}  // namespace

std::vector<double> ar1HorizonSums(std::span<const float> normals, double rho, int horizon) {
  if (horizon < 1 || normals.size() < static_cast<std::size_t>(horizon)) return {};
  const std::size_t h = static_cast<std::size_t>(horizon);
  const std::size_t span = normals.size() - h + 1;
  BlockRoom room;
  std::array<const float*, kB> z;
  z.fill(normals.data());  // the one row in every lane
  blockChanges(z, normals.size(), rho, room.changes);
  blockSums(room.changes, span, h, room);
  std::vector<double> y(span);
  for (std::size_t i = 0; i < span; ++i) y[i] = room.y[i * kB];
  return y;
}

std::vector<double> designForecasts(const RefitDesign& design, std::span<const std::size_t> months,
                                    std::span<const double> y) {
  const NestedComparison c = unscaled(months);
  if (!fits(design, c) || y.size() != static_cast<std::size_t>(design.pairMonths())) return {};
  const Plan plan = planOf(design, std::span<const NestedComparison>(&c, 1));
  const BlockRoom room = laneOfOutcomes(design, plan, y);
  std::vector<double> out;
  for (std::size_t at : plan.comparisons[0].at) out.push_back(room.model[at * kB]);
  return out;
}

std::vector<double> clarkWestSeries(std::span<const double> modelErrors, std::span<const double> baselineErrors,
                                    std::span<const double> modelForecasts, std::span<const double> baselineForecasts) {
  const std::size_t n = modelErrors.size();
  if (baselineErrors.size() != n || modelForecasts.size() != n || baselineForecasts.size() != n) return {};
  std::vector<double> adjusted(n);
  for (std::size_t t = 0; t < n; ++t) {
    const double gap = baselineForecasts[t] - modelForecasts[t];
    adjusted[t] = baselineErrors[t] * baselineErrors[t] - (modelErrors[t] * modelErrors[t] - gap * gap);
  }
  return adjusted;
}

std::vector<double> designClarkWestSeries(const RefitDesign& design, const NestedComparison& comparison,
                                          std::span<const double> y) {
  if (!fits(design, comparison) || y.size() != static_cast<std::size_t>(design.pairMonths())) return {};
  const Plan plan = planOf(design, std::span<const NestedComparison>(&comparison, 1));
  const BlockRoom room = laneOfOutcomes(design, plan, y);
  std::vector<double> f;
  for (std::size_t n = 0; n < comparison.months.size(); ++n) f.push_back(blockAdjusted(plan.comparisons[0], n, room)[0]);
  return f;
}

std::vector<double> designPAbove(SimulationCache& cache, std::span<const double> stats, const RefitDesign& design,
                                 std::span<const NestedComparison> comparisons, int draws, std::uint64_t seed) {
  std::vector<double> p(comparisons.size(), kNaN);
  if (stats.size() != comparisons.size() || draws < 1 || comparisons.empty() ||
      !std::all_of(comparisons.begin(), comparisons.end(), [&](const NestedComparison& c) {
        return fits(design, c) && c.months.size() >= 2;
      }))
    return p;
  const Plan plan = planOf(design, comparisons);
  std::vector<FoldedCosines> cosines;
  for (const NestedComparison& c : comparisons) {
    const int length = static_cast<int>(c.months.size());
    cosines.push_back(foldedCosines(cache, length, ewcCosineCount(length, design.horizon)));
  }
  const int poolLength = design.pairMonths() + std::max(design.horizon, kClarkWestLongestHorizon) - 1;
  std::vector<std::vector<double>> nullT(comparisons.size(), std::vector<double>(static_cast<std::size_t>(draws)));
  constexpr int kChunk = 5 * kBlockDraws;
  cache.normalRow(seed, draws, 0, poolLength);  // the pool first, on every thread
  cache.workers().forEach(static_cast<std::size_t>((draws + kChunk - 1) / kChunk), [&](std::size_t chunk) {
    BlockRoom room;
    const int first = static_cast<int>(chunk) * kChunk;
    for (int block = first; block < std::min(first + kChunk, draws); block += kBlockDraws) {
      blockOutcomes(cache, design, plan.reach, block, draws, seed, poolLength, room);
      blockForecasts(design, plan, room);
      blockGaps(plan, room);
      for (std::size_t c = 0; c < comparisons.size(); ++c) {
        const std::array<double, kB> t = blockTs(plan.comparisons[c], cosines[c], room);
        for (int d = 0; d < kBlockDraws && block + d < draws; ++d)
          nullT[c][static_cast<std::size_t>(block + d)] = t[static_cast<std::size_t>(d)];
      }
    }
  });
  for (std::size_t c = 0; c < comparisons.size(); ++c) {
    const auto atLeast = std::count_if(nullT[c].begin(), nullT[c].end(), [&](double t) { return t >= stats[c]; });
    p[c] = static_cast<double>(atLeast) / draws;
  }
  return p;
}

std::vector<std::optional<ClarkWestTest>> clarkWestTests(SimulationCache& cache, const RefitDesign& design,
                                                         std::span<const NestedComparison> comparisons,
                                                         std::span<const std::vector<double>> adjusted) {
  std::vector<std::optional<ClarkWestTest>> tests(comparisons.size());
  if (adjusted.size() != comparisons.size()) return tests;
  std::vector<NestedComparison> simulated;
  std::vector<double> stats;
  for (std::size_t c = 0; c < comparisons.size(); ++c) {
    const std::vector<double>& f = adjusted[c];
    if (f.size() != comparisons[c].months.size() || !fits(design, comparisons[c])) continue;
    const std::optional<CalibratedTest> figures = calibratedFigures(cache, f, design.horizon);
    if (!figures) continue;
    ClarkWestTest test;
    test.mean = figures->mean;
    test.stat = figures->stat;
    test.cosines = figures->cosines;
    test.rho = figures->rho;
    test.block = figures->block;
    test.tooDependent = figures->tooDependent;
    tests[c] = test;
    simulated.push_back(comparisons[c]);
    stats.push_back(test.stat);
  }
  const std::vector<double> p = designPAbove(cache, stats, design, simulated, kClarkWestDraws, kClarkWestSeed);
  for (std::size_t c = 0, s = 0; c < tests.size(); ++c)
    if (tests[c]) tests[c]->pAbove = p[s++];
  return tests;
}

}  // namespace oxby::stats
