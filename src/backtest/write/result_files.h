#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/data_folder.h"

namespace oxby::backtest {

// The result files of a run, by file name, with their bytes.
using ResultFiles = std::vector<std::pair<std::string, std::string>>;

// Written last, after every other file of a run: each file with its size, SHA-256
// and the run. A folder without it, or whose files do not match it, holds no whole run.
inline constexpr std::string_view kManifestFileName = "backtest-manifest.csv";

// A name for one run, different for every run: the UTC time, the process and a
// random number ("2026-12-21T03:05:12Z-4242-5f3a9c1e").
std::string newRunId();

// The bytes of a result file with the run named in them, so a reader can tell files
// of two runs apart: a comment "<!-- oxby-backtest run ID -->" after the first line of
// an SVG or HTML file. A CSV file stays as it is, its header first, so that any
// reader opens it with its defaults; the manifest's checksum ties it to its run.
std::string stampedWithRun(std::string_view name, const std::string& bytes, std::string_view runId);
// The run named in a result file (also in the first line "# oxby-backtest run ID" of
// a CSV file of an older version), or empty when it names none.
std::string runOf(std::string_view bytes);

// The manifest of a run: the header file,bytes,sha256,run_id and one row per file as
// written.
std::string manifestText(std::string_view runId, const ResultFiles& files);
// What is wrong with the result files in `folder` as a whole run (empty when they are
// one): no manifest, a file missing or different from the manifest, or a page or
// chart of another run.
std::string wholeRunFault(const std::filesystem::path& folder);

// SHA-256 of the bytes, as 64 lower-case hex digits (what sha256sum prints).
std::string sha256Hex(std::string_view bytes);

// Every name a run can write into its folder (a run without --refit, or with a
// history too short for the portfolios, writes fewer), the manifest among them.
const std::vector<std::string>& resultFileNames();

// ".backtest-months.csv.tmp-Ab12Cd": the temporary of one of the result files, which
// a run stopped before its renames left behind. No other name is one.
bool isLeftoverTemporary(std::string_view name);
// Removes such files from `folder` (a missing folder has none), all but the source
// of this run (the table, or a data file of the folder) should it bear such a name.
void removeLeftoverTemporaries(const std::filesystem::path& folder, const std::filesystem::path& source);

// Why reading `source` and writing `names` into `folder` would replace the source
// (the table, the data folder or one of its data files): the same file under another
// name, a link to it or a hard link. Empty when no output is the source.
std::string sourceAmongOutputs(const std::filesystem::path& source, const std::filesystem::path& folder,
                               const std::vector<std::string>& names);

// Writes the files of a run into `folder`, each stamped with the run, through synced
// temporaries, the manifest's among them. Only once every temporary is written in
// full are the old manifest and the result files of an earlier run that this run
// does not write removed (files under those names that the old manifest lists with
// their checksum, or that name a run; never the source of this one); then each file is renamed into place, the manifest last. Throws ToolError on any failure, saying what was
// changed: a full disk changes nothing, the old run stays whole.
void writeResultFiles(FileSystem& fs, const std::filesystem::path& folder, const ResultFiles& files,
                      std::string_view runId, const std::filesystem::path& source);

// The process holding the kernel's lock on `folder`, from the system's list of locks;
// 0 when none does or it cannot be told. A lock ends with its holder, so this never
// names a run that is gone.
pid_t folderHolder(const std::filesystem::path& folder);

// The output folder of a run, from before the run's work to its end. Opening it makes
// the folder when it is missing and locks it for this run alone (the lock oxby takes
// on its data folder), so that no two runs write into one folder; it then removes
// the temporaries a stopped run left there. Folders it made are removed again when
// the run ends without writing into them.
class ResultFolder {
 public:
  // Throws ToolError, with the system's reason, when the folder cannot be made,
  // written to or locked, or another program holds it (named with its process).
  ResultFolder(std::filesystem::path folder, std::filesystem::path source);
  ~ResultFolder();
  ResultFolder(const ResultFolder&) = delete;
  ResultFolder& operator=(const ResultFolder&) = delete;

  // writeResultFiles into this folder.
  void write(const ResultFiles& files, std::string_view runId);

 private:
  void removeMadeFolders();

  std::filesystem::path folder_;
  std::filesystem::path source_;
  std::vector<std::filesystem::path> made_;  // by this run, the outermost first
  FolderLock lock_;
};

}  // namespace oxby::backtest
