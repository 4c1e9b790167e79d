#include "console/channel_table.h"
#include "console/console.h"
#include "console/host_terminal.h"
#include "shell/shell.h"

int main() {
  oxby::HostTerminal terminal;
  oxby::Console console(terminal);
  oxby::ChannelTable channels(console);
  const int status = oxby::runProgram(console, channels);
  terminal.restore();
  return status;
}
