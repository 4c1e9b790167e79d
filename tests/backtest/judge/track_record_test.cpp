#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>

#include "backtest/judge/backtest_scores.h"
#include "backtest/run/equity_timing.h"
#include "backtest/run/forecast_family.h"
#include "backtest/run/monthly_history.h"
#include "backtest/run/portfolio_returns.h"
#include "backtest/write/refit_report.h"
#include "backtest/stats/newey_west_reference.h"
#include "backtest/stats/calibrated_test.h"
#include "backtest/stats/distributions.h"
#include "backtest/stats/model_confidence_set.h"
#include "backtest/stats/primary_test.h"
#include "backtest/stats/random_draws.h"
#include "backtest/stats/test_size.h"
#include "backtest/judge/track_record.h"
#include "backtest/run/walk_forward_refit.h"
#include "forecast/regression_models.h"
#include "support/history_cut.h"
#include "support/simulations.h"
#include "backtest/write/forecast_files.h"
#include "backtest/write/track_record_report.h"

namespace oxby::backtest {
namespace {

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

// The whole table as the tool reads it, earnings and dividends three months late,
// refitted on 240 months: every forecast, baseline and score of the track record.
struct WholeTable {
  MonthlyHistory history;
  BacktestResult fixed;
  RefitRun refit;
  std::array<ModelFamily, kModelCount> families;
  std::vector<ScoreRow> scores;
};

const WholeTable& wholeTable() {
  static const WholeTable table = [] {
    WholeTable t;
    const HistoryLoad load = loadHistory(kRoot / "data/source/us-monthly.csv");
    EXPECT_TRUE(load.ok()) << load.error;
    t.history = load.history;
    t.fixed = runBacktest(t.history, programModels());
    t.refit = runRefit(oxby::testing::runResources(), t.history, t.fixed, programModels(), RefitWindow{240});
    t.families = forecastFamilies(t.history, t.fixed, &t.refit);
    t.scores = scoreRows(oxby::testing::runResources(), t.history, t.fixed, t.families);
    return t;
  }();
  return table;
}

// Every verdict of the whole table stands on the primary test under both its nulls: a
// side is better where both p-values fall below 5 %, and the verdict is withheld only
// where the bootstrap has fewer than 8 blocks. The measured size beside each verdict
// repeats from its seed; on the same series the old Newey-West test with h - 1 lags
// says "significant" far more often than 5 %.
TEST(TrackRecord, EveryVerdictStandsOnBothNulls) {
  const WholeTable& t = wholeTable();
  ASSERT_GT(t.scores.size(), 400u);
  int judged = 0;
  int withheld = 0;
  double primarySum = 0;
  double neweyWestSum = 0;
  for (const ScoreRow& row : t.scores) {
    for (bool squared : {false, true}) {
      const LossScore& s = squared ? row.squared : row.absolute;
      SCOPED_TRACE(columnKey(row.model, row.forecast) + " " + periodKey(row.period) + " " + sourceInfo(row.baseline).key +
                   (squared ? " sq" : " abs"));
      if (s.verdict == Verdict::TooFew || s.verdict == Verdict::Untested) continue;
      ASSERT_TRUE(s.primary);
      const int horizon = modelInfo(row.model).horizon;
      const std::vector<double> d = lossDifferences(t.history, t.fixed, t.families[static_cast<std::size_t>(row.model - 1)],
                                                    row.forecast, row.baseline, row.period, squared);
      ASSERT_EQ(static_cast<int>(d.size()), row.months);
      const int block = stats::stationaryBlockLength(row.months, horizon, stats::firstOrderAutocorrelation(d));
      EXPECT_EQ(s.primary->tooDependent, row.months < stats::kFewestBootstrapBlocks * block);
      if (s.verdict == Verdict::TooDependent) {
        EXPECT_TRUE(s.primary->tooDependent);
        ++withheld;
        continue;
      }
      EXPECT_EQ(decided(s.verdict), s.primary->pTwoSidedAr1 < 0.05 && s.primary->pTwoSidedBootstrap < 0.05);
      EXPECT_EQ(stats::measuredSize(oxby::testing::simulations(), d, horizon), s.size);  // repeats from its seed
      primarySum += s.size;
      neweyWestSum += oxby::testing::measuredSizeNeweyWest(d, horizon);
      ++judged;
    }
  }
  ASSERT_GT(judged, 400);
  EXPECT_LT(withheld, judged);
  // The same holds for each refit against its fixed twin and for Clark-West (one-sided).
  auto holds = [](Verdict v, const std::optional<stats::MeanTest>& test, bool oneSided) {
    if (v == Verdict::TooFew || v == Verdict::Untested) return true;
    if (test->tooDependent) return v == Verdict::TooDependent;
    const bool both = oneSided ? test->pOneSidedAboveAr1 < 0.05 && test->pOneSidedAboveBootstrap < 0.05
                               : test->pTwoSidedAr1 < 0.05 && test->pTwoSidedBootstrap < 0.05;
    return decided(v) == both;
  };
  for (const RefitComparison& c : compareWithFixed(oxby::testing::simulations(), t.history, t.fixed, t.refit)) {
    EXPECT_TRUE(holds(c.absolute.verdict, c.absolute.primary, false)) << std::string(modelInfo(c.model).key);
    EXPECT_TRUE(holds(c.squared.verdict, c.squared.primary, false)) << std::string(modelInfo(c.model).key);
  }
  // Clark-West's verdict rests on its bootstrap blocks, not on its measured size.
  int clarkWest = 0;
  for (const ScoreRow& row : t.scores) {
    if (row.clarkWestVerdict == Verdict::Untested) continue;
    ++clarkWest;
    if (row.clarkWestVerdict == Verdict::TooFew) continue;
    ASSERT_TRUE(row.clarkWest) << columnKey(row.model, row.forecast);
    EXPECT_EQ(row.clarkWestVerdict == Verdict::TooDependent, row.clarkWest->tooDependent)
        << columnKey(row.model, row.forecast);
    EXPECT_TRUE(std::isfinite(row.clarkWestSize)) << columnKey(row.model, row.forecast);
  }
  EXPECT_EQ(clarkWest, 12 * 3 * 2);  // each refit, period and nested baseline
  // On these series the Newey-West test's false alarms run at several times 5 %.
  EXPECT_GT(neweyWestSum / judged, 2 * primarySum / judged);
  EXPECT_GT(neweyWestSum / judged, 0.15);
}

// No forecast of a family reads anything after its month: the prevailing mean, the
// restricted forecasts and the combinations, whose weights count an error only once
// its outcome is published, are the same bit for bit on the history cut at a month.
TEST(TrackRecord, NoForecastReadsAhead) {
  const WholeTable& t = wholeTable();
  const int n = 500;
  const MonthlyHistory cut = oxby::testing::cutAt(t.history, n);
  const BacktestResult fixed = runBacktest(cut, programModels());
  const RefitRun refit = runRefit(oxby::testing::runResources(), cut, fixed, programModels(), RefitWindow{240});
  const auto families = forecastFamilies(cut, fixed, &refit);
  ASSERT_FALSE(fixed.months.empty());
  for (std::size_t i = 0; i < families.size(); ++i) {
    const ModelFamily& a = families[i];
    const ModelFamily& b = t.families[i];
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (std::size_t j = 0; j < a.tracks.size(); ++j) {
      SCOPED_TRACE(columnKey(a.model, a.tracks[j].source));
      ASSERT_EQ(a.tracks[j].source, b.tracks[j].source);
      for (std::size_t row = 0; row < fixed.months.size(); ++row) {
        EXPECT_EQ(a.tracks[j].has(row), b.tracks[j].has(row));
        if (a.tracks[j].has(row)) {
          EXPECT_EQ(a.tracks[j].ratio[row], b.tracks[j].ratio[row]);
        }
      }
    }
  }
}

// The combinations of a month: mean and median of the fixed model, its refit and the
// baselines; the weighted one lies within them, and where no error is known yet it
// is their mean.
TEST(TrackRecord, CombinationsOfTheMonthsForecasts) {
  const WholeTable& t = wholeTable();
  const ModelFamily& f = t.families[8];  // bill rate, 1 year: no change and the prevailing mean
  const std::vector<double>& fixed = f.track(SourceId::Model)->ratio;
  const std::vector<double>& refit = f.track(SourceId::Refit)->ratio;
  const std::vector<double>& noChange = f.track(SourceId::NoChange)->ratio;
  const std::vector<double>& mean = f.track(SourceId::PrevailingMean)->ratio;
  int combined = 0;
  bool firstCombined = true;
  for (std::size_t row = 0; row < t.fixed.months.size(); ++row) {
    const double c[4]{fixed[row], refit[row], noChange[row], mean[row]};
    const bool all = std::all_of(std::begin(c), std::end(c), [](double v) { return std::isfinite(v); });
    const double combinedMean = f.track(SourceId::Mean)->ratio[row];
    ASSERT_EQ(all, std::isfinite(combinedMean)) << row;
    if (!all) continue;
    ++combined;
    std::vector<double> sorted(std::begin(c), std::end(c));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_DOUBLE_EQ(combinedMean, (c[0] + c[1] + c[2] + c[3]) / 4);
    EXPECT_DOUBLE_EQ(f.track(SourceId::Median)->ratio[row], (sorted[1] + sorted[2]) / 2);
    const double weighted = f.track(SourceId::Weighted)->ratio[row];
    EXPECT_GE(weighted, sorted.front() - 1e-12);
    EXPECT_LE(weighted, sorted.back() + 1e-12);
    if (firstCombined) {
      EXPECT_EQ(weighted, combinedMean);  // no outcome of the candidates is out yet
    }
    firstCombined = false;
  }
  EXPECT_GT(combined, 400);

  // The forecasts file holds every one of them at full precision, blank where none.
  const std::string csv = forecastsCsv(t.history, t.fixed, t.families);
  const std::string header = csv.substr(0, csv.find('\n'));
  std::size_t columns = 1;
  for (const ModelFamily& family : t.families) columns += family.tracks.size();
  EXPECT_EQ(static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1, columns);
  EXPECT_NE(header.find(",tbill_12m,tbill_12m_refit,tbill_12m_mean,tbill_12m_median,tbill_12m_dmspe,"
                        "tbill_12m_no_change,tbill_12m_prevailing_mean,"),
            std::string::npos);
  EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), t.fixed.months.size() + 1);
  EXPECT_NE(csv.find("\n" + t.history.label(t.fixed.months[0].k) + ","), std::string::npos);
}

