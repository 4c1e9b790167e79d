#pragma once

#include <optional>
#include <span>
#include <vector>

#include "backtest/stats/empirical_band.h"

// Bands calibrated online by adaptive conformal inference (Gibbs and Candes, 2021).
// An empirical band drawn from overlapping errors holds less often than it is drawn
// for. Here each band carries a miss level that is moved month by month, as the
// outcomes of the past bands become known: every miss widens the bands that follow,
// every hit narrows them, so that over the long run the share held approaches the
// nominal one.
namespace oxby::stats {

// The step by which each known outcome moves a band's miss level:
//   alpha_next = alpha + gamma (nominal miss share - 1{the outcome fell outside}).
// Over T outcomes the share missed then differs from the nominal one by exactly the
// level's net move divided by gamma T. 0.2 was chosen on the months before 1990 of the
// 1963-2025 table, where it holds the most bands within 75-85 % and 91-98 %: smaller
// steps leave the 1-year bands' runs of misses uncorrected for years, larger ones
// swing the bands more for no better hold.
inline constexpr double kConformalStep = 0.2;

// The band a miss level gives: the empirical band (the nominal quantiles of the
// errors) widened or narrowed about its middle, by the factor
//   f = 1 + d for d >= 0, e^d for d < 0, with d = the nominal miss share - alpha,
// each end moving out by (f - 1) / 2 of the empirical band's width. A level below the
// nominal one widens the band in proportion, past the range of the errors if need
// be; one above narrows it, never to nothing. The 95 % band is then widened where
// needed to hold the 80 % one.
struct CalibratedBand {
  Band band;
  double miss80 = 0.20;  // the miss level each band was drawn at, nominally 0.20 and 0.05
  double miss95 = 0.05;
};
// The factor by which a band at miss level `miss` is wider than the empirical one.
double calibratedWidthFactor(double nominalMiss, double miss);

// The calibrated bands at `asOf` and their record: walking the forecast months up to
// asOf in order, each month's bands are drawn from the errors known then (at most
// `most`, at least `fewest`) at the levels reached by the outcomes known then; each
// outcome with a band moves the levels once it is known. Coverage counts only the
// months `counted` marks (empty: all). Empty bands when fewer than `fewest` errors are
// known at asOf. One counted outcome: inside each band or not, and its PIT within the
// band's errors, (the number below its error + 1/2 the number equal) / n.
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
