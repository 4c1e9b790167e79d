#pragma once

#include "model/observation_table.h"
#include "model/series_catalogue.h"

namespace oxby::testing {

// The two reference data sets of the forecast models. Both give the same results
// at any evaluation month of 62 or more, and every value is exact in single precision.
enum class ReferenceData {
  kConstant,  // SP500 300, PRIME 10, TBILL 6, TBOND 8, CPI 120, UNEMP 6, SPDIVM 4, SPPEM 16
  kTrend,     // a steady drift of every series, j months from the evaluation month
};

// The value of series s in the slot j months from the evaluation month (j <= 0).
double referenceValue(ReferenceData set, SeriesId s, int j);

// Fills the table as a consistent data set whose current month is n: the counts are n,
// n - 2 for consumer prices and unemployment. The 62 months the models read follow the
// data set; older slots repeat the oldest of them. Slots above the counts hold 0.
void fillReferenceData(ObservationTable& table, ReferenceData set, int n);

}  // namespace oxby::testing
