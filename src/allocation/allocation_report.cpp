#include "allocation/allocation_report.h"

#include "shell/app_state.h"

namespace oxby {

// Not built yet: returns at once.
void printAllocationReport(AppState&, const AllocationInputs&) {}

}  // namespace oxby
