#pragma once

#include <string>
#include <vector>

#include "console/run_time_error.h"

namespace oxby {

// What the user reads on standard error once the program has ended with its fatal
// error report and the terminal is back to normal: one or two lines, each starting
// "oxby: ", that say what went wrong in plain words and what to do about it.
//
// `folder` is the data folder, `missingDataFiles` the names of the nine data files it
// lacks, `newestSampleSet` the installed folder of the newest sample set.
std::string fatalErrorAdvice(const RunTimeError& error, const std::string& folder,
                             const std::vector<std::string>& missingDataFiles, const std::string& newestSampleSet);

// The same for the current folder and the installed sample sets.
std::string fatalErrorAdviceHere(const RunTimeError& error);

}  // namespace oxby
