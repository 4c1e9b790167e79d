/*
 * Tests how a backtest gets its data and reports on it: loading a monthly history from a data
 * folder or one CSV file, cutting forecast tables out of it, running the built command-line
 * program and rendering a chart. The refusal tests start from a well-formed 90-month input, spoil
 * one thing, and look for the part of the error text that names the fault. The program tests go
 * through the shell and check exit status, messages and written files. Files are written through a
 * TempDir that also serves as the current folder, so it must be created before relative names such
 * as "junk" or "out" are used.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "backtest/backtest_run.h"
#include "backtest/monthly_history.h"
#include "backtest/svg_chart.h"
#include "support/test_session.h"

namespace oxby::backtest {
namespace {

// Has to be valid from whatever folder is current, because the program is also given data paths
// built from it while a TempDir is in use.
const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

// A forecast from the long CSV, cut into a window, is the forecast the program makes
// from the equivalent data folder, month by month, bit for bit.
TEST(BacktestWindow, CsvWindowsGiveTheDataFolderForecasts) {
  const HistoryLoad csv = loadMonthlyCsv(kRoot / "data/source/us-monthly.csv");
  ASSERT_TRUE(csv.ok()) << csv.error;
  ASSERT_GT(csv.history.length(), kMaxObservations);  // too long for one table
  const ModelHooks models = programModels();
  for (const char* folder : {"data/1963-1989", "data/2001-2025"}) {
    SCOPED_TRACE(folder);
    const HistoryLoad data = loadDataFolder(kRoot / folder);
    ASSERT_TRUE(data.ok()) << data.error;
    const MonthlyHistory& h = data.history;
    // Turns a month index of the folder into the index of the same month in the CSV history. Both
    // histories begin in a January, so whole years are enough: for the 2001 folder it is (2001 -
    // 1963) * 12 = 456.
    const int shift = (h.firstYear - csv.history.firstYear) * 12;
    ForecastTables direct(h);
    ForecastTables windows(csv.history);
    ASSERT_FALSE(direct.windowed());
    ASSERT_TRUE(windows.windowed());
    ObservationTable a;
    ObservationTable b;
    // k counts months from 0 while table slots count from 1, so the unwindowed table for month k
    // holds k + 1 observations.
    for (int k = kFirstForecastOffset; k < h.length(); ++k) {
      const int n = direct.tableFor(k, a);
      const int w = windows.tableFor(k + shift, b);
      ASSERT_EQ(n, k + 1);
      // The window begins in a January and holds the six years before the month.
      ASSERT_EQ(csv.history.monthOf(k + shift - w + 1), 1);
      // Six years are 72 months, and the month being evaluated makes 73. That minimum is met in a
      // January; by December the window has grown to 84, since its start stays put through the
      // year.
      ASSERT_GE(w, 73);
      // Consumer prices and unemployment are known two months late, so a table that ends at month
      // k must not hold their last two values.
      ASSERT_EQ(b.count(kCPI), w - 2);
      ASSERT_EQ(b.count(kUnemp), w - 2);
      ASSERT_EQ(b.count(kTBond), w);
      // The two tables differ in length and in slot numbers, yet the results are compared for
      // exact equality, so a forecast may not depend on where in its table a month sits.
      const ForecastVector fa = models.forecast(a, n);
      const ForecastVector fb = models.forecast(b, w);
      for (int m = 1; m <= kModelCount; ++m) ASSERT_EQ(fa.y(m), fb.y(m)) << h.label(k) << " Y" << m;
      for (int m = 1; m <= kModelCount; ++m) {
        double ra = 0;
        double rb = 0;
        // Checked in one direction only: near its end the folder no longer knows the outcome,
        // while the longer CSV history may still have it.
        if (realisedRatio(h, m, k, ra)) {
          ASSERT_TRUE(realisedRatio(csv.history, m, k + shift, rb));
          ASSERT_EQ(ra, rb) << h.label(k) << " Y" << m;
        }
      }
    }
  }
}

TEST(BacktestWindow, WindowHoldsTheLaggedSeriesAsTheDataFilesDo) {
  const HistoryLoad csv = loadMonthlyCsv(kRoot / "data/source/us-monthly.csv");
  ASSERT_TRUE(csv.ok()) << csv.error;
  // May 1980: window from January 1974, so May 1980 is slot 77; the latest consumer
  // prices are those of March 1980 (79.0 in the sample), in slot 75.
  const int k = (1980 - 1963) * 12 + 4;
  ObservationTable t;
  const int n = ForecastTables(csv.history).tableFor(k, t);
  EXPECT_EQ(n, 77);
  EXPECT_EQ(t.value(kCPI, 75), csv.history.of(kCPI)[static_cast<std::size_t>((1980 - 1963) * 12 + 2)]);
  EXPECT_EQ(t.value(kSP500, 77), csv.history.of(kSP500)[static_cast<std::size_t>(k)]);
  // Slot s holds month index k - 77 + s. Here k is 17 * 12 + 4 = 208, so slot 1 is index 132,
  // January 1974.
  EXPECT_EQ(t.value(kSP500, 1), csv.history.of(kSP500)[static_cast<std::size_t>((1974 - 1963) * 12)]);
}

// Writes a small consistent data folder of `months` months into the current folder.
void writeFolder(const testing::TempDir& dir, int months) {
  // The padding and the carriage return are deliberate: a folder written this way must still load
  // with 1980 as its start year.
  dir.write("ISTYR", " 1980 \r\n");
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    std::string lines;
    // Lagged series stop two months early, as the loader expects: a 90-month folder gets 88 values
    // for them. With equal lengths the files would not end on matching months.
    const int n = seriesInfo(s).lagMonths > 0 ? months - 2 : months;
    for (int i = 0; i < n; ++i) lines += "     5.00\r\n";
    dir.write(std::string(seriesInfo(s).fileName), lines);
  }
}

// Row i is the month i months after January 1980, so i = 60 gives 1985-01, and it stands on line i
// + 2 because of the header. Every column has its own constant value, and the month makes each row
// unique for the text replacements below.
std::string csvOf(int months) {
  std::string text = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n";
  for (int i = 0; i < months; ++i) {
    char row[128];
    std::snprintf(row, sizeof row, "%04d-%02d,1,2,3,4,5,6,7,8\n", 1980 + i / 12, i % 12 + 1);
    text += row;
  }
  return text;
}

// Several of the spoiled files are also far too short, yet the message expected for them is the
// bad value and its line, not the mismatch in length.
TEST(BacktestInput, BadDataFoldersAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempDir&)> spoil;
    const char* message;  // the part of the message that names the fault
  };
  const Case cases[] = {
      {"missing file", [](const testing::TempDir& d) { std::filesystem::remove(d.path() / "CPI"); },
       "cannot read the series file CPI"},
      {"text", [](const testing::TempDir& d) { d.write("TBILL", "     5.00\nfive\n"); },
       "TBILL line 2: \"five\" is not a positive number"},
      {"blank line", [](const testing::TempDir& d) { d.write("SP500", "     5.00\n\n     5.00\n"); },
       "SP500 line 2: \"\" is not a positive number"},
      {"zero", [](const testing::TempDir& d) { d.write("SPPEM", "     0.00\n"); },
       "SPPEM line 1: \"0.00\" is not a positive number"},
      {"misaligned", [](const testing::TempDir& d) { d.write("UNEMP", "     5.00\n"); },
       "the files do not end on matching months (UNEMP holds 1 values, SP500 90"},
      {"no year", [](const testing::TempDir& d) { d.write("ISTYR", ""); }, "ISTYR does not hold a start year"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps one fault from hiding the next.
    testing::TempDir dir;
    writeFolder(dir, 90);
    c.spoil(dir);
    const HistoryLoad load = loadHistory(dir.path());
    EXPECT_NE(load.error.find(c.message), std::string::npos) << load.error;
  }
  testing::TempDir dir;
  writeFolder(dir, 90);
  const HistoryLoad good = loadHistory(dir.path());
  ASSERT_TRUE(good.ok()) << good.error;
  EXPECT_EQ(good.history.firstYear, 1980);
  EXPECT_EQ(good.history.of(kCPI).size(), 88u);
  EXPECT_FALSE(good.history.fromTable);
}

TEST(BacktestInput, BadCsvFilesAreRefusedWithTheLine) {
  const std::string good = csvOf(90);
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const Case cases[] = {
      {"header", replaced("sppem", "pe"), "the first line must be the header"},
      {"month", replaced("1980-03", "1980-3"), "line 4: \"1980-3\" is not a month written YYYY-MM"},
      {"gap in months", replaced("1980-03", "1980-04"), "line 4: month 1980-04 does not follow the month before it"},
      {"number", replaced("1980-05,1,2,3", "1980-05,1,2,x"), "line 6: \"x\" in column tbill is not a positive number"},
      {"negative", replaced("1980-05,1,2,3", "1980-05,1,2,-3"), "\"-3\" in column tbill is not a positive number"},
      {"fields", replaced("1980-05,1,2,3", "1980-05,1,2"), "line 6: expected 9 fields, found 8"},
      {"extra field", replaced("1980-05,1,2,3", "1980-05,1,2,3,3"), "line 6: expected 9 fields, found 10"},
      {"blank row", replaced("1980-05,", "\n1980-05,"), "line 6: expected 9 fields, found 1"},
      {"month again", replaced("1980-03", "1980-02"), "line 4: month 1980-02 does not follow the month before it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("data.csv", c.text);
    const HistoryLoad load = loadHistory(dir.path() / "data.csv");
    EXPECT_NE(load.error.find(c.message), std::string::npos) << load.error;
  }
  // A header alone is an empty history, which the tool then finds too short.
  testing::TempDir dir;
  // The extra newline leaves an empty line at the end, which is accepted, unlike the blank row
  // between months refused above.
  dir.write("data.csv", csvOf(0) + "\n");
  const HistoryLoad empty = loadMonthlyCsv(dir.path() / "data.csv");
  ASSERT_TRUE(empty.ok()) << empty.error;
  EXPECT_EQ(empty.history.length(), 0);
}

TEST(BacktestInput, CsvEndsWhereTheSeriesStopBeingComplete) {
  // Consumer prices missing for month 60: the history can run two months past it.
  std::string text = csvOf(90);
  const std::string row = "1985-01,1,2,3,4,5,6,7,8";
  text.replace(text.find(row), row.size(), "1985-01,1,2,3,4,,6,7,8");
  testing::TempDir dir;
  dir.write("data.csv", text);
  const HistoryLoad load = loadMonthlyCsv(dir.path() / "data.csv");
  ASSERT_TRUE(load.ok()) << load.error;
  // The last consumer price is that of index 59, December 1984. With the two-month lag that
  // supports months up to index 61, February 1985, hence 62 months; unemployment is cut to the
  // same 60 values although its column goes on.
  EXPECT_EQ(load.history.length(), 62);
  EXPECT_EQ(load.history.of(kCPI).size(), 60u);
  EXPECT_EQ(load.history.of(kUnemp).size(), 60u);
  EXPECT_EQ(load.note, "months after 1985-02 left out: cpi has no value for 1985-01");
  EXPECT_NE(tooShortReason(load.history), "");
}

struct ToolRun {
  int status;
  std::string output;
};

// Error output is merged into the captured text, so messages and table arrive in one string. The
// shell splits `arguments` at spaces, which lets one string hold several of them.
ToolRun runTool(const std::string& arguments) {
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest " + arguments + " 2>&1";
  ToolRun run{0, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  // The output has been read to its end before this wait, so the program cannot be left blocked on
  // a full pipe. pclose gives a wait status, from which the exit code is taken.
  run.status = WEXITSTATUS(::pclose(pipe));
  return run;
}

TEST(BacktestTool, ArgumentsAndInputFaultsEndWithAMessage) {
  testing::TempDir dir;
  writeFolder(dir, 80);
  std::filesystem::create_directory("junk");
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    // Only regular files are copied, which leaves out the junk folder itself.
    if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), "junk" / entry.path().filename());
  }
  // The value holds terminal control bytes; the message must show them as the printable text \x1B
  // and \x07 instead of sending them to the terminal.
  dir.write("junk/TBILL", "     5.00\n\x1b]0;owned\x07\n");
  struct Case {
    std::string arguments;
    int status;
    const char* message;
  };
  // Status 2 goes with a wrong command line and 1 with input that cannot be used. /dev/zero never
  // ends and has no line breaks, so it is the limit on line length that stops the reading.
  const Case cases[] = {
      {"", 2, "oxby-backtest: no data source given\nusage: oxby-backtest [-o FOLDER] SOURCE"},
      {"-x data", 2, "unknown option -x\nusage:"},
      {"a b", 2, "only one data source can be given"},
      {"data -o", 2, "-o needs a folder"},
      {"nowhere", 1, "oxby-backtest: nowhere: no such data folder or CSV file\n"},
      {"/dev/zero", 1, "oxby-backtest: CSV file /dev/zero: cannot be read: line 1 is longer than 4096 bytes"},
      {"junk", 1, "oxby-backtest: data folder junk: TBILL line 2: \"\\x1B]0;owned\\x07\" is not a positive number\n"},
      {".", 1, "the data hold 80 months; a backtest needs at least 85"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = runTool(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
}

TEST(BacktestTool, WritesTheResultsWhole) {
  testing::TempDir dir;
  const ToolRun run = runTool("-o out " + (kRoot / "data/1963-1989").string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("FORECASTS UP TO DEC 1989"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // A leftover .tmp name would mean an output file was not brought to its final name.
  for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  EXPECT_NE(std::find(names.begin(), names.end(), "backtest-months.csv"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "backtest-stocks.svg"), names.end());
  std::ifstream months(dir.path() / "out/backtest-months.csv");
  std::string header;
  std::string firstRow;
  std::getline(months, header);
  std::getline(months, firstRow);
  EXPECT_EQ(header.substr(0, 40), "month,sp500_3m_predicted,sp500_6m_predic");
  // The data start in January 1963 and the first forecast needs six years before it, so the first
  // row is January 1969.
  EXPECT_EQ(firstRow.substr(0, 8), "1969-01,");
  EXPECT_EQ(std::count(firstRow.begin(), firstRow.end(), ','), 24);
}

TEST(BacktestChart, TicksAndTextAreSafe) {
  // Asking for 7 yields eight ticks at a step of 10, so the third argument guides the step and is
  // not an upper limit. Ticks stay inside the range: -30 and 60 are left out.
  EXPECT_EQ(linearTicks(-23, 57, 7), (std::vector<double>{-20, -10, 0, 10, 20, 30, 40, 50}));
  EXPECT_EQ(logTicks(50, 3000), (std::vector<double>{50, 100, 200, 500, 1000, 2000}));
  Chart c;
  c.title = "S&P 500 <all>";
  c.lines = {{"a & b", "#000000", {{1990, 1}, {1991, 2}}}};
  const std::string svg = renderSvg(c);
  EXPECT_NE(svg.find("S&amp;P 500 &lt;all&gt;"), std::string::npos);
  EXPECT_NE(svg.find("a &amp; b"), std::string::npos);
  // The escaped title contains "S&amp;P", which does not match, so this fails if the raw title
  // appears anywhere in the drawing.
  EXPECT_EQ(svg.find("S&P"), std::string::npos);
}

}  // namespace
}  // namespace oxby::backtest

namespace oxby::backtest {
namespace {

// A table that cannot be written (a full disk behind standard output) is a failure,
// not a success.
TEST(BacktestTool, AnUnwritableTableIsAFailure) {
  testing::TempDir dir;
  // On Linux, writes to /dev/full fail as on a full disk. Only standard output goes there; errors
  // are kept in a file so that the message can be checked.
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest -o out " +
                              (kRoot / "data/1963-1989").string() + " > /dev/full 2> errors.txt";
  const int status = std::system(command.c_str());
  // The exit code has a meaning only if the command ended normally, so that is established first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(dir.read("errors.txt").find("cannot write the table to standard output"), std::string::npos);
}

}  // namespace
}  // namespace oxby::backtest
