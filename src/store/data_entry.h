#pragma once

namespace oxby {

struct AppState;

// Menu choice 1: the numbers of a new month, each confirmed, then stored as one set.
void enterMonthlyData(AppState& state);

}  // namespace oxby
