#include "shell/sample_data.h"

#include <sys/stat.h>
#include <unistd.h>

namespace oxby {

namespace {

bool isFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// An installed program finds its data wherever the prefix was moved to (a package
// under /usr, `cmake --install --prefix ~/.local`), from its own place on the disk.
std::string installedSampleDataFolder() {
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string path(exe, static_cast<std::size_t>(n));
    path.erase(path.rfind('/'));
    path.erase(path.rfind('/') == std::string::npos ? 0 : path.rfind('/'));
    path += "/share/oxby/data";
    if (isFolder(path)) return path;
  }
  return OXBY_INSTALLED_DATA_DIR;
}

std::string newestSampleSetFolder() { return installedSampleDataFolder() + "/" + std::string(kNewestSampleSet); }

std::string shellWord(const std::string& path) {
  if (path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+~") ==
      std::string::npos) {
    return path;
  }
  std::string word = "'";
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string sampleSetCopyCommand(const std::string& setFolder) { return "cp " + shellWord(setFolder) + "/* ."; }

}  // namespace oxby
