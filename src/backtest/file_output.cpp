/*
 * Replaces a file in one step: the bytes are written to a temporary file, flushed to disk and
 * closed before a rename puts it over the target. A failure on the way removes the temporary and
 * returns the reason, with the old file left as it was.
 */
#include "backtest/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace oxby::backtest {

std::string writeFileWhole(const std::filesystem::path& file, const std::string& bytes) {
  // The process number keeps two processes writing the same target out of each other's temporary.
  const std::filesystem::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot write " + file.string() + ": " + std::strerror(errno);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 sets no errno, so ENOSPC supplies the reason.
    if (n <= 0) {
      const std::string reason = std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(temporary.c_str());
      return "cannot write " + file.string() + ": " + reason;
    }
    done += static_cast<std::size_t>(n);
  }
  const bool synced = ::fsync(fd) == 0;
  // Kept now because close may overwrite errno.
  const int syncError = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced || !closed) {
    const std::string reason = std::strerror(synced ? errno : syncError);
    ::unlink(temporary.c_str());
    return "cannot write " + file.string() + ": " + reason;
  }
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    return "cannot write " + file.string() + ": " + reason;
  }
  return {};
}

}  // namespace oxby::backtest
