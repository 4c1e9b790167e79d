// oxby-backtest: how the program's twelve models would have done on real history,
// month by month, and how the suggested portfolios would have grown.
#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "backtest/judge/judged_run.h"
#include "backtest/run/backtest_pipeline.h"
#include "backtest/run/monthly_history.h"
#include "backtest/run/walk_forward_refit.h"
#include "backtest/write/result_files.h"
#include "backtest/write/run_output.h"
#include "console/command_line_words.h"
#include "store/input_file.h"
#include "table/tool_error.h"

namespace {

constexpr std::string_view kSynopsis =
    "usage: oxby-backtest [-o FOLDER] [--known-lag=MONTHS] [--fill-gaps]\n"
    "                     [--refit=WINDOW] [--threads=N] [--full] SOURCE\n"
    "       oxby-backtest -h | --help | --version\n";

constexpr std::string_view kOptionsHelp =
    "  SOURCE       a data folder (the nine data files SP500 ... SPPEM and ISTYR)\n"
    "               or a CSV file with the columns\n"
    "               month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n"
    "  -o, --output=FOLDER\n"
    "               where the CSV results, the SVG charts and the HTML report\n"
    "               backtest.html go (default: backtest in the current folder;\n"
    "               created if missing)\n"
    "  --known-lag=MONTHS\n"
    "               take earnings and dividends this many months late, as they\n"
    "               were known at the time (0 to 60; default 3 for a CSV file,\n"
    "               0 for a data folder)\n"
    "  --fill-gaps  fill a blank inside a CSV series along a straight line\n"
    "               between the months around it (else the history ends before it)\n"
    "  --refit=WINDOW\n"
    "               also re-estimate each model's coefficients at every month on\n"
    "               the latest WINDOW months (1 to 9999) whose outcome was known\n"
    "               then, or on all of them (\"all\"), and score the refitted models\n"
    "  --threads=N  run the independent parts on N threads (1 to 256; default:\n"
    "               every processor the tool may use); the results are the same\n"
    "  --full       print every table: the score tables of each period, the\n"
    "               portfolios, the refit and the tests after the headline table\n"
    "               (the files written are the same either way)\n"
    "  -h, --help   show this text and end\n"
    "  --version    show the version and end\n"
    "An option's value may follow it as --refit=240, --refit 240, -oFOLDER or\n"
    "-o FOLDER.\n";

// Where the results go without -o: a folder of their own, not among the user's files.
constexpr const char* kDefaultOutFolder = "backtest";

int usageError(const std::string& message) {
  oxby::writeAll(STDERR_FILENO, oxby::refusalText("oxby-backtest", message, kSynopsis));
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "oxby-backtest: %s\n", oxby::printableText(message).c_str());
  return 1;
}

// Text for standard output, sent at once: a full disk or a closed pipe behind it
// must not pass for success.
bool writeOut(const std::string& text) { return oxby::writeAll(STDOUT_FILENO, text) == 0; }

// The status of a run that ends here, once standard output is closed (a close can
// still report that the last bytes were lost).
int finish(int status) {
  if (std::fclose(stdout) != 0 && status == 0) return fail("cannot write to standard output: " + std::string(std::strerror(errno)));
  return status;
}

struct Arguments {
  std::filesystem::path outFolder = kDefaultOutFolder;
  std::string source;
  oxby::backtest::LoadOptions load;
  std::optional<oxby::backtest::RefitWindow> refit;
  int threads = 0;  // 0: every processor the tool may use
  bool full = false;  // every table on standard output, not just the summary's
};

constexpr int kMostThreads = 256;

bool readLag(std::string_view text, int& lag) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), lag);
  return ec == std::errc() && end == text.data() + text.size() && lag >= 0 && lag <= oxby::backtest::kMaxKnownLag;
}

enum Option { kOutput = 'o', kHelp = 'h', kVersion = 1000, kKnownLag, kFillGaps, kRefit, kThreads, kFull };

