#include "table/table_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include "console/file_system.h"
#include "store/input_file.h"
#include "table/folder_files.h"

namespace oxby {

namespace {

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& why) {
  throw ToolError{"cannot write the table to " + file.string() + ": " + why + "; nothing was changed"};
}

bool isWorkingFileName(std::string_view name) {
  for (const std::string& working : workingFileNames()) {
    if (sameNameInAnyCase(name, working)) return true;
  }
  return false;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// What is under the name itself, a link not followed.
void refuseWhatIsNotAPlainFile(const std::filesystem::path& file) {
  HostFileSystem host;
  const std::string path = file.string();
  switch (host.inspect(path).kind) {
    case FileKind::Missing:
    case FileKind::Plain: return;
    case FileKind::Link: {
      struct stat target {};
      if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        refuse(file, "it is a symbolic link to a folder; -o takes the name of the table file");
      }
      refuse(file, "it is a symbolic link, and the table would replace the link, not the file it leads to");
    }
    case FileKind::Folder: refuse(file, "it is a folder; -o takes the name of the table file");
    case FileKind::Other: refuse(file, "it " + std::string(kNotAPlainFile));
  }
}

void refuseInputs(const std::filesystem::path& file, const struct stat& target, const std::vector<TableInput>& inputs) {
  const std::filesystem::path& sources = inputs.front().path;
  for (const TableInput& input : inputs) {
    struct stat st {};
    if (::stat(input.path.c_str(), &st) != 0 || !sameFile(st, target)) continue;
    if (input.line == 0) refuse(file, "it is the sources file the table is made from");
    refuse(file, "it is " + input.path.string() + ", the download line " + std::to_string(input.line) + " of " +
                     sources.string() + " names");
  }
}

}  // namespace

bool TableOutput::isInput(const std::filesystem::path& file) const {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return false;
  for (const TableInput& input : inputs_) {
    struct stat in {};
    if (::stat(input.path.c_str(), &in) == 0 && sameFile(in, st)) return true;
  }
  return false;
}

TableOutput::TableOutput(const std::filesystem::path& file, const std::vector<TableInput>& inputs)
    : file_(file), inputs_(inputs) {
  const std::string path = file.string();
  const std::string name = lastNameOf(path);
  if (name.empty() || name == "." || name == "..") {
    refuse(file, "it names a folder; -o takes the name of the table file");
  }
  refuseWhatIsNotAPlainFile(file);
  if (isWorkingFileName(name)) {
    refuse(file, "the programs keep a working file of a data folder under the name " + name);
  }
  const std::string folder = folderOf(path);
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (const std::optional<std::string> working = workingFileIdentity(folder, target)) {
      refuse(file, "it is " + *working + ", a working file of the data folder " + folder);
    }
    refuseInputs(file, target, inputs);
  }
  struct stat folderStatus {};
  if (::stat(folder.c_str(), &folderStatus) != 0) return;  // made by the write, which says what fails
  lock_ = FolderLock::acquire(folder);
  if (lock_.outcome() == FolderLock::Outcome::InUse) {
    refuse(file, folder + " is in use by a running copy of OXBY or oxby-import");
  }
}

void TableOutput::write(const std::string& table) const {
  const std::string path = file_.string();
  for (const std::filesystem::path& stale : staleTemporaries(folderOf(path), lastNameOf(path))) {
    if (!isInput(stale)) ::unlink(stale.c_str());
  }
  writeDataSetFiles(folderOf(path), {{lastNameOf(path), table}}, kSharedFileMode);
}

}  // namespace oxby
