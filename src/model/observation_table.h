#pragma once

#include <array>
#include <vector>

#include "model/series_catalogue.h"

namespace oxby {

inline constexpr int kMaxObservations = 400;

// Every monthly value of the eight series, single precision, in slots 1 to 400
// (slot 0 is the month before the first and always reads 0), with a count per series.
class ObservationTable {
 public:
  int count(SeriesId s) const { return counts_[index(s)]; }
  // Refused (false, nothing changed) outside 0 to 400.
  bool setCount(SeriesId s, int n);
  // The value in slot i; 0 for slot 0 and for any slot outside the table.
  float value(SeriesId s, int i) const;
  // The same value widened, for arithmetic: observations are read as double so
  // that no expression is computed in float by accident.
  double at(SeriesId s, int i) const { return static_cast<double>(value(s, i)); }
  // Stores v rounded to single precision in slot i. Refused (false, nothing
  // written) outside slots 1 to 400.
  bool setValue(SeriesId s, int i, double v);
  // Stores each value rounded to single precision in slots 1 onwards, as setValue
  // would one by one. Refused (false, nothing written) past slot 400.
  bool setValues(SeriesId s, const std::vector<double>& values);
  float lastValue(SeriesId s) const { return value(s, count(s)); }
  // All slots of series s, 0 to 400, for readers that take many months at once.
  const std::array<float, kMaxObservations + 1>& slots(SeriesId s) const { return values_[index(s)]; }

 private:
  static std::size_t index(SeriesId s);
  std::array<int, kSeriesCount> counts_{};
  std::array<std::array<float, kMaxObservations + 1>, kSeriesCount> values_{};
};

}  // namespace oxby
