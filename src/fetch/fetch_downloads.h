#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fetch/http_get.h"
#include "table/monthly_table.h"

namespace oxby {

class FileSystem;

// oxby-import fetch: every download the sources file has a fetch line for, got
// from its address and saved in a folder of newer downloads under the name the
// sources file gives it.
//
// Every file is got and checked before any is saved: a file that is not what was
// asked for (a web page, an empty body, a layout no piece can read, a workbook cut
// short) is refused. The files are then saved as one set, each written whole and
// synced before the renames, so a failure at any step leaves every old download
// as it was.

struct FetchOptions {
  std::filesystem::path folder = "downloads";
  HttpOptions http;
  // Told the name and size of each file as it arrives (a terminal shows progress).
  std::function<void(const std::string& file, std::size_t bytes)> arrived;
};

struct FetchedFile {
  std::string file;
  MonthKey first = 0;
  MonthKey last = 0;
  int months = 0;
  std::size_t bytes = 0;
};

// Throws ToolError naming the file, what went wrong and what to do instead, with
// nothing saved.
std::vector<FetchedFile> fetchDownloads(const std::filesystem::path& sourcesPath, const FetchOptions& options);
// The same, saving through the given file system (tests place faults on it).
std::vector<FetchedFile> fetchDownloads(FileSystem& fs, const std::filesystem::path& sourcesPath,
                                        const FetchOptions& options);

// "MPRIME.csv: 1955-08..2026-12, 857 months, 25 kB".
std::string fetchedFileLine(const FetchedFile& fetched);

// The address of the first link on the page whose address holds `name`, made
// whole against the page's own address; empty when there is none.
std::string linkOnPage(const std::string& page, const std::string& pageAddress, const std::string& name);

}  // namespace oxby
