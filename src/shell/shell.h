#pragma once

namespace oxby {

class Console;
class ChannelTable;
struct AppState;

// The whole program from the start-up notice to the exit; gives the exit status
// (0 for a normal end, 1 after the fatal error report).
int runProgram(Console& console, ChannelTable& channels);

void showStartupNotice(AppState& state);
void showTitleScreen(AppState& state);
void runMainMenu(AppState& state);
// Menu choice 7: leaves the program (the shell clears the screen and closes every
// channel on the way out).
[[noreturn]] void exitProgram(AppState& state);

}  // namespace oxby
