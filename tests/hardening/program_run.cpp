/*
 * Runs a program in a child process with its keyboard and screen on pipes, feeding keys and
 * collecting output in one poll loop, so neither side can block the other on a full pipe. The loop
 * ends when the output pipe closes, when the program has been silent too long, or when poll fails;
 * the child is then reaped and its wait status turned into one number. The remaining functions
 * move whole folders to and from memory as name-to-bytes maps, and pick an error number out of the
 * captured screen.
 */
#include "hardening/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "store/data_folder.h"
#include "support/test_session.h"

namespace oxby::testing {

namespace {

// The nanosecond difference may be negative and still adds up: from 1.9 s to 2.1 s is 1000000 -
// 800000 = 200000 us.
long elapsedUs(const timespec& since) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000000L + (now.tv_nsec - since.tv_nsec) / 1000L;
}

// A child ended by SIGKILL (9) gives 137, as a shell would report it.
int statusOf(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

ProgramRun runBuiltProgram(const std::filesystem::path& folder, const std::string& keys, RunOptions options) {
  int in[2];
  int out[2];
  // Close-on-exec drops the child's spare pipe ends; the dup2 copies on 0, 1 and 2 survive. If the
  // program kept a write end of its own keyboard pipe, it would never see the end of its input.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> command = options.launcher;
  command.push_back(options.program);
  std::vector<char*> argv;
  // These pointers lead into the strings of `command`, which must stay unchanged until the exec.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  timespec started{};
  ::clock_gettime(CLOCK_MONOTONIC, &started);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::fcntl(in[1], F_SETFL, O_NONBLOCK);
  ::signal(SIGPIPE, SIG_IGN);

  ProgramRun run;
  std::size_t written = 0;
  int keysFd = in[1];
  if (keys.empty()) {
    ::close(keysFd);
    keysFd = -1;
  }
  int silentMs = 0;
  bool killed = false;
  for (;;) {
    if (options.killAfterUs >= 0 && !killed && elapsedUs(started) >= options.killAfterUs) {
      ::kill(child, SIGKILL);
      killed = true;
    }
    pollfd fds[2] = {{out[0], POLLIN, 0}, {keysFd, POLLOUT, 0}};
    // While a kill is pending the loop polls without waiting, so the kill lands close to its
    // moment; silence is not counted during that time.
    const int wait = options.killAfterUs >= 0 && !killed ? 0 : 10;
    const int ready = ::poll(fds, keysFd >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno != EINTR) break;
    if (keysFd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t n = ::write(keysFd, keys.data() + written, keys.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // With SIGPIPE ignored, a vanished reader shows up as a failed write; the rest of the keys
      // are then given up.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = keys.size();  // the program has gone
      if (written == keys.size()) {
        ::close(keysFd);
        keysFd = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[8192];
      const ssize_t n = ::read(out[0], buffer, sizeof buffer);
      if (n == 0) break;  // every writer has gone: the program has ended
      if (n > 0) {
        run.screen.append(buffer, static_cast<std::size_t>(n));
        silentMs = 0;
        continue;
      }
    }
    // Timed-out polls alone add up, and output resets the sum: 20000 ms of patience is 2000 silent
    // polls of 10 ms.
    if (ready == 0 && wait > 0) {
      silentMs += wait;
      if (silentMs >= options.patienceMs) {
        run.hung = true;
        ::kill(child, SIGKILL);
        break;
      }
    }
  }
  if (keysFd >= 0) ::close(keysFd);
  ::close(out[0]);
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
  }
  run.status = statusOf(raw);
  return run;
}

Folder readFolder(const std::filesystem::path& folder) {
  Folder files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

void writeFolder(const std::filesystem::path& folder, const Folder& files) {
  for (const auto& [name, bytes] : files) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
}

Folder sampleData(const std::string& name) { return readFolder(std::filesystem::path(OXBY_SOURCE_DIR) / "data" / name); }

int fatalErrorCode(const std::string& screen) {
  auto digitsAt = [&](std::size_t at) {
    std::size_t end = at;
    while (end < screen.size() && screen[end] >= '0' && screen[end] <= '9') ++end;
    return end - at;
  };
  // "Error 53  at pgm-ctr: 120 " gives 53. The blank after the location is required, so a line cut
  // off inside its digits is passed over and the search goes on.
  for (std::size_t at = screen.find("Error "); at != std::string::npos; at = screen.find("Error ", at + 1)) {
    const std::size_t code = at + 6;
    const std::size_t n = digitsAt(code);
    const std::string_view marker = "  at pgm-ctr: ";
    if (n == 0 || screen.compare(code + n, marker.size(), marker) != 0) continue;
    const std::size_t location = code + n + marker.size();
    const std::size_t m = digitsAt(location);
    if (m > 0 && location + m < screen.size() && screen[location + m] == ' ') return std::stoi(screen.substr(code, n));
  }
  return -1;
}

}  // namespace oxby::testing
