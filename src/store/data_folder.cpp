#include "store/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "console/channel_table.h"
#include "console/file_system.h"
#include "console/format_string.h"
#include "console/number_text.h"
#include "model/series_catalogue.h"

namespace oxby {

// ---- One program at a time -------------------------------------------------------

FolderLock FolderLock::acquire(const std::string& folder) {
  FolderLock lock;
  // Reading is all a lock on the folder needs, so read-only media lock as well. A
  // name that leads to the folder through a link meets the same lock, since the lock
  // belongs to the folder, not to the name.
  const std::string path = folder.empty() ? "." : folder;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    lock.error_ = errno;
    return lock;
  }
  int e = 0;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    e = errno;
    break;
  }
  if (e != 0) {
    ::close(fd);
    lock.outcome_ = e == EWOULDBLOCK ? Outcome::InUse : Outcome::Failed;
    lock.error_ = e;
    return lock;
  }
  lock.fd_ = fd;
  lock.outcome_ = Outcome::Locked;
  return lock;
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : outcome_(other.outcome_), error_(other.error_), fd_(std::exchange(other.fd_, -1)) {
  other.outcome_ = Outcome::Failed;
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    outcome_ = std::exchange(other.outcome_, Outcome::Failed);
    error_ = other.error_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

// Closing the folder's descriptor releases the lock.
FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

// ---- The files of a set --------------------------------------------------------

namespace {

constexpr std::string_view kValuePicture = "######.##";
constexpr std::string_view kLineEnd = "\r\n";
constexpr int kNewFileMode = 0666;
// The marker lists at most nine members of a few bytes each.
constexpr std::size_t kMaxMarkerSize = 256;

std::string pathIn(const std::string& folder, std::string_view name) {
  if (folder.empty() || folder == ".") return std::string(name);
  return folder + "/" + std::string(name);
}


[[noreturn]] void failHost(int error, std::string file) {
  throw SetSaveError{SetSaveError::Kind::Host, error, std::move(file)};
}

void syncFolder(FileSystem& fs, const std::string& folder) {
  const std::string path = folder.empty() ? "." : folder;
  int fd = -1;
  int e = fs.open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  if (e == 0) {
    e = fs.fsync(fd);
    fs.close(fd);
  }
  if (e != 0) failHost(e, path);
}

// Writes the whole file and syncs it. On any failure the file is removed.
void writeSyncedFile(FileSystem& fs, const std::string& path, std::string_view bytes, int mode) {
  int fd = -1;
  if (int e = fs.open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kNewFileMode, fd)) {
    failHost(e, path);
  }
  int e = mode >= 0 ? fs.changeMode(fd, mode) : 0;
  while (e == 0 && !bytes.empty()) {
    std::size_t written = 0;
    e = fs.write(fd, bytes, written);
    if (e == 0 && written == 0) e = ENOSPC;
    bytes.remove_prefix(written);
  }
  if (e == 0) e = fs.fsync(fd);
  const int closed = fs.close(fd);
  if (e == 0) e = closed;
  if (e != 0) {
    fs.unlink(path);
    failHost(e, path);
  }
}

std::string markerText(const std::vector<int>& members) {
  std::string text;
  for (int m : members) text += plainNumberText(m) + std::string(kLineEnd);
  return text;
}

// The members a marker lists, or nothing when its bytes are not exactly what a set
// save writes: members in rising order, each once.
std::optional<std::vector<int>> markerMembers(const std::string& bytes) {
  std::vector<int> members;
  std::size_t at = 0;
  while (at < bytes.size()) {
    bool found = false;
    for (int m = members.empty() ? 0 : members.back() + 1; m <= kSeriesCount && !found; ++m) {
      const std::string line = markerText({m});
      if (bytes.compare(at, line.size(), line) == 0) {
        members.push_back(m);
        at += line.size();
        found = true;
      }
    }
    if (!found) return std::nullopt;
  }
  if (members.empty()) return std::nullopt;
  return members;
}

std::optional<std::string> readSmallFile(FileSystem& fs, const std::string& path, std::size_t limit) {
  int fd = -1;
  if (int e = fs.open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0, fd)) failHost(e, path);
  std::string bytes;
  char chunk[kMaxMarkerSize + 1];
  int e = 0;
  for (;;) {
    std::size_t got = 0;
    e = fs.read(fd, chunk, sizeof chunk, got);
    if (e != 0 || got == 0) break;
    bytes.append(chunk, got);
    if (bytes.size() > limit) break;
  }
  fs.close(fd);
  if (e != 0) failHost(e, path);
  if (bytes.size() > limit) return std::nullopt;
  return bytes;
}

void removeIfThere(FileSystem& fs, const std::string& path) {
  if (fs.exists(path)) fs.unlink(path);
}

