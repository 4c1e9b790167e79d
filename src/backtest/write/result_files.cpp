#include "backtest/write/result_files.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "model/series_catalogue.h"
#include "store/data_folder.h"
#include "store/input_file.h"
#include "table/folder_files.h"

namespace oxby::backtest {

namespace {

constexpr std::string_view kRunMark = "oxby-backtest run ";
constexpr std::string_view kManifestHeader = "file,bytes,sha256,run_id";

[[noreturn]] void fail(std::string message) { throw ToolError{std::move(message)}; }

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// ---- the run in each file ----

bool isCsv(std::string_view name) { return endsWith(name, ".csv"); }

// The comment that names the run in a page or a chart. A CSV file carries none, so
// that any reader opens it with its defaults: the manifest names its run.
std::string runComment(std::string_view runId) {
  return "<!-- " + std::string(kRunMark) + std::string(runId) + " -->\n";
}

// ---- the folder ----

// A result file, whatever its line lengths; empty `error` when read whole.
std::string readResult(const std::filesystem::path& file, std::string& error) {
  std::string bytes;
  const int fd = openInputFile(file, error);
  if (fd < 0) return bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = std::strerror(errno);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// The file a name leads to and the name itself (the link, when it is one).
std::vector<Identity> identitiesOf(const std::filesystem::path& path) {
  std::vector<Identity> found;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) found.push_back({st.st_dev, st.st_ino});
  if (::lstat(path.c_str(), &st) == 0) found.push_back({st.st_dev, st.st_ino});
  return found;
}

bool shareAny(const std::vector<Identity>& a, const std::vector<Identity>& b) {
  for (const Identity& x : a) {
    for (const Identity& y : b) {
      if (x == y) return true;
    }
  }
  return false;
}

// The source and, for a data folder, its data files.
std::vector<std::filesystem::path> sourceFiles(const std::filesystem::path& source) {
  std::vector<std::filesystem::path> inputs{source};
  std::error_code ec;
  if (std::filesystem::is_directory(source, ec)) {
    inputs.push_back(source / std::string(kStartYearFileName));
    for (SeriesId s = 1; s <= kSeriesCount; ++s) inputs.push_back(source / std::string(seriesInfo(s).fileName));
  }
  return inputs;
}

bool isSourceFile(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& file) {
  const std::vector<Identity> identities = identitiesOf(file);
  for (const std::filesystem::path& input : inputs) {
    if (shareAny(identitiesOf(input), identities)) return true;
  }
  return false;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1) {
    fail("cannot compute a SHA-256 checksum: the system's cryptography library refused it");
  }
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", digest[i]);
    hex += digits;
  }
  return hex;
}

std::string newRunId() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char time[32];
  std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::random_device random;
  char id[80];
  std::snprintf(id, sizeof id, "%s-%ld-%08x", time, static_cast<long>(::getpid()), static_cast<unsigned>(random()));
  return id;
}

std::string stampedWithRun(std::string_view name, const std::string& bytes, std::string_view runId) {
  if (isCsv(name)) return bytes;
  const std::string comment = runComment(runId);
  // After the XML declaration or the document type, which must come first.
  const std::size_t lineEnd = bytes.find('\n');
  if (lineEnd == std::string::npos) return bytes + "\n" + comment;
  return bytes.substr(0, lineEnd + 1) + comment + bytes.substr(lineEnd + 1);
}

