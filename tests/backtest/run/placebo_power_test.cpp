/*
 * Runs the placebo-power script as a child process and checks what it leaves behind: exit status,
 * markdown tables, CSV counts and error text. The first test makes one quick run over real
 * backtest output, then looks up chosen rows of the CSV and compares their counts. The second
 * gives the script bad arguments or a failing tool and looks for the message each must produce.
 * Both work in a TempDir, whose files carry the results from the command to the checks.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_session.h"

namespace {

using oxby::testing::statusOf;

// Must stay above kScript: constants at namespace scope in one file are initialised in the order
// they are written.
const std::filesystem::path kRoot = OXBY_SOURCE_DIR;
const std::string kScript = (kRoot / "scripts/placebo-power").string();
const std::string kProgram = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest";

std::size_t barsIn(const std::string& line) {
  std::size_t n = 0;
  for (char c : line) n += c == '|';
  return n;
}

// Each markdown table's rows have as many cells as its header.
void expectWholeTables(const std::string& text) {
  std::istringstream in(text);
  // Zero means no table is open. A row starts with a bar, so its count is at least 1 and can't be
  // mistaken for that.
  std::size_t header = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '|') {
      header = 0;
    } else if (header == 0) {
      header = barsIn(line);
    } else {
      EXPECT_EQ(barsIn(line), header) << line;
    }
  }
}

// The count of one row of the script's CSV file, or nullptr.
const std::map<std::string, std::string>* countOf(const std::vector<std::map<std::string, std::string>>& counts,
                                                  const std::string& kind, const std::string& comparisons,
                                                  const std::string& test, const std::string& marked,
                                                  const std::string& horizon) {
  // Returns the first match, as a pointer into counts, so the vector must outlive it. A missing
  // column makes at() throw rather than read as no match.
  for (const auto& c : counts)
    if (c.at("setup") == "--refit 240" && c.at("kind") == kind && c.at("comparisons") == comparisons &&
        c.at("test") == test && c.at("marked") == marked && c.at("horizon") == horizon)
      return &c;
  return nullptr;
}

// Two tables of each kind through the whole tool: the script reads every comparison
// the run's files hold (seven S&P 500 forecasts against their prevailing mean, the
// refit's Clark-West test and slopes), and its tables and counts parse.
TEST(PlaceboPower, QuickRunCountsEveryComparisonOfTheRunsFiles) {
  oxby::testing::TempDir dir;
  ASSERT_EQ(statusOf(kScript + " --quick --program " + kProgram + " --csv counts.csv > tables.md 2> errors.txt"), 0)
      << dir.read("tables.md") << dir.read("errors.txt");
  const std::string tables = dir.read("tables.md");
  for (const char* part : {"## placebo tables, oxby-backtest --refit 240 (2 tables)",
                           "## unrelated tables, oxby-backtest --refit 240 (2 tables)",
                           "## power tables, oxby-backtest --refit 240 (2 tables)", "### True nulls",
                           "### The edge: S&P 500 forecasts against their prevailing mean"})
    EXPECT_NE(tables.find(part), std::string::npos) << part;
  expectWholeTables(tables);

  const auto counts = oxby::testing::readCsvRecords(dir.path() / "counts.csv");
  // Without this an empty CSV would pass the loop below unchecked.
  ASSERT_FALSE(counts.empty());
  for (const auto& c : counts) {
    const double rate = std::stod(c.at("rate"));
    // Written as one condition so that a rate of nan fails too.
    EXPECT_TRUE(rate >= 0 && rate <= 1) << c.at("comparisons") << " " << c.at("test");
    EXPECT_GT(std::stoi(c.at("judged")), 0);
  }
  const std::string pm = "S&P 500 against its prevailing mean";
  struct Expected {
    const char* kind;
    std::string comparisons;
    const char* test;
    const char* marked;
    // Seven forecasts over two tables give 14; a test made once per table gives 2.
    int judged;  // per horizon, over the two tables
  } expected[] = {
      {"placebo", pm, "sq_verdict", "forecast", 14},
      {"placebo", pm, "abs_verdict", "says nothing", 14},
      {"unrelated", pm, "cw_verdict", "forecast", 2},
      {"unrelated", pm, "nw_dm_p below 5 %", "either", 14},
      {"placebo", "by forecast: refit_ct", "sq_verdict", "baseline", 2},
      {"power", "S&P 500 refit's dividend-yield slope (the edge)", "verdict", "either", 2},
      {"placebo", "S&P 500 bands' record", "pit_p", "either", 16},
  };
  for (const Expected& e : expected) {
    for (const char* h : {"3", "6", "12"}) {
      SCOPED_TRACE(std::string(e.kind) + " " + e.comparisons + " " + e.test + " " + h);
      const auto* c = countOf(counts, e.kind, e.comparisons, e.test, e.marked, h);
      // Stops here on a missing row, since the next line dereferences the pointer.
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(std::stoi(c->at("judged")), e.judged);
    }
  }
}

TEST(PlaceboPower, RefusesAProgramOrSourceItCannotUseAndNamesFailedRuns) {
  oxby::testing::TempDir dir;
  dir.write("wrong.csv", "month,sp500\n1963-01,66.20\n");
  // The last case expects 6 runs: three kinds of table, two of each under --quick.
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {"--program missing/oxby-backtest", "placebo-power: missing/oxby-backtest is not a program this user may run"},
      {"--program " + kProgram + " --source wrong.csv", "placebo-power: wrong.csv cannot be read as a table"},
      {"--program " + kProgram + " --kinds placebo,nothing", "--kinds takes some of placebo,unrelated,power"},
      // A tool that fails on every table: each failure is named, and the script fails.
      {"--program /bin/false", "6 runs failed:\n- placebo table 0: /bin/false --threads 1 -o "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Each case overwrites both files, so a message can't be left over from the case before.
    EXPECT_NE(statusOf(kScript + " --quick " + c.args + " > out.txt 2> errors.txt"), 0);
    // Joined so that the message counts whichever stream it was written to.
    const std::string said = dir.read("errors.txt") + dir.read("out.txt");
    EXPECT_NE(said.find(c.message), std::string::npos) << said;
  }
}

}  // namespace
