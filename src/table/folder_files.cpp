/*
 * Puts sets of files into a folder in two ways and turns failures into a ToolError whose message
 * tells the user what state the folder is in. The general way, writeDataSetFiles, writes every
 * file to a temporary beside its target, then renames them one by one and syncs the folder; a stop
 * between two renames leaves a mix of new and old files. The other, saveImportedFiles, takes the
 * folder lock first and hands the whole set to saveDataFileSet. Overloads without a FileSystem
 * argument run the same steps on a HostFileSystem.
 */
#include "table/folder_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "console/file_system.h"
#include "console/number_text.h"
#include "store/data_folder.h"
#include "store/input_file.h"

namespace oxby {

namespace {

[[noreturn]] void fail(std::string message) { throw ToolError{std::move(message)}; }

}  // namespace

namespace {

std::string hostError(int error) { return std::strerror(error); }

// createTemporary builds names from these three constants and isTemporaryOf recognises them by the
// same three. After a change here, leftovers named the old way may no longer be found.
constexpr std::string_view kTemporaryMark = ".tmp-";
constexpr std::string_view kTemporaryLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kTemporaryLetterCount = 6;

// A new temporary file for `name` in `folder`, made by this run alone.
int createTemporary(FileSystem& fs, const std::filesystem::path& folder, const std::string& name, unsigned mode,
                    std::string& path) {
  std::mt19937 random{std::random_device{}()};
  // Both bounds are inclusive, so the 62 characters give indexes 0 to 61.
  std::uniform_int_distribution<std::size_t> letter(0, kTemporaryLetters.size() - 1);
  int error = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix;
    for (std::size_t i = 0; i < kTemporaryLetterCount; ++i) suffix += kTemporaryLetters[letter(random)];
    path = (folder / ("." + name + std::string(kTemporaryMark) + suffix)).string();
    int fd = -1;
    // O_EXCL makes the open fail with EEXIST when the name is taken, so an existing file is not
    // opened and overwritten.
    error = fs.open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<int>(mode), fd);
    if (error == 0) return fd;
    // Only a taken name is worth another draw of letters. Any other error, such as a missing
    // permission, would come back each time, so it ends the loop and is reported below.
    if (error != EEXIST) break;
  }
  fail("cannot create a file in " + folder.string() + ": " + hostError(error));
}

// Writes the bytes into a new temporary file in `folder`, synced and closed; returns
// its path. The open gives it `mode` less the user's umask.
std::string writeTemporary(FileSystem& fs, const std::filesystem::path& folder, const std::string& name,
                           const std::string& bytes, unsigned mode) {
  std::string path;
  const int fd = createTemporary(fs, folder, name, mode, path);
  int error = 0;
  // One write may take only part of the bytes. With 10 bytes and a first write of 4, done becomes
  // 4 and the next call gets the remaining 6. Empty contents skip the loop and leave an empty
  // file.
  for (std::size_t done = 0; error == 0 && done < bytes.size();) {
    std::size_t written = 0;
    error = fs.write(fd, std::string_view(bytes).substr(done), written);
    done += written;
  }
  if (error == 0) error = fs.fsync(fd);
  // The descriptor is closed even after a failed write or sync, and the earlier error is the one
  // kept for the message. A failure of close itself still counts, as it can report a late write
  // error.
  const int closed = fs.close(fd);
  if (error == 0) error = closed;
  if (error != 0) {
    fs.unlink(path);
    fail("cannot write " + (folder / name).string() + ": " + hostError(error) + "; nothing was changed");
  }
  return path;
}

// The renames are durable only once the folder itself is synced.
int syncFolder(FileSystem& fs, const std::filesystem::path& folder) {
  int fd = -1;
  int error = fs.open(folder.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  if (error != 0) return error;
  error = fs.fsync(fd);
  const int closed = fs.close(fd);
  return error != 0 ? error : closed;
}

}  // namespace

bool isTemporaryOf(std::string_view entry, std::string_view name) {
  std::string prefix = ".";  // built by appending: GCC 12's -O3 misreads "." + name as overlapping copies
  prefix.append(name).append(kTemporaryMark);
  // The exact length keeps longer names out. For the name "a.csv" the prefix ".a.csv.tmp-" has 11
  // characters, so only entries of 17 go on to the check of their last six.
  if (!entry.starts_with(prefix) || entry.size() != prefix.size() + kTemporaryLetterCount) return false;
  return entry.substr(prefix.size()).find_first_not_of(kTemporaryLetters) == std::string_view::npos;
}

std::vector<std::filesystem::path> staleTemporaries(const std::filesystem::path& folder, std::string_view name) {
  HostFileSystem host;
  std::map<std::string, FileKind> entries;
  std::vector<std::filesystem::path> found;
  // A folder that cannot be listed gives an empty result, the same as one without leftovers.
  if (host.listFolder(folder.string(), entries) != 0) return found;
  for (const auto& [entry, kind] : entries) {
    if (kind == FileKind::Plain && isTemporaryOf(entry, name)) found.push_back(folder / entry);
  }
  return found;
}

