#pragma once

#include <array>

#include "model/series_catalogue.h"

namespace oxby::backtest {

// The twelve models of the program, as the backtest judges them: four targets, each
// forecast 3, 6 and 12 months ahead. Model m is the program's model number 1 to 12.

inline constexpr int kModelCount = 12;

enum class Target { SP500, TBond, TBill, CPI };

struct TargetInfo {
  Target target;
  SeriesId series;
  const char* key;        // in the files: "sp500"
  const char* name;       // in the tables: "S&P 500", "Bond rate"
  const char* words;      // in a sentence: "the S&P 500", "the bond rate"
  const char* plainName;  // after an article: "S&P 500", "bond rate"
  const char* figure;     // the figure the outlook's fan chart draws
  // The errors of a rate are in percentage points, those of the S&P 500 and of
  // consumer prices in percent change.
  bool inPoints;
  // The refit and the prevailing mean work on the change in points over the horizon,
  // not on the ratio: a ratio of rates blows up in the years a rate is near zero.
  bool refitsChanges;
  // The figure has a range it has kept to over the whole history (a rate, inflation);
  // the index has none, it grows.
  bool boundedLevel;
};

inline constexpr std::array<TargetInfo, 4> kTargets{{
    {Target::SP500, kSP500, "sp500", "S&P 500", "the S&P 500", "S&P 500", "S&P 500 index", false, false, false},
    {Target::TBond, kTBond, "tbond", "Bond rate", "the bond rate", "bond rate", "30-year bond rate, %", true, false, true},
    {Target::TBill, kTBill, "tbill", "Bill rate", "the bill rate", "bill rate", "3-month bill discount rate, %", true, true, true},
    {Target::CPI, kCPI, "cpi", "Inflation", "inflation", "inflation", "rise of consumer prices over 12 months, %",
     false, false, true},
}};

struct Model {
  int number;      // 1 to 12
  Target target;
  int horizon;     // months: 3, 6 or 12
  const char* key;   // "sp500_3m", the prefix of the model's columns in the files
  const char* name;  // "S&P 500, 3 months"

  const TargetInfo& targetInfo() const { return kTargets[static_cast<std::size_t>(target)]; }
  SeriesId series() const { return targetInfo().series; }
  bool inPoints() const { return targetInfo().inPoints; }
  bool refitsChanges() const { return targetInfo().refitsChanges; }
  // The months the target's figures come out late: the inflation models forecast the
  // consumer prices 3, 6 and 12 months after the latest published month, k - lag.
  int lag() const { return seriesInfo(series()).lagMonths; }
  // The outcome of a forecast at month k: the series at k + ahead() over k + base().
  int ahead() const { return horizon - lag(); }
  int base() const { return -lag(); }
};

inline constexpr std::array<Model, kModelCount> kModels{{
    {1, Target::SP500, 3, "sp500_3m", "S&P 500, 3 months"},
    {2, Target::SP500, 6, "sp500_6m", "S&P 500, 6 months"},
    {3, Target::SP500, 12, "sp500_12m", "S&P 500, 1 year"},
    {4, Target::TBond, 3, "tbond_3m", "Bond rate, 3 months"},
    {5, Target::TBond, 6, "tbond_6m", "Bond rate, 6 months"},
    {6, Target::TBond, 12, "tbond_12m", "Bond rate, 1 year"},
    {7, Target::TBill, 3, "tbill_3m", "Bill rate, 3 months"},
    {8, Target::TBill, 6, "tbill_6m", "Bill rate, 6 months"},
    {9, Target::TBill, 12, "tbill_12m", "Bill rate, 1 year"},
    {10, Target::CPI, 3, "cpi_3m", "Inflation, 3 months"},
    {11, Target::CPI, 6, "cpi_6m", "Inflation, 6 months"},
    {12, Target::CPI, 12, "cpi_12m", "Inflation, 1 year"},
}};

// Model m, 1 to 12.
const Model& modelInfo(int m);
// The target's models, shortest horizon first: its first is model firstModelOf(t).
int firstModelOf(Target t);

}  // namespace oxby::backtest
