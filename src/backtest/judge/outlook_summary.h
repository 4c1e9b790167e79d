#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backtest/run/backtest_run.h"
#include "backtest/run/monthly_history.h"
#include "backtest/judge/outlook.h"
#include "backtest/judge/track_record.h"

namespace oxby::backtest {

// A few sentences that tell a user, before any table, what the track record says about
// the forecasts in front of them. The sentences follow from plain figures by the rules
// of summarySentences, so they change when the record does.

// One target at one horizon, judged against its best baseline on squared errors.
struct HorizonFigures {
  int horizon = 12;                  // months
  std::string baseline;              // the best baseline, in words: "the drift"
  std::vector<std::string> beat;     // forecasts the primary test finds better than it
  bool modelLost = false;            // the primary test finds the baseline better than the model
  bool judged = false;               // at least one forecast had a verdict
  std::vector<std::string> kept;     // the forecasts the confidence set keeps, in words
  int candidates = 0;                // the forecasts the set chose among (0: no set)
  bool modelKept = false;
};

struct TargetFigures {
  std::string target;  // "the S&P 500", "inflation"
  std::vector<HorizonFigures> horizons;  // shortest first; only those with a score
};

// The 80 % band of one of the program's models and how often it held.
struct BandFigures {
  std::string forecast;  // "the 1-year S&P 500 model"
  double held80 = 0;     // share of outcomes inside it, percent
};

// The program's own 1-year S&P 500 forecast as of the history's last month.
struct TodayFigures {
  double value = 0;
  double change = 0;  // percent
  std::optional<bool> kept;
  std::string asOf;      // the month it is made in, "Nov 2025"
  std::string forMonth;  // the month it is for, "Nov 2026"
  std::optional<stats::BandLean> lean;  // where its 80 % band leaves it out
};

// Why a table's history ends before the table does.
struct StopFigures {
  std::string last;       // the history's last month, "Nov 2025"
  std::string tableLast;  // the table's, "Sep 2026"
  std::string column;     // the column without a value, "cpi"
  std::string blank;      // the first month it has none for, "Oct 2025"
  bool gap = false;       // later months have a value again
};

struct SummaryFigures {
  bool fitted = false;  // the record is only that of the months the models were fitted on
  int sinceYear = 1990; // else the first year of the outcomes judged
  std::vector<TargetFigures> targets;  // S&P 500 first
  std::optional<TodayFigures> today;
  std::optional<BandFigures> band;     // the 1-year S&P 500 model's
  std::optional<BandFigures> worstBand;  // the band among the twelve models' that held least
  std::optional<StopFigures> stop;  // none where the history runs to the table's end
  // Today's forecasts beyond anything their target did in the data, each in words with
  // why ("the refitted model's 28.72 % for the bill rate in 1 year is above the highest
  // bill rate in the data (15.92 %)"), and how many more have only a band end beyond it.
  std::vector<std::string> implausible;
  int implausibleBands = 0;
};


// The figures of a run: the headline period (after 1989 where there are months, else
// the fitted ones), squared errors, the best baseline of each model.
SummaryFigures summaryFigures(const MonthlyHistory& history, const BacktestResult& result, const TrackRecord& record,
                              const Outlook& outlook);

}  // namespace oxby::backtest
