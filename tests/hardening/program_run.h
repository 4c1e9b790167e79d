#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace oxby::testing {

// One run of the built program with its keyboard on a pipe: the keys are written,
// the pipe is closed (the end of the keyboard input), and the screen is read until
// the program ends.
struct ProgramRun {
  int status = -1;     // the exit status, or 128 + the signal that ended it
  bool hung = false;   // silent and still running after the patience ran out: killed
  std::string screen;  // everything written to standard output and standard error
};

struct RunOptions {
  int patienceMs = 20000;  // how long a silent, running program is waited for
  long killAfterUs = -1;   // when 0 or more: SIGKILL this long after the start
  std::vector<std::string> launcher;  // a program that runs the built one (valgrind and its options)
  std::string program = OXBY_BINARY;  // the built program to run
};

ProgramRun runBuiltProgram(const std::filesystem::path& folder, const std::string& keys, RunOptions options = {});

// The files of a folder, by name, with their bytes (the lock file left out).
using Folder = std::map<std::string, std::string>;
Folder readFolder(const std::filesystem::path& folder);
void writeFolder(const std::filesystem::path& folder, const Folder& files);
// The nine files of a sample data set under data/.
Folder sampleData(const std::string& name);

// The first "Error N  at pgm-ctr: L " line of a screen: N, or -1 when there is none.
int fatalErrorCode(const std::string& screen);

}  // namespace oxby::testing
