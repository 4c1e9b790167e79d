// oxby-import: makes the nine data files of the program from a table of monthly
// values, rebuilds that table from the public downloads, and brings a working
// folder up to date from it.

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_line_words.h"
#include "fetch/fetch_downloads.h"
#include "store/sample_sets.h"
#include "store/input_file.h"
#include "table/data_set.h"
#include "table/folder_files.h"
#include "table/folder_update.h"
#include "table/table_gaps.h"
#include "table/table_output.h"
#include "table/table_sources.h"

namespace {

// Reads one command line, does one job on a table of monthly values or on the data files made from
// it, and tells the result once at the end. Control goes from main to run, which parses the
// options, refuses those that belong to another command and hands over to one of the run functions
// below. Those share an Output: they put their words there and main alone sends it to standard
// output, while errors and progress go straight to standard error. Refresh chains the steps that
// fetch, table and update do singly, in that order. Bad usage returns 2, and a ToolError thrown by
// a command becomes status 1 in run.
constexpr std::string_view kSynopsis =
    "usage: oxby-import refresh FOLDER [--fill-gaps] [-d DIR] [-s FILE] [-t SECONDS]\n"
    "       oxby-import fetch [DIR] [-s FILE] [-t SECONDS]\n"
    "       oxby-import table SOURCES [--downloads DIR] [-o FILE]\n"
    "       oxby-import update FOLDER TABLE [--fill-gaps]\n"
    "       oxby-import [--fill-gaps] TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER\n"
    "       oxby-import -h | --help | --version\n";

// Put together on request, not kept as a constant like the synopsis, because the paths and the
// sample set's name come from calls. The paths in it go through shellWord, since the reader is
// meant to copy the command lines into a shell.
std::string helpText() {
  const std::string data = oxby::installedSampleDataFolder();
  const std::string sources = oxby::shellWord(data + "/source/us-monthly.sources");
  return std::string(kSynopsis) +
         "\n"
         "refresh fetches the downloads into DIR (downloads), rebuilds the table from\n"
         "        them and brings the data files in FOLDER up to date, stopping at the\n"
         "        first step that fails with FOLDER as it was\n"
         "fetch   downloads each file the sources file has a fetch line for into DIR\n"
         "        (downloads), all of them or none, and says what months each holds\n"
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
         "  -o, --output=FILE   table: write the table to FILE (replaced whole)\n"
         "  -d, --downloads=DIR table, refresh: read a newer download of a file from DIR\n"
         "                      where DIR holds it under the name the sources file\n"
         "                      gives; its months replace those of the copy beside\n"
         "                      the sources file\n"
         "  -s, --sources=FILE  fetch, refresh: the sources file (the installed one)\n"
         "  -t, --timeout=SECONDS\n"
         "                      fetch, refresh: give up on a server silent this long\n"
         "                      (30)\n"
         "      --fill-gaps     fill a month without a value inside a series along the\n"
         "                      line between its neighbours\n"
         "  -h, --help          show this text and end\n"
         "      --version       show the version and end\n"
         "\n"
         "TABLE is CSV with the header month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,\n"
         "sppem and one row per month. A month without a value inside a series is\n"
         "refused where it is needed, unless --fill-gaps fills it. Bad input is refused\n"
         "with its file, line and column, and nothing is written. Exit status: 0 done,\n"
         "1 refused or failed, 2 bad usage.\n"
         "\n"
         "The sources file and the downloads installed with the program are in\n"
         "  " + oxby::shellWord(data + "/source") + "\n"
         "Each month: start once from the newest sample set (" + std::string(oxby::kNewestSampleSet) + "),\n"
         "  mkdir -p ~/oxby/work ~/oxby/downloads && cd ~/oxby\n"
         "  cp " + oxby::shellWord(oxby::newestSampleSetFolder()) + "/* work/\n"
         "then run\n"
         "  oxby-import refresh work --fill-gaps\n"
         "or, without a network, save the files you download anew in downloads/,\n"
         "under the names the sources file gives them, and run\n"
         "  oxby-import table " + sources + " \\\n"
         "      --downloads downloads -o us-monthly.csv\n"
         "  oxby-import update work us-monthly.csv --fill-gaps\n"
         "To change the sources file (a month range, a file name), copy it and its\n"
         "downloads into a folder of your own and name that copy instead.\n"
         "Read more in the manual page (man oxby-import).\n";
}

// Reports at once on standard error and gives back 2, so a caller can write return
// usageError(...). Output stays untouched, and main then has no text to print for a refused
// command line.
int usageError(std::string_view why) {
  oxby::writeAll(STDERR_FILENO, oxby::refusalText("oxby-import", why, kSynopsis));
  return 2;
}

// What a command says on standard output, written by main once it is over.
struct Output {
  // Filled step by step. A command that throws halfway leaves here what it had already said, and
  // main still prints it.
  std::string text;
  bool workDone = false;  // files were written: the text only reports it
};

// Looks each value up in the table it is given, so that has to be the table settleGaps has already
// worked on. The lines are appended to the text, not put in place of it.
void reportFilled(const std::vector<oxby::TableGap>& filled, const oxby::MonthlyTable& table, Output& out) {
  for (const oxby::TableGap& gap : filled) {
    out.text += oxby::filledGapLine(gap, table.field(gap.series, gap.month)) + "\n";
  }
}

// Standard output is written at the end, in one piece, and every write and the close
// are checked: a table cut short by a full disk must not pass for a whole one.
// Returns 0 or the host's errno.
int writeStandardOutput(std::string_view bytes) {
  // An error here returns before the close, so the first failure is the one main names.
  if (const int error = oxby::writeAll(STDOUT_FILENO, bytes)) return error;
  // EINTR from close leaves the descriptor closed on this system; the bytes are written.
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR && errno != EBADF) return errno;
  return 0;
}

