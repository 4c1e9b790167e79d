#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "backtest/run/backtest_run.h"
#include "backtest/judge/outlook_summary.h"
#include "backtest/run/monthly_history.h"
#include "backtest/write/summary_text.h"
#include "backtest/write/svg_chart.h"
#include "support/test_session.h"

namespace oxby::backtest {
namespace {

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
    const int shift = (h.firstYear - csv.history.firstYear) * 12;
    ForecastTables direct(h);
    ForecastTables windows(csv.history);
    ASSERT_FALSE(direct.windowed());
    ASSERT_TRUE(windows.windowed());
    ObservationTable a;
    ObservationTable b;
    for (int k = kFirstForecastOffset; k < h.length(); ++k) {
      const int n = direct.tableFor(k, a);
      const int w = windows.tableFor(k + shift, b);
      ASSERT_EQ(n, k + 1);
      // The window begins in a January and holds the six years before the month.
      ASSERT_EQ(csv.history.monthOf(k + shift - w + 1), 1);
      ASSERT_GE(w, 73);
      ASSERT_EQ(b.count(kCPI), w - 2);
      ASSERT_EQ(b.count(kUnemp), w - 2);
      ASSERT_EQ(b.count(kTBond), w);
      const ForecastVector fa = models.forecast(a, n);
      const ForecastVector fb = models.forecast(b, w);
      for (int m = 1; m <= kModelCount; ++m) ASSERT_EQ(fa.y(m), fb.y(m)) << h.label(k) << " Y" << m;
      for (int m = 1; m <= kModelCount; ++m) {
        double ra = 0;
        double rb = 0;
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
  EXPECT_EQ(t.value(kSP500, 1), csv.history.of(kSP500)[static_cast<std::size_t>((1974 - 1963) * 12)]);
}

// Writes a small consistent data folder of `months` months into the current folder.
void writeFolder(const testing::TempDir& dir, int months) {
  dir.write("ISTYR", " 1980 \r\n");
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    std::string lines;
    const int n = seriesInfo(s).lagMonths > 0 ? months - 2 : months;
    for (int i = 0; i < n; ++i) lines += "     5.00\r\n";
    dir.write(std::string(seriesInfo(s).fileName), lines);
  }
}

std::string csvOf(int months) {
  std::string text = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n";
  for (int i = 0; i < months; ++i) {
    char row[128];
    std::snprintf(row, sizeof row, "%04d-%02d,1,2,3,4,5,6,7,8\n", 1980 + i / 12, i % 12 + 1);
    text += row;
  }
  return text;
}

TEST(BacktestInput, BadDataFoldersAreRefusedWithTheReason) {
  struct Case {
    const char* name;
    std::function<void(const testing::TempDir&)> spoil;
    const char* message;  // the part of the message that names the fault
  };
  const Case cases[] = {
      // Read as the program reads it: what oxby refuses the backtest refuses, in the same words.
      {"missing file", [](const testing::TempDir& d) { std::filesystem::remove(d.path() / "CPI"); },
       "CPI: missing; "},
      {"text", [](const testing::TempDir& d) { d.write("TBILL", "     5.00\nfive\n"); },
       "the data files do not line up: SP500 ends 1987-06, TBILL ends 1980-02"},
      {"misaligned", [](const testing::TempDir& d) { d.write("UNEMP", "     5.00\n"); },
       "the data files do not line up: SP500 ends 1987-06, UNEMP ends 1980-01"},
      {"no year", [](const testing::TempDir& d) { d.write("ISTYR", ""); }, "cannot read the data files in "},
      // Then the backtest's own need: every value above zero.
      {"zero",
       [](const testing::TempDir& d) {
         std::string lines = "     0.00\r\n";
         for (int i = 1; i < 90; ++i) lines += "     5.00\r\n";
         d.write("SPPEM", lines);
       },
       "SPPEM line 1: the value read there is not a positive number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
  dir.write("data.csv", csvOf(0) + "\n");
  const HistoryLoad empty = loadMonthlyCsv(dir.path() / "data.csv");
  ASSERT_TRUE(empty.ok()) << empty.error;
  EXPECT_EQ(empty.history.length(), 0);
}

TEST(BacktestInput, BlanksInsideASeriesEndTheHistoryOrAreFilled) {
  // 90 months from January 1980; month 60 is January 1985.
  auto withRows = [](std::vector<std::pair<std::string, std::string>> rows) {
    std::string text = csvOf(90);
    for (const auto& [from, to] : rows) text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool fill;
    int months;     // of the market series
    int cpiMonths;  // of consumer prices
    float filledBill;  // the bill rate of 1985-02 after the load
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"a consumer price blank", withRows({{"1985-01,1,2,3,4,5", "1985-01,1,2,3,4,"}}), false, 62, 60, 3.0f,
       {"History ends at 1985-02: cpi 1985-01 is blank, later months are not (28 months left out; --fill-gaps "
        "fills such gaps)"}},
      {"a bill rate blank", withRows({{"1985-02,1,2,3", "1985-02,1,2,"}}), false, 61, 59, 0.0f,
       {"History ends at 1985-01: tbill 1985-02 is blank, later months are not (29 months left out; --fill-gaps "
        "fills such gaps)"}},
      // Two blank months between 3 and 9 become 5 and 7.
      {"filled", withRows({{"1985-02,1,2,3", "1985-02,1,2,"}, {"1985-03,1,2,3", "1985-03,1,2,"},
                           {"1985-04,1,2,3", "1985-04,1,2,9"}}),
       true, 90, 88, 5.0f,
       {"Filled along a straight line between the months around them: tbill 1985-02, tbill 1985-03"}},
      // Blanks up to the end are months not yet published, not a gap.
      {"unpublished", withRows({{"1987-05,1,2,3,4,5", "1987-05,1,2,3,4,"}, {"1987-06,1,2,3,4,5", "1987-06,1,2,3,4,"}}),
       true, 90, 88, 3.0f, {}},
      {"unpublished market months", withRows({{"1987-06,1,2,3", "1987-06,1,2,"}}), false, 89, 87, 3.0f,
       {"Months after 1987-05 left out: tbill has no value for 1987-06"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("data.csv", c.text);
    const HistoryLoad load = loadMonthlyCsv(dir.path() / "data.csv", c.fill);
    ASSERT_TRUE(load.ok()) << load.error;
    EXPECT_EQ(load.history.length(), c.months);
    EXPECT_EQ(load.history.of(kCPI).size(), static_cast<std::size_t>(c.cpiMonths));
    EXPECT_EQ(load.history.of(kUnemp).size(), static_cast<std::size_t>(c.cpiMonths));
    if (c.filledBill > 0) {
      EXPECT_EQ(load.history.of(kTBill)[61], c.filledBill);
    }
    EXPECT_EQ(load.history.notes, c.notes);
  }
}

// Where the history ends before the table does, the plain words say so first: which
// column has no value for which month, the table's last month, and --fill-gaps where a
// gap can be filled. Dates are those of the data, and the known lag moves none of them.
TEST(BacktestInput, TheSummarySaysWhyTheHistoryEndsEarly) {
  auto withRows = [](std::vector<std::pair<std::string, std::string>> rows) {
    std::string text = csvOf(90);  // January 1980 to June 1987
    for (const auto& [from, to] : rows) text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    LoadOptions options;
    std::string says;  // empty: no word of where it ends
  };
  const Case cases[] = {
      {"a consumer price gap", withRows({{"1985-01,1,2,3,4,5", "1985-01,1,2,3,4,"}}), {},
       "The history ends at Feb 1985, though the table runs to Jun 1987: its cpi column has no value for Jan 1985 "
       "(--fill-gaps fills such a gap)."},
      {"the same gap, earnings taken late", withRows({{"1985-01,1,2,3,4,5", "1985-01,1,2,3,4,"}}), {false, 3},
       "The history ends at Feb 1985, though the table runs to Jun 1987: its cpi column has no value for Jan 1985 "
       "(--fill-gaps fills such a gap)."},
      {"the gap filled", withRows({{"1985-01,1,2,3,4,5", "1985-01,1,2,3,4,"}}), {true, 0}, ""},
      {"market months not yet published", withRows({{"1987-05,1,2,3", "1987-05,1,2,"}, {"1987-06,1,2,3", "1987-06,1,2,"}}),
       {true, 0}, "The history ends at Apr 1987, though the table runs to Jun 1987: its tbill column has no value from "
                  "May 1987 on."},
      {"consumer prices two months behind", withRows({{"1987-06,1,2,3,4,5", "1987-06,1,2,3,4,"}}), {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    dir.write("data.csv", c.text);
    const HistoryLoad load = loadHistory(dir.path() / "data.csv", c.options);
    ASSERT_TRUE(load.ok()) << load.error;
    const std::vector<std::string> sentences = summarySentences(summaryFigures(load.history, {}, {}, {}));
    if (c.says.empty()) {
      EXPECT_TRUE(sentences.empty()) << sentences.front();
    } else {
      EXPECT_EQ(sentences, std::vector<std::string>{c.says});
    }
  }
}

// A value is read as the program reads its data files, the overflow form's "%"
// included, and refused once it is more than the data files hold: the models'
// single-precision arithmetic would give infinite forecasts.
TEST(BacktestInput, ValuesTheDataFilesCannotHoldAreRefused) {
  const char* tooLarge = " is too large: the data files hold values below 1000000";
  const char* tooSmall = " is too small: the data files hold it as 0.00";
  struct Case {
    const char* value;
    float read;  // 0 when refused
    const char* fault = "";
  };
  const Case cases[] = {
      {"%12.5", 12.5f},           {"999999.9", 999999.9f},     {"0.006", 0.006f},
      {"999999.99", 0, tooLarge}, {"1234567", 0, tooLarge},    {"%1234567.5", 0, tooLarge},
      {"1e30", 0, tooLarge},      {"%1e300", 0, tooLarge},     {"%1E+030", 0, tooLarge},
      {"0.005", 0, tooSmall},     {"1e-30", 0, tooSmall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    testing::TempDir dir;
    std::string text = csvOf(90);
    text.replace(text.find("1985-01,1"), 9, "1985-01," + std::string(c.value));
    dir.write("data.csv", text);
    const HistoryLoad csv = loadMonthlyCsv(dir.path() / "data.csv");
    writeFolder(dir, 90);
    std::string lines = std::string(c.value) + "\r\n";
    for (int i = 1; i < 90; ++i) lines += "     5.00\r\n";
    dir.write("SP500", lines);
    const HistoryLoad folder = loadDataFolder(dir.path());
    if (c.read > 0) {
      ASSERT_TRUE(csv.ok()) << csv.error;
      ASSERT_TRUE(folder.ok()) << folder.error;
      EXPECT_EQ(csv.history.of(kSP500)[60], c.read);
      EXPECT_EQ(folder.history.of(kSP500)[0], c.read);
      continue;
    }
    EXPECT_EQ(csv.error, "CSV file " + (dir.path() / "data.csv").string() + " line 62: \"" + c.value +
                             "\" in column sp500" + c.fault);
    EXPECT_EQ(folder.error, "data folder " + dir.path().string() + ": SP500 line 1: the value read there" + c.fault);
  }
}

TEST(BacktestInput, EarningsAndDividendsAsKnownAtTheTime) {
  MonthlyHistory h;
  h.firstYear = 1990;
  h.firstMonth = 11;
  h.fromTable = true;
  // The index doubles from month 0 to month 3 and falls back by a third at month 4.
  h.of(kSP500) = {100, 110, 150, 200, 133};
  h.of(kSPPEM) = {10, 11, 12, 13, 14};
  h.of(kSPDivM) = {3.0f, 3.1f, 3.2f, 3.3f, 3.4f};
  for (SeriesId s : {kPrime, kTBill, kTBond, kCPI, kUnemp}) h.of(s) = {5, 5, 5, 5, 5};
  const MonthlyHistory known = knownAtTheTime(h, 3);
  EXPECT_EQ(known.knownLag, 3);
  EXPECT_EQ(known.length(), 2);
  EXPECT_EQ(known.label(0), "1991-02");  // the first three months left out
  // P/E of three months before at today's index: 10 x 200/100 = 20; 11 x 133/110 =
  // 13.3; the dividend yield the other way: 3 x 100/200 = 1.5, 3.1 x 110/133 =
  // 2.56390977 to two decimals.
  EXPECT_EQ(known.of(kSPPEM), (std::vector<float>{20.0f, 13.3f}));
  EXPECT_EQ(known.of(kSPDivM), (std::vector<float>{1.5f, 2.56f}));
  // Stock holders still earn the dividends actually paid.
  EXPECT_DOUBLE_EQ(known.dividendYieldPaid(1), static_cast<double>(3.4f));
  EXPECT_EQ(known.of(kSP500), (std::vector<float>{200, 133}));
  // No lag: the history as it is.
  EXPECT_EQ(knownAtTheTime(h, 0).of(kSPPEM), h.of(kSPPEM));
}

struct ToolRun {
  int status;
  std::string output;
};

ToolRun runTool(const std::string& arguments, const std::string& shellPrefix = "") {
  const std::string command = shellPrefix + std::string(OXBY_TOOLS_DIR) + "/oxby-backtest " + arguments + " 2>&1";
  ToolRun run{0, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  run.status = WEXITSTATUS(::pclose(pipe));
  return run;
}

TEST(BacktestTool, ArgumentsAndInputFaultsEndWithAMessage) {
  testing::TempDir dir;
  writeFolder(dir, 80);
  std::filesystem::create_directory("junk");
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    if (entry.is_regular_file()) std::filesystem::copy_file(entry.path(), "junk" / entry.path().filename());
  }
  dir.write("junk/TBILL", "     5.00\n\x1b]0;owned\x07\n");
  struct Case {
    std::string arguments;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"", 2, "oxby-backtest: no data source given\nusage: oxby-backtest [-o FOLDER] [--known-lag=MONTHS]"},
      {"-x data", 2, "unknown option '-x'\nusage:"},
      {"a b", 2, "only one data source can be given"},
      {"data -o", 2, "-o needs a folder"},
      {"data --refit", 2, "--refit needs a window"},
      {"--refit 0 data", 2, "--refit window 0 is not a number of months from 1 to 9999 or \"all\""},
      {"--refit twenty data", 2, "--refit window twenty is not"},
      {"--known-lag 1.5 .", 2, "--known-lag takes a whole number of months from 0 to 60, not \"1.5\"\nusage:"},
      {"--known-lag=-1 .", 2, "not \"-1\""},
      // The largest lag is taken: the 80 months less 60 are too few.
      {"--known-lag 60 .", 1, "the data hold 20 months; a backtest needs at least 85"},
      {"--known-lag 61 .", 2, "from 0 to 60, not \"61\"\nusage:"},
      {"--threads 0 .", 2, "--threads takes a whole number from 1 to 256, not \"0\"\nusage:"},
      {"--threads=four .", 2, "not \"four\""},
      {". --threads", 2, "--threads needs a number of threads"},
      {". --known-lag", 2, "--known-lag needs a number of months"},
      {"--help", 0, "usage: oxby-backtest"},
      {"--version", 0, "oxby-backtest " OXBY_VERSION "\n"},
      // A plain file named by -o is refused before the data are even read.
      {"-o ISTYR nowhere", 1, "oxby-backtest: the output folder ISTYR is not a folder\n"},
      {"-o ISTYR/out nowhere", 1, "cannot make the output folder ISTYR/out: ISTYR is not a folder\n"},
      {"nowhere", 1, "oxby-backtest: nowhere: no such data folder or CSV file\n"},
      {"/dev/zero", 1, "oxby-backtest: CSV file /dev/zero: cannot be read: it is not a plain file (a named pipe, a device or a folder)"},
      {"junk", 1, "oxby-backtest: junk: the data files do not line up: SP500 ends 1986-08, TBILL ends 1980-02"},
      {".", 1, "the data hold 80 months; a backtest needs at least 85"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun run = runTool(c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // An output folder that cannot be made is found before the work, with the
  // system's reason, and nothing is printed; a folder made for a run that then
  // fails is removed again.
  const std::string sample = (kRoot / "data/1963-1989").string();
  EXPECT_EQ(runTool("-o /proc/x " + sample).output,
            "oxby-backtest: cannot create the output folder /proc/x: No such file or directory\n");
  EXPECT_EQ(runTool("-o made/deeper nowhere").status, 1);
  EXPECT_FALSE(std::filesystem::exists("made"));
  // The usage fits an 80-column terminal.
  std::istringstream help(runTool("--help").output);
  for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
}

// Each form of an option's value, options before or after the source; without -o
// the results go into a folder of their own. A usage error gives the short usage
// and a pointer to --help, never the whole help.
TEST(BacktestTool, ReadsItsCommandLineTheGnuWay) {
  const std::string data = (kRoot / "data/1963-1989").string();
  struct Case {
    std::string arguments;
    const char* folder;  // where backtest.html is written
    bool refit;
  };
  const Case cases[] = {
      {data, "backtest", false},
      {"-o out " + data, "out", false},
      {"-oout " + data, "out", false},
      {"--output=out " + data, "out", false},
      {data + " --output out", "out", false},
      {"--refit=120 --full " + data, "backtest", true},
      {data + " --refit 120 -oout --full", "out", true},
      {"--ref=120 --known-lag=0 --fu " + data, "backtest", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    testing::TempDir dir;
    const ToolRun run = runTool(c.arguments);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / c.folder / "backtest.html"));
    EXPECT_NE(run.output.find("wrote "), std::string::npos);
    EXPECT_EQ(run.output.find("REFITTED MODELS, window 120 months") != std::string::npos, c.refit);
    // Nothing but the results folder lands in the current folder.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{c.folder});
  }

  testing::TempDir dir;
  for (const char* help : {"-h", "--help", "--he"}) {
    const ToolRun run = runTool(help);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.rfind("usage: oxby-backtest [-o FOLDER]", 0), 0U) << run.output;
    EXPECT_NE(run.output.find("default: backtest in the current folder"), std::string::npos);
  }
  const std::string usage =
      "usage: oxby-backtest [-o FOLDER] [--known-lag=MONTHS] [--fill-gaps]\n"
      "                     [--refit=WINDOW] [--threads=N] [--full] SOURCE\n"
      "       oxby-backtest -h | --help | --version\n"
      "Try 'oxby-backtest --help' for more information.\n";
  const std::pair<std::string, std::string> refused[] = {
      {"-x " + data, "unknown option '-x'"},
      {"-hx " + data, "unknown option '-x'"},
      {"--refits=240 " + data, "unknown option '--refits'"},
      {"--fill-gaps=yes " + data, "option '--fill-gaps' takes no value"},
      {"--help=all", "option '--help' takes no value"},
      {data + " -o", "-o needs a folder"},
      {data + " --output", "-o needs a folder"},
      {"-o '' " + data, "-o needs a folder"},
      {data + " --refit", "--refit needs a window: a number of months or \"all\""},
      {"--refit=0 " + data, "--refit window 0 is not a number of months from 1 to 9999 or \"all\""},
      {data + " --known-lag", "--known-lag needs a number of months"},
      {"--known-lag=x " + data, "--known-lag takes a whole number of months from 0 to 60, not \"x\""},
      {data + " " + data, "only one data source can be given"},
      {"''", "no data source given"},
  };
  for (const auto& [arguments, why] : refused) {
    SCOPED_TRACE(arguments);
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.output, "oxby-backtest: " + why + "\n" + usage);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The header of a result file, its first line.
std::string firstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(BacktestTool, WritesTheResultsWhole) {
  testing::TempDir dir;
  const ToolRun run = runTool("-o out --full " + (kRoot / "data/1963-1989").string(), "umask 027 && ");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("OUTCOMES UP TO DEC 1989"), std::string::npos);
  // One period alone: no table of all outcomes to repeat it.
  EXPECT_EQ(run.output.find("ALL OUTCOMES"), std::string::npos);
  EXPECT_NE(run.output.find("Earnings and dividends as the data hold them (--known-lag 0)"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "out")) {
    names.push_back(entry.path().filename().string());
    // The results follow the user's umask, as any file the user makes.
    EXPECT_EQ(entry.status().permissions(), std::filesystem::perms(0640)) << names.back();
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  for (const char* name : {"backtest-months.csv", "backtest-sp500-12m.svg", "backtest-scores.csv", "backtest.html", "backtest-monthly-returns.csv",
                           "backtest-portfolio-stats.csv", "backtest-portfolios.csv"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  std::ifstream months(dir.path() / "out/backtest-months.csv");
  std::string header;
  std::string firstRow;
  std::getline(months, header);
  std::getline(months, firstRow);
  EXPECT_EQ(header.substr(0, 40), "month,sp500_3m_predicted,sp500_6m_predic");
  EXPECT_EQ(firstRow.substr(0, 8), "1969-01,");
  EXPECT_EQ(std::count(firstRow.begin(), firstRow.end(), ','), 24);
  EXPECT_EQ(firstLine(dir.path() / "out/backtest-monthly-returns.csv"), "month,stocks,bonds,bills");
  EXPECT_EQ(firstLine(dir.path() / "out/backtest-portfolio-stats.csv"),
            "portfolio,period,years,growth,annual_return,volatility,worst_year,max_drawdown,sharpe,real_return,turnover");
  // The columns the file always had come first, as they were.
  EXPECT_EQ(firstLine(dir.path() / "out/backtest-portfolios.csv").substr(0, 44),
            "december,conservative_stocks,conservative_bo");
  EXPECT_NE(firstLine(dir.path() / "out/backtest-portfolios.csv")
                .find(",conservative_growth,aggressive_growth,bills_growth,stocks_growth,"),
            std::string::npos);
}

// A blank inside the table ends the history before it with a note under the title,
// or is filled when asked.
TEST(BacktestTool, BlankedFieldEndsTheHistoryUnlessFilled) {
  testing::TempDir dir;
  std::ifstream in(kRoot / "data/source/us-monthly.csv");
  std::ostringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  const std::size_t row = text.find("\n1975-06,");
  ASSERT_NE(row, std::string::npos);
  const std::size_t tbill = text.find(',', text.find(',', row + 9) + 1);  // after sp500 and prime
  text.erase(tbill + 1, text.find(',', tbill + 1) - tbill - 1);
  dir.write("blanked.csv", text);

  const std::pair<const char*, const char*> runs[] = {
      {"", "History ends at 1975-05: tbill 1975-06 is blank, later months are not ("},
      {"--fill-gaps ", "Filled along a straight line between the months around them: tbill 1975-06, cpi"},
  };
  for (const auto& [options, note] : runs) {
    const ToolRun run = runTool(std::string(options) + "-o out blanked.csv");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("OXBY BACKTEST  CSV file blanked.csv\n" + std::string(note)), std::string::npos)
        << run.output;
  }
  EXPECT_NE(runTool("-o out blanked.csv").output.find("Data Apr 1963 to May 1975"), std::string::npos);
}

// With a refit, the months file gets the refitted predictions after its columns of
// today, and the coefficients file one row per intercept and term of every model.
TEST(BacktestTool, RefitAddsItsColumnsAndTheCoefficients) {
  testing::TempDir dir;
  const ToolRun run = runTool("-o out --full --refit 120 " + (kRoot / "data/1963-1989").string());
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("REFITTED MODELS, window 120 months"), std::string::npos);
  std::ifstream months(dir.path() / "out/backtest-months.csv");
  std::string header;
  std::getline(months, header);
  EXPECT_EQ(std::count(header.begin(), header.end(), ','), 36);
  EXPECT_NE(header.find(",cpi_12m_realised,sp500_3m_refit_predicted,"), std::string::npos) << header;
  std::ifstream coefficients(dir.path() / "out/backtest-coefficients.csv");
  std::string line;
  std::getline(coefficients, line);
  EXPECT_EQ(line, "model,term,predictor,centre,fixed,refit,std_error,t_value,as_of,window,first_pair,pairs,status,"
                  "primary_se,primary_t,primary_p,verdict,size_5pct,newey_west_size_5pct");
  std::getline(coefficients, line);
  // The 3-month model's last pair as of December 1989 is that of September.
  EXPECT_EQ(line.substr(0, 31), "sp500_3m,0,intercept,,1.016539,") << line;
  EXPECT_NE(line.find(",,1989-12,120,1979-10,120,refitted,"), std::string::npos) << line;
  int rows = 1;
  while (std::getline(coefficients, line)) {
    ++rows;
    EXPECT_NE(line.find(",1989-12,120,"), std::string::npos) << line;
    EXPECT_NE(line.find(",120,refitted,"), std::string::npos) << line;
  }
  EXPECT_EQ(rows, 12 + 90);  // twelve intercepts and 90 terms

  // The refitted twins follow the fixed models in the scores and the portfolio figures.
  auto rowsStartingWith = [&](const char* file, const std::string& start) {
    std::ifstream in(dir.path() / "out" / file);
    int count = 0;
    for (std::string row; std::getline(in, row);) count += row.rfind(start, 0) == 0 ? 1 : 0;
    return count;
  };
  EXPECT_EQ(rowsStartingWith("backtest-scores.csv", "sp500_12m,"), rowsStartingWith("backtest-scores.csv", "sp500_12m_refit,"));
  EXPECT_GT(rowsStartingWith("backtest-scores.csv", "cpi_3m_refit,fitted,recent_inflation,"), 0);
  EXPECT_EQ(rowsStartingWith("backtest-portfolio-stats.csv", "aggressive_refit,"), 2);  // fitted and all
  EXPECT_EQ(rowsStartingWith("backtest-portfolio-stats.csv", "bills_refit,"), 0);
  EXPECT_GT(rowsStartingWith("backtest-portfolios-refit.csv", "19"), 5);
  EXPECT_EQ(rowsStartingWith("backtest-refit-vs-fixed.csv", "model,period,months,fixed_mae,refit_mae,nw_dm_t,nw_dm_p"), 1);
  EXPECT_EQ(rowsStartingWith("backtest-refit-vs-fixed.csv", "tbill_6m,fitted,"), 1);
}

// Every figure of the terminal's tables stands apart from the one before it, however
// wide: a refit's R2os against a baseline that hardly erred runs to -33027.4. Each
// score table's figures end under the end of their column's heading.
TEST(BacktestTool, TerminalColumnsHoldEveryFigure) {
  testing::TempDir dir;
  const ToolRun run = runTool("-o out --full --refit 240 " + (kRoot / "data/source/us-monthly.csv").string());
  ASSERT_EQ(run.status, 0) << run.output;
  std::istringstream lines(run.output);
  std::size_t r2osEnd = 0;
  int scoreLines = 0;
  int glanceLines = 0;
  std::size_t heldAt = 0;  // where the outlook's held shares start
  int outlookLines = 0;
  for (std::string line; std::getline(lines, line);) {
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 80u);
    // A figure with decimals followed at once by another figure.
    for (std::size_t at = line.find('.'); at != std::string::npos; at = line.find('.', at + 1)) {
      std::size_t end = at + 1;
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      if (end > at + 1 && end < line.size()) {
        EXPECT_TRUE(line[end] != '-' && line[end] != '.' && line[end] != '+') << "at " << end;
      }
    }
    // The outlook's rows keep their held shares under the heading, however wide the
    // bands before them (the refitted 1-year S&P 500 band reaches 10657.5).
    if (line.starts_with("    Forecast")) heldAt = line.find("Held");
    if (line.empty()) heldAt = 0;
    if (heldAt > 0 && line.size() > heldAt && std::isdigit(static_cast<unsigned char>(line[0])) &&
        line.find("too few") == std::string::npos) {
      ++outlookLines;
      EXPECT_TRUE(line[heldAt - 1] == ' ' && std::isdigit(static_cast<unsigned char>(line[heldAt])));
    }
    if (line.empty()) r2osEnd = 0;  // the end of a table
    if (line.starts_with("Model, baseline")) r2osEnd = line.find("R2os") + 4;
    if (line.starts_with("Model  ") && line.find("Best baseline") != std::string::npos) {
      r2osEnd = line.find("R2os") + 4;
      continue;
    }
    // A row of the table at a glance: its R2os ends where the heading does.
    if (r2osEnd > 0 && line.size() > 48 && (line.compare(38, 6, "fixed ") == 0 || line.compare(38, 9, "refitted ") == 0)) {
      ++glanceLines;
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[r2osEnd - 1])) && line[r2osEnd] == ' ');
      continue;
    }
    if (r2osEnd == 0 || !line.starts_with("  ") || line.size() < r2osEnd) continue;
    // A baseline's row: its R2os, a figure or "-", ends where the heading does.
    const std::size_t start = line.rfind(' ', r2osEnd - 1) + 1;
    const std::string r2os = line.substr(start, r2osEnd - start);
    if (r2os.empty() || (r2os != "-" && !std::isdigit(static_cast<unsigned char>(r2os.back())))) continue;
    ++scoreLines;
    EXPECT_TRUE(r2osEnd == line.size() || line[r2osEnd] == ' ') << r2os;
  }
  EXPECT_GT(scoreLines, 100);
  EXPECT_EQ(glanceLines, 24);  // the twelve models, fixed and refitted
  EXPECT_GT(outlookLines, 80);
}

TEST(BacktestChart, TicksAndTextAreSafe) {
  EXPECT_EQ(linearTicks(-23, 57, 7), (std::vector<double>{-20, -10, 0, 10, 20, 30, 40, 50}));
  EXPECT_EQ(logTicks(50, 3000), (std::vector<double>{50, 100, 200, 500, 1000, 2000}));
  Chart c;
  c.title = "S&P 500 <all>";
  c.lines = {{"a & b", "#000000", {{1990, 1}, {1991, 2}}, 1.6, "", true}};
  const std::string svg = svgFile(svgElement(c));
  EXPECT_NE(svg.find("S&amp;P 500 &lt;all&gt;"), std::string::npos);
  EXPECT_NE(svg.find("a &amp; b"), std::string::npos);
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
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest -o out " +
                              (kRoot / "data/1963-1989").string() + " > /dev/full 2> errors.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(dir.read("errors.txt").find("cannot write the table to standard output"), std::string::npos);
}

}  // namespace
}  // namespace oxby::backtest