// Temporaries that no marker claims belong to a save that never reached its marker.
// A name the listing shows is looked up again before it is removed, so a listing made
// before a part of the temporaries was renamed into place serves as well.
void removeStrayTemporaries(FileSystem& fs, const std::string& folder, const FolderListing& listing) {
  auto removeTemporaryOf = [&](std::string_view name) {
    const std::string temporary = temporaryFileName(name);
    if (listing.kindOf(temporary) != FileKind::Missing) removeIfThere(fs, pathIn(folder, temporary));
  };
  for (int m = 0; m <= kSeriesCount; ++m) removeTemporaryOf(dataFileName(m));
  removeTemporaryOf(kSaveSetFileName);
}

void removeStrayTemporaries(FileSystem& fs, const std::string& folder) {
  removeStrayTemporaries(fs, folder, FolderListing(fs, folder));
}

}  // namespace

FolderListing::FolderListing(FileSystem& fs, std::string folder) : fs_(fs), folder_(std::move(folder)) {
  listed_ = fs_.listFolder(folder_, entries_) == 0;
}

namespace {

// On a file system that ignores letter case (a memory stick, a case-folding folder)
// an entry can stand under a name that only differs in case; only the file system
// itself can tell then. Any byte outside ASCII may fold too.
bool mayBeTheSameName(std::string_view entry, std::string_view name) {
  for (char c : entry) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return sameNameInAnyCase(entry, name);
}

}  // namespace

FileKind FolderListing::kindOf(std::string_view name) const {
  if (!listed_) return fs_.inspect(pathIn(folder_, name)).kind;
  const auto it = entries_.find(std::string(name));
  if (it != entries_.end()) return it->second;
  for (const auto& [entry, kind] : entries_) {
    if (mayBeTheSameName(entry, name)) return fs_.inspect(pathIn(folder_, name)).kind;
  }
  return FileKind::Missing;
}

bool isStoredStartYear(long long year) { return year >= kLowestStartYear && year <= kHighestStartYear; }

std::string startYearFileText(int year) { return plainNumberText(year) + std::string(kLineEnd); }

std::string storedValueText(float v) { return formatLine(kValuePicture, {static_cast<double>(v)}); }

bool fitsDataFile(float v) {
  constexpr double kFirstOverflow = 999999.995;  // "######.##" rounds it to 1000000.00
  return static_cast<double>(v) < kFirstOverflow;
}

std::string seriesFileText(const std::vector<float>& values) {
  std::string text;
  for (float v : values) {
    text += storedValueText(v);
    text += kLineEnd;
  }
  return text;
}

int dataFileMember(std::string_view name) {
  for (int m = 0; m <= kSeriesCount; ++m) {
    if (name == dataFileName(m)) return m;
  }
  return -1;
}

std::string dataFileName(int member) {
  return std::string(member == 0 ? kStartYearFileName : seriesInfo(member).fileName);
}

std::string temporaryFileName(std::string_view name) { return ChannelTable::temporaryName(name); }

std::vector<std::string> workingFileNames() {
  std::vector<std::string> names;
  for (int m = 0; m <= kSeriesCount; ++m) {
    names.push_back(dataFileName(m));
    names.push_back(temporaryFileName(dataFileName(m)));
  }
  names.emplace_back(kSaveSetFileName);
  names.push_back(temporaryFileName(kSaveSetFileName));
  return names;
}

// Names are looked up without following links: a link is not the file it leads to,
// and the file it leads to is looked up under its own name. The same inode is the
// same file whatever name or letter case reached it.
std::optional<std::string> workingFileIdentity(const std::string& folder, const struct stat& st) {
  for (const std::string& name : workingFileNames()) {
    struct stat file {};
    if (::lstat(pathIn(folder, name).c_str(), &file) != 0) continue;
    if (file.st_dev == st.st_dev && file.st_ino == st.st_ino) return name;
  }
  return std::nullopt;
}

bool hasUnfinishedSave(FileSystem& fs, const std::string& folder) {
  return fs.exists(pathIn(folder, kSaveSetFileName));
}

