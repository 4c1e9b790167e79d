#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "console/channel_table.h"
#include "console/console.h"
#include "console/host_terminal.h"
#include "shell/shell.h"
#include "store/data_folder.h"

namespace {

constexpr std::string_view kUsage = "usage: oxby [--help | --version]\n";

constexpr std::string_view kHelp =
    "usage: oxby [--help | --version]\n"
    "\n"
    "OXBY forecasts the S&P 500, the 30-year treasury bond rate, the 90-day\n"
    "treasury bill rate and consumer prices 3, 6 and 12 months ahead from eight\n"
    "monthly US economic series, and suggests a conservative and an aggressive\n"
    "portfolio. It is a menu-driven program for an 80-column terminal.\n"
    "\n"
    "It works on the nine data files in the current folder: SP500, PRIME, TBILL,\n"
    "TBOND, CPI, UNEMP, SPDIVM, SPPEM and ISTYR. To start with a sample set:\n"
    "\n"
    "  mkdir my-data && cd my-data\n"
    "  cp @DATA@/2001-2025/* .\n"
    "  oxby\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "Read more in the manual page (man oxby), and in the program's help (menu\n"
    "choice 8).\n";

// The sample data sets are installed in share/oxby/data beside the bin folder.
std::string sampleDataFolder() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<std::size_t>(n));
    path.erase(path.rfind('/'));
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    path += "/share/oxby/data";
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return path;
  }
  return "/usr/share/oxby/data";
}

std::string helpText() {
  std::string text(kHelp);
  const std::size_t at = text.find("@DATA@");
  text.replace(at, 6, sampleDataFolder());
  return text;
}

void writeOut(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// --help and --version answer at once; anything else is refused before the
// terminal is touched. -1: no argument, the program runs.
int answerArguments(int argc, char** argv) {
  if (argc < 2) return -1;
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--help") {
    writeOut(STDOUT_FILENO, helpText());
    return 0;
  }
  if (argc == 2 && arg == "--version") {
    writeOut(STDOUT_FILENO, "oxby " OXBY_VERSION "\n");
    return 0;
  }
  writeOut(STDERR_FILENO, argc == 2 ? "oxby: unknown argument: " + std::string(arg) + "\n"
                                    : std::string("oxby: at most one argument is taken\n"));
  writeOut(STDERR_FILENO, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = answerArguments(argc, argv); status >= 0) return status;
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
  const int status = oxby::runProgram(console, channels);
  terminal.restore();
  return status;
}
