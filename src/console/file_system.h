#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <termios.h>

namespace oxby {

// The folder part of a path ("." for a bare name, "/" at the root) and its last name.
std::string folderOf(const std::string& path);
std::string lastNameOf(const std::string& path);
// Two file names that differ at most in the letter case of ASCII letters.
bool sameNameInAnyCase(std::string_view a, std::string_view b);

// What is under a name, without following a symbolic link.
enum class FileKind { Missing, Plain, Link, Folder, Other };
struct FileInfo {
  FileKind kind = FileKind::Missing;
  int mode = 0;  // the permission bits (07777) when the name exists
};

// The host calls under the channel layer and the data store. Every call returns 0
// on success or the host's errno value, so no result can be ignored by accident
// and a test can make any one of them fail with the errno it chooses.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // POSIX open(2) flags and mode; `fd` is set on success.
  virtual int open(const std::string& path, int flags, int mode, int& fd) = 0;
  // Reads up to `size` bytes; `got` 0 means the end of the file.
  virtual int read(int fd, char* buffer, std::size_t size, std::size_t& got) = 0;
  // Writes up to bytes.size() bytes; `written` may be short of it.
  virtual int write(int fd, std::string_view bytes, std::size_t& written) = 0;
  virtual int fsync(int fd) = 0;
  virtual int close(int fd) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int unlink(const std::string& path) = 0;
  // True when something exists under the name (a symbolic link is not followed).
  virtual bool exists(const std::string& path) = 0;
  virtual FileInfo inspect(const std::string& path) = 0;
  // Every name in a folder ("." and ".." left out) and what is under it, links not
  // followed, as inspect gives it, from one reading of the folder.
  virtual int listFolder(const std::string& folder, std::map<std::string, FileKind>& entries) = 0;
  // Sets the permission bits of an open file (fchmod).
  virtual int changeMode(int fd, int mode) = 0;
  // A serial line at 300 bit/s, 7 data bits, even parity, 2 stop bits, no modem
  // control, bytes passed unchanged; the descriptor is made blocking. The line
  // settings are skipped when fd is not a terminal.
  virtual int setSerialLine(int fd) = 0;
};

// The real calls. EINTR is retried here, so callers never see it, and no open ever
// waits (see open).
class HostFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, int flags, int mode, int& fd) override;
  int read(int fd, char* buffer, std::size_t size, std::size_t& got) override;
  int write(int fd, std::string_view bytes, std::size_t& written) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  bool exists(const std::string& path) override;
  FileInfo inspect(const std::string& path) override;
  int listFolder(const std::string& folder, std::map<std::string, FileKind>& entries) override;
  int changeMode(int fd, int mode) override;
  int setSerialLine(int fd) override;
};

// The serial line settings made from a port's current ones: 300 bit/s, 7 data
// bits, even parity, 2 stop bits, local mode, raw bytes both ways. (A pseudo
// terminal keeps only some of them, so tests read these directly.)
termios serialLineSettings(const termios& current);

// The calls a fault can be placed on.
enum class FileCall { Open, Read, Write, Fsync, Close, Rename, Unlink, SerialLine, ChangeMode };

// One call that went through, in the order made: the path it named, or for a call
// on a descriptor the path the descriptor was opened with; a rename's target in `to`.
struct FileOperation {
  FileCall call;
  std::string path;
  std::string to{};
};

// Passes every call to another file system, except the faults it was told to make,
// and records the calls that went through. Tests run as root, where a refused write
// or a full disk cannot be provoked, and a crash at a chosen step of a save has to be
// simulated; the record shows the order of a save's durable steps, which no kill can
// (a killed process loses nothing the kernel already has; a power cut does).
class FaultyFileSystem final : public FileSystem {
 public:
  explicit FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

  // The nth call of that kind from now on (1 = the next one) fails with `error`
  // and does nothing. A failing write may first store `partial` bytes, as a disk
  // that fills up in the middle of a write does.
  void failOn(FileCall call, int error, int nth = 1, std::size_t partial = 0);
  // The nth rename from now on takes place and then reports `error`, as a network
  // file system can when its answer is lost.
  void failRenameAfterDoing(int error, int nth = 1);
  // After `calls` more calls of any kind the machine is gone: every later call
  // fails with EIO and changes nothing on disk (a close still releases the
  // descriptor, as the end of a process would).
  void crashAfter(int calls);
  bool crashed() const { return crashed_; }
  // Calls passed on or failed so far.
  int callCount() const { return calls_; }
  const std::vector<FileOperation>& operations() const { return operations_; }

  int open(const std::string& path, int flags, int mode, int& fd) override;
  int read(int fd, char* buffer, std::size_t size, std::size_t& got) override;
  int write(int fd, std::string_view bytes, std::size_t& written) override;
  int fsync(int fd) override;
  int close(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int unlink(const std::string& path) override;
  bool exists(const std::string& path) override;
  FileInfo inspect(const std::string& path) override;
  int listFolder(const std::string& folder, std::map<std::string, FileKind>& entries) override;
  int changeMode(int fd, int mode) override;
  int setSerialLine(int fd) override;

 private:
  struct Fault {
    int error;
    int remaining;
    std::size_t partial;
    bool doneAnyway = false;
  };
  // The errno the call must fail with, or 0 when it goes through; `doneAnyway` is set
  // when the call must take place all the same.
  int fault(FileCall call, std::size_t* partial = nullptr, bool* doneAnyway = nullptr);

  void record(FileCall call, int fd) { operations_.push_back({call, openPaths_[fd]}); }

  FileSystem& inner_;
  std::map<FileCall, Fault> faults_;
  std::map<int, std::string> openPaths_;
  std::vector<FileOperation> operations_;
  int calls_ = 0;
  int crashAt_ = -1;
  bool crashed_ = false;
};

}  // namespace oxby