namespace {

// One file of a set, in the order of the marker, with the permission bits to keep
// (-1 for a file that is new).
struct Member {
  int number;
  const std::string* bytes;
  int mode;
};

// The files as members of a set; a name that is not a data file, one given twice,
// or one whose old file is not a plain file is refused before anything is written.
std::vector<Member> checkedMembers(FileSystem& fs, const std::string& folder, const DataFileSet& files) {
  std::vector<Member> members;
  for (const auto& [name, bytes] : files) {
    const int m = dataFileMember(name);
    if (m < 0) throw SetSaveError{SetSaveError::Kind::NotADataFile, 0, name};
    const FileInfo old = fs.inspect(pathIn(folder, name));
    if (old.kind != FileKind::Missing && old.kind != FileKind::Plain) {
      throw SetSaveError{SetSaveError::Kind::NotPlainFile, 0, pathIn(folder, name)};
    }
    members.push_back({m, &bytes, old.kind == FileKind::Plain ? old.mode : -1});
  }
  std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.number < b.number; });
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (members[i].number == members[i - 1].number) {
      throw SetSaveError{SetSaveError::Kind::NotADataFile, 0, dataFileName(members[i].number)};
    }
  }
  return members;
}

// Every new file beside its old one, synced, the folder synced, and then the marker
// (itself through a rename, so it is whole or absent). On a failure before the
// marker exists the temporaries are removed and the old files are untouched.
void writePendingSet(FileSystem& fs, const std::string& folder, const std::vector<Member>& members,
                     const std::vector<int>& numbers) {
  const std::string marker = pathIn(folder, kSaveSetFileName);
  try {
    for (const Member& m : members) {
      writeSyncedFile(fs, pathIn(folder, temporaryFileName(dataFileName(m.number))), *m.bytes, m.mode);
    }
    syncFolder(fs, folder);
    const std::string markerTemporary = pathIn(folder, temporaryFileName(kSaveSetFileName));
    writeSyncedFile(fs, markerTemporary, markerText(numbers), -1);
    if (int e = fs.rename(markerTemporary, marker)) {
      fs.unlink(markerTemporary);
      failHost(e, marker);
    }
  } catch (const SetSaveError&) {
    // Once the marker is there the temporaries belong to it; removing some of them
    // would let the next start mix old and new files.
    if (!fs.exists(marker)) removeStrayTemporaries(fs, folder);
    throw;
  }
  syncFolder(fs, folder);
}

// The marker is in place and durable: the pending files are renamed over the old
// ones, the renames made durable, and the marker removed last.
void installPendingSet(FileSystem& fs, const std::string& folder, const std::vector<int>& pending) {
  for (int m : pending) {
    const std::string name = pathIn(folder, dataFileName(m));
    if (int e = fs.rename(pathIn(folder, temporaryFileName(dataFileName(m))), name)) failHost(e, name);
  }
  syncFolder(fs, folder);
  const std::string marker = pathIn(folder, kSaveSetFileName);
  if (int e = fs.unlink(marker)) failHost(e, marker);
  syncFolder(fs, folder);
}

}  // namespace

void saveDataFileSet(FileSystem& fs, const std::string& folder, const DataFileSet& files) {
  if (hasUnfinishedSave(fs, folder)) {
    throw SetSaveError{SetSaveError::Kind::UnfinishedSave, 0, pathIn(folder, kSaveSetFileName)};
  }
  const std::vector<Member> members = checkedMembers(fs, folder, files);
  // With no marker, a temporary in the folder is left from a save that never reached
  // its marker (the lock keeps any other program out), and a link in its place would
  // lead the new file elsewhere.
  removeStrayTemporaries(fs, folder);
  std::vector<int> numbers;
  for (const Member& m : members) numbers.push_back(m.number);
  writePendingSet(fs, folder, members, numbers);
  // From here the new set is the data: a stop is finished at the next start.
  installPendingSet(fs, folder, numbers);
}

void finishInterruptedSave(FileSystem& fs, const std::string& folder) {
  finishInterruptedSave(fs, folder, FolderListing(fs, folder));
}

void finishInterruptedSave(FileSystem& fs, const std::string& folder, const FolderListing& listing) {
  const std::string marker = pathIn(folder, kSaveSetFileName);
  const FileInfo found = fs.inspect(marker);
  if (found.kind != FileKind::Missing) {
    const auto bytes = found.kind == FileKind::Plain ? readSmallFile(fs, marker, kMaxMarkerSize) : std::nullopt;
    const auto members = bytes ? markerMembers(*bytes) : std::nullopt;
    if (!members) throw SetSaveError{SetSaveError::Kind::BadMarker, 0, marker};
    // Every pending file is checked before the first rename, so a refusal changes nothing.
    std::vector<int> pending;
    for (int m : *members) {
      const std::string temporary = pathIn(folder, temporaryFileName(dataFileName(m)));
      const FileInfo t = fs.inspect(temporary);
      if (t.kind == FileKind::Missing) continue;  // renamed before the stop
      if (t.kind != FileKind::Plain) throw SetSaveError{SetSaveError::Kind::NotPlainFile, 0, temporary};
      pending.push_back(m);
    }
    installPendingSet(fs, folder, pending);
  }
  removeStrayTemporaries(fs, folder, listing);
}

}  // namespace oxby
