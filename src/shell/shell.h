#pragma once

#include <optional>

#include "console/run_time_error.h"

namespace oxby {

class Console;
class ChannelTable;
struct AppState;

// How a run of the program ended: its exit status, and the error of the fatal error
// report when there was one.
struct ProgramEnd {
  int status = 0;
  std::optional<RunTimeError> fatalError;
};

// The whole program from the start-up notice to the exit; gives the exit status
// (0 for a normal end, 1 after the fatal error report).
int runProgram(Console& console, ChannelTable& channels);
ProgramEnd runProgramToItsEnd(Console& console, ChannelTable& channels);

void showStartupNotice(AppState& state);
void showTitleScreen(AppState& state);
void runMainMenu(AppState& state);
// Menu choice 7: leaves the program (the shell clears the screen and closes every
// channel on the way out).
[[noreturn]] void exitProgram(AppState& state);

}  // namespace oxby
