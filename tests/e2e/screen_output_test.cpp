// A screen the program cannot write (a full medium, a closed descriptor, a reader
// that has gone) ends the run as the companion tools end theirs: status 1 and one
// line on standard error, never a silent 0.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;

enum class Screen { Full, Closed, ReaderGone };

struct Ending {
  int status = -1;
  std::string messages;  // standard error
};

std::string readAll(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
}

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The built program in the current folder: the first key, then (once a reader of
// the screen has read ten bytes and gone, as `head -c10` does) the rest.
Ending runWithScreen(Screen screen, const std::string& firstKey, const std::string& rest) {
  int keys[2], out[2], err[2];
  if (::pipe(keys) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(keys[0], STDIN_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (screen == Screen::Full) {
      const int full = ::open("/dev/full", O_WRONLY);
      ::dup2(full, STDOUT_FILENO);
    } else if (screen == Screen::Closed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out[1], STDOUT_FILENO);
    }
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    ::signal(SIGPIPE, SIG_DFL);
    ::execl(OXBY_BINARY, OXBY_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(keys[0]);
  ::close(out[1]);
  ::close(err[1]);
  writeAll(keys[1], firstKey);
  if (screen == Screen::ReaderGone) {
    char first[10];
    std::size_t got = 0;
    while (got < sizeof first) {
      const ssize_t n = ::read(out[0], first + got, sizeof first - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(out[0]);
  writeAll(keys[1], rest);
  ::close(keys[1]);
  Ending end;
  end.messages = readAll(err[0]);
  ::close(err[0]);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  end.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return end;
}

TEST(ScreenOutput, AScreenThatCannotBeWrittenEndsWithStatusOneAndOneLine) {
  struct Case {
    const char* what;
    Screen screen;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/full", Screen::Full, "oxby: cannot write to standard output: " + std::string(std::strerror(ENOSPC)) + "\n"},
      {"a closed descriptor", Screen::Closed,
       "oxby: cannot write to standard output: " + std::string(std::strerror(EBADF)) + "\n"},
      {"head -c10", Screen::ReaderGone,
       "oxby: cannot write to standard output: " + std::string(std::strerror(EPIPE)) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const testing::Folder sample = testing::sampleData("2001-2026");
    testing::writeFolder(dir.path(), sample);
    const Ending end = runWithScreen(c.screen, "\r", "1\r7\r");
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.messages, c.message);
    EXPECT_EQ(testing::readFolder(dir.path()), sample) << "nothing in the folder changed";
  }
}

}  // namespace
}  // namespace oxby
