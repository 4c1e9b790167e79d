#pragma once

namespace oxby {

struct AppState;

// Menu choice 6: the S&P 500 or consumer prices rescaled to a new base.
void adjustBaseline(AppState& state);

}  // namespace oxby
