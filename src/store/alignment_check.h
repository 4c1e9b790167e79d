#pragma once

namespace oxby {

struct AppState;

// The start-up check that all files end on matching months (repair through the
// editor, or exit), followed by the roll-over of the data window.
void checkAlignment(AppState& state);
// Drops the oldest 60 months from every series while the S&P 500 holds 360 or more.
void rollOverWindow(AppState& state);

}  // namespace oxby
