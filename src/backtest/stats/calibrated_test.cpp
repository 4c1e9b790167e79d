#include "backtest/stats/calibrated_test.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <numbers>
#include <vector>

#include "backtest/stats/ewc.h"
#include "backtest/stats/model_confidence_set.h"
#include "backtest/stats/test_size.h"

namespace oxby::stats {

namespace {

constexpr int kGridPoints = static_cast<int>(std::size(kAr1NullGrid));

// The most cosines any series whose AR(1) null is simulated at `length` months asks
// for: the rule's at the longest such series, or `count` where that is more.
int mostAr1Cosines(int length, int count) {
  return std::min(length - 1, std::max(ewcCosineCount(length + kAr1NullLengthStep, 3), count));
}

// The projections of kLanes series at once on cosines 1..most (laid out [t][j]):
// lambda[s * most + j - 1] = sum_t cos_j(t) centred[t * kLanes + s]. Four cosines of
// four series are summed side by side, each over t in order, so every projection is
// the sum the one-series loop makes, to the last bit, without its loads and stores of
// the running sums at every month.
constexpr int kLanes = 4;

void projectLanes(const double* centred, std::size_t length, const double* cosines, int most, double* lambda) {
  const auto stride = static_cast<std::size_t>(most);
  int j0 = 0;
  for (; j0 + 4 <= most; j0 += 4) {
    double acc[kLanes][4] = {};
    for (std::size_t t = 0; t < length; ++t) {
      const double* row = cosines + t * stride + j0;
      const double* c = centred + t * kLanes;
      for (int s = 0; s < kLanes; ++s)
        for (int j = 0; j < 4; ++j) acc[s][j] += row[j] * c[s];
    }
    for (int s = 0; s < kLanes; ++s)
      for (int j = 0; j < 4; ++j) lambda[static_cast<std::size_t>(s) * stride + static_cast<std::size_t>(j0 + j)] = acc[s][j];
  }
  for (; j0 < most; ++j0) {
    double acc[kLanes] = {};
    for (std::size_t t = 0; t < length; ++t)
      for (int s = 0; s < kLanes; ++s) acc[s] += cosines[t * stride + static_cast<std::size_t>(j0)] * centred[t * kLanes + static_cast<std::size_t>(s)];
    for (int s = 0; s < kLanes; ++s) lambda[static_cast<std::size_t>(s) * stride + static_cast<std::size_t>(j0)] = acc[s];
  }
}

// For kCalibratedDraws AR(1) series at grid point `point`, started from their
// stationary distribution, [r * (most + 1)]: the mean, then the running sums of the
// squared projections on cosines 1..most. One simulation serves every count of
// cosines up to `most`. Series r from row r of the pool of (kAr1NullSeed,
// kCalibratedDraws), made in chunks on the cache's threads, each writing its own places.
const std::vector<double>& ar1Projections(SimulationCache& cache, int length, int most, int point) {
  return cache.ewcAr1Projections.get({length, most, point}, [&] {
    const double rho = kAr1NullGrid[point];
    const std::vector<double>& cosines = cachedEwcCosines(cache, length, most);
    const std::size_t stride = static_cast<std::size_t>(most) + 1;
    const auto months = static_cast<std::size_t>(length);
    std::vector<double> out(static_cast<std::size_t>(kCalibratedDraws) * stride);
    constexpr int kChunk = 100;
    static_assert(kChunk % kLanes == 0 && kCalibratedDraws % kChunk == 0);
    cache.normalRow(kAr1NullSeed, kCalibratedDraws, 0, length);
    cache.workers().forEach(kCalibratedDraws / kChunk, [&](std::size_t c) {
      std::vector<double> centred(months * kLanes), lambda(static_cast<std::size_t>(most) * kLanes);
      const double start = 1.0 / std::sqrt(1.0 - rho * rho);
      for (int first = static_cast<int>(c) * kChunk; first < static_cast<int>(c + 1) * kChunk; first += kLanes) {
        // The series side by side, so that each one's recursion waits on itself only.
        const float* e[kLanes];
        double x[kLanes], sum[kLanes], means[kLanes];
        for (int s = 0; s < kLanes; ++s) {
          e[s] = cache.normalRow(kAr1NullSeed, kCalibratedDraws, first + s, length).data();
          sum[s] = x[s] = centred[static_cast<std::size_t>(s)] = start * e[s][0];
        }
        for (std::size_t t = 1; t < months; ++t)
          for (int s = 0; s < kLanes; ++s) sum[s] += x[s] = centred[t * kLanes + static_cast<std::size_t>(s)] = rho * x[s] + e[s][t];
        for (int s = 0; s < kLanes; ++s) means[s] = sum[s] / length;
        for (std::size_t t = 0; t < months; ++t)
          for (int s = 0; s < kLanes; ++s) centred[t * kLanes + static_cast<std::size_t>(s)] -= means[s];
        projectLanes(centred.data(), months, cosines.data(), most, lambda.data());
        for (int s = 0; s < kLanes; ++s) {
          const double* l = &lambda[static_cast<std::size_t>(s) * static_cast<std::size_t>(most)];
          double* into = &out[static_cast<std::size_t>(first + s) * stride];
          into[0] = means[s];
          for (int j = 0; j < most; ++j) into[j + 1] = (j > 0 ? into[j] : 0.0) + l[j] * l[j];
        }
      }
    });
    return out;
  });
}

// The sorted EWC t (`count` cosines) of those series.
const std::vector<double>& ar1Null(SimulationCache& cache, int length, int count, int point) {
  length = ar1NullLength(length, count);
  return cache.ewcAr1Nulls.get({length, count, point}, [&] {
    const int most = mostAr1Cosines(length, count);
    const std::vector<double>& projections = ar1Projections(cache, length, most, point);
    const std::size_t stride = static_cast<std::size_t>(most) + 1;
    std::vector<double> null(static_cast<std::size_t>(kCalibratedDraws));
    for (std::size_t r = 0; r < null.size(); ++r) {
      const double omega = projections[r * stride + static_cast<std::size_t>(count)] / count;
      const double t = projections[r * stride] / std::sqrt(omega / length);
      null[r] = omega > 0 && std::isfinite(t) ? t : 0.0;
    }
    std::sort(null.begin(), null.end());
    return null;
  });
}

// p-values of `stat` among sorted draws of its null.
NullPValues sharesOf(const std::vector<double>& sorted, double stat) {
  const double n = static_cast<double>(sorted.size());
  const auto atLeast = [&](double v) {
    return static_cast<double>(sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), v));
  };
  const auto atMost = [&](double v) {
    return static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), v) - sorted.begin());
  };
  const double size = std::fabs(stat);
  NullPValues p;
  p.twoSided = std::min(1.0, (atLeast(size) + atMost(-size)) / n);
  p.above = atLeast(stat) / n;
  p.below = atMost(stat) / n;
  return p;
}