// The restricted S&P 500 forecasts: never below the zero-premium floor, the fixed one
// otherwise unchanged, and the refit's slopes all of the fixed model's signs.
TEST(TrackRecord, RestrictedForecasts) {
  const WholeTable& t = wholeTable();
  const MonthlyHistory& h = t.history;
  // Bills at a 4 % discount rate for 3 months, against a 3 % dividend yield.
  MonthlyHistory flat = h;
  flat.of(kTBill)[100] = 4.0f;
  flat.of(kSPDivM)[100] = 3.0f;
  const double billMonth = 365.0 * 4 / (360.0 - 3.6) / 1200;
  EXPECT_NEAR(zeroPremiumRatio(flat, 3, 100), std::pow(1 + billMonth, 3) - 0.03 * 3 / 12, 1e-12);

  for (int m = 1; m <= 3; ++m) {
    const ModelFamily& f = t.families[static_cast<std::size_t>(m - 1)];
    const std::vector<double>& fixed = f.track(SourceId::Model)->ratio;
    const std::vector<double>& floored = f.track(SourceId::ModelRestricted)->ratio;
    int raised = 0;
    for (std::size_t row = 0; row < t.fixed.months.size(); ++row) {
      const double floor = zeroPremiumRatio(h, modelInfo(m).horizon, t.fixed.months[row].k);
      EXPECT_EQ(floored[row], std::max(fixed[row], floor));
      raised += floored[row] > fixed[row] ? 1 : 0;
      if (std::isfinite(f.track(SourceId::RefitRestricted)->ratio[row])) {
        EXPECT_GE(f.track(SourceId::RefitRestricted)->ratio[row], floor);
      }
    }
    EXPECT_GT(raised, 0) << m;  // the fixed models call falls below bills after 1989
  }
  const TermHistory terms(h);
  const RegressionModel& model = kRegressionModels[2];
  for (int k : {300, 500, 700}) {
    const RefitFit free = refitModel(terms, h, 3, k, RefitWindow{240});
    const RefitFit restricted = refitSignRestricted(terms, h, 3, k, RefitWindow{240});
    ASSERT_EQ(restricted.status, RefitStatus::kRefitted);
    bool dropped = false;
    for (int j = 1; j <= model.termCount; ++j) {
      const double c = restricted.coefficient[static_cast<std::size_t>(j)];
      EXPECT_GE(c * model.terms[static_cast<std::size_t>(j - 1)].coefficient, 0) << k << " term " << j;
      dropped = dropped || c == 0;
    }
    if (!dropped) {
      EXPECT_EQ(restricted.forecast, free.forecast);
    }
  }
}

