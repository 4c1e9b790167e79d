#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "store/data_folder.h"
#include "table/table_sources.h"

namespace oxby {

// The file the rebuilt monthly table is written to (oxby-import table -o FILE).
// A mistyped or completed name must never cost the user a file the programs live
// on, so before the table is built the name is refused when it is
// - a folder, a symbolic link (to a folder or to a file: the table would replace
//   the link, not the file), a named pipe or a device;
// - named as a working file of a data folder (SP500, ISTYR, SAVESET, ...), or is
//   one under any other name (the same file, compared by device and inode);
// - the sources file or a download it names, beside it or in the folder of newer
//   downloads, read by this run or shadowed, however the path is written (a
//   download not there yet, too: the next run would read the table as it);
// - in a folder a running copy of oxby or a tool holds.
// The folder is then held until the table is written, so no copy starts there
// meanwhile.
class TableOutput {
 public:
  // `named` is what tableNamedFiles gives. Throws ToolError naming the file and
  // why, with nothing changed.
  TableOutput(const std::filesystem::path& file, const std::vector<TableInput>& named);

  // Writes the table whole, as writeDataSetFiles does, readable as any file the
  // user makes (0666 less the umask). The temporaries a killed run left for the
  // file are removed first, never a file the table is made from.
  void write(const std::string& table) const;

 private:
  bool isInput(const std::filesystem::path& file) const;

  std::filesystem::path file_;
  std::vector<TableInput> named_;
  FolderLock lock_;
};

}  // namespace oxby
