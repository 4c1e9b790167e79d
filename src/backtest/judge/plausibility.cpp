/*
 * Decides whether a forecast or band end lies outside what its target has done in the history, and
 * puts the reason in words. historicalRange walks the months once per model to find the extreme
 * levels and the extreme moves over the horizon; beyondRange holds one figure against them.
 * markPlausibility applies this to the forecast and band ends of each outlook row and stores the
 * verdict in the row. Percent or points, and whether levels are checked at all, follow from
 * isIndex throughout.
 */
#include "backtest/judge/plausibility.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace oxby::backtest {

namespace {

bool isIndex(int m) { return !modelInfo(m).targetInfo().boundedLevel; }

// The figure the outlook shows for model m's target at month k of the history: the
// index, the rate, or the rise of consumer prices over the twelve months to k.
std::optional<double> shownFigure(const MonthlyHistory& h, int m, int k) {
  const SeriesId s = modelInfo(m).series();
  // The bounds are checked before the history is read, so callers may pass k + horizon past the
  // last month and simply get none.
  if (k < 0 || k >= h.length() || !h.has(s, k)) return std::nullopt;
  if (modelInfo(m).target != Target::CPI) return h.at(s, k);
  if (k < 12 || !h.has(s, k - 12)) return std::nullopt;
  // Inflation over twelve months: prices of 103 now and 100 a year before give 3.
  return (h.at(s, k) / h.at(s, k - 12)) * 100.0 - 100.0;
}

// The move from `from` to `to`: percent of the index, points of the others.
double move(int m, double from, double to) { return isIndex(m) ? 100.0 * (to / from - 1.0) : to - from; }

std::string number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}



// The sign is dropped because the words "fall" and "rise" around it already carry the direction.
std::string moveText(int m, double v) { return number(isIndex(m) ? "%.1f %%" : "%.2f points", std::fabs(v)); }


// Why one figure of a row is beyond the range, with what the figure is.
std::optional<std::string> reasonFor(const HistoricalRange& r, int m, double now, const char* what, double figure) {
  const std::optional<std::string> why = beyondRange(r, m, now, figure);
  if (!why) return std::nullopt;
  return std::string(what) + " " + figureWords(m, figure) + " " + *why;
}

}  // namespace

std::string figureWords(int m, double v) { return number(isIndex(m) ? "%.2f" : "%.2f %%", v); }

std::string horizonWords(int m) {
  const int h = modelInfo(m).horizon;
  return h == 12 ? "1 year" : std::to_string(h) + " months";
}

HistoricalRange historicalRange(const MonthlyHistory& h, int m) {
  // fall and rise start at 0, so fall can't be positive nor rise negative. If no month has a
  // figure one horizon later, both stay 0 and a move of any size counts as beyond the range.
  HistoricalRange r;
  const int horizon = modelInfo(m).horizon;
  for (int k = 0; k < h.length(); ++k) {
    const std::optional<double> v = shownFigure(h, m, k);
    if (!v) continue;
    if (!isIndex(m)) {
      // value_or seeds the extreme with the first figure found, so no made-up starting level can
      // end up in the range.
      r.lowest = std::min(r.lowest.value_or(*v), *v);
      r.highest = std::max(r.highest.value_or(*v), *v);
    }
    // The last months have no figure one horizon later; they still count towards the lowest and
    // highest above, but not towards the moves.
    if (const std::optional<double> later = shownFigure(h, m, k + horizon)) {
      const double d = move(m, *v, *later);
      r.fall = std::min(r.fall, d);
      r.rise = std::max(r.rise, d);
    }
  }
  return r;
}

std::optional<std::string> beyondRange(const HistoricalRange& r, int m, double now, double figure) {
  const std::string name = modelInfo(m).targetInfo().plainName;
  // Tested first because comparisons with NaN are false, so it would otherwise pass as within the
  // range.
  if (!std::isfinite(figure)) return std::string("is not a number");
  if (r.lowest && figure < *r.lowest) return "is below the lowest " + name + " in the data (" + figureWords(m, *r.lowest) + ")";
  if (r.highest && figure > *r.highest)
    return "is above the highest " + name + " in the data (" + figureWords(m, *r.highest) + ")";
  // Levels come before moves, so a figure that fails both gets the level as its reason. Equalling
  // a record is still within: with a fall of -2.00 points on record, a move from 5.00 to 3.00
  // passes and one to 2.90 does not.
  const double d = move(m, now, figure);
  const std::string in = " in " + horizonWords(m) + ": more than any in the data (" ;
  if (d < r.fall) return "is a fall of " + moveText(m, d) + in + moveText(m, r.fall) + ")";
  if (d > r.rise) return "is a rise of " + moveText(m, d) + in + moveText(m, r.rise) + ")";
  return std::nullopt;
}

void markPlausibility(const MonthlyHistory& h, Outlook& outlook) {
  for (OutlookRow& row : outlook.rows) {
    const int m = row.model;
    const HistoricalRange range = historicalRange(h, m);
    const double now = outlook.now[static_cast<std::size_t>(m - 1)];
    std::vector<std::string> reasons;
    // Tells the caller whether a reason was added, which lets it skip the wider band on that side.
    auto add = [&](std::optional<std::string> reason) {
      if (reason) reasons.push_back(*reason);
      return reason.has_value();
    };
    add(reasonFor(range, m, now, "the forecast", row.value));
    if (row.band) {
      // The 95 % end lies further out than the 80 % end, so it is tried only when the 80 % end is
      // within the range; one reason per side is enough.
      if (!add(reasonFor(range, m, now, "the 80 % band's low end", row.band->low80)))
        add(reasonFor(range, m, now, "the 95 % band's low end", row.band->low95));
      if (!add(reasonFor(range, m, now, "the 80 % band's high end", row.band->high80)))
        add(reasonFor(range, m, now, "the 95 % band's high end", row.band->high95));
    }
    if (row.calibrated) {
      const stats::Band& b = row.calibrated->band;
      if (!add(reasonFor(range, m, now, "the calibrated 80 % band's low end", b.low80)))
        add(reasonFor(range, m, now, "the calibrated 95 % band's low end", b.low95));
      if (!add(reasonFor(range, m, now, "the calibrated 80 % band's high end", b.high80)))
        add(reasonFor(range, m, now, "the calibrated 95 % band's high end", b.high95));
    }
    row.plausible = reasons.empty();
    // Cleared first, so marking the same outlook again replaces the old text instead of adding to
    // it.
    row.reason.clear();
    for (const std::string& r : reasons) row.reason += (row.reason.empty() ? "" : "; ") + r;
  }
}

}  // namespace oxby::backtest
