#include "shell/actions.h"
#include "shell/app_state.h"

namespace oxby {

// Not built yet: returns at once.
void runWhatIf(AppState&) {}

}  // namespace oxby
