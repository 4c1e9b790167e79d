#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_session.h"

namespace {

using oxby::testing::readFile;
using oxby::testing::statusOf;

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

// Every CSV file of a run that writes them all (the whole table, refitted) opens in
// the common readers with their defaults: the header first, one record per line, the
// columns those the header names. pandas and Python's csv module always; R's
// read.csv where R is installed.
TEST(BacktestCsvFiles, ReadersOpenThemWithTheirDefaults) {
  oxby::testing::TempDir dir;
  ASSERT_EQ(statusOf(std::string(OXBY_TOOLS_DIR) + "/oxby-backtest -o out --refit 240 " +
                     (kRoot / "data/source/us-monthly.csv").string() + " > table.txt 2> errors.txt"),
            0)
      << dir.read("errors.txt");
  const std::string python = "/usr/bin/python3 " + (kRoot / "tests/backtest/read_csv_defaults.py").string() + " out";
  EXPECT_EQ(statusOf(python + " > python.txt 2>&1"), 0) << dir.read("python.txt");
  if (statusOf("command -v Rscript > /dev/null 2>&1") == 0) {
    const std::string r = "Rscript " + (kRoot / "tests/backtest/read_csv_defaults.R").string() + " out";
    EXPECT_EQ(statusOf(r + " > r.txt 2>&1"), 0) << dir.read("r.txt");
  }
  // Each test's p under the test's name: the primary test's by its loss, the old
  // Newey-West figure as such.
  for (const char* file : {"backtest-scores.csv", "backtest-refit-vs-fixed.csv"}) {
    const std::string csv = readFile(dir.path() / "out" / file);
    const std::string header = csv.substr(0, csv.find('\n'));
    SCOPED_TRACE(header);
    EXPECT_NE(header.find(",nw_dm_t,nw_dm_p,"), std::string::npos);
    EXPECT_NE(header.find(",abs_t,abs_p,"), std::string::npos);
    EXPECT_NE(header.find(",sq_t,sq_p,"), std::string::npos);
    EXPECT_EQ(header.find("p_value"), std::string::npos);
  }
}

}  // namespace
