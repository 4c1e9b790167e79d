#include "store/alignment_check.h"

#include "shell/app_state.h"

namespace oxby {

// Not built yet: return at once.
void checkAlignment(AppState&) {}
void rollOverWindow(AppState&) {}

}  // namespace oxby
