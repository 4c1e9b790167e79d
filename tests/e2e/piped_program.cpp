/*
 * Forks the built program with its keyboard on one pipe and its screen and error output on
 * another, then polls it. The waits loop over drain(), which moves arrived bytes into output_, and
 * ended(), which reaps the child once and keeps its status. While status_ is -1 the child is not
 * yet reaped, so its process id is still valid to signal. waitFor() moves seen_ past each match,
 * so the next wait needs a later appearance.
 */
#include "e2e/piped_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace oxby::testing {

namespace {

// Blocked in read(2) on descriptor 0.
bool readingKeyboard(const std::string& syscallFile) {
  // The kernel lists the call number and then its arguments, as in "0 0x0 ...". A process that is
  // running, or a file that cannot be read, gives other or empty words and so false.
  std::ifstream in(syscallFile);
  std::string number;
  std::string fd;
  in >> number >> fd;
  return number == "0" && fd == "0x0";
}

}  // namespace

PipedProgram::PipedProgram(const std::filesystem::path& folder, int patienceMs) : patienceMs_(patienceMs) {
  int in[2];
  int out[2];
  // Without close-on-exec the program would inherit the writing end of its own keyboard pipe and
  // never see end of input. The dup2 copies on 0 to 2 do not carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
  child_ = ::fork();
  if (child_ < 0) std::abort();
  if (child_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execl(OXBY_BINARY, OXBY_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  keys_ = in[1];
  screen_ = out[0];
  ::fcntl(screen_, F_SETFL, O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);
}

PipedProgram::~PipedProgram() {
  if (status_ < 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (keys_ >= 0) ::close(keys_);
  ::close(screen_);
}

bool PipedProgram::waitUntilReading() {
  const std::string syscallFile = "/proc/" + std::to_string(child_) + "/syscall";
  int silentUs = 0;
  for (;;) {
    const bool got = drain();
    if (ended()) return false;
    // Emptiness is tested first: the other way round, the program could be seen blocked, then take
    // the last keys and pass as waiting while still working on them.
    if (keys_ >= 0 && pipeEmpty() && readingKeyboard(syscallFile)) {
      drain();
      return true;
    }
    silentUs = got ? 0 : silentUs + 100;
    if (silentUs > patienceMs_ * 1000) {
      hung_ = true;
      return false;
    }
    ::usleep(100);
  }
}

bool PipedProgram::waitFor(const std::string& text) {
  int silentUs = 0;
  for (;;) {
    const std::size_t at = output_.find(text, seen_);
    if (at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    const bool got = drain();
    // Output may arrive between the drain and the exit, so one more drain decides. If it brought
    // the text, the loop turns again to move seen_.
    if (!got && ended()) {
      drain();
      if (output_.find(text, seen_) == std::string::npos) return false;
      continue;
    }
    silentUs = got ? 0 : silentUs + 100;
    if (silentUs > patienceMs_ * 1000) return false;
    ::usleep(100);
  }
}

void PipedProgram::type(const std::string& keys) {
  std::size_t done = 0;
  while (keys_ >= 0 && done < keys.size()) {
    const ssize_t n = ::write(keys_, keys.data() + done, keys.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the program has gone
    done += static_cast<std::size_t>(n);
  }
}

int PipedProgram::finish() {
  if (keys_ >= 0) ::close(keys_);
  keys_ = -1;
  int silentUs = 0;
  while (!ended()) {
    silentUs = drain() ? 0 : silentUs + 200;
    if (silentUs > patienceMs_ * 1000) {
      hung_ = true;
      return -1;
    }
    ::usleep(200);
  }
  while (drain()) {
  }
  return status_;
}

bool PipedProgram::drain() {
  bool any = false;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(screen_, buffer, sizeof buffer);
    if (n <= 0) return any;
    output_.append(buffer, static_cast<std::size_t>(n));
    any = true;
  }
}

bool PipedProgram::ended() {
  if (status_ >= 0) return true;
  int raw = 0;
  if (::waitpid(child_, &raw, WNOHANG) != child_) return false;
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return true;
}

bool PipedProgram::pipeEmpty() const {
  int queued = 0;
  return ::ioctl(keys_, FIONREAD, &queued) == 0 && queued == 0;
}

}  // namespace oxby::testing
