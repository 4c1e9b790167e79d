#pragma once

namespace oxby {

struct AppState;

// Whether report lines are copied to the report channel (channel 2). Whenever
// copyOn is true, channel 2 is open for output.
struct OutputDestination {
  bool copyOn = false;
};

// The printer-options dialogue: start-up and main menu choice 9.
void chooseOutputDestination(AppState& state);

}  // namespace oxby
