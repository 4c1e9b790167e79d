/*
 * Finds the `lp` program, builds one command line per printer port and pipes nothing: each job
 * goes to the spooler as a complete in-memory file on its standard input. The commands are plain
 * word lists, so a caller gets one from the lookup functions and hands it to the sending function,
 * which blocks until the spooler exits. An empty list stands for "no spooler" all the way through.
 * No state is kept between calls; the environment is read afresh at each lookup.
 */
#include "console/print_spooler.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace oxby {

namespace {

constexpr const char* kSpoolerName = "lp";

// The first executable file of that name along the PATH, as a shell would find it.
std::string onThePath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = folders.find(':', start);
    // An empty entry means the current folder: "/usr/bin::/bin" gives "/usr/bin", "." and "/bin".
    const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat info {};
    // A folder can pass the X_OK test too, so the regular-file test is needed.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

// The job in a file of its own that lives in memory only and needs no name: the
// spooler reads it as its standard input, and nothing is left behind.
int jobFile(std::string_view job, int& fd) {
  // Close-on-exec keeps this descriptor out of the spooler; the copy made on its standard input
  // does not carry the flag. On 0 the caller owns `fd`; on an error after this point it is already
  // closed.
  fd = ::memfd_create("oxby-print-job", MFD_CLOEXEC);
  if (fd < 0) return errno;
  while (!job.empty()) {
    const ssize_t n = ::write(fd, job.data(), job.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return e;
    }
    job.remove_prefix(static_cast<std::size_t>(n));
  }
  // The spooler's copy shares this file offset, so without the rewind it would read end of file at
  // once.
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    const int e = errno;
    ::close(fd);
    return e;
  }
  return 0;
}

// The spooler starts as a shell would start it: no signal blocked, and the default
// action for the ones the program ignores (a closed pipe, a file past its limit).
int spawnWithJob(const std::vector<std::string>& command, int job, pid_t& pid) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_adddup2(&files, job, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  // The pointers borrow the words of `command`, which must stay unchanged until the spawn returns.
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  // posix_spawn does not search the PATH, so the first word must already be a path. It returns the
  // error code itself.
  const int e = ::posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return e;
}

}  // namespace

std::array<std::vector<std::string>, 3> systemPrintSpoolers() {
  std::array<std::vector<std::string>, 3> commands;
  const std::string spooler = onThePath(kSpoolerName);
  if (spooler.empty()) return commands;
  for (int port = 0; port < 3; ++port) {
    std::vector<std::string>& command = commands[static_cast<std::size_t>(port)];
    command = {spooler};
    const std::string variable = "OXBY_LPT" + std::to_string(port + 1);
    if (const char* destination = std::getenv(variable.c_str()); destination != nullptr && *destination != '\0') {
      command.insert(command.end(), {"-d", destination});
    }
  }
  return commands;
}

// `port` counts from 0 and must be 0 to 2, as the index is not checked; port 0 reads OXBY_LPT1.
std::vector<std::string> systemPrintSpooler(int port) { return systemPrintSpoolers()[static_cast<std::size_t>(port)]; }

std::string commandText(const std::vector<std::string>& command) {
  std::string text;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const std::string& word = command[i];
    // {"/usr/bin/lp", "-d", "office"} gives "lp -d office". With no slash, rfind's npos plus 1
    // wraps to 0 and the whole word stays.
    text += (i == 0 ? "" : " ") + (i == 0 ? word.substr(word.rfind('/') + 1) : word);
  }
  return text;
}

// Gives 0 when the spooler exits with status 0, an errno value when the job could not be prepared,
// started or waited for, and -1 when the spooler exits otherwise or is killed by a signal.
int sendPrintJob(const std::vector<std::string>& command, std::string_view job) {
  if (command.empty()) return ENOENT;
  int fd = -1;
  if (const int e = jobFile(job, fd)) return e;
  pid_t pid = -1;
  const int e = spawnWithJob(command, fd, pid);
  ::close(fd);
  if (e != 0) return e;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

}  // namespace oxby
