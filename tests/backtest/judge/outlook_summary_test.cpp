// The summary's sentences follow the figures: change a figure and the words change
// with it, and no sentence claims a win the primary test did not find.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backtest/judge/outlook_summary.h"
#include "backtest/write/summary_text.h"

namespace {

using namespace oxby::backtest;

// Sets the parts the cases share and leaves beat, modelLost and modelKept at their defaults, so a
// case that wants a win, a loss or the model in the set has to say so. Two of the eight candidates
// are kept and the model is not one of them, which is why the plain record reads "but not the
// model".
HorizonFigures horizon(int months) {
  HorizonFigures h;
  h.horizon = months;
  h.baseline = "the drift";
  h.judged = true;
  h.candidates = 8;
  h.kept = {"the drift", "the mean combination"};
  return h;
}

// A record where nothing beat the drift, the set keeps the drift and the mean
// combination, and the 1-year model's band held 61 %.
SummaryFigures plainRecord() {
  SummaryFigures f;
  f.sinceYear = 1990;
  // The order is relied on below: the cases reach a target by its position (0 the S&P 500, 1 the
  // bond rate, 2 the bill rate, 3 inflation) and a horizon by 0, 1 or 2 for 3, 6 or 12 months.
  // Reordering either list would change the wrong figures.
  for (const char* target : {"the S&P 500", "the bond rate", "the bill rate", "inflation"}) {
    TargetFigures t;
    t.target = target;
    t.horizons = {horizon(3), horizon(6), horizon(12)};
    f.targets.push_back(t);
  }
  // The sign of the change turns into a word: -16.4 is told as "16.4 % lower". The false is a
  // verdict, that the confidence set leaves the model out; an empty value there means no verdict
  // at all, as the last case of the first table has it.
  f.today = TodayFigures{5456.81, -16.4, false, "Mar 2026", "Mar 2027", std::nullopt};
  f.band = BandFigures{"the 1-year S&P 500 model", 61};
  // This is a copy, so a case that changes only band->held80 leaves the worst band at 61 under the
  // same forecast's name. The case with 93 leans on that: 61 is far short of 80, yet "held least"
  // must not appear when both bands are of one forecast.
  f.worstBand = f.band;
  return f;
}

// Each sentence ends in a line break, so an expected fragment can match only inside one element.
// "leaves out. Its 80 % band lies above it" therefore also checks that the two statements come as
// one element.
std::string joined(const std::vector<std::string>& sentences) {
  std::string out;
  for (const std::string& s : sentences) out += s + "\n";
  return out;
}

// Each case changes a fresh plain record and looks for fragments of the text, so the cases don't
// affect one another and may stand in any order.
TEST(OutlookSummary, SentencesFollowTheFigures) {
  struct Case {
    const char* what;
    std::function<void(SummaryFigures&)> change;
    std::vector<std::string> says;
    // The search minds capitals. The S&P 500 clause follows "Since 1990," and starts with a small
    // "no forecast", while the other targets open their own sentence with "No forecast"; a
    // fragment in the wrong case would never be found and this check would pass for nothing.
    std::vector<std::string> neverSays;
  };
  const Case cases[] = {
      {"nothing beat the baseline",
       [](SummaryFigures&) {},
       {"Since 1990, no forecast of the S&P 500 beat the drift; at 1 year the confidence set keeps the drift and the "
        "mean combination but not the model.",
        "No forecast of the bond rate beat the drift;",
        "As of Mar 2026 the model puts the S&P 500 at 5456.81 for Mar 2027 (16.4 % lower), from a model the confidence "
        "set leaves out.",
        "The 1-year S&P 500 model's 80 % band held only 61 % of outcomes: it is too narrow to believe as drawn."},
       {"significant", "forecasts of the S&P 500 beat", "band lies"}},
      {"a model that beats every baseline",
       [](SummaryFigures& f) {
         // All three horizons need the win: only then do the words say "at every horizon" and give
         // the winner once instead of horizon by horizon.
         for (HorizonFigures& h : f.targets[0].horizons) {
           h.beat = {"the model"};
           h.kept = {"the model"};
           // The kept names and this flag are separate fields, so a case that puts the model in
           // the set has to change both.
           h.modelKept = true;
         }
         f.today->kept = true;
       },
       {"Since 1990, forecasts of the S&P 500 beat the drift at every horizon (the model); at 1 year the confidence "
        "set keeps the model.",
        "(16.4 % lower), a forecast the confidence set keeps."},
       {"no forecast of the S&P 500"}},
      {"a forecast below its own band",
       [](SummaryFigures& f) { f.today->lean = oxby::stats::BandLean{true, 0.874}; },
       {"from a model the confidence set leaves out. Its 80 % band lies above it: outcomes ran above the forecast in "
        "87 % of months."},
       {}},
      {"forecasts that beat the baseline at some horizons",
       [](SummaryFigures& f) {
         // The 6-month horizon between these two stays without a win, so the words must list 3
         // months and 1 year, each with its own winners.
         f.targets[2].horizons[0].beat = {"the refitted model", "the mean combination"};
         f.targets[2].horizons[2].beat = {"the mean combination"};
       },
       {"Forecasts of the bill rate beat the drift at 3 months (the refitted model and the mean combination) and at 1 "
        "year (the mean combination);"},
       {"No forecast of the bill rate"}},
      {"the baseline beat the model at two horizons, with different baselines",
       [](SummaryFigures& f) {
         f.targets[1].horizons[0].modelLost = true;
         f.targets[1].horizons[2].modelLost = true;
         // The baseline changes at all three horizons, not just the two lost ones, because a
         // target is told with a baseline's name only when its horizons agree on it. The bill rate
         // below differs at 6 months alone and becomes "its best baseline".
         for (HorizonFigures& h : f.targets[1].horizons) h.baseline = "no change";
         f.targets[2].horizons[1].baseline = "the prevailing mean";
       },
       {"No forecast of the bond rate beat no change, and no change beat the model at 3 and 12 months;",
        "No forecast of the bill rate beat its best baseline;"},
       {}},
      {"a band that held well, a set keeping many and one keeping all",
       [](SummaryFigures& f) {
         // 79.4 is 0.6 points short of 80, so it counts as close and is shown as 79. The worst
         // band at 52 is 28 points short and gets its own clause.
         f.band->held80 = 79.4;
         f.worstBand = BandFigures{"the 3-month bill rate model", 52};
         // Six names are too many to list, so the sentence counts them: 6 of the 8. "The model
         // among them" comes from modelKept, since none of these names is the model's.
         f.targets[0].horizons[2].kept = {"a", "b", "c", "d", "e", "f"};
         f.targets[0].horizons[2].modelKept = true;
         // As many names as candidates, 8 of 8, gives the "all 8" wording; modelKept is still
         // false here and must not add "but not the model".
         f.targets[3].horizons[2].kept = {"a", "b", "c", "d", "e", "f", "g", "h"};
       },
       {"band held 79 % of outcomes, close to the 80 % it is drawn for; the 3-month bill rate model's held least, 52 %.",
        "at 1 year the confidence set keeps 6 of the 8 forecasts, the model among them.",
        "at 1 year the confidence set keeps all 8 forecasts, none told apart from the best."},
       {"too narrow"}},
      {"a band wider than it is drawn for",
       [](SummaryFigures& f) { f.band->held80 = 93; },
       {"band held 93 % of outcomes, more than the 80 % it is drawn for."},
       {"too narrow", "held least"}},
      {"a record on the fitted months of a short table",
       [](SummaryFigures& f) {
         // The year stays at 1990 in the record, so this checks that the fitted wording takes its
         // place instead of joining it.
         f.fitted = true;
         f.today->change = 3.04;
       },
       {"On the months the models were fitted on, no forecast of the S&P 500 beat the drift;", "(3.0 % higher)"},
       {"Since 1990"}},
      {"a later start and nothing judged",
       [](SummaryFigures& f) {
         f.sinceYear = 2007;
         for (TargetFigures& t : f.targets)
           for (HorizonFigures& h : t.horizons) {
             h.judged = false;
             h.candidates = 0;
           }
         // With false left here the sentence would still speak of the set leaving the model out;
         // emptied, it has to stop after "(16.4 % lower)."
         f.today->kept.reset();
       },
       {"Since 2007, the forecasts of the S&P 500 are too few or too dependent to judge.",
        "(16.4 % lower)."},
       {"beat", "confidence set"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SummaryFigures f = plainRecord();
    c.change(f);
    const std::vector<std::string> sentences = summarySentences(f);
    // The bounds hold for every case, so a change that adds a sentence for one situation must
    // still leave at most six.
    EXPECT_GE(sentences.size(), 3u);
    EXPECT_LE(sentences.size(), 6u);
    const std::string text = joined(sentences);
    for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    for (const std::string& s : c.neverSays) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
  }
}

TEST(OutlookSummary, TerminalLinesKeepAFigureWithItsPercentSign) {
  SummaryFigures f = plainRecord();
  f.band->held80 = 61;
  const std::string text = summaryText(summarySentences(f));
  // Searching backwards from position 0 can match only at the very start, so this is a test of the
  // heading as a prefix.
  ASSERT_EQ(text.rfind("IN PLAIN WORDS\n", 0), 0u);
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    // The length leaves out the line break, so 79 characters is the longest line allowed.
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    // A line starting with "%" would mean the wrapping had parted a figure such as "61 %" at its
    // space.
    EXPECT_NE(text.compare(start, 1, "%"), 0) << text.substr(start, end - start);
  }
  // With no sentences even the heading is left out.
  EXPECT_EQ(summaryText({}), "");
  EXPECT_NE(summaryHtml(summarySentences(f)).find("S&amp;P 500"), std::string::npos);
}

}  // namespace

namespace {

// Where the words change: a band within 5 points of its 80 % is close to it, the worst
// band is named only when it falls more than 5 points short, a verdict at the one
// horizon a target has is told at that horizon, not at "every horizon", and a set of
// more than four is told by its count.
TEST(OutlookSummary, WordsChangeAtTheirLines) {
  struct Case {
    const char* what;
    std::function<void(SummaryFigures&)> change;
    std::vector<std::string> says;
    std::vector<std::string> neverSays;
  };
  // Moves both bands together, so the worst band is the main one and only the main band's wording
  // can change.
  auto held = [](double share) {
    // The share is captured by value because the returned function runs after this call has ended;
    // a reference would dangle.
    return [share](SummaryFigures& f) {
      f.band->held80 = share;
      f.worstBand = f.band;
    };
  };
  auto worst = [](double share) {
    return [share](SummaryFigures& f) {
      // The main band sits exactly at 80, so only the worst band's share decides whether the extra
      // clause appears.
      f.band->held80 = 80;
      f.worstBand = BandFigures{"the 6-month bond rate model", share};
    };
  };
  auto oneHorizon = [](std::function<void(HorizonFigures&)> verdict) {
    return [verdict](SummaryFigures& f) {
      f.targets[1].horizons = {horizon(3)};
      verdict(f.targets[1].horizons[0]);
    };
  };
  // The limits apply to the share before rounding. 74.9 and 75.0 are both shown as "75 %", yet the
  // first is 5.1 points short and too narrow while the second, exactly 5 short, is close; 85.0 and
  // 85.1 part in the same way on the other side.
  const Case cases[] = {
      {"5.1 points short", held(74.9), {"band held only 75 % of outcomes: it is too narrow"}, {"close to"}},
      {"5 points short", held(75.0), {"band held 75 % of outcomes, close to the 80 %"}, {"too narrow"}},
      {"5 points over", held(85.0), {"band held 85 % of outcomes, close to the 80 %"}, {"more than"}},
      {"5.1 points over", held(85.1), {"band held 85 % of outcomes, more than the 80 %"}, {"close to"}},
      {"a worst band 5.1 points short", worst(74.9), {"; the 6-month bond rate model's held least, 75 %."}, {}},
      {"a worst band 5 points short", worst(75.0), {"close to the 80 % it is drawn for."}, {"held least"}},
      {"the model lost at the one horizon",
       oneHorizon([](HorizonFigures& h) { h.modelLost = true; }),
       {"No forecast of the bond rate beat the drift, and the drift beat the model at 3 months;"},
       {"every horizon"}},
      {"the model won at the one horizon",
       oneHorizon([](HorizonFigures& h) { h.beat = {"the model"}; }),
       {"Forecasts of the bond rate beat the drift at 3 months (the model);"},
       {"every horizon"}},
      {"the model lost at both of two horizons",
       [](SummaryFigures& f) {
         // "Every horizon" means those the target has, provided there are at least two, so losing
         // at both of these is enough.
         f.targets[1].horizons = {horizon(3), horizon(12)};
         for (HorizonFigures& h : f.targets[1].horizons) h.modelLost = true;
       },
       {"and the drift beat the model at every horizon;"},
       {}},
      {"a set keeping four",
       [](SummaryFigures& f) { f.targets[0].horizons[2].kept = {"a", "b", "c", "d"}; },
       {"at 1 year the confidence set keeps a, b, c and d but not the model."},
       {"of the 8"}},
      {"a set keeping five",
       [](SummaryFigures& f) { f.targets[0].horizons[2].kept = {"a", "b", "c", "d", "e"}; },
       {"at 1 year the confidence set keeps 5 of the 8 forecasts but not the model."},
       {"a, b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SummaryFigures f = plainRecord();
    c.change(f);
    const std::string text = joined(summarySentences(f));
    for (const std::string& s : c.says) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    for (const std::string& s : c.neverSays) EXPECT_EQ(text.find(s), std::string::npos) << s << "\n" << text;
  }
}

// The figures the sentences are made from, read off a record made by hand: the best
// baseline is the one with the smallest squared error, the baseline beat the model
// only where it beat the program's own model (not a refit or a combination), and the
// band that held least is the lowest share of the twelve.
TEST(OutlookSummary, FiguresComeFromTheRecord) {
  MonthlyHistory h;
  // Counting January 1983 as month 1, month 100 comes 99 months later, which is 8 years and 3
  // months: April 1991. The year expected below follows from it.
  h.firstYear = 1983;
  BacktestResult r;
  MonthResult month;
  month.k = 100;  // April 1991, its 3-month outcome in July
  month.known.fill(true);
  r.months.push_back(month);

  TrackRecord record;
  // Models count from 1 and families from 0. Models run by target and then by horizon, three to a
  // target: 1, 4, 7 and 10 are the 3-month ones, and model 5 is the bond rate at 6 months.
  for (int m = 1; m <= kModelCount; ++m) record.families[static_cast<std::size_t>(m - 1)].model = m;
  record.families[0].tracks = {{SourceId::Model, {}}, {SourceId::Drift, {}}};
  auto score = [&](int m, SourceId v, SourceId b, double rmse, Verdict squared) {
    ScoreRow row;
    row.model = m;
    row.forecast = v;
    row.period = Period::OutOfSample;
    row.baseline = b;
    row.baselineRmse = rmse;
    row.squared.verdict = squared;
    record.scores.push_back(row);
  };
  // The 3-month S&P 500: the prevailing mean has the smallest squared error; it beats
  // a refit and the mean combination, not the model.
  score(1, SourceId::Model, SourceId::NoChange, 7.0, Verdict::BaselineBetter);
  // The model loses to this baseline and to no change, but their errors of 6.8 and 7.0 are larger
  // than the prevailing mean's 6.1, so neither loss may count.
  score(1, SourceId::Model, SourceId::Drift, 6.8, Verdict::BaselineBetter);
  score(1, SourceId::Model, SourceId::PrevailingMean, 6.1, Verdict::NoDifference);
  score(1, SourceId::Refit, SourceId::PrevailingMean, 6.1, Verdict::BaselineBetter);
  score(1, SourceId::Mean, SourceId::PrevailingMean, 6.1, Verdict::BaselineBetter);
  // The 3-month bond rate: no change is best and beats the model.
  score(4, SourceId::Model, SourceId::PrevailingMean, 0.40, Verdict::NoDifference);
  score(4, SourceId::Model, SourceId::NoChange, 0.31, Verdict::BaselineBetter);
  // ModelBetter speaks of the row's own forecast, here the refit, so it puts the refitted model
  // among the winners while the model itself still lost.
  score(4, SourceId::Refit, SourceId::NoChange, 0.31, Verdict::ModelBetter);
  // The 3-month bill rate: no difference is a verdict; the 3-month inflation model has
  // only comparisons too dependent or too few to judge.
  score(7, SourceId::Model, SourceId::NoChange, 0.3, Verdict::NoDifference);
  score(10, SourceId::Model, SourceId::NoChange, 0.5, Verdict::TooDependent);
  score(10, SourceId::Refit, SourceId::NoChange, 0.5, Verdict::TooFew);
  // The sets after 1989 on squared errors; those of absolute errors and of the fitted
  // months say otherwise and do not count.
  auto member = [&](int m, SourceId source, Period p, Loss loss, bool inSet) {
    ConfidenceMember c;
    c.model = m;
    c.period = p;
    c.loss = loss;
    c.source = source;
    c.inSet = inSet;
    record.confidence.push_back(c);
  };
  member(1, SourceId::Model, Period::OutOfSample, Loss::Squared, false);
  member(1, SourceId::Drift, Period::OutOfSample, Loss::Squared, true);
  // This row and the fitted one after it say the model is in the set. If either were counted,
  // modelKept would turn true and the candidates would exceed two.
  member(1, SourceId::Model, Period::OutOfSample, Loss::Absolute, true);
  member(1, SourceId::Model, Period::Fitted, Loss::Squared, true);
  member(4, SourceId::Model, Period::OutOfSample, Loss::Squared, true);
  member(4, SourceId::NoChange, Period::OutOfSample, Loss::Squared, true);
  member(4, SourceId::PrevailingMean, Period::OutOfSample, Loss::Squared, false);

  Outlook outlook;
  auto band = [&](int m, double inside80) {
    OutlookRow row;
    row.model = m;
    // Coverage is held as a fraction and the summary's figures are in percent, so 0.55 has to come
    // out as 55.
    row.coverage = oxby::stats::BandCoverage{300, inside80, 0.95};
    outlook.rows.push_back(row);
  };
  band(3, 0.70);
  band(5, 0.55);
  band(8, 0.92);
  band(11, 0.60);

  const SummaryFigures f = summaryFigures(h, r, record, outlook);
  EXPECT_FALSE(f.fitted);
  EXPECT_EQ(f.sinceYear, 1991);
  ASSERT_EQ(f.targets.size(), 4u);
  // Only the 3-month models were given score rows, so each target has a single horizon and it is
  // at index 0.
  ASSERT_EQ(f.targets[0].horizons.size(), 1u);
  const HorizonFigures& stocks = f.targets[0].horizons[0];
  EXPECT_EQ(stocks.baseline, "the prevailing mean");
  EXPECT_FALSE(stocks.modelLost);
  EXPECT_TRUE(stocks.judged);
  EXPECT_EQ(stocks.candidates, 2);
  EXPECT_EQ(stocks.kept, std::vector<std::string>{"the drift"});
  EXPECT_FALSE(stocks.modelKept);
  ASSERT_EQ(f.targets[1].horizons.size(), 1u);
  const HorizonFigures& bonds = f.targets[1].horizons[0];
  EXPECT_EQ(bonds.baseline, "no change");
  EXPECT_TRUE(bonds.modelLost);
  EXPECT_EQ(bonds.beat, std::vector<std::string>{"the refitted model"});
  // The candidates are all the members of the set's test, kept or not: the prevailing mean was
  // left out but still makes the third.
  EXPECT_EQ(bonds.candidates, 3);
  EXPECT_EQ(bonds.kept, (std::vector<std::string>{"the model", "no change"}));  // named by the catalogue
  EXPECT_TRUE(bonds.modelKept);
  ASSERT_EQ(f.targets[2].horizons.size(), 1u);
  // NoDifference alone makes a horizon judged; inflation, with only TooDependent and TooFew, is
  // not.
  EXPECT_TRUE(f.targets[2].horizons[0].judged);
  EXPECT_FALSE(f.targets[2].horizons[0].modelLost);
  ASSERT_EQ(f.targets[3].horizons.size(), 1u);
  EXPECT_FALSE(f.targets[3].horizons[0].judged);
  ASSERT_TRUE(f.band);
  // The main band is that of model 3, the S&P 500 at 1 year, though others held more or less. The
  // comparison allows for the rounding of a fraction turned into percent.
  EXPECT_DOUBLE_EQ(f.band->held80, 70);
  ASSERT_TRUE(f.worstBand);
  EXPECT_EQ(f.worstBand->forecast, "the 6-month bond rate model");
  EXPECT_DOUBLE_EQ(f.worstBand->held80, 55);
}

}  // namespace
