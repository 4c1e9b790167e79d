/*
 * Keeps the series values and counts behind range checks: a bad slot or count is answered with 0
 * or false, while a bad series number throws once index() is reached.
 */
#include "model/observation_table.h"

#include <stdexcept>

namespace oxby {

std::size_t ObservationTable::index(SeriesId s) {
  if (s < 1 || s > kSeriesCount) throw std::out_of_range("series number out of range");
  return static_cast<std::size_t>(s - 1);
}

bool ObservationTable::setCount(SeriesId s, int n) {
  if (n < 0 || n > kMaxObservations) return false;
  counts_[index(s)] = n;
  return true;
}

float ObservationTable::value(SeriesId s, int i) const {
  if (i < 1 || i > kMaxObservations) return 0.0f;
  return values_[index(s)][static_cast<std::size_t>(i)];
}

// The count is left alone and slots past the new values keep their old contents, so a change of
// length also needs setCount.
bool ObservationTable::setValues(SeriesId s, const std::vector<double>& values) {
  if (values.size() > static_cast<std::size_t>(kMaxObservations)) return false;
  std::array<float, kMaxObservations + 1>& slots = values_[index(s)];
  // values[0] goes to slot 1, which keeps slot 0 at 0.
  for (std::size_t i = 0; i < values.size(); ++i) slots[i + 1] = static_cast<float>(values[i]);
  return true;
}

bool ObservationTable::setValue(SeriesId s, int i, double v) {
  if (i < 1 || i > kMaxObservations) return false;
  values_[index(s)][static_cast<std::size_t>(i)] = static_cast<float>(v);
  return true;
}

}  // namespace oxby
