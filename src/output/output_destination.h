#pragma once

namespace oxby {

struct AppState;

// The printer-options dialogue: start-up and main menu choice 9.
void chooseOutputDestination(AppState& state);

}  // namespace oxby
