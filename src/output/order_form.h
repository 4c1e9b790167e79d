#pragma once

namespace oxby {

struct AppState;

// Menu choice 10: the registration form, printed where the reports are copied (on
// LPT1: when they are not copied).
void printOrderForm(AppState& state);

}  // namespace oxby