// The investor timing stocks by a forecast: a forecast far below bills keeps him in
// bills, one far above holds 150 % in stocks, and one in between sets the weight to the
// expected excess return over three times the variance of the last 60 months.
TEST(TrackRecord, EquityWeightFollowsTheForecast) {
  const WholeTable& t = wholeTable();
  const MonthlyHistory& h = t.history;
  const std::size_t row = 300;
  const int k = t.fixed.months[row].k;
  const MonthReturns next = monthReturns(h, k + 1);
  double sum = 0;
  double squares = 0;
  for (int s = k - 59; s <= k; ++s) {
    sum += monthReturns(h, s).stocks;
    squares += monthReturns(h, s).stocks * monthReturns(h, s).stocks;
  }
  const double variance = (squares - sum * sum / 60) / 59;
  const double middle = 1.01;  // 1 % over three months
  const double excess = std::pow(middle, 1.0 / 3) - 1 + h.at(kSPDivM, k) / 1200 - next.bills;
  struct Case {
    double ratio;
    double weight;
  };
  for (const Case& c : {Case{0.5, 0.0}, Case{2.0, 1.5}, Case{middle, std::clamp(excess / (3 * variance), 0.0, 1.5)}}) {
    SCOPED_TRACE(c.ratio);
    std::vector<double> ratio(t.fixed.months.size(), std::nan(""));
    ratio[row] = c.ratio;
    const std::vector<double> r = timedReturns(h, t.fixed, ratio, 3);
    EXPECT_NEAR(r[row], next.bills + c.weight * (next.stocks - next.bills), 1e-15);
    EXPECT_TRUE(std::isnan(r[row + 1]));
  }
  // A forecast that holds the same weights as its baseline gains nothing.
  const ModelFamily& f = t.families[0];
  const std::vector<double> a = timedReturns(h, t.fixed, f.track(SourceId::Model)->ratio, 3);
  EXPECT_EQ(certaintyEquivalentGain(h, t.fixed, a, a, Period::All), 0.0);
}

