/*
 * Gives a test its own current folder and the means to run the import tool there and read back
 * what it wrote. The folder is current for the whole process, so relative names in a test, in the
 * tool's arguments and in its redirected output all meet in it. A TempDir must therefore be alive
 * before runImport is called.
 */
#include "support/test_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace oxby::testing {

TempDir::TempDir() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "oxby-test-XXXXXX").string();
  // mkdtemp writes the real name over the X's in place, so pattern holds the folder's path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Steps out of the folder before removing it; the error_code overloads keep the destructor from
  // throwing.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

std::vector<std::map<std::string, std::string>> readCsvRecords(const std::filesystem::path& file) {
  const auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t start = 0;;) {
      const std::size_t comma = line.find(',', start);
      // At the last field comma is npos, and the huge length makes substr take the rest: "a,,b"
      // gives "a", "" and "b".
      out.push_back(line.substr(start, comma - start));
      if (comma == std::string::npos) return out;
      start = comma + 1;
    }
  };
  std::istringstream in(readFile(file));
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = fields(line);
  std::vector<std::map<std::string, std::string>> records;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = fields(line);
    std::map<std::string, std::string>& record = records.emplace_back();
    for (std::size_t i = 0; i < header.size(); ++i) record[header[i]] = i < f.size() ? f[i] : "";
  }
  return records;
}

int statusOf(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int runImport(const std::string& args) {
  // Each run overwrites both files, so a test reads them before the next run.
  return statusOf(std::string(OXBY_TOOLS_DIR) + "/oxby-import " + args + " >out.txt 2>err.txt");
}

std::string TempDir::read(const std::string& name) const { return readFile(path_ / name); }

DeviceTable testDeviceTable() {
  DeviceTable t{{"lpt1.out", "lpt2.out", "lpt3.out"}, {"com1.out", "com2.out"}};
  t.createFiles = true;
  return t;
}

}  // namespace oxby::testing
