#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_session.h"

namespace {

using oxby::testing::statusOf;

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The series of when each forecast gained, recomputed by a reader from the run's own
// files (the scores, the forecasts and the outcomes), on a sample data folder with a
// refit; and the page draws them, one grid a model, the S&P 500's with the CER gain.
TEST(WhenFiles, AReaderRecomputesThemFromTheRunsOwnFiles) {
  oxby::testing::TempDir dir;
  ASSERT_EQ(statusOf(std::string(OXBY_TOOLS_DIR) + "/oxby-backtest -o out --refit 60 " +
                     (kRoot / "data/2001-2026").string() + " > table.txt 2> errors.txt"),
            0)
      << dir.read("errors.txt");
  const std::string python = "/usr/bin/python3 " + (kRoot / "tests/backtest/when_recomputed.py").string() + " out";
  EXPECT_EQ(statusOf(python + " > python.txt 2>&1"), 0) << dir.read("python.txt");
  const std::string page = dir.read("out/backtest.html");
  EXPECT_EQ(countOf(page, "<div class=\"when-grid\""), 12u);
  EXPECT_EQ(countOf(page, "<title>S&amp;P 500, 3 months: CER gain"), 1u);
  EXPECT_EQ(countOf(page, ": CER gain over timing by"), 3u);
  EXPECT_LT(page.find("<h3 id=\"when\">"), page.find("The portfolios</h3>"));
}

}  // namespace
