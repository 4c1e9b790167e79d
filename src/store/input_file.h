#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "console/printable_text.h"

namespace oxby {

// Input files of the companion tools: a table of monthly values or a data file holds
// at most a few hundred kilobytes, so anything far beyond that is refused before it
// can fill the memory (a device that never ends, a file given by mistake).
inline constexpr std::size_t kMaxInputFileBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxInputLineBytes = 4096;

struct InputFile {
  std::string bytes;
  std::string error;  // empty when the whole file was read: what is wrong, for a message
  bool ok() const { return error.empty(); }
};

// What oxby and its tools say of a file they are to read that is not a plain file
// ("The file SP500 is not a plain file (...)."): a named pipe would hold the
// reader until some other program writes to it, a device may never end, and a
// folder holds no data.
inline constexpr std::string_view kNotAPlainFile = "is not a plain file (a named pipe, a device or a folder)";

// Opens a file to read without waiting for anything: a named pipe, a device or a
// folder (also behind a symbolic link) is refused at once. Returns the descriptor,
// or -1 with what is wrong in `error` ("it " + kNotAPlainFile, or the host's reason).
int openInputFile(const std::filesystem::path& file, std::string& error);

// Reads the whole plain file (opened by openInputFile), or stops at the first line
// longer than kMaxInputLineBytes or once it passes kMaxInputFileBytes.
InputFile readInputFile(const std::filesystem::path& file);

}  // namespace oxby
