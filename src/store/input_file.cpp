#include "store/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace oxby {

namespace {

constexpr std::size_t kReadChunk = 65536;

// A file saved with CR alone at each line end (as some old programs write) reads as
// one long line.
std::string crOnlyLineEnds() { return "its line ends are CR only; save it with LF or CR LF line ends"; }

std::string tooLongLine(std::size_t line) {
  return "line " + std::to_string(line) + " is longer than " + std::to_string(kMaxInputLineBytes) +
         " bytes; this is not a file of monthly data";
}

}  // namespace

int openInputFile(const std::filesystem::path& file, std::string& error) {
  int fd = -1;
  do {
    // O_NONBLOCK lets the open of a named pipe return with no writer present, so the fstat below
    // can refuse it.
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "it " + std::string(kNotAPlainFile);
    ::close(fd);
    return -1;
  }
  // A plain file reads the same either way; cleared so that nothing depends on it.
  if (::fcntl(fd, F_SETFL, 0) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  error.clear();
  return fd;
}

InputFile readInputFile(const std::filesystem::path& file) {
  InputFile in;
  const int fd = openInputFile(file, in.error);
  if (fd < 0) return in;
  std::size_t line = 1;
  std::size_t lineBytes = 0;
  bool crInFirstLine = false;  // a CR that is not part of a CR LF, before any LF
  bool afterCr = false;
  char chunk[kReadChunk];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      in.error = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    const std::string_view piece(chunk, static_cast<std::size_t>(got));
    for (char c : piece) {
      if (line == 1 && afterCr && c != '\n') crInFirstLine = true;
      afterCr = c == '\r';
      if (c == '\n') {
        ++line;
        lineBytes = 0;
      } else if (++lineBytes > kMaxInputLineBytes) {
        in.error = crInFirstLine ? crOnlyLineEnds() : tooLongLine(line);
        break;
      }
    }
    if (!in.error.empty()) break;
    if (in.bytes.size() + piece.size() > kMaxInputFileBytes) {
      in.error = "larger than " + std::to_string(kMaxInputFileBytes >> 20) + " MiB; this is not a file of monthly data";
      break;
    }
    in.bytes.append(piece);
  }
  ::close(fd);
  if (in.error.empty() && line == 1 && crInFirstLine) in.error = crOnlyLineEnds();
  if (!in.error.empty()) in.bytes.clear();
  return in;
}

}  // namespace oxby