// A comparison's verdict: too few months, a mean loss difference beyond chance either
// way, none, and a series so persistent that the test's measured size leaves 2 to 9 %.
TEST(TrackRecord, VerdictsOfALossDifference) {
  stats::NormalDraws noise(7);
  auto series = [&](int n, double mean, double rho) {
    std::vector<double> d(static_cast<std::size_t>(n));
    double x = 0;
    for (double& v : d) {
      x = rho * x + noise.next();
      v = mean + x;
    }
    return d;
  };
  struct Case {
    int months;
    double mean;
    double rho;
    Verdict verdict;
  };
  for (const Case& c : {Case{20, -1, 0, Verdict::TooFew}, Case{240, -1, 0, Verdict::ModelBetter},
                        Case{240, 1, 0, Verdict::BaselineBetter}, Case{30, 0, 0.99, Verdict::TooDependent}}) {
    SCOPED_TRACE(::testing::Message() << c.months << " " << c.mean << " " << c.rho);
    const LossScore s = lossScore(oxby::testing::simulations(), series(c.months, c.mean, c.rho), 3);
    EXPECT_EQ(s.verdict, c.verdict) << s.size;
    EXPECT_EQ(s.primary.has_value(), c.verdict != Verdict::TooFew);
  }
  // A wave around nothing: the test finds no difference.
  std::vector<double> wave(240);
  for (std::size_t t = 0; t < wave.size(); ++t) wave[t] = std::sin(static_cast<double>(t));
  EXPECT_EQ(lossScore(oxby::testing::simulations(), wave, 3).verdict, Verdict::NoDifference);
}

