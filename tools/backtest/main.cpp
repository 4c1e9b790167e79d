// oxby-backtest: how the program's twelve models would have done on real history,
// month by month, and how the suggested portfolios would have grown.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "backtest/backtest_report.h"
#include "backtest/backtest_run.h"
#include "backtest/monthly_history.h"
#include "store/csv_import.h"
#include "store/input_file.h"

namespace {

constexpr const char* kUsage =
    "usage: oxby-backtest [-o FOLDER] SOURCE\n"
    "  SOURCE     a data folder (the nine data files SP500 ... SPPEM and ISTYR)\n"
    "             or a CSV file with the columns\n"
    "             month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n"
    "  -o FOLDER  where the CSV results and the SVG charts go (default: the\n"
    "             current folder; created if missing)\n"
    "Prints the score table on standard output.\n";

int usageError(const std::string& message) {
  std::fprintf(stderr, "oxby-backtest: %s\n%s", oxby::printableText(message).c_str(), kUsage);
  return 2;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "oxby-backtest: %s\n", oxby::printableText(message).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace oxby::backtest;
  std::filesystem::path outFolder = ".";
  std::string source;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "-o") {
      if (i + 1 >= argc) return usageError("-o needs a folder");
      outFolder = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usageError("unknown option " + std::string(arg));
    } else if (source.empty()) {
      source = arg;
    } else {
      return usageError("only one data source can be given");
    }
  }
  if (source.empty()) return usageError("no data source given");

  HistoryLoad load = loadHistory(source);
  if (!load.ok()) return fail(load.error);
  if (!load.note.empty()) std::fprintf(stderr, "oxby-backtest: %s\n", oxby::printableText(load.note).c_str());
  const MonthlyHistory& history = load.history;
  if (const std::string reason = tooShortReason(history); !reason.empty()) return fail(source + ": " + reason);

  const bool showProgress = ::isatty(STDERR_FILENO) == 1;
  auto progress = [&](int done, int total) {
    if (!showProgress || (done % 12 != 0 && done != total)) return;
    std::fprintf(stderr, "\rForecasting %s  %d of %d months", history.longLabel(kFirstForecastOffset + done - 1).c_str(),
                 done, total);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
  const BacktestResult result = runBacktest(history, programModels(), progress);

  const std::string sourceName = (history.fromTable ? "CSV file " : "data folder ") + source;
  const std::string report = scoreReport(history, result, sourceName);
  // The table is the tool's main result: a full disk or a closed pipe must not pass
  // for success.
  if (std::fputs(report.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    return fail("cannot write the table to standard output");
  }

  std::error_code ec;
  std::filesystem::create_directories(outFolder, ec);
  if (!std::filesystem::is_directory(outFolder, ec)) return fail("cannot create the output folder " + outFolder.string());
  std::vector<std::pair<std::string, std::string>> files{{"backtest-months.csv", monthsCsv(history, result)}};
  if (!result.years.empty()) files.emplace_back("backtest-portfolios.csv", portfoliosCsv(history, result));
  for (auto& [name, chart] : backtestCharts(history, result)) files.emplace_back(name, renderSvg(chart));
  // All the files are written in full before any of them replaces an older one.
  try {
    oxby::writeDataSetFiles(outFolder, files);
  } catch (const oxby::ImportError& error) {
    return fail(error.message);
  }
  std::fprintf(stderr, "oxby-backtest: wrote %zu files to %s\n", files.size(), outFolder.string().c_str());
  return 0;
}