// The value of one option; gives an exit status when it is refused.
std::optional<int> readOption(int option, std::string_view value, Arguments& args) {
  switch (option) {
    case kOutput:
      if (value.empty()) return usageError("-o needs a folder");
      args.outFolder = value;
      return std::nullopt;
    case kKnownLag: {
      int lag = 0;
      if (!readLag(value, lag)) {
        return usageError("--known-lag takes a whole number of months from 0 to " +
                          std::to_string(oxby::backtest::kMaxKnownLag) + ", not \"" + std::string(value) + "\"");
      }
      args.load.knownLag = lag;
      return std::nullopt;
    }
    case kFillGaps: args.load.fillGaps = true; return std::nullopt;
    case kFull: args.full = true; return std::nullopt;
    case kRefit: {
      oxby::backtest::RefitWindow window;
      if (!oxby::backtest::parseRefitWindow(std::string(value), window)) {
        return usageError("--refit window " + std::string(value) + " is not a number of months from 1 to 9999 or \"all\"");
      }
      args.refit = window;
      return std::nullopt;
    }
    case kThreads: {
      int threads = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), threads);
      if (ec != std::errc() || end != value.data() + value.size() || threads < 1 || threads > kMostThreads) {
        return usageError("--threads takes a whole number from 1 to " + std::to_string(kMostThreads) + ", not \"" +
                          std::string(value) + "\"");
      }
      args.threads = threads;
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Reads the command line the way GNU tools read theirs; gives an exit status when
// the tool should stop at once.
std::optional<int> readArguments(int argc, char** argv, Arguments& args) {
  static const struct option kOptions[] = {
      {"output", required_argument, nullptr, kOutput},   {"known-lag", required_argument, nullptr, kKnownLag},
      {"fill-gaps", no_argument, nullptr, kFillGaps},    {"refit", required_argument, nullptr, kRefit},
      {"threads", required_argument, nullptr, kThreads}, {"help", no_argument, nullptr, kHelp},
      {"version", no_argument, nullptr, kVersion},       {"full", no_argument, nullptr, kFull},
      {nullptr, 0, nullptr, 0},
  };
  // The messages are the tool's own, so that each one ends in the short usage.
  opterr = 0;
  optind = 0;
  bool help = false;
  bool version = false;
  for (;;) {
    const int c = ::getopt_long(argc, argv, ":o:h", kOptions, nullptr);
    if (c == -1) break;
    if (c == kHelp) {
      help = true;
    } else if (c == kVersion) {
      version = true;
    } else if (c == ':') {
      // getopt names the option that lacks its value by its code, long or short.
      if (optopt == kKnownLag) return usageError("--known-lag needs a number of months");
      if (optopt == kRefit) return usageError("--refit needs a window: a number of months or \"all\"");
      if (optopt == kThreads) return usageError("--threads needs a number of threads");
      return usageError("-o needs a folder");
    } else if (c == '?') {
      const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      return usageError(oxby::refusedOptionWhy(given, optopt));
    } else if (const std::optional<int> status = readOption(c, optarg ? optarg : "", args)) {
      return status;
    }
  }
  if (help) {
    const std::string text = std::string(kSynopsis) + std::string(kOptionsHelp) +
                             "Prints the record in plain words, the outlook (the forecasts as of the data's\n"
                             "last month, with their bands and the confidence set's verdict) and the track\n"
                             "record at a glance on standard output; --full adds every other table. Read\n"
                             "more in the manual page (man oxby-backtest).\n";
    return writeOut(text) ? 0 : fail("cannot write the usage to standard output");
  }
  if (version) {
    return writeOut("oxby-backtest " + std::string(OXBY_VERSION) + "\n") ? 0
                                                                        : fail("cannot write the version to standard output");
  }
  if (optind == argc) return usageError("no data source given");
  if (argc - optind > 1) return usageError("only one data source can be given");
  args.source = argv[optind];
  if (args.source.empty()) return usageError("no data source given");
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace oxby::backtest;
  Arguments args;
  if (const std::optional<int> status = readArguments(argc, argv, args)) return finish(*status);
  // The output folder is made and held by this run before any work is done.
  std::optional<ResultFolder> out;
  try {
    out.emplace(args.outFolder, args.source);
  } catch (const oxby::ToolError& error) {
    return fail(error.message);
  }

  HistoryLoad load = loadHistory(args.source, args.load);
  if (!load.ok()) return fail(load.error);
  const MonthlyHistory& history = load.history;
  if (const std::string reason = tooShortReason(history); !reason.empty()) {
    // What cut the history short, if anything did.
    for (const std::string& note : history.notes) std::fprintf(stderr, "oxby-backtest: %s\n", oxby::printableText(note).c_str());
    return fail(args.source + ": " + reason);
  }

  const bool showProgress = ::isatty(STDERR_FILENO) == 1;
  auto progress = [&](int done, int total) {
    if (!showProgress || (done % 12 != 0 && done != total)) return;
    std::fprintf(stderr, "\rForecasting %s  %d of %d months", history.longLabel(kFirstForecastOffset + done - 1).c_str(),
                 done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
  // The simulations' cache and the threads, for this run alone; then the run, its
  // judging and what it shows and writes, each stage made from the one before.
  RunResources resources(args.threads > 0 ? args.threads : oxby::stats::availableThreads());
  const std::string sourceName = (history.fromTable ? "CSV file " : "data folder ") + args.source;
  const BacktestRun run = runBacktestStages(resources, history, sourceName, args.refit, progress);
  const JudgedRun judged = judgeRun(resources, run);
  const RunOutput output = runOutput(run, judged);
  const auto& files = output.files;
  const std::string& report = args.full ? output.fullReport : output.report;

  // Nothing is shown or written when the results would replace the data they are
  // made from.
  std::vector<std::string> names{std::string(kManifestFileName)};
  for (const auto& file : files) names.push_back(file.first);
  if (const std::string fault = sourceAmongOutputs(args.source, args.outFolder, names); !fault.empty()) return fail(fault);
  if (!writeOut(report)) return fail("cannot write the table to standard output");

  // All the files are written in full before any of them replaces an older one.
  try {
    out->write(files, newRunId());
  } catch (const oxby::ToolError& error) {
    return fail(error.message);
  }
  std::fprintf(stderr, "oxby-backtest: wrote %zu files to %s\n", names.size(), oxby::printableText(args.outFolder.string()).c_str());
  return finish(0);
}
