#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/tool_error.h"

namespace oxby {

class FileSystem;
class FolderLock;

// Writes any set of files into `folder` (made if missing) through temporary files
// (".NAME.tmp-" and six letters or digits): every file is written and synced
// first, then each one is renamed over the old one and the folder is synced, so
// no file is ever left half-written. Throws ToolError on any failure, after
// removing the temporaries. The files get `mode` less the user's umask. (The data
// files of a data folder go through the set save of store/data_folder.h instead.)
inline constexpr unsigned kPrivateFileMode = 0600;
inline constexpr unsigned kSharedFileMode = 0666;
void writeDataSetFiles(const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files,
                       unsigned mode = kPrivateFileMode);
// The same through the given file system (tests place faults on it and read the
// order of its calls). `beforeReplacing`, when given, runs once every temporary is
// written and synced, before the first rename; should it throw, the temporaries
// are removed and nothing is renamed.
void writeDataSetFiles(FileSystem& fs, const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files, unsigned mode,
                       const std::function<void()>& beforeReplacing = {});
// The plain files in `folder` named as the temporaries of `name` are: what a run
// killed while writing it left behind.
std::vector<std::filesystem::path> staleTemporaries(const std::filesystem::path& folder, std::string_view name);
// True when `entry` is named as a temporary of the file `name` is: ".NAME.tmp-" and
// six letters or digits.
bool isTemporaryOf(std::string_view entry, std::string_view name);

// Saves the nine data files into `folder` (made if missing) under the folder lock,
// as one set: after a stop at any moment the folder holds the old files or the new
// ones. Throws ToolError when the folder is in use, holds an unfinished save of
// the program, or the save fails.
void saveImportedFiles(const std::filesystem::path& folder, const std::vector<std::pair<std::string, std::string>>& files);
// What a tool that writes a data folder says and does (ToolError) when the folder
// is held by another program or cannot be locked, or holds an unfinished save of the
// program; `again` names what the user does again once oxby has finished it.
void requireToolLock(const FolderLock& lock, const std::filesystem::path& folder);
[[noreturn]] void refuseUnfinishedSave(const std::filesystem::path& folder, std::string_view again);

// The same through the given file system (tests place faults and kills on it).
void saveImportedFiles(FileSystem& fs, const std::filesystem::path& folder,
                       const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace oxby