// The command line, read the way GNU tools read theirs: options anywhere, each
// value as --name=VALUE, --name VALUE, -oVALUE or -o VALUE.
struct CommandLine {
  // Both flags are only noted while parsing; run acts on them after the whole line has been read,
  // so a bad option beside -h is still refused.
  bool help = false;
  bool version = false;
  bool fillGaps = false;
  // Optional rather than an empty string, so that an option not given differs from one given as
  // nothing: -o '' arrives as a present, empty value, which runTable refuses.
  std::optional<std::string> output;     // -o
  std::optional<std::string> downloads;  // --downloads
  std::optional<std::string> sources;    // --sources
  std::optional<std::string> timeout;    // --timeout
  // The command word, where there is one, is operands[0]. That is why the commands that take a
  // CommandLine ask for 2 operands when they need one argument.
  std::vector<std::string> operands;
};

// An option with a short form has its letter as code, which is what getopt returns for it. Those
// with only a long form count from 1000, above any character code, so neither kind can be taken
// for the other.
enum Option { kOutput = 'o', kDownloads = 'd', kSources = 's', kTimeout = 't', kHelp = 'h', kVersion = 1000, kFillGaps };

// The command line, or the status of a usage error already reported.
std::optional<CommandLine> readCommandLine(int argc, char** argv, int& status) {
  // The row of zeros ends the table; getopt_long reads on until it meets it. With a null flag
  // pointer in each row, the last column is what getopt_long returns.
  static const struct option kOptions[] = {
      {"output", required_argument, nullptr, kOutput},   {"downloads", required_argument, nullptr, kDownloads},
      {"fill-gaps", no_argument, nullptr, kFillGaps},    {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},       {"sources", required_argument, nullptr, kSources},
      {"timeout", required_argument, nullptr, kTimeout}, {nullptr, 0, nullptr, 0},
  };
  // The messages are the tool's own, so that each one ends in the usage.
  opterr = 0;
  // Zero, not one, makes the GNU getopt start its scan afresh, including its own hidden state.
  optind = 0;
  CommandLine line;
  for (;;) {
    // The leading colon in the short options makes getopt return ':' for a missing value instead
    // of '?', so the two faults can have messages of their own.
    const int c = ::getopt_long(argc, argv, ":o:d:s:t:h", kOptions, nullptr);
    if (c == -1) break;
    // A long option that is refused is the element just read; a short one may sit
    // inside a group (-xh), and is named by its letter.
    const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      // A repeated option overwrites the earlier value, so the last one counts. optarg is set in
      // these cases because the options are declared with a required argument.
      case kOutput: line.output = optarg; break;
      case kDownloads: line.downloads = optarg; break;
      case kSources: line.sources = optarg; break;
      case kTimeout: line.timeout = optarg; break;
      case kFillGaps: line.fillGaps = true; break;
      case kHelp: line.help = true; break;
      case kVersion: line.version = true; break;
      case ':':
        status = usageError("option '" + oxby::refusedOptionName(given, optopt) + "' needs a value");
        return std::nullopt;
      // Reached with '?', for an unknown option as well as for a value given to an option that
      // takes none, such as --help=x.
      default: status = usageError(oxby::refusedOptionWhy(given, optopt)); return std::nullopt;
    }
  }
  // GNU getopt moves the operands behind the options as it scans, so from optind on only operands
  // are left, in the order they were typed.
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[i]);
  return line;
}

