/*
 * Carries out file operations on the host and, in a second implementation, makes them fail on
 * demand. HostFileSystem wraps the POSIX calls, retries opens, reads, writes and syncs that a
 * signal interrupted, and reports failure as an errno value, with 0 for success. FaultyFileSystem
 * passes calls on to inner_, but those that can be made to fail ask fault() first, which counts
 * them and decides whether an armed error or a simulated crash applies. It also logs operations in
 * operations_, using openPaths_ to remember which path a descriptor belongs to.
 */
#include "console/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

namespace oxby {

// Gives "a" for "a/b", "/" for "/b" and "." for a bare "b", so the result always names a folder.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool sameNameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // toupper is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the casts.
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Every open is made without waiting: a named pipe with nobody at its other end
// would otherwise hold the program in the open for ever (a report file nobody reads
// fails at once instead). Unless the caller asked for it, the descriptor is made
// blocking again straight after, so reads and writes wait as usual.
int HostFileSystem::open(const std::string& path, int flags, int mode, int& fd) {
  for (;;) {
    fd = ::open(path.c_str(), flags | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd >= 0) break;
    if (errno != EINTR) return errno;
  }
  if ((flags & O_NONBLOCK) != 0) return 0;
  // F_SETFL takes only the status flags (append and the like) and ignores the rest.
  if (::fcntl(fd, F_SETFL, flags) != 0) {
    // Saved first, because close may overwrite errno.
    const int e = errno;
    ::close(fd);
    fd = -1;
    return e;
  }
  return 0;
}

// A return of 0 with got at 0 means the end of the file when size is not 0.
int HostFileSystem::read(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

// Success may cover only part of the bytes: the caller must look at written and send the rest
// itself.
int HostFileSystem::write(int fd, std::string_view bytes, std::size_t& written) {
  written = 0;
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n >= 0) {
      written = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int HostFileSystem::fsync(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

int HostFileSystem::close(int fd) {
  // A close interrupted by a signal has still released the descriptor on Linux,
  // so it is never retried.
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

int HostFileSystem::rename(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int HostFileSystem::unlink(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

// lstat does not follow links, so a link whose target is gone still exists here. A path that
// cannot be examined, say for lack of rights on its folder, counts as absent.
bool HostFileSystem::exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

FileInfo HostFileSystem::inspect(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  FileKind kind = FileKind::Other;
  if (S_ISREG(info.st_mode)) kind = FileKind::Plain;
  if (S_ISLNK(info.st_mode)) kind = FileKind::Link;
  if (S_ISDIR(info.st_mode)) kind = FileKind::Folder;
  // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, and
  // drops the file type.
  return {kind, static_cast<int>(info.st_mode & 07777)};
}

int HostFileSystem::listFolder(const std::string& folder, std::map<std::string, FileKind>& entries) {
  entries.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return errno;
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared again after each entry because inspect may have set it. On an error, the entries read
  // so far stay in the map.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    switch (entry->d_type) {
      case DT_REG: entries[name] = FileKind::Plain; break;
      case DT_LNK: entries[name] = FileKind::Link; break;
      case DT_DIR: entries[name] = FileKind::Folder; break;
      case DT_UNKNOWN: entries[name] = inspect(folder + "/" + name).kind; break;  // the file system does not say
      default: entries[name] = FileKind::Other; break;
    }
    errno = 0;
  }
  const int e = errno;
  ::closedir(dir);
  return e;
}

int HostFileSystem::changeMode(int fd, int mode) {
  return ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

// Sets 300 baud, 7 data bits, even parity (PARENB without PARODD) and two stop bits, with no flow
// control and the modem lines ignored. cfmakeraw must come first, since it selects 8 bits and
// turns parity off. CSIZE is cleared before CS7 is set because the size is a field of several
// bits, not a single flag.
termios serialLineSettings(const termios& current) {
  termios line = current;
  ::cfmakeraw(&line);
  line.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARODD | CRTSCTS);
  line.c_cflag |= CS7 | PARENB | CSTOPB | CLOCAL | CREAD;
  line.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  ::cfsetospeed(&line, B300);
  ::cfsetispeed(&line, B300);
  return line;
}

// Also ends the non-blocking state of a descriptor opened with O_NONBLOCK, so later writes wait
// for the line. Anything that is not a terminal, such as a plain file, succeeds without line
// settings.
int HostFileSystem::setSerialLine(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  if (!::isatty(fd)) return 0;
  termios current{};
  if (::tcgetattr(fd, &current) != 0) return errno;
  const termios line = serialLineSettings(current);
  if (::tcsetattr(fd, TCSANOW, &line) != 0) return errno;
  return 0;
}

// Arms one failure: with nth at 3, two calls of this kind pass and the third fails. Each kind
// holds a single fault, so arming it again replaces the earlier one.
void FaultyFileSystem::failOn(FileCall call, int error, int nth, std::size_t partial) {
  faults_[call] = Fault{error, nth, partial};
}

void FaultyFileSystem::failRenameAfterDoing(int error, int nth) {
  faults_[FileCall::Rename] = Fault{error, nth, 0, true};
}

// Counts from now: after 5 calls, crashAfter(2) lets calls 6 and 7 through and crashes at call 8.
void FaultyFileSystem::crashAfter(int calls) { crashAt_ = calls_ + calls; }

// A crash goes before any armed fault and lasts: from then on every call that asks here gets EIO.
// An armed fault is erased as it fires, so the next call of that kind passes again.
int FaultyFileSystem::fault(FileCall call, std::size_t* partial, bool* doneAnyway) {
  ++calls_;
  if (crashAt_ >= 0 && calls_ > crashAt_) crashed_ = true;
  if (crashed_) return EIO;
  auto it = faults_.find(call);
  if (it == faults_.end()) return 0;
  if (--it->second.remaining > 0) return 0;
  const Fault f = it->second;
  faults_.erase(it);
  if (partial != nullptr) *partial = f.partial;
  if (doneAnyway != nullptr) *doneAnyway = f.doneAnyway;
  return f.error;
}

int FaultyFileSystem::open(const std::string& path, int flags, int mode, int& fd) {
  if (int e = fault(FileCall::Open)) return e;
  const int e = inner_.open(path, flags, mode, fd);
  if (e == 0) {
    openPaths_[fd] = path;
    // Only opens that succeeded are logged, whereas reads and writes are logged before their
    // outcome is known.
    operations_.push_back({FileCall::Open, path});
  }
  return e;
}

int FaultyFileSystem::read(int fd, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (int e = fault(FileCall::Read)) return e;
  record(FileCall::Read, fd);
  return inner_.read(fd, buffer, size, got);
}

int FaultyFileSystem::write(int fd, std::string_view bytes, std::size_t& written) {
  written = 0;
  std::size_t partial = 0;
  if (int e = fault(FileCall::Write, &partial)) {
    // Imitates a write that fails midway: the first partial bytes do reach the file, yet the
    // caller sees written at 0 and an error.
    if (!crashed_ && partial > 0) {
      std::size_t ignored = 0;
      inner_.write(fd, bytes.substr(0, std::min(partial, bytes.size())), ignored);
    }
    return e;
  }
  record(FileCall::Write, fd);
  return inner_.write(fd, bytes, written);
}

int FaultyFileSystem::fsync(int fd) {
  if (int e = fault(FileCall::Fsync)) return e;
  record(FileCall::Fsync, fd);
  return inner_.fsync(fd);
}

int FaultyFileSystem::close(int fd) {
  record(FileCall::Close, fd);
  openPaths_.erase(fd);
  if (int e = fault(FileCall::Close)) {
    // The descriptor is really closed even when an error is reported, after a simulated crash too,
    // so none leak and the caller must not close it again.
    inner_.close(fd);
    return e;
  }
  return inner_.close(fd);
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  bool doneAnyway = false;
  if (int e = fault(FileCall::Rename, nullptr, &doneAnyway)) {
    // Here the new name is already in place although the caller is told the rename failed.
    if (doneAnyway) {
      operations_.push_back({FileCall::Rename, from, to});
      inner_.rename(from, to);
    }
    return e;
  }
  operations_.push_back({FileCall::Rename, from, to});
  return inner_.rename(from, to);
}

int FaultyFileSystem::unlink(const std::string& path) {
  if (int e = fault(FileCall::Unlink)) return e;
  operations_.push_back({FileCall::Unlink, path});
  return inner_.unlink(path);
}

// Lookups go straight through: they are not counted, cannot be made to fail and still answer after
// a simulated crash, so the state left on disk can be examined.
bool FaultyFileSystem::exists(const std::string& path) { return inner_.exists(path); }

FileInfo FaultyFileSystem::inspect(const std::string& path) { return inner_.inspect(path); }

int FaultyFileSystem::listFolder(const std::string& folder, std::map<std::string, FileKind>& entries) {
  return inner_.listFolder(folder, entries);
}

int FaultyFileSystem::changeMode(int fd, int mode) {
  if (int e = fault(FileCall::ChangeMode)) return e;
  record(FileCall::ChangeMode, fd);
  return inner_.changeMode(fd, mode);
}

int FaultyFileSystem::setSerialLine(int fd) {
  // Can fail like the others, but leaves no entry in operations_.
  if (int e = fault(FileCall::SerialLine)) return e;
  return inner_.setSerialLine(fd);
}

}  // namespace oxby