NullPValues between(const NullPValues& low, const NullPValues& high, double weight) {
  const auto mix = [&](double a, double b) { return (1 - weight) * a + weight * b; };
  return {mix(low.twoSided, high.twoSided), mix(low.above, high.above), mix(low.below, high.below)};
}

// Counter-based uniform draw k of resample r in [0, 1): the same draws for every
// length and block length, so that a run makes no resample it does not use and any
// thread makes the same ones.
double sharedUniform(std::uint64_t r, std::uint64_t k) {
  std::uint64_t z = kBootstrapSeed + 0x9E3779B97F4A7C15ULL * (((r + 1) << 32) + k + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// ln(1 - 1/block): a block of geometric length with mean `block` is
// 1 + floor(ln(1 - u) / ln(1 - 1/block)) months long.
double runKeep(int block) { return block > 1 ? std::log(1.0 - 1.0 / block) : 0.0; }

// The length of block k of resample r, at most `longest` months.
std::int32_t blockRun(int r, std::uint64_t k, int block, double keep, int longest) {
  const double run =
      block > 1 ? 1 + std::floor(std::log(1.0 - sharedUniform(static_cast<std::uint64_t>(r), 2 * k + 1)) / keep) : 1;
  return static_cast<std::int32_t>(std::min(run, static_cast<double>(longest)));
}

// Hands visit(at, from, length) each stretch of resample r of `length` months in
// order: block k starts at a uniform month of the series, runs for run(k) months (cut
// at the end of the resample) and wraps round the end of the series.
template <typename Run, typename Visit>
void forEachStretch(int length, int r, Run run, Visit visit) {
  const auto row = static_cast<std::uint64_t>(r);
  int at = 0;
  for (std::uint64_t k = 0; at < length; ++k) {
    int from = std::min(static_cast<int>(sharedUniform(row, 2 * k) * length), length - 1);
    for (int left = std::min(static_cast<int>(run(k)), length - at); left > 0; from = 0) {
      const int piece = std::min(left, length - from);
      visit(at, from, piece);
      at += piece;
      left -= piece;
    }
  }
}

}  // namespace

std::vector<ResampleStretch> sharedStationaryResample(int length, int block, int r) {
  std::vector<ResampleStretch> stretches;
  // About one stretch a block, and one more where a block wraps round the end.
  stretches.reserve(static_cast<std::size_t>(std::max(length, 1) / std::max(block, 1) + 8));
  const double keep = runKeep(block);
  forEachStretch(
      length, r, [&](std::uint64_t k) { return blockRun(r, k, block, keep, length); },
      [&](int at, int from, int piece) { stretches.push_back({at, from, piece}); });
  return stretches;
}

int ar1NullLength(int length, int count) {
  if (length < 2 * kAr1NullLengthStep) return length;
  const int rounded = (length + kAr1NullLengthStep / 2) / kAr1NullLengthStep * kAr1NullLengthStep;
  return std::max(rounded, count + 1);
}

namespace {

// The partial sums of x's cosine terms turned back by their own month, for n = 0..T,
// [n][real parts j = 1..count, then imaginary parts]: Q_n = e^{-i pi j n / T} Z_n with
// Z_n = sqrt(2/T) sum_{u<n} e^{i pi j (u + 1/2) / T} x_u, and the plain partial sums of
// x beside them.
struct TurnedSums {
  std::vector<double> q;
  std::vector<double> plain;
};

TurnedSums turnedSums(std::span<const double> x, std::size_t nu, std::span<const double> shifts) {
  const std::size_t length = x.size();
  // cos and sin of pi m / 2T for m in 0..4T-1: the angles pi j (2u + 1) / 2T of the
  // terms, taken round the circle.
  const std::size_t turn = 4 * length;
  std::vector<double> cosine(turn), sine(turn);
  for (std::size_t m = 0; m < turn; ++m) {
    const double angle = std::numbers::pi * static_cast<double>(m) / static_cast<double>(2 * length);
    cosine[m] = std::cos(angle);
    sine[m] = std::sin(angle);
  }
  const double scale = std::sqrt(2.0 / static_cast<double>(length));
  TurnedSums out{std::vector<double>((length + 1) * 2 * nu, 0.0), std::vector<double>(length + 1, 0.0)};
  std::vector<double> re(nu, 0.0), im(nu, 0.0);
  for (std::size_t n = 1; n <= length; ++n) {
    const std::size_t u = n - 1;
    out.plain[n] = out.plain[u] + x[u];
    const double term = scale * x[u];
    for (std::size_t j = 0, m = 0; j < nu; ++j) {
      m += 2 * u + 1;  // below two turns: one turn off is enough
      if (m >= turn) m -= turn;
      re[j] += cosine[m] * term;
      im[j] += sine[m] * term;
    }
    // e^{-i phi} (re + i im) = (re cos phi + im sin phi) + i (im cos phi - re sin phi).
    const double* w = &shifts[n * 2 * nu];
    double* q = &out.q[n * 2 * nu];
    for (std::size_t j = 0; j < nu; ++j) {
      q[j] = re[j] * w[j] + im[j] * w[nu + j];
      q[nu + j] = im[j] * w[j] - re[j] * w[nu + j];
    }
  }
  return out;
}

// The EWC t of each of `resamples` resamples, appended to `out`. stretchesOf(i, visit)
// hands visit(at, from, length) each stretch of resample i in order and says whether
// the resample is one the t can be had of. A stretch from month `from` put at month
// `at` adds Re(W_{at + length} Q_to - W_at Q_from), W_b = e^{i pi j b / T}; the end of
// one stretch is the start of the next, so each boundary b takes W_b once, on Q of the
// stretch before less Q of the stretch after, and W runs through the resample in order.
template <typename StretchesOf>
void resampledTs(const TurnedSums& sums, std::span<const double> shifts, std::size_t nu, std::size_t resamples,
                 StretchesOf stretchesOf, std::vector<double>& out) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::size_t length = sums.plain.size() - 1;
  const std::size_t row = 2 * nu;
  std::vector<double> lambda(nu);
  for (std::size_t i = 0; i < resamples; ++i) {
    std::fill(lambda.begin(), lambda.end(), 0.0);
    double sum = 0;
    const double* before = nullptr;  // Q at the end of the stretch before, none at the start
    std::size_t end = 0;             // where the stretches so far end in the resample
    bool whole = true;
    const bool usable = stretchesOf(i, [&](int at, int start, int months) {
      if (static_cast<std::size_t>(at) != end || months < 1 || start < 0 ||
          static_cast<std::size_t>(start + months) > length) {
        whole = false;
        return;
      }
      const std::size_t from = static_cast<std::size_t>(start);
      const std::size_t to = from + static_cast<std::size_t>(months);
      sum += sums.plain[to] - sums.plain[from];
      const double* w = &shifts[end * row];
      const double* after = &sums.q[from * row];
      double* into = lambda.data();
      if (before) {
        for (std::size_t j = 0; j < nu; ++j)
          into[j] += w[j] * (before[j] - after[j]) - w[nu + j] * (before[nu + j] - after[nu + j]);
      } else {
        for (std::size_t j = 0; j < nu; ++j) into[j] -= w[j] * after[j] - w[nu + j] * after[nu + j];
      }
      before = &sums.q[to * row];
      end += static_cast<std::size_t>(months);
    });
    if (!usable || !whole || end != length) {
      out.push_back(kNaN);
      continue;
    }
    const double* w = &shifts[length * row];
    for (std::size_t j = 0; j < nu; ++j) lambda[j] += w[j] * before[j] - w[nu + j] * before[nu + j];
    double omega = 0;
    for (double v : lambda) omega += v * v;
    omega /= static_cast<double>(nu);
    const double n = static_cast<double>(length);
    out.push_back(omega > 0 ? sum / n / std::sqrt(omega / n) : kNaN);
  }
}

// The block lengths of resamples first..first+count-1 for mean block length `block`,
// enough to fill `longest` months: every series of that block length up to that length
// reads them, each cutting the resamples to its own months as it goes, so a run keeps
// one small table a block length instead of every resample's stretches.
constexpr int kRunsLengthStep = 256;

const BlockRuns& blockRuns(SimulationCache& cache, int block, int length, int first, int count) {
  const int longest = (length + kRunsLengthStep - 1) / kRunsLengthStep * kRunsLengthStep;
  return cache.bootstrapRuns.get({block, longest, first}, [&] {
    BlockRuns out;
    const double keep = runKeep(block);
    out.first.reserve(static_cast<std::size_t>(count) + 1);
    for (int r = first; r < first + count; ++r) {
      out.first.push_back(out.runs.size());
      int at = 0;
      for (std::uint64_t k = 0; at < longest; ++k) {
        out.runs.push_back(blockRun(r, k, block, keep, longest));
        at += out.runs.back();
      }
    }
    out.first.push_back(out.runs.size());
    return out;
  });
}

// p-values of `stat` among resampled t, sorted in place (a t that cannot be had counts
// as 0).
NullPValues sharesOfDraws(std::vector<double>& draws, double stat) {
  for (double& t : draws)
    if (!std::isfinite(t)) t = 0;
  std::sort(draws.begin(), draws.end());
  return sharesOf(draws, stat);
}

// Every p-value of the first round far enough above 5 % that the rest of the
// resamples would not bring it below: the smaller one-sided p above
// kBootstrapStopBeyond (the two-sided p is at least that, the other one-sided about one
// less it).
bool clearlyAbove(const NullPValues& p) { return std::min(p.above, p.below) > kBootstrapStopBeyond; }

NullPValues bootstrapPValues(SimulationCache& cache, std::span<const double> d, double mean, double stat, int count,
                             int block) {
  const int length = static_cast<int>(d.size());
  std::vector<double> centred(d.begin(), d.end());
  for (double& v : centred) v -= mean;
  const std::vector<double>& shifts =
      cache.ewcShifts.get({length, count}, [&] { return ewcShiftTable(length, count); });
  const TurnedSums sums = turnedSums(centred, static_cast<std::size_t>(count), shifts);
  const auto round = [&](int first, int size, std::vector<double>& draws) {
    const BlockRuns& runs = blockRuns(cache, block, length, first, size);
    resampledTs(sums, shifts, static_cast<std::size_t>(count), static_cast<std::size_t>(size),
                [&](std::size_t i, auto visit) {
                  const std::int32_t* run = &runs.runs[runs.first[i]];
                  forEachStretch(length, first + static_cast<int>(i), [&](std::uint64_t k) { return run[k]; }, visit);
                  return true;
                },
                draws);
  };
  std::vector<double> draws;
  round(0, kBootstrapFirstRound, draws);
  std::vector<double> sorted = draws;
  const NullPValues first = sharesOfDraws(sorted, stat);
  if (clearlyAbove(first)) return first;
  round(kBootstrapFirstRound, kCalibratedDraws - kBootstrapFirstRound, draws);
  return sharesOfDraws(draws, stat);
}

bool allFinite(std::span<const double> x) {
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

const std::vector<double>& cachedEwcCosines(SimulationCache& cache, int length, int count) {
  return cache.ewcCosines.get({length, count}, [&] { return ewcCosines(length, count); });
}

std::vector<double> ewcShiftTable(int length, int count) {
  const std::size_t nu = static_cast<std::size_t>(std::max(count, 0));
  std::vector<double> table(static_cast<std::size_t>(std::max(length + 1, 0)) * 2 * nu);
  for (int b = 0; b <= length; ++b) {
    double* row = &table[static_cast<std::size_t>(b) * 2 * nu];
    for (std::size_t j = 0; j < nu; ++j) {
      // j b taken modulo 2T first, so every angle is within one turn.
      const long turns = static_cast<long>(j + 1) * b % (2L * length);
      const double angle = std::numbers::pi * static_cast<double>(turns) / length;
      row[j] = std::cos(angle);
      row[nu + j] = std::sin(angle);
    }
  }
  return table;
}

std::vector<double> resampledEwcTs(std::span<const double> x,
                                   const std::vector<std::vector<ResampleStretch>>& resamples, int count,
                                   std::span<const double> shifts) {
  const std::size_t length = x.size();
  const std::size_t nu = static_cast<std::size_t>(std::max(count, 0));
  std::vector<double> out;
  out.reserve(resamples.size());
  if (length < 2 || nu < 1 || nu >= length || shifts.size() != (length + 1) * 2 * nu) {
    out.assign(resamples.size(), std::numeric_limits<double>::quiet_NaN());
    return out;
  }
  resampledTs(turnedSums(x, nu, shifts), shifts, nu, resamples.size(),
              [&](std::size_t i, auto visit) {
                for (const ResampleStretch& s : resamples[i]) visit(s.at, s.from, s.length);
                return !resamples[i].empty();
              },
              out);
  return out;
}

double biasCorrectedAutocorrelation(double rho, int length) {
  return std::clamp(rho + (1 + 3 * rho) / length, -0.99, 0.99);
}

NullPValues ar1NullPValues(SimulationCache& cache, double stat, int length, int cosines, double rho) {
  rho = std::clamp(rho, kAr1NullGrid[0], kAr1NullGrid[kGridPoints - 1]);
  const int high = std::clamp(static_cast<int>(std::upper_bound(std::begin(kAr1NullGrid), std::end(kAr1NullGrid), rho) -
                                               std::begin(kAr1NullGrid)),
                              1, kGridPoints - 1);
  const int low = high - 1;
  const double weight = (rho - kAr1NullGrid[low]) / (kAr1NullGrid[high] - kAr1NullGrid[low]);
  const NullPValues below = sharesOf(ar1Null(cache, length, cosines, low), stat);
  if (weight <= 0) return below;
  return between(below, sharesOf(ar1Null(cache, length, cosines, high), stat), weight);
}

StricterNull CalibratedTest::stricter() const {
  return bootstrap.twoSided > ar1.twoSided ? StricterNull::bootstrap : StricterNull::ar1;
}

bool CalibratedTest::significantTwoSided() const {
  return !tooDependent && ar1.twoSided < kCalibratedLevel && bootstrap.twoSided < kCalibratedLevel;
}

bool CalibratedTest::significantAbove() const {
  return !tooDependent && ar1.above < kCalibratedLevel && bootstrap.above < kCalibratedLevel;
}

bool CalibratedTest::significantBelow() const {
  return !tooDependent && ar1.below < kCalibratedLevel && bootstrap.below < kCalibratedLevel;
}

std::optional<CalibratedTest> calibratedFigures(SimulationCache& cache, std::span<const double> d, int horizon) {
  if (d.size() < 8 || !allFinite(d)) return std::nullopt;
  const auto [least, most] = std::minmax_element(d.begin(), d.end());
  if (*least == *most) return std::nullopt;
  const int length = static_cast<int>(d.size());
  CalibratedTest test;
  test.cosines = ewcCosineCount(length, horizon);
  std::vector<double> scratch;
  test.stat = ewcMeanT(d, cachedEwcCosines(cache, length, test.cosines), test.cosines, scratch);
  if (!std::isfinite(test.stat)) return std::nullopt;
  double sum = 0;
  for (double v : d) sum += v;
  test.mean = sum / length;
  test.rho = firstOrderAutocorrelation(d);
  test.rhoCorrected = biasCorrectedAutocorrelation(test.rho, length);
  test.block = stationaryBlockLength(length, horizon, test.rho);
  test.tooDependent = length < kFewestBootstrapBlocks * test.block;
  return test;
}

std::optional<CalibratedTest> calibratedMeanTest(SimulationCache& cache, std::span<const double> d, int horizon) {
  std::optional<CalibratedTest> test = calibratedFigures(cache, d, horizon);
  if (!test) return std::nullopt;
  const int length = static_cast<int>(d.size());
  test->ar1 = ar1NullPValues(cache, test->stat, length, test->cosines, test->rhoCorrected);
  test->bootstrap = bootstrapPValues(cache, d, test->mean, test->stat, test->cosines, test->block);
  return test;
}

}  // namespace oxby::stats