// Which downloads were read from the folder of newer ones, so that a file saved
// under another name than the sources file gives is not passed over unseen.
std::string downloadsNote(const std::string& folder, const std::string& sources,
                          const std::vector<oxby::TableInput>& inputs) {
  // Two things decide the wording: the names found in the folder, and whether some input came from
  // elsewhere. With folder new and the inputs new/a.csv and src/b.csv, the note reads "a.csv from
  // new, the rest from src".
  std::vector<std::string> names;
  bool besideToo = false;
  // Starts at 1: the first input counts neither as a newer download nor as one from beside the
  // sources file.
  for (std::size_t i = 1; i < inputs.size(); ++i) {
    const std::string name = inputs[i].path.filename().string();
    // Compares the paths as written, without asking the file system, so an input counts as coming
    // from the folder only if its path is spelt as folder/name.
    if (inputs[i].path != std::filesystem::path(folder) / name) {
      besideToo = true;
    } else if (std::find(names.begin(), names.end(), name) == names.end()) {
      // A file that serves several inputs is named once.
      names.push_back(name);
    }
  }
  // A sources file given as a bare name has an empty parent path, shown below as "." for the
  // current folder.
  const std::string beside = std::filesystem::path(sources).parent_path().string();
  if (names.empty()) return "every download from " + (beside.empty() ? "." : beside) + ": " + folder + " holds none";
  if (!besideToo) return "every download from " + folder;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list + " from " + folder + ", the rest from " + (beside.empty() ? "." : beside);
}

// Where each column's months came from, and the downloads that gave nothing.
std::string originText(const oxby::BuiltTable& built) {
  // Each line is indented by two spaces to stand under a heading line the caller has written. Both
  // runTable with -o and runRefresh use it.
  std::string text;
  for (const oxby::ColumnOrigin& origin : built.columns) {
    text += "  " + oxby::printableText(oxby::columnOriginLine(origin)) + "\n";
  }
  for (const std::string& note : built.notes) text += "  " + oxby::printableText(note) + "\n";
  return text;
}

// The folder named with --downloads, which must be a folder where it is there.
void requireDownloadsFolder(const std::string& name, bool mustExist) {
  std::error_code ec;
  // The overload with an error code does not throw. A path that cannot be looked at gives false as
  // well, and so is treated like a missing one.
  if (!std::filesystem::exists(name, ec)) {
    // Table passes true, because it has nothing newer to read without the folder. Refresh passes
    // false, because its fetch comes afterwards and a first run may have no such folder yet.
    if (mustExist) throw oxby::ToolError{"--downloads " + name + ": there is no such folder"};
    return;
  }
  if (!std::filesystem::is_directory(name, ec)) throw oxby::ToolError{"--downloads " + name + ": it is not a folder"};
}

