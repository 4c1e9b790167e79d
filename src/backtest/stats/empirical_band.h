#pragma once

#include <optional>
#include <span>
#include <vector>

// Bands around a forecast taken from the forecast's own record: how far the outcome
// has fallen from it before, with no assumption about the shape of its errors.
namespace oxby::stats {

// The quantiles of past errors that bound an 80 % and a 95 % band: the 10 % and 90 %
// quantiles, and the 2.5 % and 97.5 % ones. With errors measured as outcome less
// forecast, the band for a new outcome is the forecast plus each of these.
struct Band {
  double low80 = 0;
  double high80 = 0;
  double low95 = 0;
  double high95 = 0;
};

// Fewer errors than this tell too little about the tails to draw a band from.
inline constexpr int kFewestErrorsForBand = 24;
// Errors of outcomes h months long overlap: a band from fewer than 20 h of them holds
// more than 5 points below its share (60 at 3 months, 120 at 6, 240 at 12). Such bands
// are drawn but marked as from few errors, as a folder of 25 years would otherwise
// have no 1-year band at all.
inline constexpr int kErrorsPerMonthOfHorizon = 20;
inline constexpr bool fewErrorsForBand(int errors, int horizon) { return errors < kErrorsPerMonthOfHorizon * horizon; }
// A band looks back over at most twenty years of monthly errors, so that it follows
// the errors of the recent decades rather than those of a different time.
inline constexpr int kMostErrorsForBand = 240;

// The p-quantile of a sample by linear interpolation between order statistics: with
// the n values sorted, x[h] for h = (n - 1) p, a fractional h taking the share of the
// step to the next value. (The most common definition, the default of most statistics
// packages.) `sorted` must be sorted and non-empty.
double quantileOfSorted(std::span<const double> sorted, double p);
// The band of errors already sorted (and non-empty), all of them.
Band bandOfSorted(std::span<const double> sorted);

// The band of the last `most` of the errors known now (the span in time order, oldest
// first); empty when fewer than `fewest` are known or one of them is not finite.
std::optional<Band> empiricalBand(std::span<const double> knownErrors, int most = kMostErrorsForBand,
                                  int fewest = kFewestErrorsForBand);

// Which way a band leans when it leaves out its own forecast: the forecast lies below
// the band's 80 % range when most of the errors it is drawn from were outcomes above
// the forecast, and above it when most were below. `share` is the share of those errors
// on the band's side (0 to 1): outcomes ran above (or below) the forecast that often.
struct BandLean {
  bool above = true;  // the outcomes ran above the forecast
  double share = 0;
};
// Empty when the band holds its forecast (an error of zero lies within the 80 % range),
// or it could not be drawn from these errors.
std::optional<BandLean> bandLean(std::span<const double> knownErrors, int most = kMostErrorsForBand,
                                 int fewest = kFewestErrorsForBand);

// A past forecast's error (outcome less forecast), with the month it was made and the
// month its outcome was first known; months are counted on one scale, any origin.
struct DatedError {
  int forecastMonth = 0;
  int knownFrom = 0;
  double error = 0;
};

// How often the bands held, measured as a user would have lived it: at each forecast
// month the band is built only from the errors known then, and the outcome falls inside
// it or not. Months with too few known errors for a band are not counted.
struct BandCoverage {
  int months = 0;       // outcomes that had a band
  double inside80 = 0;  // share of them inside the 80 % band (0 to 1)
  double inside95 = 0;
};
// `errors` in order of their forecast month; only those for which `counted` says true
// (an empty `counted` counts all) are scored, but every error known serves to build
// the bands. Empty when no outcome had a band.
std::optional<BandCoverage> bandCoverage(std::span<const DatedError> errors, const std::vector<bool>& counted = {},
                                         int most = kMostErrorsForBand, int fewest = kFewestErrorsForBand);

}  // namespace oxby::stats
