#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "console/channel_table.h"
#include "console/console.h"
#include "console/host_terminal.h"
#include "shell/command_line.h"
#include "shell/fatal_error_advice.h"
#include "shell/shell.h"
#include "store/data_folder.h"

namespace {

// The program's screen, and the keyboard and messages: a descriptor that is closed
// would be taken by the next file opened (the folder's lock, a report), and the
// program's screen or messages would land in it.
bool standardDescriptorsReady() {
  for (int fd : {STDIN_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return ::fcntl(STDOUT_FILENO, F_GETFD) >= 0;
}

int screenFailure(int error) {
  std::fprintf(stderr, "oxby: cannot write to standard output: %s\n", std::strerror(error));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // -h, --help and --version answer at once; anything else is refused before the
  // terminal is touched.
  if (const int status = oxby::answerCommandLine(argc, argv, STDOUT_FILENO, STDERR_FILENO); status >= 0) {
    return status;
  }
  // Without its screen the program can show nothing: it ends as the tools do.
  if (!standardDescriptorsReady()) return screenFailure(EBADF);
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
    std::fprintf(stderr, "oxby: cannot lock this data folder: %s\n", std::strerror(lock.error()));
    return 2;
  }
  oxby::HostTerminal terminal;
  oxby::Console console(terminal);
  oxby::ChannelTable channels(console);
  const oxby::ProgramEnd end = oxby::runProgramToItsEnd(console, channels);
  terminal.restore();
  // The screen shows the code; the user is told what to do once the terminal is back.
  if (end.fatalError) std::fputs(oxby::fatalErrorAdviceHere(*end.fatalError).c_str(), stderr);
  // A screen that could not be written (a full disk, a reader that has gone) is no
  // run that went well, even when every key was taken.
  if (const int error = terminal.screenError()) return screenFailure(error);
  return end.status;
}
