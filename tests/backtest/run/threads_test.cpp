// The parts of a run that go to threads (the size simulations, the confidence sets,
// the refit's months) give the same files whatever the number of threads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/test_session.h"

namespace oxby::backtest {
namespace {

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

// Every file of a result folder by name, without the line that names the run and
// without the manifest, whose checksums cover that line.
std::map<std::string, std::string> resultsIn(const std::filesystem::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name == "backtest-manifest.csv") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text;
    for (std::string line; std::getline(in, line);)
      if (line.find("oxby-backtest run ") == std::string::npos) text += line + "\n";
    out[name] = text;
  }
  return out;
}

int run(const std::string& arguments) {
  const std::string command = std::string(OXBY_TOOLS_DIR) + "/oxby-backtest " + arguments + " 2> /dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BacktestThreads, OneThreadAndManyWriteTheSameFiles) {
  testing::TempDir dir;
  const std::string source = (kRoot / "data/2001-2026").string();
  ASSERT_EQ(run("--threads 1 --refit 120 -o one " + source + " > one.txt"), 0);
  ASSERT_EQ(run("--threads=7 --refit 120 -o seven " + source + " > seven.txt"), 0);
  ASSERT_EQ(run("--refit 120 -o every " + source + " > every.txt"), 0);
  const auto one = resultsIn("one");
  ASSERT_GT(one.size(), 30u);
  for (const char* other : {"seven", "every"}) {
    SCOPED_TRACE(other);
    const auto files = resultsIn(other);
    ASSERT_EQ(files.size(), one.size());
    for (const auto& [name, text] : one) EXPECT_TRUE(files.at(name) == text) << name;
    EXPECT_EQ(dir.read(std::string(other) + ".txt"), dir.read("one.txt"));
  }
}

}  // namespace
}  // namespace oxby::backtest