// Checks the usage first, then the folder, and only then reads the inputs. The text ends up in one
// of two places: the CSV itself on standard output, or in a file with a report on standard output
// instead.
int runTable(const CommandLine& line, Output& out) {
  if (line.fillGaps) return usageError("table writes the gaps as they are; --fill-gaps belongs to update");
  if (line.operands.size() != 2) return usageError("table takes one sources file");
  if (line.output && line.output->empty()) return usageError("-o needs a file name");
  if (line.downloads && line.downloads->empty()) return usageError("--downloads needs a folder");
  const std::string& sources = line.operands[1];
  // Without --downloads the empty path is handed on, which is why an empty name given by the user
  // is refused above: it could not be told from no option at all.
  const std::filesystem::path downloads = line.downloads.value_or("");
  if (line.downloads) requireDownloadsFolder(*line.downloads, true);
  const std::vector<oxby::TableInput> inputs = oxby::tableInputFiles(sources, downloads);
  const std::string from = line.downloads ? downloadsNote(*line.downloads, sources, inputs) : "";
  // Here standard output carries the table itself, so the note on the downloads and the builder's
  // notes go to standard error; mixed into the text they would spoil the CSV.
  if (!line.output) {
    const oxby::BuiltTable built = oxby::buildTable(sources, downloads);
    out.text = built.text;
    if (!from.empty()) std::fprintf(stderr, "oxby-import: read %s\n", oxby::printableText(from).c_str());
    for (const std::string& note : built.notes) std::fprintf(stderr, "oxby-import: %s\n", oxby::printableText(note).c_str());
    return 0;
  }
  // Made before the table is built, with the files the sources name, so that a refusal here costs
  // no build. The text is handed over only after buildTable has returned, and a build that throws
  // never reaches write.
  const oxby::TableOutput file(*line.output, oxby::tableNamedFiles(sources, downloads));
  const oxby::BuiltTable built = oxby::buildTable(sources, downloads);
  file.write(built.text);
  out.workDone = true;
  out.text = oxby::printableText("wrote " + *line.output + (from.empty() ? "" : " (read " + from + ")")) + "\n" + originText(built);
  return 0;
}

// The form without a command word: args is the whole operand list, with the table's name first.
// The months are parsed before the table is read, so a mistyped month is refused without opening
// the file.
int runRange(const std::vector<std::string>& args, bool fillGaps, Output& out) {
  if (args.size() != 4) return usageError("expected TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER");
  const oxby::MonthKey first = oxby::parseMonth(args[1], "FIRST-MONTH");
  const oxby::MonthKey last = oxby::parseMonth(args[2], "LAST-MONTH");
  oxby::MonthlyTable table = oxby::readMonthlyTableFile(args[0]);
  // Has to come before buildDataSet, which works on the table as it stands after the gaps are
  // settled.
  const std::vector<oxby::TableGap> filled = oxby::settleGaps(table, first, last, fillGaps);
  // The contents of the files are complete before saveImportedFiles is called, so a fault in the
  // table stops the run before the folder is touched.
  oxby::saveImportedFiles(args[3], oxby::dataSetFiles(oxby::buildDataSet(table, first, last)));
  out.workDone = true;
  reportFilled(filled, table, out);
  // Both ends count, hence the + 1: 1990-01 to 2019-11 lies 358 months apart and is reported as
  // 359 months, the longest range the help allows.
  out.text += "wrote " + oxby::printableText(args[3]) + ": " + oxby::monthText(first) + " to " + oxby::monthText(last) + ", " +
         std::to_string(last - first + 1) + " months (consumer prices and unemployment to " +
         oxby::monthText(last - oxby::seriesInfo(oxby::kCPI).lagMonths) + ")\n";
  return 0;
}

