/*
 * Ties the files of one backtest run together, so that a folder with files of different runs, or
 * one left half written, can be told from a whole one. writeResultFiles puts the run's id into
 * each file and writes last a manifest of their sizes and SHA-256 sums; wholeRunFault reads
 * everything back and reports the first mismatch. runComment writes the id and runOf reads it, so
 * the two must agree on its form. sourceAmongOutputs and removeLeftoverTemporaries compare files
 * by device and inode, not by name, to spare the run's own input when it is reached through
 * another path or a link.
 */
#include "backtest/result_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "model/series_catalogue.h"
#include "store/data_folder.h"
#include "store/input_file.h"
#include "table/csv_import.h"

namespace oxby::backtest {

namespace {

// Written by runComment and looked for by runOf. The space at the end belongs to it: what follows
// is taken as the id, and a change here makes files already written unreadable as results of a
// run.
constexpr std::string_view kRunMark = "oxby-backtest run ";
constexpr std::string_view kManifestHeader = "file,bytes,sha256";

[[noreturn]] void fail(std::string message) { throw ImportError{std::move(message)}; }

bool endsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// ---- SHA-256 (FIPS 180-4) ----

constexpr std::array<std::uint32_t, 64> kRound{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, since a shift by 32 is undefined for a 32-bit value. The calls here
// use 2 to 25.
std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Mixes one block of 64 bytes into the running state h. The blocks must come in the order of the
// message, because each starts from the state the last one left.
void compressBlock(std::array<std::uint32_t, 8>& h, const unsigned char* block) {
  std::array<std::uint32_t, 64> w{};
  for (int i = 0; i < 16; ++i) {
    // The bytes are put together with the highest first, as the standard asks, so the result does
    // not depend on the byte order of the machine.
    w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(block[4 * i]) << 24 |
                                     static_cast<std::uint32_t>(block[4 * i + 1]) << 16 |
                                     static_cast<std::uint32_t>(block[4 * i + 2]) << 8 |
                                     static_cast<std::uint32_t>(block[4 * i + 3]);
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // The sums here and below are meant to wrap at 32 bits, which unsigned arithmetic guarantees.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::array<std::uint32_t, 8> v = h;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t s1 = rotr(v[4], 6) ^ rotr(v[4], 11) ^ rotr(v[4], 25);
    const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
    const std::uint32_t t1 = v[7] + s1 + choice + kRound[i] + w[i];
    const std::uint32_t s0 = rotr(v[0], 2) ^ rotr(v[0], 13) ^ rotr(v[0], 22);
    const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
    const std::uint32_t t2 = s0 + majority;
    // The whole right side is worked out from the old values before v is assigned, so the shift by
    // one place needs no temporary copies.
    v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
  }
  for (std::size_t i = 0; i < 8; ++i) h[i] += v[i];
}

// ---- the run in each file ----

bool isCsv(std::string_view name) { return endsWith(name, ".csv"); }

// CSV files get a line starting with "#", other files a markup comment. Both end the line, since
// runOf reads the id up to the line end.
std::string runComment(std::string_view name, std::string_view runId) {
  if (isCsv(name)) return "# " + std::string(kRunMark) + std::string(runId) + "\n";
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
    // A signal can interrupt a read before it delivers anything; that is no failure, so the read
    // is tried again.
    if (got < 0 && errno == EINTR) continue;
    // On a failure the bytes read so far are still returned, so callers must look at `error`
    // before they use them.
    if (got < 0) error = std::strerror(errno);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// Syncing a file does not by itself make its entry in the folder durable; the folder needs its own
// sync for names added, replaced or removed to last through a crash.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail("cannot open the folder " + folder.string() + ": " + std::strerror(errno));
  // errno is saved at once, because close may change it before the message is built.
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (synced != 0) fail("cannot sync the folder " + folder.string() + ": " + std::strerror(synced));
}

// An inode number is unique only within its file system, so the device is part of the comparison.
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const Identity&) const = default;
};

// The file a name leads to and the name itself (the link, when it is one).
std::vector<Identity> identitiesOf(const std::filesystem::path& path) {
  // A plain file is found twice with the same identity, which does no harm. A link whose target is
  // gone gives only its own identity, and a path that does not exist gives none.
  std::vector<Identity> found;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) found.push_back({st.st_dev, st.st_ino});
  if (::lstat(path.c_str(), &st) == 0) found.push_back({st.st_dev, st.st_ino});
  return found;
}

