/*
 * Reads a whole plain file into memory within fixed limits and turns raw bytes into text fit for a
 * message. readInputFile gets its descriptor from openInputFile, then checks line length and total
 * size on each chunk before keeping it. Failures come back as text in the error string, not as
 * exceptions. printableText works on its own and relies on utf8Length to decide which bytes above
 * ASCII pass unchanged.
 */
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

std::string tooLongLine(std::size_t line) {
  return "line " + std::to_string(line) + " is longer than " + std::to_string(kMaxInputLineBytes) +
         " bytes; this is not a file of monthly data";
}

// The length of the UTF-8 character that starts the text, or 0 when it is not one
// (an overlong form, a surrogate, a C1 control, or a sequence cut short).
std::size_t utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  std::size_t n = 0;
  unsigned int code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Indexed by length: the smallest code that needs n bytes. E0 80 AF decodes to 0x2F, below
  // 0x800, so it is refused; E2 82 AC gives 0x20AC and passes.
  const unsigned int lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < lowest[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  if (code >= 0x80 && code <= 0x9F) return 0;
  return n;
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
  // Kept across chunks, so a line split between two reads is still measured whole; the newline
  // itself is not counted.
  std::size_t lineBytes = 0;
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
      if (c == '\n') {
        ++line;
        lineBytes = 0;
      } else if (++lineBytes > kMaxInputLineBytes) {
        in.error = tooLongLine(line);
        break;
      }
    }
    // The break in the loop over the bytes leaves only that loop; this one ends the reading.
    if (!in.error.empty()) break;
    // Tested before the append, so bytes never grows past the limit; a file of exactly 16 MiB is
    // accepted.
    if (in.bytes.size() + piece.size() > kMaxInputFileBytes) {
      in.error = "larger than " + std::to_string(kMaxInputFileBytes >> 20) + " MiB; this is not a file of monthly data";
      break;
    }
    in.bytes.append(piece);
  }
  ::close(fd);
  // A caller never gets part of a file along with an error.
  if (!in.error.empty()) in.bytes.clear();
  return in;
}

std::string printableText(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t n = 1;
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (c >= 0x80 && (n = utf8Length(text)) > 0) {
      out.append(text.substr(0, n));
    } else {
      // A failed utf8Length left n at 0, which would remove nothing and loop forever; one byte is
      // escaped and the next is tried as a new start.
      n = 1;
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
    text.remove_prefix(n);
  }
  return out;
}

}  // namespace oxby
