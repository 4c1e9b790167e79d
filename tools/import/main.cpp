// oxby-import: makes the nine data files of the program from a table of monthly
// values, rebuilds that table from the public downloads, and brings a working
// folder up to date from it.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/csv_import.h"
#include "store/folder_update.h"
#include "store/input_file.h"
#include "store/table_gaps.h"
#include "store/table_output.h"
#include "store/table_sources.h"

namespace {

constexpr std::string_view kUsage =
    "usage: oxby-import table SOURCES [-o FILE]\n"
    "       oxby-import update FOLDER TABLE [--fill-gaps]\n"
    "       oxby-import [--fill-gaps] TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER\n"
    "       oxby-import --help | --version\n"
    "\n"
    "table   rebuilds the monthly table from the downloads the sources file names\n"
    "        (one line per piece: table column, months, how, file, its columns);\n"
    "        written to FILE, or to standard output\n"
    "update  appends to the data files in FOLDER every month after its current\n"
    "        month that TABLE holds complete, once the folder's last twelve months\n"
    "        of each series are found equal to the table's\n"
    "TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER\n"
    "        writes the nine data files (SP500, PRIME, TBILL, TBOND, CPI, UNEMP,\n"
    "        SPDIVM, SPPEM and ISTYR) for FIRST-MONTH (a January, YYYY-MM) to\n"
    "        LAST-MONTH, at most 359 months; consumer prices and unemployment end\n"
    "        two months before LAST-MONTH; all nine files or none are replaced,\n"
    "        and not while oxby or another import works in OUT-FOLDER\n"
    "\n"
    "TABLE is CSV with the header month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,\n"
    "sppem and one row per month. A month without a value inside a series is\n"
    "refused where it is needed, unless --fill-gaps fills it along the line between\n"
    "its neighbours. Bad input is refused with its file, line and column, and\n"
    "nothing is written. Exit status: 0 done, 1 refused or failed, 2 bad usage.\n";

int usageError(std::string_view why) {
  std::fprintf(stderr, "oxby-import: %.*s\n", static_cast<int>(why.size()), why.data());
  const std::string_view synopsis = kUsage.substr(0, kUsage.find("\n\n") + 1);
  std::fwrite(synopsis.data(), 1, synopsis.size(), stderr);
  std::fputs("(oxby-import --help says more)\n", stderr);
  return 2;
}

// What a command says on standard output, written by main once it is over.
struct Output {
  std::string text;
  bool workDone = false;  // files were written: the text only reports it
};

void reportFilled(const std::vector<oxby::TableGap>& filled, const oxby::MonthlyTable& table, Output& out) {
  for (const oxby::TableGap& gap : filled) {
    out.text += oxby::filledGapLine(gap, table.field(gap.series, gap.month)) + "\n";
  }
}

// Standard output is written at the end, in one piece, and every write and the close
// are checked: a table cut short by a full disk must not pass for a whole one.
// Returns 0 or the host's errno.
int writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // EINTR from close leaves the descriptor closed on this system; the bytes are written.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) return errno;
  return 0;
}

int runTable(const std::vector<std::string>& args, Output& out) {
  std::optional<std::string> output;
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 == args.size() || args[i + 1].empty()) return usageError("-o needs a file name");
      output = args[++i];
    } else {
      rest.push_back(args[i]);
    }
  }
  if (rest.size() != 1) return usageError("table takes one sources file");
  if (!output) {
    out.text = oxby::buildTableFromSources(rest[0]);
    return 0;
  }
  const oxby::TableOutput file(*output, oxby::tableInputFiles(rest[0]));
  file.write(oxby::buildTableFromSources(rest[0]));
  out.workDone = true;
  out.text = "wrote " + *output + "\n";
  return 0;
}

int runRange(const std::vector<std::string>& args, bool fillGaps, Output& out) {
  if (args.size() != 4) return usageError("expected TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER");
  const oxby::MonthKey first = oxby::parseMonth(args[1], "FIRST-MONTH");
  const oxby::MonthKey last = oxby::parseMonth(args[2], "LAST-MONTH");
  oxby::MonthlyTable table = oxby::readMonthlyTableFile(args[0]);
  const std::vector<oxby::TableGap> filled = oxby::settleGaps(table, first, last, fillGaps);
  oxby::saveImportedFiles(args[3], oxby::dataSetFiles(oxby::buildDataSet(table, first, last)));
  out.workDone = true;
  reportFilled(filled, table, out);
  out.text += "wrote " + args[3] + ": " + oxby::monthText(first) + " to " + oxby::monthText(last) + ", " +
         std::to_string(last - first + 1) + " months (consumer prices and unemployment to " +
         oxby::monthText(last - oxby::seriesInfo(oxby::kCPI).lagMonths) + ")\n";
  return 0;
}

int runUpdate(const std::vector<std::string>& args, bool fillGaps, Output& out) {
  if (args.size() != 2) return usageError("update takes a data folder and a table");
  const oxby::FolderUpdate update = oxby::updateDataFolder(args[0], args[1], fillGaps);
  out.workDone = update.monthsAdded > 0;
  for (const std::string& line : oxby::folderUpdateLines(args[0], update)) out.text += line + "\n";
  return 0;
}

// The command's status, its output on standard output (written by main).
int run(int argc, char** argv, Output& out) {
  std::vector<std::string> args;
  bool fillGaps = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out.text = kUsage;
      return 0;
    }
    if (arg == "--version") {
      out.text = "oxby-import " + std::string(OXBY_VERSION) + "\n";
      return 0;
    }
    if (arg == "--fill-gaps") {
      fillGaps = true;
    } else if (arg.size() > 1 && arg.starts_with('-') && arg != "-o") {
      return usageError("unknown option " + std::string(arg));
    } else {
      args.emplace_back(arg);
    }
  }
  if (args.empty()) return usageError("nothing to do");
  try {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "table") {
      if (fillGaps) return usageError("table writes the gaps as they are; --fill-gaps belongs to update");
      return runTable(rest, out);
    }
    if (args[0] == "update") return runUpdate(rest, fillGaps, out);
    return runRange(args, fillGaps, out);
  } catch (const oxby::ImportError& error) {
    std::fprintf(stderr, "oxby-import: %s\n", oxby::printableText(error.message).c_str());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Output out;
  const int status = run(argc, argv, out);
  if (const int error = writeStandardOutput(out.text)) {
    std::fprintf(stderr, "oxby-import: cannot write to standard output: %s%s\n", std::strerror(error),
                 out.workDone ? " (the files were written all the same)" : "");
    return 1;
  }
  return status;
}
