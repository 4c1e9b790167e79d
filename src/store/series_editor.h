#pragma once

namespace oxby {

struct AppState;

// Menu choice 4, and the repair offered by the start-up alignment check: list, change
// or append single values of one series, stored when the user leaves.
void editSeries(AppState& state);

}  // namespace oxby
