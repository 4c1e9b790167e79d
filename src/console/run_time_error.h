#pragma once

#include <string>

namespace oxby {

// Error codes of the fatal error report. A file or device operation that cannot be
// carried out ends the program with one of these.
enum ErrorCode : int {
  kErrWrongItemKind = 13,      // a format field met an item of the other kind
  kErrDeviceTimeout = 24,      // a printer port does not accept a character in time
  kErrOutOfPaper = 27,         // a printer port reports it is out of paper
  kErrBadChannelNumber = 52,   // the channel number is not open
  kErrFileNotFound = 53,       // an Input file does not exist
  kErrBadFileMode = 54,        // the operation does not suit the channel
  kErrFileAlreadyOpen = 55,    // the channel number is already open
  kErrDeviceIoError = 57,      // a device reports an input/output fault
  kErrDiskFull = 61,           // a write stored fewer characters than given
  kErrInputPastEnd = 62,       // no field left to read
  kErrBadFileName = 64,        // an empty name
  kErrTooManyFiles = 67,       // the host refuses to open more files
  kErrDeviceUnavailable = 68,  // the serial port named does not exist
  kErrWriteProtected = 70,     // the medium is write-protected
  kErrDiskNotReady = 71,       // the drive is not ready
  kErrDiskMediaError = 72,     // a read or write fails on the medium
  kErrAccessDenied = 75,       // access to the file or path is denied
  kErrPathNotFound = 76,       // a folder of the path does not exist
};

// The one error type of the program. `location` is a small constant naming the place
// that raised it; the fatal error report shows both numbers.
struct RunTimeError {
  int code;
  int location;
  // For an error on a printer or serial port: the port ("LPT1:") and the host device
  // it leads to, so that the user can be told which device the program looked for.
  std::string port{};
  std::string hostDevice{};
};

// Leaving the program from deep inside a dialogue (the exit choice, the alignment
// check's exit, the end of keyboard input). Control flow, not an error: the shell
// catches it at the top, clears the screen, closes every channel and ends the
// program with `status` (0 for every normal way out).
struct ProgramExit {
  int status = 0;
};

}  // namespace oxby
