#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "table/monthly_table.h"

namespace oxby {

struct AppState;
class FolderLock;

// A data folder read as the program reads it: the nine data files must be plain
// files in the folder itself, a save of the program that was cut off is refused, and
// the files are loaded by the program's own reader and alignment rules, in the folder,
// with a console that keeps what the program would show. A companion tool never
// reads a folder that oxby refuses, nor refuses one that oxby loads. Every refusal is
// an ToolError that names the folder or the file and ends "nothing was changed".
class OpenedDataFolder {
 public:
  // `lock`: the tool holds the folder's lock while it works in it (it will write);
  // null for a tool that only reads. `again` names what the user runs again once
  // oxby has finished a save that was cut off.
  OpenedDataFolder(const std::filesystem::path& folder, const FolderLock* lock, std::string_view again);
  ~OpenedDataFolder();
  OpenedDataFolder(const OpenedDataFolder&) = delete;
  OpenedDataFolder& operator=(const OpenedDataFolder&) = delete;

  AppState& state();
  const AppState& state() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The month of slot `slot` (1 = January of the start year) of a loaded folder.
MonthKey monthOfSlot(const AppState& state, int slot);

}  // namespace oxby