// An empty list shares nothing, so an output that does not exist yet never counts as an input.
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
  // The error code keeps a path that cannot be examined from throwing; it then counts as no folder
  // and stands alone in the list.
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

// Hashes the full blocks straight from the input and only the padded end from a copy.
std::string sha256Hex(std::string_view bytes) {
  std::array<std::uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  // Rounds down to full blocks: 150 bytes give 128 here and leave 22 for the tail.
  std::size_t whole = bytes.size() / 64 * 64;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < whole; i += 64) compressBlock(h, data + i);
  // The last bytes, a 1 bit, zeros and the length in bits fill one or two blocks.
  std::array<unsigned char, 128> tail{};
  const std::size_t rest = bytes.size() - whole;
  std::memcpy(tail.data(), data + whole, rest);
  tail[rest] = 0x80;
  // The end needs one byte for the 1 bit and eight for the length. With 55 bytes left that makes
  // exactly 64; with 56 it makes 65 and takes a second block.
  const std::size_t tailSize = rest + 1 + 8 <= 64 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The length is stored with its highest byte first, so the lowest byte, at i = 0, goes to the
  // very end of the last block.
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - static_cast<std::size_t>(i)] = static_cast<unsigned char>(bits >> (8 * i));
  for (std::size_t i = 0; i < tailSize; i += 64) compressBlock(h, tail.data() + i);
  std::string hex;
  for (std::uint32_t word : h) {
    char digits[9];
    // Eight digits with leading zeros for each word keep the sum at 64 characters; the manifest
    // compares it as text.
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

// Joins the UTC time, the process number and a random number, so that runs started within the same
// second still get different ids.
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

// Puts the comment where runOf looks for it: on the first line of a CSV file, on the second of the
// others.
std::string stampedWithRun(std::string_view name, const std::string& bytes, std::string_view runId) {
  const std::string comment = runComment(name, runId);
  if (isCsv(name)) return comment + bytes;
  // After the XML declaration or the document type, which must come first.
  const std::size_t lineEnd = bytes.find('\n');
  if (lineEnd == std::string::npos) return bytes + "\n" + comment;
  return bytes.substr(0, lineEnd + 1) + comment + bytes.substr(lineEnd + 1);
}

// Looks at the first two lines only and returns what follows the mark, without the closing of a
// markup comment. "# oxby-backtest run X" gives X; a file without the mark gives an empty id.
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

// Takes the files as already stamped, since the sizes and sums must be those of the bytes on disk.
// The manifest does not list itself.
std::string manifestText(std::string_view runId, const ResultFiles& files) {
  std::string text = runComment(kManifestFileName, runId) + std::string(kManifestHeader) + "\n";
  for (const auto& [name, bytes] : files) {
    text += name + "," + std::to_string(bytes.size()) + "," + sha256Hex(bytes) + "\n";
  }
  return text;
}

// Returns an empty text for a whole run, otherwise the first fault found.
std::string wholeRunFault(const std::filesystem::path& folder) {
  std::string error;
  const std::string manifest = readResult(folder / std::string(kManifestFileName), error);
  if (!error.empty()) return "no manifest " + std::string(kManifestFileName) + ": " + error;
  const std::string run = runOf(manifest);
  std::string_view rows = manifest;
  // Without a line end, find gives npos and adding 1 wraps to 0, so nothing is removed; the header
  // check below then reports the damage.
  rows.remove_prefix(std::min(rows.size(), rows.find('\n') + 1));  // the run line
  if (run.empty() || !rows.starts_with(std::string(kManifestHeader) + "\n")) return "the manifest is damaged";
  rows.remove_prefix(kManifestHeader.size() + 1);
  while (!rows.empty()) {
    const std::string_view row = rows.substr(0, rows.find('\n'));
    // The minimum covers a last row without a line end, where the row plus one would reach past
    // the text.
    rows.remove_prefix(std::min(rows.size(), row.size() + 1));
    const std::size_t comma = row.find(',');
    const std::size_t second = row.find(',', comma + 1);
    if (comma == std::string_view::npos || second == std::string_view::npos) return "the manifest is damaged";
    const std::string name(row.substr(0, comma));
    const std::string file = readResult(folder / name, error);
    if (!error.empty()) return name + ": " + error;
    // The size is compared first and as text, which spares hashing a file that already differs in
    // length.
    if (std::to_string(file.size()) != row.substr(comma + 1, second - comma - 1) ||
        sha256Hex(file) != row.substr(second + 1)) {
      return name + " is not the file the manifest lists";
    }
    // Size and sum tie the file to the manifest; the id inside the file must also be the
    // manifest's own.
    if (runOf(file) != run) return name + " is of run " + runOf(file) + ", not " + run;
  }
  return {};
}

// Accepts names such as ".backtest-scores.csv.tmp-a1B2c3": the start, anything between, then
// ".tmp-" and six letters or digits. The length is checked first so that the subtractions below
// cannot wrap.
bool isLeftoverTemporary(std::string_view name) {
  constexpr std::string_view kStart = ".backtest";
  constexpr std::string_view kTmp = ".tmp-";
  constexpr std::size_t kRandom = 6;  // what mkstemp puts in place of XXXXXX
  if (!name.starts_with(kStart) || name.size() < kStart.size() + kTmp.size() + kRandom) return false;
  const std::string_view random = name.substr(name.size() - kRandom);
  if (name.substr(name.size() - kRandom - kTmp.size(), kTmp.size()) != kTmp) return false;
  for (char c : random) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

void removeLeftoverTemporaries(const std::filesystem::path& folder, const std::filesystem::path& source) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that cannot be read, such as one not made yet, is passed over without an error.
  if (ec) return;
  const std::vector<std::filesystem::path> inputs = sourceFiles(source);
  for (const std::filesystem::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    // Kept are other names, folders, and whatever is one of the run's inputs, even if it is named
    // like a temporary.
    if (!isLeftoverTemporary(name) || entry.is_directory(ec) || isSourceFile(inputs, entry.path())) continue;
    // A file that has vanished in the meantime is as good as removed.
    if (::unlink(entry.path().c_str()) != 0 && errno != ENOENT) {
      fail("cannot remove " + entry.path().string() + ", left by an earlier run: " + std::strerror(errno));
    }
  }
}

// Returns a message for the first output that is also an input, or an empty text. It changes
// nothing itself, so it has to be asked before the results are written.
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

// The order is what makes the manifest worth reading: the old one goes first and the new one comes
// last. A run that stops in between leaves a folder without a manifest, which wholeRunFault
// reports.
void writeResultFiles(const std::filesystem::path& folder, const ResultFiles& files, std::string_view runId) {
  ResultFiles stamped;
  stamped.reserve(files.size());
  for (const auto& [name, bytes] : files) stamped.emplace_back(name, stampedWithRun(name, bytes, runId));
  // Once any file is replaced, the folder must no longer claim to hold the last run.
  const std::filesystem::path manifest = folder / std::string(kManifestFileName);
  if (::unlink(manifest.c_str()) != 0 && errno != ENOENT) {
    fail("cannot remove the old " + manifest.string() + ": " + std::strerror(errno));
  }
  // Makes the removal durable before the first result is replaced; otherwise a crash could bring
  // the old manifest back beside new files.
  syncFolder(folder);
  writeDataSetFiles(folder, stamped, kSharedFileMode);
  // The sums are taken from the stamped files, not from the bytes passed in, which lack the run's
  // comment.
  writeDataSetFiles(folder, {{std::string(kManifestFileName), manifestText(runId, stamped)}}, kSharedFileMode);
  syncFolder(folder);
}

}  // namespace oxby::backtest