// args comes without the command word, unlike the operands that runTable, runFetch and runRefresh
// read: args[0] is the folder and args[1] the table.
int runUpdate(const std::vector<std::string>& args, bool fillGaps, Output& out) {
  if (args.size() != 2) return usageError("update takes a data folder and a table");
  const oxby::FolderUpdate update = oxby::updateDataFolder(args[0], args[1], fillGaps);
  // A folder that is already up to date gains no month, and then main must not say that files were
  // written.
  out.workDone = update.monthsAdded > 0;
  for (const std::string& line : oxby::folderUpdateLines(args[0], update)) out.text += oxby::printableText(line) + "\n";
  return 0;
}

// The sources file fetch and refresh read: the one named, else the installed one.
std::string sourcesFile(const CommandLine& line) {
  // A file named by the user is not looked for here; if it cannot be read, the step that opens it
  // reports that. Only the installed one is checked, so that the message can point to --sources.
  if (line.sources) return *line.sources;
  const std::string installed = oxby::installedSampleDataFolder() + "/source/us-monthly.sources";
  std::error_code ec;
  if (!std::filesystem::exists(installed, ec)) {
    throw oxby::ToolError{"there is no installed sources file " + installed +
                            "; name one with --sources (in the source tree, data/source/us-monthly.sources)"};
  }
  return installed;
}

// The fetch options of the command line; the status of a usage error otherwise.
std::optional<oxby::FetchOptions> fetchOptions(const CommandLine& line, const std::string& folder, int& status) {
  oxby::FetchOptions options;
  options.folder = folder;
  if (line.timeout) {
    const std::string& text = *line.timeout;
    long seconds = 0;
    // from_chars accepts no leading blank or plus sign and stops at the first character that is no
    // digit, so comparing end with the end of the text refuses "30s". An empty text or a number
    // too large for long is caught by ec.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds < 1 || seconds > 3600) {
      status = usageError("--timeout takes a number of seconds from 1 to 3600, not '" + text + "'");
      return std::nullopt;
    }
    // Set only when --timeout was given; otherwise the default of the options stands.
    options.http.timeoutSeconds = seconds;
  }
  // Progress only on a terminal: a file that arrives says so at once.
  if (::isatty(STDERR_FILENO)) {
    // Captures nothing, so it stays valid after options has been returned by value and this
    // function is over.
    options.arrived = [](const std::string& file, std::size_t bytes) {
      std::fprintf(stderr, "fetched %s (%zu bytes)\n", oxby::printableText(file).c_str(), bytes);
    };
  }
  return options;
}

std::string fetchText(const std::vector<oxby::FetchedFile>& fetched, const std::string& folder) {
  std::string text = "fetched into " + oxby::printableText(folder) + ":\n";
  for (const oxby::FetchedFile& file : fetched) text += "  " + oxby::printableText(oxby::fetchedFileLine(file)) + "\n";
  return text;
}

// Checks its usage before anything is fetched. The folder is the optional operand after the
// command word, else downloads in the current folder.
int runFetch(const CommandLine& line, Output& out) {
  if (line.operands.size() > 2) return usageError("fetch takes at most one folder");
  if (line.fillGaps) return usageError("--fill-gaps belongs to update and refresh");
  const std::string folder = line.operands.size() == 2 ? line.operands[1] : "downloads";
  int status = 2;
  const std::optional<oxby::FetchOptions> options = fetchOptions(line, folder, status);
  if (!options) return status;
  // sourcesFile is evaluated before the call is entered, so a missing installed file throws before
  // any download begins.
  const std::vector<oxby::FetchedFile> fetched = oxby::fetchDownloads(sourcesFile(line), *options);
  out.workDone = true;
  out.text = fetchText(fetched, folder);
  return 0;
}