std::string runOf(std::string_view bytes) {
  for (int line = 0; line < 2 && !bytes.empty(); ++line) {
    const std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    for (std::string_view open : {"# ", "<!-- "}) {
      if (text.starts_with(open) && text.substr(open.size()).starts_with(kRunMark)) {
        text.remove_prefix(open.size() + kRunMark.size());
        if (endsWith(text, " -->")) text.remove_suffix(4);
        return std::string(text);
      }
    }
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return {};
}

std::string manifestText(std::string_view runId, const ResultFiles& files) {
  std::string text = std::string(kManifestHeader) + "\n";
  for (const auto& [name, bytes] : files) {
    text += name + "," + std::to_string(bytes.size()) + "," + sha256Hex(bytes) + "," + std::string(runId) + "\n";
  }
  return text;
}

namespace {

// A file as the manifest lists it.
struct ListedFile {
  std::string name;
  std::string bytes;  // its size, as written
  std::string sha256;
  std::string run;
};

// The rows of a manifest; false when it is not one (no header, a row without its
// four fields, or rows of two runs).
bool readManifest(std::string_view manifest, std::vector<ListedFile>& listed) {
  listed.clear();
  if (!manifest.starts_with(std::string(kManifestHeader) + "\n")) return false;
  manifest.remove_prefix(kManifestHeader.size() + 1);
  while (!manifest.empty()) {
    const std::string_view row = manifest.substr(0, manifest.find('\n'));
    manifest.remove_prefix(std::min(manifest.size(), row.size() + 1));
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
      const std::size_t comma = row.find(',', start);
      fields.emplace_back(row.substr(start, comma - start));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
    if (fields.size() != 4 || fields[0].empty() || fields[3].empty()) return false;
    if (!listed.empty() && listed.front().run != fields[3]) return false;
    listed.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return !listed.empty();
}

bool isListedAsWritten(const ListedFile& listed, const std::string& file) {
  return std::to_string(file.size()) == listed.bytes && sha256Hex(file) == listed.sha256;
}

}  // namespace

std::string wholeRunFault(const std::filesystem::path& folder) {
  std::string error;
  const std::string manifest = readResult(folder / std::string(kManifestFileName), error);
  if (!error.empty()) return "no manifest " + std::string(kManifestFileName) + ": " + error;
  std::vector<ListedFile> listed;
  if (!readManifest(manifest, listed)) return "the manifest is damaged";
  for (const ListedFile& row : listed) {
    const std::string file = readResult(folder / row.name, error);
    if (!error.empty()) return row.name + ": " + error;
    if (!isListedAsWritten(row, file)) return row.name + " is not the file the manifest lists";
    // A CSV file is of the run by its checksum; a page or a chart also names it.
    if (!isCsv(row.name) && runOf(file) != row.run) return row.name + " is of run " + runOf(file) + ", not " + row.run;
  }
  return {};
}

const std::vector<std::string>& resultFileNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all{"backtest-months.csv",         "backtest-forecasts.csv",
                                 "backtest-scores.csv",         "backtest-confidence-set.csv",
                                 "backtest-outlook.csv",        "backtest-monthly-returns.csv", "backtest-when.csv",
                                 "backtest-portfolios.csv",     "backtest-portfolio-stats.csv",
                                 "backtest-portfolio-tests.csv", "backtest-coefficients.csv",
                                 "backtest-refit-vs-fixed.csv", "backtest-portfolios-refit.csv",
                                 "backtest.html",               std::string(kManifestFileName)};
    // The charts: each model's forecasts (and a rate's change) and when they gained, the outlook's fans
    // and the portfolios'.
    for (const char* target : {"sp500", "cpi", "tbill", "tbond"}) {
      all.push_back("backtest-outlook-" + std::string(target) + ".svg");
      for (const char* horizon : {"3m", "6m", "12m"}) {
        const std::string chart = "backtest-" + std::string(target) + "-" + horizon;
        all.push_back(chart + ".svg");
        // When its forecasts gained; the S&P 500's also by the gain of timing stocks by them.
        const std::string model = std::string(target) + "-" + horizon + ".svg";
        all.push_back("backtest-when-" + model);
        all.push_back("backtest-when-r2os-" + model);
        if (target == std::string("sp500")) all.push_back("backtest-when-cer-" + model);
        if (target[0] == 't') all.push_back(chart + "-change.svg");
      }
    }
    for (const char* chart : {"growth", "drawdowns", "growth-out-of-sample", "drawdowns-out-of-sample",
                              "rolling-sharpe", "rolling-volatility"}) {
      all.push_back("backtest-" + std::string(chart) + ".svg");
    }
    return all;
  }();
  return names;
}

bool isLeftoverTemporary(std::string_view name) {
  const std::vector<std::string>& names = resultFileNames();
  return std::any_of(names.begin(), names.end(), [&](const std::string& file) { return isTemporaryOf(name, file); });
}

