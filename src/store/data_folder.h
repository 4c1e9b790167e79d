#pragma once

#include <sys/stat.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/file_system.h"

namespace oxby {

// A data folder: the nine data files, the temporaries and the marker of a set save,
// and the lock that lets one program (oxby or a companion tool) at a time work in it.

// ---- One program at a time -------------------------------------------------------

// The lock is the kernel's lock on the folder itself, held through an open
// descriptor of it: there is no file for anyone to remove or replace while a program
// runs, nothing is made in the folder, and a killed program never leaves it locked.
class FolderLock {
 public:
  enum class Outcome {
    Locked,  // this process holds the folder until the lock is destroyed
    InUse,   // another program holds it; nothing was touched
    Failed,  // the folder could not be opened or locked; error() says why
  };

  // Tries once and never waits. A folder this user can read but not write
  // (read-only media) is locked all the same.
  static FolderLock acquire(const std::string& folder);

  FolderLock() = default;
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

  Outcome outcome() const { return outcome_; }
  bool locked() const { return outcome_ == Outcome::Locked; }
  int error() const { return error_; }  // the host errno when Failed

 private:
  Outcome outcome_ = Outcome::Failed;
  int error_ = 0;
  int fd_ = -1;
};

// ---- What a folder holds ---------------------------------------------------------

// What is under each name of a folder, links not followed, from one reading of the
// folder; when the folder cannot be read as a whole, each name is looked up on its own.
class FolderListing {
 public:
  FolderListing(FileSystem& fs, std::string folder);
  FileKind kindOf(std::string_view name) const;

 private:
  FileSystem& fs_;
  std::string folder_;
  bool listed_ = false;
  std::map<std::string, FileKind> entries_;
};

// ---- The files of a set --------------------------------------------------------

// The data files by name and their whole content, exactly as stored.
using DataFileSet = std::vector<std::pair<std::string, std::string>>;

// The start of the history: ISTYR holds the calendar year of line 1 of every series
// file (its January), a whole number from -32768 to 32767.
inline constexpr int kLowestStartYear = -32768;
inline constexpr int kHighestStartYear = 32767;
bool isStoredStartYear(long long year);
// " 1963 \r\n"; the year must pass isStoredStartYear.
std::string startYearFileText(int year);
// One "######.##" line per value, CR LF.
std::string seriesFileText(const std::vector<float>& values);
// One value as its line shows it, without the line end.
std::string storedValueText(float v);
// True when a data file holds `v` in its picture: the value rounds to at most six
// integer digits (below 1000000). A larger one takes the overflow form, which the
// program does not read back as the same number and no series reaches.
bool fitsDataFile(float v);

// The place of a data file in a saved set: 0 for ISTYR, 1 to 8 for the series in
// catalogue order; -1 for any other name.
int dataFileMember(std::string_view name);
// The name of member m (0 to 8): the other way round.
std::string dataFileName(int member);

// The marker of a set save, and the temporary each file of a set is written as.
inline constexpr std::string_view kSaveSetFileName = "SAVESET";
std::string temporaryFileName(std::string_view name);

// Every name the programs write in a data folder: the nine data files, the temporary
// each is saved as, and the marker of a set save and its temporary.
std::vector<std::string> workingFileNames();

// The working file of `folder` (a data file, ISTYR, SAVESET, a save's marker or temporary) that the open file `st` is, if any: compares device and inode.
std::optional<std::string> workingFileIdentity(const std::string& folder, const struct stat& st);

// What went wrong in a set save or its recovery. Nothing half-written is left: before
// the marker exists the old files are untouched; after it, the next start (or
// finishInterruptedSave) finishes the set.
struct SetSaveError {
  enum class Kind {
    Host,            // a host call failed with `error`
    NotPlainFile,    // `file` is a link, a folder or a device: refused before writing
    NotADataFile,    // `file` is not one of the nine data file names
    UnfinishedSave,  // the folder holds the marker of a save that was cut off
    BadMarker,       // `file` (the marker) is not in the form a set save writes
  };
  Kind kind = Kind::Host;
  int error = 0;
  std::string file;
};

// Saves the files into `folder` as one set: each is written beside the old one and
// synced, then the marker appears, then every file is renamed into place, and the
// marker goes last. After a stop at any moment the folder holds, once
// finishInterruptedSave has run, all old or all new files. A file keeps the
// permission bits of the one it replaces. Temporaries left by a save that never
// reached its marker are removed first. Throws SetSaveError (UnfinishedSave when
// the folder holds a marker: nothing is changed then).
void saveDataFileSet(FileSystem& fs, const std::string& folder, const DataFileSet& files);

// True when `folder` holds the marker of a set save that was cut off.
bool hasUnfinishedSave(FileSystem& fs, const std::string& folder);

// Finishes a set save that was cut off after its marker appeared; removes the
// temporaries of any other save. A marker in any other form than a set save writes
// is refused (Kind::BadMarker) and nothing is changed. Throws SetSaveError.
void finishInterruptedSave(FileSystem& fs, const std::string& folder);
// The same with what the folder held just before, read by the caller.
void finishInterruptedSave(FileSystem& fs, const std::string& folder, const FolderListing& listing);

}  // namespace oxby
