/*
 * Turns a run-time error into the closing advice by testing cases from the most specific to the
 * most general: a port error, an empty data folder, a partly filled one, then any other error. The
 * wording works only from its arguments, while the second entry point gathers them from the disk
 * and passes them on. That look at the disk comes after the error, so it describes the folder as
 * it is then.
 */
#include "shell/fatal_error_advice.h"

#include <unistd.h>

#include <climits>
#include <string_view>

#include "console/fatal_error_report.h"
#include "console/file_system.h"
#include "console/printable_text.h"
#include "model/series_catalogue.h"
#include "store/sample_sets.h"
#include "store/data_folder.h"

namespace oxby {

namespace {

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The nine data files in the order the manual page lists them, ISTYR last.
std::vector<std::string> dataFileNames() {
  std::vector<std::string> names;
  for (int member = 1; member <= kSeriesCount; ++member) names.push_back(dataFileName(member));
  // Member 0 is the start-year file, so it is added after the loop and becomes the name that
  // all.back() gives in the advice.
  names.push_back(dataFileName(0));
  return names;
}

std::string meaningLine(const RunTimeError& error) {
  const std::string_view meaning = errorCodeMeaning(error.code);
  std::string line = "oxby: error " + std::to_string(error.code);
  // A code without a known meaning gets no colon, only its number and the manual reference.
  if (!meaning.empty()) line += ": " + std::string(meaning);
  return line + " (see ERRORS in man oxby).\n";
}

}  // namespace

std::string fatalErrorAdvice(const RunTimeError& error, const std::string& folder,
                             const std::vector<std::string>& missingDataFiles, const std::string& newestSampleSet) {
  if (!error.port.empty()) {
    return "oxby: error " + std::to_string(error.code) + " on " + error.port + " (" + printableText(error.hostDevice) +
           "): " + std::string(errorCodeMeaning(error.code)) + ".\n" +
           "oxby: at menu choice 9, printer options, choose 1 (screen only) or 6 (a file).\n";
  }
  const std::vector<std::string> all = dataFileNames();
  // Only the counts are compared, so the caller must pass names from the nine, each once.
  if (error.code == kErrFileNotFound && missingDataFiles.size() == all.size()) {
    return "oxby: the folder " + printableText(folder) + " holds none of the nine data files (" + all.front() + " ... " + all.back() +
           ").\n" + "oxby: start from the newest sample set: " + sampleSetCopyCommand(newestSampleSet) + "\n";
  }
  // With nothing missing, error 53 concerns some other file and falls through to the general line.
  if (error.code == kErrFileNotFound && !missingDataFiles.empty()) {
    return "oxby: error 53: the folder " + printableText(folder) + " lacks the data file" + (missingDataFiles.size() > 1 ? "s " : " ") +
           listed(missingDataFiles) + " (see ERRORS in man oxby).\n";
  }
  return meaningLine(error);
}

std::string fatalErrorAdviceHere(const RunTimeError& error) {
  HostFileSystem files;
  std::vector<std::string> missing;
  for (const std::string& name : dataFileNames()) {
    // The bare name is looked up relative to the current folder, the same one getcwd names below.
    if (!files.exists(name)) missing.push_back(name);
  }
  char here[PATH_MAX];
  // If getcwd fails, for instance because the folder was removed, the advice still names it as
  // ".".
  const std::string folder = ::getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string(".");
  return fatalErrorAdvice(error, folder, missing, newestSampleSetFolder());
}

}  // namespace oxby