// Fetch, rebuild the table, update the folder: each step only once the one before
// it has succeeded, so a failure leaves the folder as it was.
int runRefresh(const CommandLine& line, Output& out) {
  if (line.operands.size() != 2) return usageError("refresh takes one data folder");
  const std::string& folder = line.operands[1];
  const std::string downloads = line.downloads.value_or("downloads");
  if (downloads.empty()) return usageError("--downloads needs a folder");
  int status = 2;
  const std::optional<oxby::FetchOptions> options = fetchOptions(line, downloads, status);
  if (!options) return status;
  std::error_code ec;
  // Looked at before the downloads, so that a mistyped folder name does not cost a whole fetch
  // first.
  if (!std::filesystem::is_directory(folder, ec)) throw oxby::ToolError{folder + " is not a data folder: there is no such folder"};
  requireDownloadsFolder(downloads, false);
  const std::string sources = sourcesFile(line);
  oxby::fetchSources(sources);  // a sources file that cannot be read stops refresh before any download
  const std::vector<oxby::FetchedFile> fetched = oxby::fetchDownloads(sources, *options);
  // Stored before the next step can throw: if the rebuild or the update fails, main still prints
  // which files arrived, next to the error and with status 1.
  out.text = fetchText(fetched, downloads);
  // True from here on, whether or not the update adds a month, because the downloads are already
  // on disk.
  out.workDone = true;
  const oxby::BuiltTable built = oxby::buildTable(sources, downloads);
  out.text += "rebuilt the table from " + oxby::printableText(sources) + ":\n" + originText(built);
  // The rebuilt text is parsed in memory and no CSV file is written in between; update, by
  // contrast, takes the name of a table file.
  const oxby::MonthlyTable table = oxby::parseMonthlyTable(built.text, "the rebuilt table");
  const oxby::FolderUpdate update = oxby::updateDataFolder(folder, table, line.fillGaps);
  for (const std::string& text : oxby::folderUpdateLines(folder, update)) out.text += text + "\n";
  return 0;
}

// The command's status, its output on standard output (written by main).
int run(int argc, char** argv, Output& out) {
  int status = 2;
  const std::optional<CommandLine> line = readCommandLine(argc, argv, status);
  if (!line) return status;
  // Comes before the operands are looked at, so help and version need no command, and help wins
  // when both are given.
  if (line->help) {
    out.text = helpText();
    return 0;
  }
  if (line->version) {
    out.text = "oxby-import " + std::string(OXBY_VERSION) + "\n";
    return 0;
  }
  const std::vector<std::string>& args = line->operands;
  if (args.empty()) return usageError("nothing to do");
  // The first operand is a command if it is exactly one of these words. A table file that bears
  // such a name can still be given as ./table.
  const bool table = args[0] == "table";
  const bool fetch = args[0] == "fetch";
  const bool refresh = args[0] == "refresh";
  // These checks stand before the dispatch, so the commands need not ask about options that are
  // not theirs. --fill-gaps is the exception: runTable and runFetch refuse it themselves.
  if (!table && line->output) return usageError("-o belongs to table");
  if (!table && !refresh && line->downloads) return usageError("--downloads belongs to table and refresh");
  if (!fetch && !refresh && line->sources) return usageError("--sources belongs to fetch and refresh");
  if (!fetch && !refresh && line->timeout) return usageError("--timeout belongs to fetch and refresh");
  // The one place where a command's ToolError is turned into a message and a status; the functions
  // above simply throw.
  try {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (table) return runTable(*line, out);
    if (fetch) return runFetch(*line, out);
    if (refresh) return runRefresh(*line, out);
    if (args[0] == "update") return runUpdate(rest, line->fillGaps, out);
    // No command word matched, so the whole list is passed on; an unknown word is thus taken for a
    // table name and usually refused for the number of operands.
    return runRange(args, line->fillGaps, out);
  } catch (const oxby::ToolError& error) {
    std::fprintf(stderr, "oxby-import: %s\n", oxby::printableText(error.message).c_str());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  Output out;
  const int status = run(argc, argv, out);
  // Runs after failed commands too, to send out what they had gathered. A failure here replaces
  // the command's own status with 1, so a lost report or a cut table cannot end in 0.
  if (const int error = writeStandardOutput(out.text)) {
    std::fprintf(stderr, "oxby-import: cannot write to standard output: %s%s\n", std::strerror(error),
                 out.workDone ? " (the files were written all the same)" : "");
    return 1;
  }
  return status;
}