void writeDataSetFiles(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files, unsigned mode) {
  HostFileSystem host;
  writeDataSetFiles(host, folder, files, mode);
}

void writeDataSetFiles(FileSystem& fs, const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files, unsigned mode,
                       const std::function<void()>& beforeReplacing) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fail("cannot make the folder " + folder.string() + ": " + ec.message());

  // A name taken by a folder or a device would fail only at its rename, after the
  // files before it were replaced: refuse it before anything is written.
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path target = folder / name;
    // symlink_status looks at the link itself, not its target. A link is let through because the
    // rename replaces the link and leaves the file it points to alone.
    const std::filesystem::file_status status = std::filesystem::symlink_status(target, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
        !std::filesystem::is_symlink(status)) {
      fail("cannot replace " + target.string() + ": it is not a plain file");
    }
  }

  std::vector<std::string> temporaries;
  // Temporaries before `from` have already been renamed and no longer exist under their old names.
  // If the second of three renames fails, i is 1 and the last two are unlinked.
  auto removeTemporaries = [&](std::size_t from) {
    for (std::size_t i = from; i < temporaries.size(); ++i) fs.unlink(temporaries[i]);
  };
  try {
    // A path is added only once its file is complete; writeTemporary unlinks the one it fails on,
    // so the list holds just the finished ones.
    for (const auto& [name, bytes] : files) temporaries.push_back(writeTemporary(fs, folder, name, bytes, mode));
    if (beforeReplacing) beforeReplacing();
  } catch (const ToolError&) {
    removeTemporaries(0);
    throw;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (const int error = fs.rename(temporaries[i], (folder / files[i].first).string())) {
      removeTemporaries(i);
      // What `beforeReplacing` changed is its caller's to tell.
      fail("cannot replace " + (folder / files[i].first).string() + ": " + hostError(error) +
           (i > 0 ? " (the files before it were replaced)" : beforeReplacing ? "" : "; nothing was changed"));
    }
  }
  // By now all renames are done and nothing is rolled back, so the message must not say that
  // nothing was changed.
  if (const int error = syncFolder(fs, folder)) {
    fail("cannot sync the folder " + folder.string() + ": " + hostError(error) +
         "; the new files are in place, but a power cut now could still lose them");
  }
}

void saveImportedFiles(const std::filesystem::path& folder, const DataFileSet& files) {
  HostFileSystem host;
  saveImportedFiles(host, folder, files);
}

void requireToolLock(const FolderLock& lock, const std::filesystem::path& folder) {
  // Tested before the general check so that a folder held by another program gets its own message
  // instead of an error text.
  if (lock.outcome() == FolderLock::Outcome::InUse) {
    fail(folder.string() + " is in use by another copy of OXBY or oxby-import; nothing was changed");
  }
  if (!lock.locked()) fail("cannot lock the folder " + folder.string() + ": " + hostError(lock.error()));
}

void refuseUnfinishedSave(const std::filesystem::path& folder, std::string_view again) {
  fail(folder.string() + " holds an unfinished save of the program (" + std::string(kSaveSetFileName) +
       "): start oxby in that folder once to finish it, then " + std::string(again) + " again; nothing was changed");
}

void saveImportedFiles(FileSystem& host, const std::filesystem::path& folder, const DataFileSet& files) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) fail("cannot make the folder " + folder.string() + ": " + ec.message());
  // The folder is made first because the lock is taken on its path. The lock stays a named local
  // so that it lives until the save and its error handling are over.
  const FolderLock lock = FolderLock::acquire(folder.string());
  requireToolLock(lock, folder);
  try {
    saveDataFileSet(host, folder.string(), files);
  } catch (const SetSaveError& error) {
    // The refusals do not return, so no case runs on into the next. Only Host leaves the switch
    // for the message below, which looks in the folder for an unfinished save to tell which
    // outcome applies.
    switch (error.kind) {
      case SetSaveError::Kind::UnfinishedSave: refuseUnfinishedSave(folder, "import");
      case SetSaveError::Kind::NotPlainFile:
        fail("cannot replace " + error.file +
             ": it is not a plain file (a link, a named pipe, a device or a folder); nothing was changed");
      case SetSaveError::Kind::NotADataFile:
      case SetSaveError::Kind::BadMarker: fail(error.file + ": not a data file of the program");
      case SetSaveError::Kind::Host: break;
    }
    // Before the marker the old files are untouched; after it the set is complete
    // and the program's next start finishes the renames.
    fail("cannot save the data files in " + folder.string() + " (" + error.file + ": " + hostError(error.error) +
         (hasUnfinishedSave(host, folder.string()) ? "); the new files are complete and oxby finishes the save at its next start"
                                                   : "); nothing was changed"));
  }
}

}  // namespace oxby
