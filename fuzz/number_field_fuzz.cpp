// The numeric field reader on any file. Reading to the end gives finite values and
// then error 62, with or without the end test before each read; how the host cuts
// the file into reads changes nothing.
#include <fcntl.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/channel_table.h"
#include "console/console.h"
#include "console/file_system.h"
#include "console/run_time_error.h"
#include "support/scripted_terminal.h"

using namespace oxby;

namespace {

// One file held in memory, read back in pieces of a chosen length.
class MemoryFile final : public FileSystem {
 public:
  MemoryFile(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}

  int open(const std::string&, int flags, int, int& fd) override {
    if ((flags & O_ACCMODE) != O_RDONLY) return EACCES;
    position_ = 0;
    fd = 3;
    return 0;
  }
  int read(int, char* buffer, std::size_t size, std::size_t& got) override {
    got = std::min({size, piece_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, got);
    position_ += got;
    return 0;
  }
  int write(int, std::string_view, std::size_t&) override { return EBADF; }
  int fsync(int) override { return 0; }
  int close(int) override { return 0; }
  int rename(const std::string&, const std::string&) override { return EACCES; }
  int unlink(const std::string&) override { return EACCES; }
  FileInfo inspect(const std::string&) override { return {FileKind::Plain, 0644}; }
  int listFolder(const std::string&, std::map<std::string, FileKind>&) override { return ENOTDIR; }
  int changeMode(int, int) override { return EACCES; }
  bool exists(const std::string&) override { return true; }
  int setSerialLine(int) override { return ENOTTY; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t position_ = 0;
};

struct Reading {
  std::vector<std::uint64_t> values;  // bit patterns, so -0 and 0 differ
  bool pastEndIs62 = false;
};

// `atEnd` before every read, as the series loader does; then one read too many.
Reading readAll(const std::string& bytes, std::size_t piece) {
  testing::ScriptedTerminal terminal;
  Console console(terminal);
  MemoryFile file(bytes, piece);
  ChannelTable channels(console, DeviceTable{}, file);
  channels.openChannel(ChannelTable::kDataChannel, "SP500", ChannelMode::Input);
  Reading r;
  try {
    // Each field takes at least one character, so a file of n bytes has at most n + 1 fields.
    while (!channels.atEnd(ChannelTable::kDataChannel)) {
      if (r.values.size() > bytes.size()) std::abort();
      const double v = channels.readNumberField(ChannelTable::kDataChannel);
      if (!std::isfinite(v)) std::abort();
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      r.values.push_back(bits);
    }
  } catch (const RunTimeError& e) {
    // Blanks after the last field: the end test sees a character, the read finds none.
    if (e.code != kErrInputPastEnd) std::abort();
  }
  try {
    channels.readNumberField(ChannelTable::kDataChannel);
  } catch (const RunTimeError& e) {
    r.pastEndIs62 = e.code == kErrInputPastEnd;
  }
  channels.closeAllChannels();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const Reading whole = readAll(bytes, bytes.size() + 1);
  if (!whole.pastEndIs62) std::abort();
  const Reading pieces = readAll(bytes, 1 + data[0] % 16);
  if (pieces.values != whole.values || !pieces.pastEndIs62) std::abort();
  // Without the end test a reader may run into the end itself: only error 62 stops it.
  testing::ScriptedTerminal terminal;
  Console console(terminal);
  MemoryFile file(bytes, 1 + data[0] / 16);
  ChannelTable channels(console, DeviceTable{}, file);
  channels.openChannel(ChannelTable::kDataChannel, "SP500", ChannelMode::Input);
  std::size_t fields = 0;
  try {
    for (;; ++fields) {
      if (fields > whole.values.size()) std::abort();
      channels.readNumberField(ChannelTable::kDataChannel);
    }
  } catch (const RunTimeError& e) {
    if (e.code != kErrInputPastEnd || fields != whole.values.size()) std::abort();
  }
  return 0;
}
