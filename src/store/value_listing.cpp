#include "store/value_listing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "console/console.h"
#include "model/app_state.h"

namespace oxby {

void printFormattedLine(Console& console, std::string_view picture, const std::vector<FormatItem>& items) {
  for (const std::string& piece : formatPieces(picture, items)) console.printText(piece);
  console.endLine();
}

int firstListedIndex(int count, int rows) { return std::max(0, count - (rows - 1)); }

void printRecentValues(AppState& state, SeriesId s, int rows, std::string_view picture) {
  const int c = state.table.count(s);
  for (int i = firstListedIndex(c, rows); i <= c; ++i) {
    printFormattedLine(state.console, picture,
                       {std::string(state.calendar.monthNameOf(i)), static_cast<double>(state.calendar.yearOf(i)),
                        state.table.at(s, i)});
  }
}

namespace {

// Halfway between the largest float and 2^128: from there on, rounding to single
// precision gives infinity (the largest float is odd, so the tie goes up).
const double kSingleLimit = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);

}  // namespace

bool fitsSingle(double v) { return std::isfinite(v) && std::fabs(v) < kSingleLimit; }

float toSingle(double v) {
  if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
  if (!fitsSingle(v)) return v < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace oxby
