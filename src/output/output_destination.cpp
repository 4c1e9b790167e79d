#include "output/output_destination.h"
#include "shell/actions.h"
#include "shell/app_state.h"

namespace oxby {

// Not built yet: returns at once.
void chooseOutputDestination(AppState&) {}

}  // namespace oxby
