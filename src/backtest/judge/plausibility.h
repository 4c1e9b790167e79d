#pragma once

#include <optional>
#include <string>

#include "backtest/judge/outlook.h"
#include "backtest/run/monthly_history.h"

namespace oxby::backtest {

// Whether today's figures are within what the target has ever done in the data. A
// forecast or a band end beyond it (a rate below any rate seen, a move over the horizon
// larger than any in the history) is not a forecast to act on: the outlook marks it
// and says why, rather than showing it as if it were one.

// What a target has done in the data over one model's horizon, in the outlook's units.
struct HistoricalRange {
  // The lowest and highest figure (a rate, inflation); none for the index, which grows.
  std::optional<double> lowest;
  std::optional<double> highest;
  // The largest fall (at most 0) and rise over the horizon: percent of the index, points
  // of a rate or of inflation.
  double fall = 0;
  double rise = 0;
};

// Model m's target over its horizon, over every month of the history that has the figure.
HistoricalRange historicalRange(const MonthlyHistory& history, int m);

// Why `figure` of model m, from today's `now`, is beyond the range, as words without
// commas ("below the lowest bill rate in the data (0.01 %)"); none when it is within.
std::optional<std::string> beyondRange(const HistoricalRange& range, int m, double now, double figure);

// A figure of model m's target as the reasons write it: "3468.69", "-5.76 %".
std::string figureWords(int m, double v);
// Its horizon in words: "3 months", "1 year".
std::string horizonWords(int m);

// Marks each row of the outlook: plausible, or not with the reason for the forecast
// and for the narrowest band end beyond the range on each side.
void markPlausibility(const MonthlyHistory& history, Outlook& outlook);

}  // namespace oxby::backtest
