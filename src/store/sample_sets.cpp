#include "store/sample_sets.h"

#include <sys/stat.h>
#include <unistd.h>

#include "console/printable_text.h"

namespace oxby {

namespace {

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string escapedByte(char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto byte = static_cast<unsigned char>(c);
  return std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
}

bool sameFolder(const std::string& a, const std::string& b) {
  struct stat x {};
  struct stat y {};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && S_ISDIR(x.st_mode) && x.st_dev == y.st_dev &&
         x.st_ino == y.st_ino;
}

// The folder the running program lives in, or "" when the system does not say.
std::string programFolder() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  std::string path(exe, static_cast<std::size_t>(n));
  path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
  return path;
}

}  // namespace

// An installed program finds its data wherever the prefix was moved to (a package
// under /usr, `cmake --install --prefix ~/.local`), from its own place on the disk.
// A program run from the folder it was built in uses the sets of the source tree it
// was built from, which are there, rather than a prefix it was never installed to.
std::string installedSampleDataFolder() {
  const std::string here = programFolder();
  if (!here.empty()) {
    const std::string prefix = here.substr(0, here.rfind('/') == std::string::npos ? 0 : here.rfind('/'));
    const std::string beside = prefix + "/share/oxby/data";
    if (isFolder(beside)) return beside;
    if (sameFolder(here, OXBY_BUILD_DIR) && isFolder(OXBY_SOURCE_DATA_DIR)) return OXBY_SOURCE_DATA_DIR;
  }
  return OXBY_INSTALLED_DATA_DIR;
}

std::string newestSampleSetFolder() { return installedSampleDataFolder() + "/" + std::string(kNewestSampleSet); }

// A path with bytes that printableText would escape is written in the $'...' form,
// whose \xHH escapes the shell turns back into those bytes: the line stays one that
// can be pasted, and no control byte of the name reaches the terminal.
std::string shellWord(const std::string& path) {
  if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+~") ==
      std::string::npos) {
    return path;
  }
  if (printableText(path) != path) {
    std::string word = "$'";
    for (char c : path) {
      if (c == '\'' || c == '\\') {
        word += '\\';
        word += c;
      } else {
        const auto byte = static_cast<unsigned char>(c);
        word += byte >= 0x20 && byte < 0x7F ? std::string(1, c) : escapedByte(c);
      }
    }
    return word + "'";
  }
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string sampleSetCopyCommand(const std::string& setFolder) { return "cp " + shellWord(setFolder) + "/* ."; }

}  // namespace oxby
