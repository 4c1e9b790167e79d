// Keys that come from a pipe or a file rather than a terminal: the program reads them
// a block at a time, yet shows every prompt before it waits for more, and leaves a
// file of keys where it stopped reading.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e/piped_program.h"
#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;

constexpr int kPatienceMs = 10000;  // silent with the prompt unshown: it waits unseen

// Each answer is typed only once its prompt is on the screen, some of them with a
// line feed after the CR that the program must not wait for unshown.
TEST(KeysFromAPipe, EveryPromptIsShownBeforeTheProgramWaits) {
  TempDir dir;
  testing::writeFolder(dir.path(), testing::sampleData("2001-2025"));
  testing::PipedProgram program(dir.path(), kPatienceMs);
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Press Enter to begin.", "\r\n"},
      {"Please choose 1-6. ", "6\r"},
      {"Please enter device name or filename. ", "SP500\r\n"},
      {"That is one of OXBY's data files. Please choose another name.", ""},
      {"Please enter device name or filename. ", "report.txt\r"},
      {"1 TO 10? ", "2\r"},
      {"1 TO 10? ", "7\r"},
  };
  for (const auto& [prompt, keys] : steps) {
    SCOPED_TRACE("at \"" + prompt + "\"");
    ASSERT_TRUE(program.waitFor(prompt)) << program.screen();
    if (!keys.empty()) program.type(keys);
  }
  EXPECT_EQ(program.finish(), 0);
  EXPECT_NE(dir.read("report.txt").find("S&P 500 FORECASTS"), std::string::npos);
}

// A script that goes on reading the same file of keys after the program has ended
// gets the lines the program did not use, as when it read them byte by byte.
TEST(KeysFromAPipe, AFileOfKeysIsLeftWhereTheProgramStopped) {
  TempDir dir;
  testing::writeFolder(dir.path(), testing::sampleData("2001-2025"));
  dir.write("keys", "\r1\r7\rthe rest of the script\n");
  const std::string command =
      std::string("sh -c \"'") + OXBY_BINARY + "' > screen.txt; cat > rest.txt\" < keys";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  EXPECT_EQ(dir.read("rest.txt"), "the rest of the script\n");
  EXPECT_NE(dir.read("screen.txt").find("1 TO 10? 7"), std::string::npos);
}

}  // namespace
}  // namespace oxby