// Each confidence set holds every candidate of its family once, keeps the one left last
// (MCS p-value 1) and exactly those whose p-value reaches the 10 % level; the file has a
// row per member.
TEST(TrackRecord, ConfidenceSetsAndPortfolioTests) {
  const WholeTable& t = wholeTable();
  const PortfolioTracks tracks = portfolioTracks(t.history, t.fixed);
  const TrackRecord r = trackRecord(oxby::testing::runResources(), t.history, t.fixed, tracks, nullptr, t.families, t.scores);
  std::map<std::tuple<int, Period, Loss>, std::vector<const ConfidenceMember*>> sets;
  for (const ConfidenceMember& c : r.confidence) sets[{c.model, c.period, c.loss}].push_back(&c);
  EXPECT_EQ(sets.size(), 12u * 3 * 2);
  for (const auto& [key, members] : sets) {
    const ModelFamily& f = t.families[static_cast<std::size_t>(std::get<0>(key) - 1)];
    EXPECT_EQ(members.size(), f.tracks.size());
    int last = 0;
    for (const ConfidenceMember* c : members) {
      EXPECT_EQ(c->inSet, c->pValue >= kConfidenceLevel) << sourceInfo(c->source).key;
      last += c->pValue == 1.0 ? 1 : 0;
    }
    EXPECT_EQ(last, 1);
  }
  const std::string csv = confidenceSetCsv(r);
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "target,horizon,period,loss,forecast,in_set,p_value");
  EXPECT_EQ(static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n')), r.confidence.size() + 1);
  EXPECT_NE(csv.find("\nsp500,12,out_of_sample,sq,dmspe,"), std::string::npos);

  // Against bills, whose return above bills is nil, the difference is the portfolio's own
  // Sharpe ratio; each suggested portfolio meets the three benchmarks in each period.
  int tests = 0;
  for (const PortfolioTest& p : r.portfolioTests) {
    ++tests;
    ASSERT_TRUE(p.difference) << p.portfolio;
    if (p.against == PortfolioKind::Bills) {
      EXPECT_EQ(p.difference->difference, p.sharpe);
    } else {
      EXPECT_NEAR(p.difference->difference, p.sharpe - p.againstSharpe, 1e-12);
    }
  }
  EXPECT_EQ(tests, 2 * 3 * 3);
  EXPECT_EQ(r.portfolioCers.size(), 6u * 3);
}


// The monthly returns above bills of a portfolio over the years it held in a period.
std::vector<double> returnsAboveBills(const MonthlyHistory& h, const PortfolioTracks& tracks, const std::string& key,
                                      Period p) {
  auto monthly = [&](const PortfolioTrack& track) {
    std::vector<double> out;
    for (const HeldYear& y : track.years) {
      if (!heldInPeriod(h, y.december, p)) continue;
      double before = 1;
      for (double value : y.value) {
        out.push_back(value / before - 1.0);
        before = value;
      }
    }
    return out;
  };
  const std::vector<double> bills = monthly(tracks[static_cast<std::size_t>(PortfolioKind::Bills)]);
  for (const PortfolioTrack& track : tracks) {
    if (portfolioKey(track.kind) != key) continue;
    std::vector<double> r = monthly(track);
    for (std::size_t t = 0; t < r.size(); ++t) r[t] -= bills[t];
    return r;
  }
  return {};
}

// The portfolio tests are two-sided, against bills as against the other benchmarks: a
// suggested portfolio that did worse beyond chance is as much news as one that did
// better. Against bills the primary test of the mean return above bills gives the p
// (its statistic is the ratio over its standard error), against the others the normal.
TEST(TrackRecord, PortfolioTestsAreTwoSided) {
  const WholeTable& t = wholeTable();
  const PortfolioTracks tracks = portfolioTracks(t.history, t.fixed);
  const TrackRecord r = trackRecord(oxby::testing::runResources(), t.history, t.fixed, tracks, nullptr, t.families, t.scores);
  int againstBills = 0;
  for (const PortfolioTest& p : r.portfolioTests) {
    SCOPED_TRACE(p.portfolio + " against " + portfolioKey(p.against) + " " + periodKey(p.period));
    ASSERT_TRUE(p.difference);
    const double z = p.difference->difference / p.difference->se;
    if (p.against == PortfolioKind::Bills) {
      ++againstBills;
      std::vector<double> excess = returnsAboveBills(t.history, tracks, p.portfolio, p.period);
      ASSERT_EQ(static_cast<int>(excess.size()), p.months);
      const std::optional<stats::MeanTest> test = stats::primaryMeanTest(oxby::testing::simulations(), excess, 1);
      ASSERT_TRUE(test);
      EXPECT_NEAR(z, test->stat, 1e-9 * std::fabs(z));
      EXPECT_EQ(p.difference->p, test->pTwoSided);
      for (double& v : excess) v = -v;
      EXPECT_EQ(p.difference->p, stats::primaryMeanTest(oxby::testing::simulations(), excess, 1)->pTwoSided);
    } else {
      EXPECT_NEAR(p.difference->p, 2 * stats::normalCdf(-std::fabs(z)), 1e-12);
    }
  }
  EXPECT_EQ(againstBills, 2 * 3);
}

