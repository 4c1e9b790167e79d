#pragma once

#include "console/run_time_error.h"

namespace oxby {

class Console;

// "Error", the code, " at pgm-ctr:", the location, on a line of its own.
void showFatalErrorReport(Console& console, const RunTimeError& error);

}  // namespace oxby
