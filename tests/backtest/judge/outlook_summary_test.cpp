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
  for (const char* target : {"the S&P 500", "the bond rate", "the bill rate", "inflation"}) {
    TargetFigures t;
    t.target = target;
    t.horizons = {horizon(3), horizon(6), horizon(12)};
    f.targets.push_back(t);
  }
  f.today = TodayFigures{5456.81, -16.4, false};
  f.band = BandFigures{"the 1-year S&P 500 model", 61};
  f.worstBand = f.band;
  return f;
}

std::string joined(const std::vector<std::string>& sentences) {
  std::string out;
  for (const std::string& s : sentences) out += s + "\n";
  return out;
}

TEST(OutlookSummary, SentencesFollowTheFigures) {
  struct Case {
    const char* what;
    std::function<void(SummaryFigures&)> change;
    std::vector<std::string> says;
    std::vector<std::string> neverSays;
  };
  const Case cases[] = {
      {"nothing beat the baseline",
       [](SummaryFigures&) {},
       {"Since 1990, no forecast of the S&P 500 beat the drift; at 1 year the confidence set keeps the drift and the "
        "mean combination but not the model.",
        "No forecast of the bond rate beat the drift;",
        "Today the model puts the S&P 500 at 5456.81 in a year (16.4 % lower), from a model the confidence set leaves "
        "out.",
        "The 1-year S&P 500 model's 80 % band held only 61 % of outcomes: it is too narrow to believe as drawn."},
       {"significant", "forecasts of the S&P 500 beat"}},
      {"a model that beats every baseline",
       [](SummaryFigures& f) {
         for (HorizonFigures& h : f.targets[0].horizons) {
           h.beat = {"the model"};
           h.kept = {"the model"};
           h.modelKept = true;
         }
         f.today->kept = true;
       },
       {"Since 1990, forecasts of the S&P 500 beat the drift at every horizon (the model); at 1 year the confidence "
        "set keeps the model.",
        "(16.4 % lower), a forecast the confidence set keeps."},
       {"no forecast of the S&P 500"}},
      {"forecasts that beat the baseline at some horizons",
       [](SummaryFigures& f) {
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
         for (HorizonFigures& h : f.targets[1].horizons) h.baseline = "no change";
         f.targets[2].horizons[1].baseline = "the prevailing mean";
       },
       {"No forecast of the bond rate beat no change, and no change beat the model at 3 and 12 months;",
        "No forecast of the bill rate beat its best baseline;"},
       {}},
      {"a band that held well, a set keeping many and one keeping all",
       [](SummaryFigures& f) {
         f.band->held80 = 79.4;
         f.worstBand = BandFigures{"the 3-month bill rate model", 52};
         f.targets[0].horizons[2].kept = {"a", "b", "c", "d", "e", "f"};
         f.targets[0].horizons[2].modelKept = true;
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
  ASSERT_EQ(text.rfind("IN PLAIN WORDS\n", 0), 0u);
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
    EXPECT_NE(text.compare(start, 1, "%"), 0) << text.substr(start, end - start);
  }
  EXPECT_EQ(summaryText({}), "");
  EXPECT_NE(summaryHtml(summarySentences(f)).find("S&amp;P 500"), std::string::npos);
}

}  // namespace
