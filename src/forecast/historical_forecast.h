#pragma once

namespace oxby {

struct AppState;

// Menu choice 5: the forecast as it would have been made at the end of an earlier month.
void runHistoricalForecast(AppState& state);

}  // namespace oxby