void removeLeftoverTemporaries(const std::filesystem::path& folder, const std::filesystem::path& source) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return;
  const std::vector<std::filesystem::path> inputs = sourceFiles(source);
  for (const std::filesystem::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!isLeftoverTemporary(name) || !entry.is_regular_file(ec) || entry.is_symlink(ec) ||
        isSourceFile(inputs, entry.path())) {
      continue;
    }
    if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT) {
      fail("cannot remove " + entry.path().string() + ", left by an earlier run: " + std::strerror(errno));
    }
  }
}

std::string sourceAmongOutputs(const std::filesystem::path& source, const std::filesystem::path& folder,
                               const std::vector<std::string>& names) {
  const std::vector<std::filesystem::path> inputs = sourceFiles(source);
  for (const std::string& name : names) {
    const std::vector<Identity> output = identitiesOf(folder / name);
    for (const std::filesystem::path& input : inputs) {
      if (shareAny(identitiesOf(input), output)) {
        return input.string() + " would be overwritten by the result file " + (folder / name).string() +
               ", which is the same file; choose another folder with -o";
      }
    }
  }
  return {};
}

namespace {

// What was removed from or renamed in a folder is durable only once the folder
// itself is synced.
void syncFolder(FileSystem& fs, const std::filesystem::path& folder) {
  int fd = -1;
  int error = fs.open(folder.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, fd);
  if (error == 0) {
    error = fs.fsync(fd);
    const int closed = fs.close(fd);
    if (error == 0) error = closed;
  }
  if (error != 0) fail("cannot sync the folder " + folder.string() + ": " + std::strerror(error));
}

// A result file of an earlier run: a plain file under one of the names a run writes,
// not the source of this one, that the earlier run's manifest lists as written or
// that names its run (a page, a chart, a CSV file of an older version).
bool isEarlierOutput(FileSystem& fs, const std::filesystem::path& file, const std::vector<ListedFile>& earlier,
                     const std::vector<std::filesystem::path>& inputs) {
  if (fs.inspect(file.string()).kind != FileKind::Plain || isSourceFile(inputs, file)) return false;
  std::string error;
  const std::string bytes = readResult(file, error);
  if (!error.empty()) return false;
  const std::string name = file.filename().string();
  for (const ListedFile& listed : earlier) {
    if (listed.name == name && isListedAsWritten(listed, bytes)) return true;
  }
  return !runOf(bytes).empty();
}

// Removes what an earlier run wrote and this one does not (the refit's files after a
// run without --refit), so that the folder holds this run's files alone; `earlier` is
// that run's manifest, as read before it was removed.
void removeEarlierOutputs(FileSystem& fs, const std::filesystem::path& folder, const ResultFiles& files,
                          const std::vector<ListedFile>& earlier, const std::filesystem::path& source) {
  const std::vector<std::filesystem::path> inputs = sourceFiles(source);
  for (const std::string& name : resultFileNames()) {
    const bool written = std::any_of(files.begin(), files.end(), [&](const auto& file) { return file.first == name; });
    const std::filesystem::path file = folder / name;
    if (written || !isEarlierOutput(fs, file, earlier, inputs)) continue;
    if (const int error = fs.unlink(file.string()); error != 0 && error != ENOENT) {
      fail("cannot remove " + file.string() + ", of an earlier run: " + std::strerror(error));
    }
  }
}

}  // namespace

void writeResultFiles(FileSystem& fs, const std::filesystem::path& folder, const ResultFiles& files,
                      std::string_view runId, const std::filesystem::path& source) {
  ResultFiles stamped;
  stamped.reserve(files.size() + 1);
  for (const auto& [name, bytes] : files) stamped.emplace_back(name, stampedWithRun(name, bytes, runId));
  const std::string manifestName(kManifestFileName);
  stamped.emplace_back(manifestName, manifestText(runId, stamped));
  const std::filesystem::path manifest = folder / manifestName;
  // Once any file is replaced, the folder must no longer claim to hold the last run;
  // until then, a failure (a full disk) leaves the last run whole.
  bool oldRunGone = false;
  auto replacing = [&] {
    std::string unread;
    std::vector<ListedFile> earlier;
    readManifest(readResult(manifest, unread), earlier);
    if (const int error = fs.unlink(manifest.string()); error != 0 && error != ENOENT) {
      fail("cannot remove the old " + manifest.string() + ": " + std::strerror(error) + "; nothing was changed");
    }
    oldRunGone = true;
    syncFolder(fs, folder);
    removeEarlierOutputs(fs, folder, stamped, earlier, source);
  };
  try {
    writeDataSetFiles(fs, folder, stamped, kSharedFileMode, replacing);
  } catch (const ToolError& error) {
    if (!oldRunGone || fs.exists(manifest.string())) throw;
    fail(error.message + "; " + folder.string() + " holds no whole run now (its manifest is removed): run the backtest again");
  }
}

