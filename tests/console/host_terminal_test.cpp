// The host terminal under signals: each test runs the terminal in a child process,
// since it sets the process's signal handlers and terminal settings, with standard
// input on a new pseudo-terminal (or a pipe of keys) and standard output on a pipe
// that the test reads only once the child has ended, so that it can be kept full.
#include "console/host_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

  // With `outputOnTerminal` the screen goes to the pseudo-terminal too (the test
  // reads it from there, or leaves it full), not to the pipe.
  Child(Input input, const std::string& keys, bool outputFull, const std::function<void()>& body,
        bool outputOnTerminal = false) {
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
      ::dup2(outputOnTerminal ? in[0] : out[1], STDOUT_FILENO);
      readyWrite = ready_[1];
      body();
      ::_exit(0);
    }
    // The terminal's own side stays open here, to see what is left in its queues.
    if (input == Input::Terminal) slave_ = ::dup(in[0]);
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
    if (slave_ >= 0) ::close(slave_);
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
  // Keys typed at the terminal that no program has read yet.
  int keysWaiting() const {
    int n = 0;
    return ::ioctl(slave_, FIONREAD, &n) == 0 ? n : -1;
  }
  // Bytes waiting in the screen pipe.
  int screenBytesWaiting() const {
    int n = 0;
    return ::ioctl(screen_, FIONREAD, &n) == 0 ? n : -1;
  }
  void type(const std::string& keys) const {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) throw std::runtime_error("type");
  }
  // What the terminal received so far, without waiting for more.
  std::string terminalOutput() const {
    std::string bytes;
    char chunk[4096];
    for (;;) {
      struct pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, 0) != 1) return bytes;
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) return bytes;
      bytes.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Reads up to `n` bytes of the screen pipe, waiting for them; or all that is
  // there now without waiting when `n` is 0.
  std::string readScreen(std::size_t n) const {
    std::string bytes;
    char chunk[4096];
    while (n == 0 || bytes.size() < n) {
      struct pollfd fd{screen_, POLLIN, 0};
      if (::poll(&fd, 1, n == 0 ? 0 : kPatienceMs) != 1) break;
      const std::size_t want = n == 0 ? sizeof chunk : std::min(sizeof chunk, n - bytes.size());
      const ssize_t got = ::read(screen_, chunk, want);
      if (got <= 0) break;
      bytes.append(chunk, static_cast<std::size_t>(got));
    }
    return bytes;
  }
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
  int slave_ = -1;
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
  // A second Ctrl-Z is the first again: the stop is handled every time.
  child.signal(SIGTSTP);
  ASSERT_TRUE(child.waitForStop());
  EXPECT_TRUE(child.terminalAsFound()) << "the terminal as found at the second stop";
  child.signal(SIGCONT);
  EXPECT_TRUE(child.waitUntil([&] { return !child.terminalAsFound(); })) << "raw mode again after the second stop";
  child.signal(SIGTERM);
  ASSERT_NE(child.wait(), -1);
  EXPECT_TRUE(child.terminalAsFound());
  EXPECT_EQ(child.screen(), "BEFORE THE STOP");
}

// Keys typed ahead that the program never read are dropped when a signal ends it, as
// on its normal way out: the shell that gets the terminal back must not run them.
TEST(HostTerminal, KeysTypedAheadDoNotReachTheShell) {
  Child child(Child::Input::Terminal, "", false, [] {
    HostTerminal terminal;
    Child::sayReady();
    for (;;) ::pause();
  });
  ASSERT_TRUE(child.waitForReady());
  child.type("rm -rf ~\r");
  ASSERT_TRUE(child.waitUntil([&] { return child.keysWaiting() > 0; }));
  child.signal(SIGTERM);
  ASSERT_NE(child.wait(), -1);
  EXPECT_EQ(child.keysWaiting(), 0);
  EXPECT_TRUE(child.terminalAsFound());
}

// The handler writes without waiting by making the output non-blocking for a moment;
// the flag belongs to the open file the shell shares, so it is put back, or every
// program the shell starts after would meet a screen that refuses to wait.
TEST(HostTerminal, TheOutputWaitsAgainAfterASignal) {
  Child child(Child::Input::Terminal, "", false, [] {
    HostTerminal terminal;
    terminal.write("HELD");
    ::raise(SIGTSTP);
    ::_exit((::fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) != 0 ? 3 : 0);
  });
  ASSERT_TRUE(child.waitForStop());
  child.signal(SIGCONT);
  const int status = child.wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the output was left non-blocking";
  EXPECT_EQ(child.screen(), "HELD");
}

// On the terminal itself: the handler neither waits for output the terminal does not
// take (a terminal stopped with Ctrl-S, a window nobody reads), nor sends more or less
// than the margin sequence after the held screen.
TEST(HostTerminal, AnEndingSignalOnATerminalThatTakesNothingNeverWaits) {
  Child child(
      Child::Input::Terminal, "", false,
      [] {
        HostTerminal terminal;
        ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
        const std::string block(4096, '.');
        while (::write(STDOUT_FILENO, block.data(), block.size()) > 0) {
        }
        while (::write(STDOUT_FILENO, ".", 1) > 0) {
        }
        ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) & ~O_NONBLOCK);
        terminal.write("LAST SCREEN");
        ::kill(::getpid(), SIGTERM);
        ::_exit(0);
      },
      true);
  const int status = child.wait();
  ASSERT_NE(status, -1) << "the handler waited for the terminal's output to drain";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(child.terminalAsFound());
}

TEST(HostTerminal, AnEndingSignalOnATerminalShowsTheScreenAndTheMarginExactly) {
  Child child(
      Child::Input::Terminal, "", false,
      [] {
        HostTerminal terminal;
        terminal.write("LAST SCREEN");
        ::kill(::getpid(), SIGTERM);
        ::_exit(0);
      },
      true);
  const int status = child.wait();
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(child.terminalOutput(), "\x1b[?7lLAST SCREEN\x1b[?7h");
}

// A signal that comes while the program itself is writing the held screen leaves the
// screen alone: the program's write may have sent part of it already, and the handler
// sending it again would show that part twice. Here the write is caught half way: the
// pipe took 4096 bytes of the screen, then the program was stopped and the pipe read
// empty, and the ending signal comes as it goes on.
TEST(HostTerminal, ASignalDuringTheProgramsOwnWriteShowsNothingTwice) {
  std::string block;
  for (int i = 0; i < 8000; ++i) block += static_cast<char>('A' + i % 26);
  Child child(Child::Input::Terminal, "", true, [&block] {
    HostTerminal terminal;
    terminal.write(block);
    terminal.flush();
    ::_exit(0);
  });
  std::string screen = child.readScreen(4096);
  ASSERT_EQ(screen.size(), 4096U);
  const int full = static_cast<int>(kFiller.size());
  ASSERT_TRUE(child.waitUntil([&] { return child.screenBytesWaiting() == full; })) << "the write took its part";
  child.signal(SIGSTOP);
  ASSERT_TRUE(child.waitForStop());
  screen += child.readScreen(0);
  child.signal(SIGTERM);
  child.signal(SIGCONT);
  ASSERT_NE(child.wait(), -1);
  screen += child.screen();
  const std::string whole = kFiller + block;
  ASSERT_LE(screen.size(), whole.size());
  EXPECT_TRUE(screen == whole.substr(0, screen.size())) << "part of the screen was sent twice";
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
