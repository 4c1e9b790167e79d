// Keys that come from a pipe or a file rather than a terminal: the program reads them
// a block at a time, yet shows every prompt before it waits for more, and leaves a
// file of keys where it stopped reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;

// The built program with its keyboard and screen on two pipes, driven as a script
// that waits for each prompt before it types the answer would drive it.
class PipedProgram {
 public:
  explicit PipedProgram(const std::string& folder) {
    int keys[2];
    int screen[2];
    if (::pipe(keys) != 0 || ::pipe(screen) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(keys[0], STDIN_FILENO);
      ::dup2(screen[1], STDOUT_FILENO);
      ::dup2(screen[1], STDERR_FILENO);
      ::close(keys[1]);
      ::close(screen[0]);
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      ::execl(OXBY_BINARY, OXBY_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(keys[0]);
    ::close(screen[1]);
    keys_ = keys[1];
    screen_ = screen[0];
  }
  ~PipedProgram() {
    if (keys_ >= 0) ::close(keys_);
    ::close(screen_);
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  PipedProgram(const PipedProgram&) = delete;
  PipedProgram& operator=(const PipedProgram&) = delete;

  void type(const std::string& keys) { ASSERT_EQ(::write(keys_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Reads the screen until `text` appears after what was seen before; false when the
  // program stays silent for ten seconds first: it is waiting with the prompt unshown.
  bool waitFor(const std::string& text) {
    for (;;) {
      const std::size_t at = screen.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      pollfd p{screen_, POLLIN, 0};
      if (::poll(&p, 1, 10000) <= 0) return false;
      char chunk[4096];
      const ssize_t n = ::read(screen_, chunk, sizeof chunk);
      if (n <= 0) return false;
      screen.append(chunk, static_cast<std::size_t>(n));
    }
  }

  int wait() {
    ::close(keys_);
    keys_ = -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string screen;

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  int screen_ = -1;
  std::size_t seen_ = 0;
  bool ended_ = false;
};

// Each answer is typed only once its prompt is on the screen, some of them with a
// line feed after the CR that the program must not wait for unshown.
TEST(KeysFromAPipe, EveryPromptIsShownBeforeTheProgramWaits) {
  TempDir dir;
  testing::writeFolder(dir.path(), testing::sampleData("2001-2025"));
  PipedProgram program(dir.path().string());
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
    ASSERT_TRUE(program.waitFor(prompt)) << program.screen;
    if (!keys.empty()) program.type(keys);
  }
  EXPECT_EQ(program.wait(), 0);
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
