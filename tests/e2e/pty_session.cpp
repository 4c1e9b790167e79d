/*
 * Runs a program as the child of a pseudo-terminal and keeps the master side for the test. Bytes
 * arrive only through readSome, which appends them to output_; the waiting methods call it until
 * their text or the exit shows up. A mark into output_ moves past each match, so successive waits
 * see the text in order. The exit status is stored once the child is reaped, and the destructor
 * relies on it.
 */
#include "e2e/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace oxby::testing {

PtySession::PtySession(const std::string& program, const std::filesystem::path& folder, int columns, int rows)
    : PtySession(program, {}, folder, columns, rows) {}

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder)
    : PtySession(program, args, folder, 80, 25) {}

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& folder, int columns, int rows) {
  struct winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int slave = -1;
  if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  // Read before the program exists: once it runs it may enter raw mode at any moment.
  ::tcgetattr(master_, &initial_);
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    ::close(master_);
    // Gives the child its own session with the terminal as controlling terminal and as descriptors
    // 0 to 2. A failed start shows up in wait as status 125, 126 or 127.
    if (::login_tty(slave) != 0) ::_exit(125);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    // As a shell starts it: default signal actions (the test may ignore SIGPIPE),
    // and no core file from a signal that would leave one.
    ::signal(SIGPIPE, SIG_DFL);
    const struct rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(slave);
}

PtySession::~PtySession() {
  // A negative status means the child has not been reaped, so its pid still belongs to it. The
  // waitpid after the kill leaves no zombie.
  if (status_ < 0 && child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::type(std::string_view keys) {
  std::size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

bool PtySession::readSome(int patience_ms) {
  struct pollfd fd{master_, POLLIN, 0};
  int ready = ::poll(&fd, 1, patience_ms);
  if (ready <= 0) return false;
  char buf[4096];
  ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;  // EIO once the program has closed the terminal
  output_.append(buf, static_cast<std::size_t>(n));
  return true;
}

// The patience restarts with each chunk read, so it limits silence and not the total time.
bool PtySession::waitFor(std::string_view text, int patience_ms) {
  for (;;) {
    std::size_t at = output_.find(text, mark_);
    if (at != std::string::npos) {
      mark_ = at + text.size();
      return true;
    }
    if (!readSome(patience_ms)) return false;
  }
}

int PtySession::waitForAny(std::initializer_list<std::string_view> texts, int patience_ms) {
  for (;;) {
    int found = -1;
    std::size_t foundAt = std::string::npos;
    std::size_t foundEnd = 0;
    int index = 0;
    for (std::string_view text : texts) {
      const std::size_t at = output_.find(text, mark_);
      // The earliest position wins, not the order of the list: with "ab" unread, {"b", "a"} gives
      // 1 and leaves "b" for the next wait. At equal positions the first listed text wins.
      if (at < foundAt) {
        found = index;
        foundAt = at;
        foundEnd = at + text.size();
      }
      ++index;
    }
    if (found >= 0) {
      mark_ = foundEnd;
      return found;
    }
    if (!readSome(patience_ms)) return -1;
  }
}

int PtySession::wait(int patience_ms) {
  if (status_ >= 0) return status_;
  for (int waited = 0; waited <= patience_ms; waited += 10) {
    // Keeps emptying the terminal, since a program blocked on a full one would never exit.
    while (readSome(0)) {
    }
    int status = 0;
    pid_t r = ::waitpid(child_, &status, WNOHANG);
    if (r == child_) {
      // Collects what was written between the last read and the exit.
      while (readSome(0)) {
      }
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    ::usleep(10000);
  }
  return -1;
}

void PtySession::signal(int sig) { ::kill(child_, sig); }

struct termios PtySession::settings() const {
  struct termios now{};
  ::tcgetattr(master_, &now);
  return now;
}

// Line speeds are not compared.
bool sameTerminalSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace oxby::testing
