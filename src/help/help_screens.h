#pragma once

namespace oxby {

struct AppState;

// Menu choice 8: the help menu and its pages.
void showHelp(AppState& state);

}  // namespace oxby
