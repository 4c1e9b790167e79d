#pragma once

#include "model/allocation_inputs.h"

namespace oxby {

struct AppState;

// The asset allocation report that ends every forecast report: input lines, the
// outcome, the conservative and the aggressive portfolio, and (copy off) the pause.
void printAllocationReport(AppState& state, const AllocationInputs& inputs);

}  // namespace oxby