// The confidence sets are at the 10 % level: a forecast whose MCS p-value is 10 % or
// more is kept, one below it is out, and the whole table has members just either side.
TEST(TrackRecord, ConfidenceSetsKeepAtTenPercent) {
  const WholeTable& t = wholeTable();
  const PortfolioTracks tracks = portfolioTracks(t.history, t.fixed);
  const TrackRecord r = trackRecord(oxby::testing::runResources(), t.history, t.fixed, tracks, nullptr, t.families, t.scores);
  int justBelow = 0;
  int justAbove = 0;
  for (const ConfidenceMember& c : r.confidence) {
    EXPECT_EQ(c.inSet, c.pValue >= 0.10) << std::string(modelInfo(c.model).key) << " " << sourceInfo(c.source).key << " " << c.pValue;
    justBelow += c.pValue >= 0.05 && c.pValue < 0.10 ? 1 : 0;
    justAbove += c.pValue >= 0.10 && c.pValue < 0.20 ? 1 : 0;
  }
  EXPECT_GT(justBelow, 0);
  EXPECT_GT(justAbove, 0);
}


// Each confidence set is that of its own loss: the absolute or the squared errors of
// every candidate of the family, on the months all of them forecast in the period.
TEST(TrackRecord, ConfidenceSetsAreThoseOfTheirLoss) {
  const WholeTable& t = wholeTable();
  const PortfolioTracks tracks = portfolioTracks(t.history, t.fixed);
  const TrackRecord r = trackRecord(oxby::testing::runResources(), t.history, t.fixed, tracks, nullptr, t.families, t.scores);
  for (int m : {1, 9}) {
    const ModelFamily& f = t.families[static_cast<std::size_t>(m - 1)];
    const auto i = static_cast<std::size_t>(m - 1);
    std::vector<const std::vector<double>*> candidates;
    for (const Track& x : f.tracks) candidates.push_back(&x.ratio);
    std::vector<std::vector<double>> absolute(candidates.size()), squared(candidates.size());
    for (std::size_t row = 0; row < t.fixed.months.size(); ++row) {
      const MonthResult& month = t.fixed.months[row];
      if (!month.known[i] || !outcomeInPeriod(t.history, m, month.k, Period::OutOfSample)) continue;
      if (!std::all_of(candidates.begin(), candidates.end(), [&](const std::vector<double>* x) { return std::isfinite((*x)[row]); }))
        continue;
      for (std::size_t j = 0; j < candidates.size(); ++j) {
        const double e = forecastError(t.history, m, month.k, (*candidates[j])[row], month.realised[i]);
        absolute[j].push_back(std::fabs(e));
        squared[j].push_back(e * e);
      }
    }
    for (Loss loss : {Loss::Absolute, Loss::Squared}) {
      SCOPED_TRACE(std::string(modelInfo(m).key) + " " + lossKey(loss));
      const std::vector<stats::McsMember> set =
          stats::modelConfidenceSet(loss == Loss::Absolute ? absolute : squared, modelInfo(m).horizon, 0.10);
      std::vector<const ConfidenceMember*> members;
      for (const ConfidenceMember& c : r.confidence)
        if (c.model == m && c.period == Period::OutOfSample && c.loss == loss) members.push_back(&c);
      ASSERT_EQ(members.size(), set.size());
      for (std::size_t j = 0; j < set.size(); ++j) {
        EXPECT_EQ(members[j]->pValue, set[j].pValue) << sourceInfo(members[j]->source).key;
        EXPECT_EQ(members[j]->months, static_cast<int>(squared.front().size()));
      }
    }
  }
}

}  // namespace
}  // namespace oxby::backtest
