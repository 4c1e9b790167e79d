#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/channel_table.h"
#include "console/console.h"
#include "model/app_state.h"
#include "support/scripted_terminal.h"

namespace oxby::testing {

// The whole file as bytes (empty when it cannot be read).
std::string readFile(const std::filesystem::path& path);

// A CSV file of the tools as records of column name to field (a field a short line
// lacks is empty).
std::vector<std::map<std::string, std::string>> readCsvRecords(const std::filesystem::path& file);

// Runs the built oxby-import with these arguments in the current folder, its output
// in out.txt and err.txt there; gives its exit status (-1 when it did not exit).
int runImport(const std::string& args);
// The exit status of a shell command, -1 where it did not exit.
int statusOf(const std::string& command);

// A fresh temporary folder that becomes the current folder for the test's lifetime:
// the data files are opened by name in the current folder.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes a file (bytes exactly as given) into the folder.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// Printer and serial ports that lead to files in the current folder, so no test
// ever reaches a host port.
DeviceTable testDeviceTable();

// Everything a dialogue needs: scripted keys, the console, channels and the state.
struct TestSession {
  explicit TestSession(std::string keys = {})
      : terminal(std::move(keys)), console(terminal), channels(console, testDeviceTable()), state(console, channels) {}

  const std::string& screen() const { return terminal.screen(); }

  ScriptedTerminal terminal;
  Console console;
  ChannelTable channels;
  AppState state;
};

}  // namespace oxby::testing
