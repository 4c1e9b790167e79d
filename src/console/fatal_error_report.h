#pragma once

#include <string_view>
#include <vector>

#include "console/run_time_error.h"

namespace oxby {

class Console;

// "Error", the code, " at pgm-ctr:", the location, on a line of its own.
void showFatalErrorReport(Console& console, const RunTimeError& error);

// What a code of the fatal error report means on this host, in a few words that
// follow "error N: "; empty for a number that is no code of the report.
std::string_view errorCodeMeaning(int code);

// Every code the fatal error report can show, lowest first.
std::vector<int> fatalErrorCodes();

}  // namespace oxby
