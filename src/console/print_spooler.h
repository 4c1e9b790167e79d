#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace oxby {

// The system's print spooler, as the printer ports reach it: the `lp` command found
// on the PATH, run without a shell. The port's destination is named by the
// environment variable OXBY_LPT1 to OXBY_LPT3; without it the job goes to the
// system's default printer. The command with its arguments, or nothing when the
// system has no spooler. `port` is 0 to 2.
std::vector<std::string> systemPrintSpooler(int port);
// The three ports' commands, from one search of the PATH.
std::array<std::vector<std::string>, 3> systemPrintSpoolers();

// The command as the messages name it: "lp -d office".
std::string commandText(const std::vector<std::string>& command);

// Sends the bytes as one print job: they are the command's standard input, and its
// output and messages go nowhere (they would land in the middle of the screen).
// Returns 0 when the command took the job, the host's errno when it could not be
// started, or -1 when it ended with a failure.
int sendPrintJob(const std::vector<std::string>& command, std::string_view job);

}  // namespace oxby
