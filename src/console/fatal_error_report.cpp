/*
 * Prints the fatal error line on the screen and explains its code in words. showFatalErrorReport
 * shows only the numbers; errorCodeMeaning and fatalErrorCodes both read kMeanings, so a row added
 * there reaches both.
 */
#include "console/fatal_error_report.h"

#include <array>

#include "console/console.h"

namespace oxby {

namespace {

// The table's size is written out as 18: one more row needs a larger number, and a number above
// the row count leaves entries with code 0 and an empty meaning.
struct CodeMeaning {
  int code;
  std::string_view meaning;
};

// What the user is told after the report, once the terminal is back to normal.
constexpr std::array<CodeMeaning, 18> kMeanings{{
    {kErrWrongItemKind, "a report line met a value of the wrong kind (a fault in OXBY itself)"},
    {kErrDeviceTimeout, "the printer is missing or takes nothing"},
    {kErrOutOfPaper, "the printer reports that it is out of paper"},
    {kErrBadChannelNumber, "a channel that is not open was used (a fault in OXBY itself)"},
    {kErrFileNotFound, "a data file to be read does not exist"},
    {kErrBadFileMode, "the device cannot be used that way: KYBD: takes no report"},
    {kErrFileAlreadyOpen, "a channel was opened twice (a fault in OXBY itself)"},
    {kErrDeviceIoError, "a printer or device reported an input/output fault"},
    {kErrDiskFull, "the disk is full, or the file has reached the largest size allowed"},
    {kErrInputPastEnd, "a data file ends before the value being read (an empty ISTYR, say)"},
    {kErrBadFileName, "the file name is empty, too long or not allowed"},
    {kErrTooManyFiles, "too many files are open on this computer"},
    {kErrDeviceUnavailable, "the serial port is missing or in use"},
    {kErrWriteProtected, "the disk or folder is read-only"},
    {kErrDiskNotReady, "the drive or device is not ready (no medium, or no driver behind it)"},
    {kErrDiskMediaError, "a read or a write failed on the disk or device"},
    {kErrAccessDenied, "access to a file or folder was refused"},
    {kErrPathNotFound, "a folder in the file's path does not exist"},
}};

}  // namespace

void showFatalErrorReport(Console& console, const RunTimeError& error) {
  // Ends whatever line the cursor is on, so the report starts at column 1.
  console.endLine();
  console.printText("Error");
  console.printNumber(error.code);
  console.printText(" at pgm-ctr:");
  console.printNumber(error.location);
  console.endLine();
  console.terminal().flush();
}

std::string_view errorCodeMeaning(int code) {
  for (const CodeMeaning& m : kMeanings) {
    // The meanings are string literals, so the returned view stays valid for the whole run.
    if (m.code == code) return m.meaning;
  }
  return {};
}

// Nothing is sorted here: the codes come out in table order, so a new row must go in at its
// numeric place to keep the lowest first.
std::vector<int> fatalErrorCodes() {
  std::vector<int> codes;
  for (const CodeMeaning& m : kMeanings) codes.push_back(m.code);
  return codes;
}

}  // namespace oxby
