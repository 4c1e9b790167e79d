#include "support/reference_data.h"

#include <algorithm>

namespace oxby::testing {

namespace {

struct Line {
  double base;
  double slope;  // change per month, for the trend data set
};

constexpr Line kLines[kSeriesCount] = {
    {300.0, 2.0}, {10.0, 0.0625}, {6.0, 0.0625}, {8.0, 0.03125},
    {120.0, 0.5}, {6.0, -0.03125}, {4.0, -0.015625}, {16.0, 0.0625},
};

// The models read back to 61 months before the evaluation month.
constexpr int kWindow = 61;

}  // namespace

double referenceValue(ReferenceData set, SeriesId s, int j) {
  const Line& line = kLines[s - 1];
  return set == ReferenceData::kConstant ? line.base : line.base + line.slope * j;
}

void fillReferenceData(ObservationTable& table, ReferenceData set, int n) {
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    const int count = n - seriesInfo(s).lagMonths;
    table.setCount(s, count);
    for (int t = 1; t <= kMaxObservations; ++t) {
      const double v = t > count ? 0.0 : referenceValue(set, s, std::max(t - n, -kWindow));
      table.setValue(s, t, v);
    }
  }
}

}  // namespace oxby::testing
