#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace oxby::backtest {

// The result files of a run, by file name, with their bytes.
using ResultFiles = std::vector<std::pair<std::string, std::string>>;

// Written last, after every other file of a run: the run and each file with its size
// and SHA-256. A folder without it, or whose files do not match it, holds no whole run.
inline constexpr std::string_view kManifestFileName = "backtest-manifest.csv";

// A name for one run, different for every run: the UTC time, the process and a
// random number ("2026-12-21T03:05:12Z-4242-5f3a9c1e").
std::string newRunId();

// The bytes of a result file with the run named in them, so a reader can tell files
// of two runs apart: a first line "# oxby-backtest run ID" in a CSV file, a comment
// "<!-- oxby-backtest run ID -->" after the first line of an SVG or HTML file.
std::string stampedWithRun(std::string_view name, const std::string& bytes, std::string_view runId);
// The run named in a result file, or empty when it names none.
std::string runOf(std::string_view bytes);

// The manifest of a run: its run line, the header file,bytes,sha256 and one row per
// file as written.
std::string manifestText(std::string_view runId, const ResultFiles& files);
// What is wrong with the result files in `folder` as a whole run (empty when they are
// one): no manifest, a file missing or different from the manifest, or a file of
// another run.
std::string wholeRunFault(const std::filesystem::path& folder);

// SHA-256 of the bytes, as 64 lower-case hex digits (what sha256sum prints).
std::string sha256Hex(std::string_view bytes);

// ".backtest-months.csv.tmp-Ab12Cd": a temporary file that a run stopped before its
// renames left behind.
bool isLeftoverTemporary(std::string_view name);
// Removes such files from `folder` (a missing folder has none), all but the source
// of this run (the table, or a data file of the folder) should it bear such a name.
void removeLeftoverTemporaries(const std::filesystem::path& folder, const std::filesystem::path& source);

// Why reading `source` and writing `names` into `folder` would replace the source
// (the table, the data folder or one of its data files): the same file under another
// name, a link to it or a hard link. Empty when no output is the source.
std::string sourceAmongOutputs(const std::filesystem::path& source, const std::filesystem::path& folder,
                               const std::vector<std::string>& names);

// Writes the files of a run into `folder`: the old manifest is removed first, then
// every file, stamped with the run, goes through a synced temporary renamed into
// place, and the manifest last. Throws ImportError on any failure; a file is then
// either its old self or the new one, never part of either.
void writeResultFiles(const std::filesystem::path& folder, const ResultFiles& files, std::string_view runId);

}  // namespace oxby::backtest
