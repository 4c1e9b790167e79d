#pragma once

namespace oxby {

struct AppState;

// Menu choice 3: the forecast run on months the user makes up; the data files and the
// table are left as they were.
void runWhatIf(AppState& state);

}  // namespace oxby
