/*
 * Guards the path of the rebuilt table before the table is written. The constructor tests the
 * name, what stands under it and its identity against working files and the files the sources file
 * names, and each failed test throws through refuse. The cheaper tests on the name come before
 * those that look at other files, and the folder lock is taken last. The object then keeps that
 * lock, so it has to stay alive until write has run.
 */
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

// The case of letters is ignored, so a name differing from a working file's only in case is
// refused too.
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
      // inspect looked at the link itself, while stat follows it. A link that leads nowhere makes
      // stat fail and gets the second message.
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

// Both paths must exist, as a failed stat counts as different files. Links are followed, so two
// spellings of one path, or two hard links, compare equal.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sameFile(sa, sb);
}

// The output is a file the sources file names when it is that file under any name,
// or when it stands under that file's name in that file's folder, however either
// path is written (a download not there yet would be the table on the next run).
bool isNamedFile(const std::string& output, const std::filesystem::path& named) {
  if (sameFile(output, named.string())) return true;
  return lastNameOf(output) == lastNameOf(named.string()) && sameFile(folderOf(output), folderOf(named.string()));
}

// The list must not be empty and must start with the sources file, because its first path is used
// to word the refusal. The first match decides which line the message names.
void refuseNamedFiles(const std::filesystem::path& file, const std::vector<TableInput>& named) {
  const std::filesystem::path& sources = named.front().path;
  for (const TableInput& input : named) {
    if (!isNamedFile(file.string(), input.path)) continue;
    if (input.line == 0) refuse(file, "it is the sources file the table is made from");
    struct stat st {};
    const bool there = ::stat(input.path.c_str(), &st) == 0;
    refuse(file, "it is " + input.path.string() + ", the download line " + std::to_string(input.line) + " of " +
                     sources.string() + " names" + (there ? "" : " (not there yet: the next table would read it)"));
  }
}

}  // namespace

bool TableOutput::isInput(const std::filesystem::path& file) const {
  for (const TableInput& input : named_) {
    if (sameFile(file.string(), input.path.string())) return true;
  }
  return false;
}

TableOutput::TableOutput(const std::filesystem::path& file, const std::vector<TableInput>& named)
    : file_(file), named_(named) {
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
  // Catches a working file reached under another name, such as a hard link, which the test of the
  // name above lets pass.
  if (::stat(path.c_str(), &target) == 0) {
    if (const std::optional<std::string> working = workingFileIdentity(folder, target)) {
      refuse(file, "it is " + *working + ", a working file of the data folder " + folder);
    }
  }
  refuseNamedFiles(file, named);
  struct stat folderStatus {};
  // Without a folder there is nothing to lock, so the object is left holding no lock.
  if (::stat(folder.c_str(), &folderStatus) != 0) return;  // made by the write, which says what fails
  lock_ = FolderLock::acquire(folder);
  if (lock_.outcome() == FolderLock::Outcome::InUse) {
    refuse(file, folder + " is in use by a running copy of OXBY or oxby-import");
  }
}

void TableOutput::write(const std::string& table) const {
  const std::string path = file_.string();
  for (const std::filesystem::path& stale : staleTemporaries(folderOf(path), lastNameOf(path))) {
    // Inputs are compared by device and inode, not by name, so a leftover that is also a file the
    // table is made from stays where it is.
    if (!isInput(stale)) ::unlink(stale.c_str());
  }
  writeDataSetFiles(folderOf(path), {{lastNameOf(path), table}}, kSharedFileMode);
}

}  // namespace oxby