pid_t folderHolder(const std::filesystem::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return 0;
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:10952865 0 EOF"; a waiter's line has "->"
  // after its number.
  char lockedFile[64];
  std::snprintf(lockedFile, sizeof lockedFile, "%02x:%02x:%lu", ::major(st.st_dev), ::minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, file;
    long pid = 0;
    if (fields >> number >> kind >> advisory >> access >> pid >> file && kind == "FLOCK" && file == lockedFile) {
      return static_cast<pid_t>(pid);
    }
  }
  return 0;
}

namespace {

// The program a process runs, as the system names it.
std::string programOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::string heldFolderMessage(const std::filesystem::path& folder) {
  const pid_t holder = folderHolder(folder);
  const std::string program = holder > 0 ? programOf(holder) : std::string();
  std::string who = program == "oxby-backtest" ? "is being written by another oxby-backtest"
                    : program.empty()          ? "is in use by another program"
                                               : "is in use by " + program;
  if (holder > 0) who += " (pid " + std::to_string(holder) + ")";
  return folder.string() + " " + who + "; try again when it has ended; nothing was changed";
}

// The folder without the separators at its end ("out/" is the folder "out").
std::filesystem::path withoutTrailingSlash(const std::filesystem::path& folder) {
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Makes `folder` and the folders above it that are missing; gives those it made,
// the outermost first.
std::vector<std::filesystem::path> makeFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::vector<std::filesystem::path> missing;
  std::filesystem::path existing = withoutTrailingSlash(folder);
  while (!std::filesystem::exists(std::filesystem::symlink_status(existing, ec))) {
    missing.push_back(existing);
    if (existing.parent_path().empty() || existing == existing.parent_path()) {
      existing = ".";
      break;
    }
    existing = existing.parent_path();
  }
  if (!std::filesystem::is_directory(existing, ec)) {
    if (missing.empty()) fail("the output folder " + folder.string() + " is not a folder");
    fail("cannot make the output folder " + folder.string() + ": " + existing.string() + " is not a folder");
  }
  std::vector<std::filesystem::path> made;
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0777) == 0) {
      made.push_back(*it);
    } else if (errno != EEXIST || !std::filesystem::is_directory(*it, ec)) {
      const int error = errno;
      for (auto back = made.rbegin(); back != made.rend(); ++back) ::rmdir(back->c_str());
      fail("cannot create the output folder " + folder.string() + ": " + std::strerror(error));
    }
  }
  return made;
}

}  // namespace

ResultFolder::ResultFolder(std::filesystem::path folder, std::filesystem::path source)
    : folder_(std::move(folder)), source_(std::move(source)) {
  made_ = makeFolder(folder_);
  lock_ = FolderLock::acquire(folder_.string());
  // A folder the other run holds is its own, even when this run made it.
  if (lock_.outcome() == FolderLock::Outcome::InUse) fail(heldFolderMessage(folder_));
  int error = lock_.locked() ? 0 : lock_.error();
  if (error == 0 && ::access(folder_.c_str(), W_OK | X_OK) != 0) error = errno;
  if (error != 0) {
    removeMadeFolders();
    fail((lock_.locked() ? "cannot write to the output folder " : "cannot lock the output folder ") + folder_.string() +
         ": " + std::strerror(error));
  }
  // What a run stopped half way (killed, the power gone) left behind.
  removeLeftoverTemporaries(folder_, source_);
}

ResultFolder::~ResultFolder() {
  if (lock_.locked()) removeMadeFolders();
}

// Only folders still empty go: a folder the run wrote into stays.
void ResultFolder::removeMadeFolders() {
  for (auto back = made_.rbegin(); back != made_.rend(); ++back) ::rmdir(back->c_str());
}

void ResultFolder::write(const ResultFiles& files, std::string_view runId) {
  HostFileSystem host;
  writeResultFiles(host, folder_, files, runId, source_);
}

}  // namespace oxby::backtest
