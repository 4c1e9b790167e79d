#include <cstdio>
#include <cstring>

#include "console/channel_table.h"
#include "console/console.h"
#include "console/host_terminal.h"
#include "shell/shell.h"
#include "store/data_folder.h"

int main() {
  // One copy at a time in a data folder: a second one would undo the first one's
  // saves. It is turned away before the terminal is touched.
  const oxby::FolderLock lock = oxby::FolderLock::acquire(".");
  if (lock.outcome() == oxby::FolderLock::Outcome::InUse) {
    std::fputs("oxby: this data folder is in use by another copy of OXBY (or oxby-import).\n"
               "oxby: end that one first; nothing was changed.\n",
               stderr);
    return 2;
  }
  if (!lock.locked()) {
    std::fprintf(stderr, "oxby: cannot lock this data folder (%s): %s\n", oxby::kLockFileName.data(),
                 std::strerror(lock.error()));
    return 2;
  }
  oxby::HostTerminal terminal;
  oxby::Console console(terminal);
  oxby::ChannelTable channels(console);
  const int status = oxby::runProgram(console, channels);
  terminal.restore();
  return status;
}
