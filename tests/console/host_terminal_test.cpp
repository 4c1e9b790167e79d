// The host terminal under signals: each test runs the terminal in a child process,
// since it sets the process's signal handlers and terminal settings, with standard
// input on a new pseudo-terminal (or a pipe of keys) and standard output on a pipe
// that the test reads only once the child has ended, so that it can be kept full.
#include "console/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "e2e/pty_session.h"

namespace oxby {
namespace {

using testing::sameTerminalSettings;

constexpr int kPatienceMs = 10000;  // a child that has not ended by then is hung

// Fills a pipe to the last byte, as a reader that has stopped reading leaves it.
void fillPipe(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, '.');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, ".", 1) > 0) {
  }
  ::fcntl(fd, F_SETFL, flags);
}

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

// A child with the terminal's standard input and output set up as asked.
class Child {
 public:
  enum class Input { Terminal, Keys };

  Child(Input input, const std::string& keys, bool outputFull, const std::function<void()>& body) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    if (outputFull) fillPipe(out[1]);
    int in[2] = {-1, -1};
    if (input == Input::Terminal) {
      if (::openpty(&master_, &in[0], nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
      ::tcgetattr(master_, &initial_);
    } else {
      if (::pipe(in) != 0) throw std::runtime_error("pipe failed");
      if (::write(in[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) throw std::runtime_error("keys");
      ::close(in[1]);
    }
    if (::pipe(ready_) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // A group of its own in this session, so that a stop signal stops it.
      ::setpgid(0, 0);
      const struct rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      readyWrite = ready_[1];
      body();
      ::_exit(0);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(ready_[1]);
    screen_ = out[0];
  }

  ~Child() {
    if (status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(screen_);
    ::close(ready_[0]);
    if (master_ >= 0) ::close(master_);
  }

  // The raw wait status, or -1 when the child is still running after the patience
  // (it is then killed). The screen is not read meanwhile.
  int wait() {
    for (int waited = 0; waited < kPatienceMs; waited += 10) {
      int raw = 0;
      if (::waitpid(pid_, &raw, WNOHANG) == pid_) return status_ = raw;
      ::poll(nullptr, 0, 10);
    }
    return -1;
  }
  // Until the child has stopped (true).
  bool waitForStop() {
    int raw = 0;
    return ::waitpid(pid_, &raw, WUNTRACED) == pid_ && WIFSTOPPED(raw);
  }
  // Until `done` holds (true), looked at every few milliseconds.
  bool waitUntil(const std::function<bool()>& done) const {
    for (int waited = 0; waited < kPatienceMs; waited += 10) {
      if (done()) return true;
      ::poll(nullptr, 0, 10);
    }
    return done();
  }
  // Until the child has said it is ready (true).
  bool waitForReady() {
    struct pollfd fd{ready_[0], POLLIN, 0};
    char c = 0;
    return ::poll(&fd, 1, kPatienceMs) == 1 && ::read(ready_[0], &c, 1) == 1;
  }
  void signal(int sig) const { ::kill(pid_, sig); }
  std::string screen() const { return readAll(screen_); }
  bool terminalAsFound() const {
    struct termios now{};
    ::tcgetattr(master_, &now);
    return sameTerminalSettings(now, initial_);
  }

  // In the child: the end of a pipe that tells the test it is ready.
  static inline int readyWrite = -1;
  static void sayReady() {
    if (::write(readyWrite, "r", 1) != 1) ::_exit(99);
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int screen_ = -1;
  int ready_[2] = {-1, -1};
  struct termios initial_{};
  int status_ = -1;
};

const std::string kFiller = [] {
  int p[2];
  if (::pipe(p) != 0) return std::string();
  fillPipe(p[1]);
  ::close(p[1]);
  const std::string bytes = readAll(p[0]);
  ::close(p[0]);
  return bytes;
}();

// A signal that ends the program puts the terminal back first, then shows the screen
// the program held as far as the output takes it without waiting, and then ends the
// program as the signal's own default action would: a pipe nobody reads never holds
// the program, nor the terminal raw.
TEST(HostTerminal, AnEndingSignalPutsTheTerminalBackAndNeverWaits) {
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM, SIGSEGV, SIGBUS,
                         SIGFPE,  SIGILL, SIGTRAP, SIGSYS, SIGPWR};
  for (const bool outputFull : {false, true}) {
    for (const int sig : signals) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (outputFull ? ", output full" : ""));
      Child child(Child::Input::Terminal, "", outputFull, [sig] {
        HostTerminal terminal;
        terminal.write("LAST SCREEN");
        ::kill(::getpid(), sig);
        ::_exit(0);
      });
      const int status = child.wait();
      ASSERT_NE(status, -1) << "the program was held by its full output";
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
      EXPECT_TRUE(child.terminalAsFound());
      EXPECT_EQ(child.screen(), outputFull ? kFiller : "LAST SCREEN");
    }
  }
}

// A signal that comes while the program itself is held writing to a full pipe ends it
// all the same, and the terminal is put back.
TEST(HostTerminal, AnEndingSignalEndsAProgramHeldByItsOutput) {
  Child child(Child::Input::Terminal, "", true, [] {
    HostTerminal terminal;
    terminal.write("A SCREEN NOBODY READS");
    ::alarm(1);
    terminal.flush();
    ::_exit(0);
  });
  const int status = child.wait();
  ASSERT_NE(status, -1) << "the program was held by its full output";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << status;
  EXPECT_TRUE(child.terminalAsFound());
}

// Ctrl-Z gives the user the terminal as it was found while the program is stopped
// (showing the held screen first), and the program takes raw mode up again when it
// is continued.
TEST(HostTerminal, CtrlZLeavesRawModeAndContinuingTakesItUp) {
  Child child(Child::Input::Terminal, "", false, [] {
    HostTerminal terminal;
    terminal.write("BEFORE THE STOP");
    Child::sayReady();
    for (;;) ::pause();
  });
  ASSERT_TRUE(child.waitForReady());
  EXPECT_FALSE(child.terminalAsFound()) << "raw mode while the program runs";
  child.signal(SIGTSTP);
  ASSERT_TRUE(child.waitForStop());
  EXPECT_TRUE(child.terminalAsFound()) << "the terminal as found while the program is stopped";
  child.signal(SIGCONT);
  EXPECT_TRUE(child.waitUntil([&] { return !child.terminalAsFound(); })) << "raw mode again once continued";
  child.signal(SIGTERM);
  ASSERT_NE(child.wait(), -1);
  EXPECT_TRUE(child.terminalAsFound());
  EXPECT_EQ(child.screen(), "BEFORE THE STOP");
}

// Keys from a pipe are read a block at a time; while a key is ready the screen stays
// held, so that it is written out in one piece when the program is about to wait.
TEST(HostTerminal, TheScreenIsHeldWhileAKeyIsReady) {
  Child child(Child::Input::Keys, "ab", false, [] {
    HostTerminal terminal;
    terminal.write("SHOWN BEFORE THE WAIT");
    if (terminal.readKey() != 'a') ::_exit(2);
    terminal.write(", HELD");
    if (terminal.readKey() != 'b') ::_exit(3);
    ::_exit(0);  // without writing what is held
  });
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(child.screen(), "SHOWN BEFORE THE WAIT");
}

}  // namespace
}  // namespace oxby
