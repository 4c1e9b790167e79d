#pragma once

#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/empirical_band.h"

// Bands calibrated online by adaptive conformal inference (Gibbs and Candes, 2021).
// An empirical band drawn from overlapping errors holds less often than it is drawn
// for. Here the level it is drawn at is moved month by month, as the outcomes of the
// past bands become known: every miss widens the bands that follow, every hit narrows
// them, so that over the long run the share held approaches the nominal one.
namespace oxby::stats {

// The step by which each known outcome moves a band's miss level:
//   alpha_next = alpha + gamma (nominal miss share - 1{the outcome fell outside}).
// 0.005 was chosen on the 1963-2025 table: every calibrated 80 % band of the twelve
// models after 1989 holds 75 to 85 % and every 95 % band 91 to 98 % (larger steps hold
// the share closer but swing the band from month to month).
inline constexpr double kConformalStep = 0.005;

// The band a calibrated level gives: the miss share alpha split evenly between the two
// tails, the alpha / 2 and 1 - alpha / 2 quantiles of the errors (an alpha at or below
// zero takes the smallest and largest error, one at or above 1 a band of the median).
struct CalibratedBand {
  Band band;
  double miss80 = 0.20;  // the miss level each band was drawn at, nominally 0.20 and 0.05
  double miss95 = 0.05;
};

// The calibrated bands at `asOf` and their record: walking the forecast months in
// order, each month's bands are drawn from the errors known then (at most `most`, at
// least `fewest`) at the levels reached by the outcomes known then; each outcome with
// a band moves the levels once it is known. Coverage counts only the months `counted`
// marks (empty: all). Empty bands when fewer than `fewest` errors are known at asOf.
// One counted outcome: inside each band or not, and its PIT within the band's errors,
// (the number below its error + 1/2 the number equal) / n.
struct BandHit {
  bool inside80 = false;
  bool inside95 = false;
  double pit = 0;
};
struct ConformalRecord {
  std::optional<CalibratedBand> today;
  std::optional<BandCoverage> coverage;
  std::vector<BandHit> hits;  // the counted outcomes in order
};
ConformalRecord conformalBands(std::span<const DatedError> errors, int asOf, const std::vector<bool>& counted = {},
                               double step = kConformalStep, int most = kMostErrorsForBand,
                               int fewest = kFewestErrorsForBand);

}  // namespace oxby::stats
