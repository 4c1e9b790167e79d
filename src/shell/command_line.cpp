/*
 * Answers the command line before the program proper starts. Words are scanned with getopt_long,
 * and nothing is written until the whole line has been judged or a bad option met, so a help text
 * never precedes a refusal. The result is an exit status, or -1 when there is nothing to answer
 * and the caller should carry on: 0 for an answer written, 1 for one that could not be, 2 for a
 * refusal.
 */
#include "shell/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "console/command_line_words.h"
#include "store/sample_sets.h"

namespace oxby {

namespace {

constexpr std::string_view kUsage = "usage: oxby [-h | --help | --version]\n";

std::string helpText() {
  return std::string(kUsage) +
         "\n"
         "OXBY forecasts the S&P 500, the 30-year treasury bond rate, the 90-day\n"
         "treasury bill rate and consumer prices 3, 6 and 12 months ahead from eight\n"
         "monthly US economic series, and suggests a conservative and an aggressive\n"
         "portfolio. It is a menu-driven program for an 80-column terminal.\n"
         "\n"
         "It works on the nine data files in the current folder: SP500, PRIME, TBILL,\n"
         "TBOND, CPI, UNEMP, SPDIVM, SPPEM and ISTYR. To start with the newest sample\n"
         "set (" +
         std::string(kNewestSampleSet) +
         "):\n"
         "\n"
         "  mkdir my-data && cd my-data\n"
         "  " +
         sampleSetCopyCommand(newestSampleSetFolder()) +
         "\n"
         "  oxby\n"
         "\n"
         "Each month, save the files you download anew in a folder of yours (say\n"
         "~/downloads) under the names the installed sources file gives them; then\n"
         "oxby-import makes the monthly table from them and brings the folder up to date:\n"
         "\n"
         "  oxby-import table " +
         shellWord(installedSampleDataFolder() + "/source/us-monthly.sources") +
         " \\\n"
         "      --downloads ~/downloads -o ~/us-monthly.csv\n"
         "  oxby-import update . ~/us-monthly.csv --fill-gaps\n"
         "\n"
         "  -h, --help  show this text and end\n"
         "  --version   show the version and end\n"
         "\n"
         "Read more in the manual pages (man oxby, man oxby-import), and in the\n"
         "program's help (menu choice 8).\n";
}

// The answer on `out`; when it cannot be written the user is told on `err`.
int answer(std::string_view text, int out, int err) {
  const int e = writeAll(out, text);
  if (e == 0) return 0;
  writeAll(err, "oxby: cannot write to standard output: " + std::string(std::strerror(e)) + "\n");
  return 1;
}

// The result of this write is dropped: the status is 2 whether or not the message got out.
int refuse(const std::string& why, int err) {
  writeAll(err, refusalText("oxby", why, kUsage));
  return 2;
}

// The value 1000 lies outside the range of a character, so --version cannot be mistaken for a
// short option letter; 'h' lets -h and --help share one case.
enum Option { kHelp = 'h', kVersion = 1000 };

}  // namespace

int answerCommandLine(int argc, char** argv, int out, int err) {
  if (argc < 2) return -1;
  static const struct option kOptions[] = {
      {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  // The messages are the program's own, so that each one ends in the usage.
  opterr = 0;
  // In glibc 0, unlike 1, restarts the scan completely, so a second call in one process does not
  // resume inside an earlier word.
  optind = 0;
  int chosen = 0;
  int options = 0;
  for (;;) {
    // Taken before the call, which may move optind past the refused word. In "-hx" optind stays 1
    // after the h, so the x is reported with argv[1].
    const int previous = optind == 0 ? 1 : optind;
    const int c = ::getopt_long(argc, argv, "+h", kOptions, nullptr);
    if (c == -1) break;
    if (c == '?') return refuse(refusedOptionWhy(argv[previous], optopt), err);
    chosen = c;
    ++options;
  }
  if (optind < argc) return refuse("unexpected argument '" + std::string(argv[optind]) + "'", err);
  if (options > 1) return refuse("-h, --help and --version are each given alone", err);
  if (chosen == kHelp) return answer(helpText(), out, err);
  if (chosen == kVersion) return answer("oxby " OXBY_VERSION "\n", out, err);
  // Reached with a lone "--", which getopt skips without counting an option.
  return -1;
}

}  // namespace oxby
