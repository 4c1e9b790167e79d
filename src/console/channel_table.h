#pragma once

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oxby {

class Console;

enum class ChannelMode {
  Input,    // read numbers from an existing file
  Output,   // write lines; a disk file is created or emptied
  Replace,  // write a disk file through a temporary file in the same folder that is
            // renamed over the old one when the channel is closed, so a crash or a
            // full disk mid-write never loses the previous file
};

// Where the device names lead on the host. The built program always uses
// hostDeviceTable(); in-process tests replace it.
struct DeviceTable {
  std::string lpt[3];  // LPT1: to LPT3:
  std::string com[2];  // COM1: and COM2:
  // The print spooler a printer port sends its report copy to, as one print job when
  // the channel closes: a command and its arguments, run without a shell. Empty for
  // a port that writes to its device in lpt[] instead.
  std::vector<std::string> lptSpooler[3] = {};
  // The ports lead to plain files that are made at first use. Never for the host's
  // device nodes: a missing port must fail, not turn into a file under /dev.
  bool createFiles = false;
};
DeviceTable hostDeviceTable();

class Channel;
class FileSystem;

// Numbered channels onto text files and devices. Channel 1 is the data channel,
// channel 2 the report channel.
class ChannelTable {
 public:
  static constexpr int kDataChannel = 1;
  static constexpr int kReportChannel = 2;

  explicit ChannelTable(Console& screen, DeviceTable devices = hostDeviceTable());
  ChannelTable(Console& screen, DeviceTable devices, FileSystem& files);
  ~ChannelTable();
  ChannelTable(const ChannelTable&) = delete;
  ChannelTable& operator=(const ChannelTable&) = delete;

  void openChannel(int number, std::string_view name, ChannelMode mode);
  // A report file once it is open, before anything in it has changed.
  struct OpenedFile {
    int fd;
    struct stat status;
  };
  // The name under which a file the program must not write is refused, judged on the
  // file itself once it is open; nothing for a file that may be written.
  using OpenedFileCheck = std::function<std::optional<std::string>(const OpenedFile& opened)>;
  // Opens a channel as openChannel does in Output mode, except that a disk file is
  // emptied only after `refused` has passed the file actually opened, whatever name
  // led to it. A refused file is left as it was (one this open made is removed under
  // the refused name) and false is returned, with no channel open.
  bool openOutputChannelUnless(int number, std::string_view name, const OpenedFileCheck& refused);
  void closeChannel(int number);
  void closeAllChannels();
  // Closes every channel without committing: a Replace channel's temporary file is
  // removed and the old file kept. Used on the way out after a fatal error.
  void abandonAllChannels();
  bool isOpen(int number) const;

  // True when the name starts with one of the device names ("LPT1:", "NULL:" ...) in
  // any letter case: it opens that device, not a file.
  static bool namesDevice(std::string_view name);
  // The temporary file a Replace channel on `path` writes: same folder.
  static std::string temporaryName(std::string_view path);
  FileSystem& fileSystem() { return *files_; }

  // A report copied to a file is held back and written before the program waits for
  // a key, when its channel closes, and on the way out.
  void writeHeldLines();

  void writeText(int number, std::string_view text);
  void writeNumber(int number, double v);
  void endLine(int number);
  double readNumberField(int number);
  bool atEnd(int number);
  // The numeric fields from here to the end of the file, at most `limit` of them;
  // `more` tells whether the file goes on after them.
  std::vector<double> readFieldsToEnd(int number, std::size_t limit, bool& more);

 private:
  void checkNewChannel(int number, std::string_view name) const;
  Channel& channelFor(int number, int location);
  Channel& writableChannel(int number, int location);
  Channel& readableChannel(int number, int location);
  void send(Channel& ch, std::string_view bytes, int location);
  void writeThrough(Channel& ch, std::string_view bytes, int location);
  void writeHeld(Channel& ch);
  void openPrinter(Channel& ch, int location);
  void sendPrintJobOf(Channel& ch, int location);
  void keepPermissions(Channel& ch);
  void commit(Channel& ch, int location);
  void discard(Channel& ch);
  int peek(Channel& ch, std::size_t ahead, int location);
  int peekAfterReading(Channel& ch, std::size_t ahead, int location);
  double readField(Channel& ch);
  void takeUsualLines(Channel& ch, std::vector<double>& values, std::size_t limit);
  bool atEndOf(Channel& ch);
  void consume(Channel& ch, std::size_t n);

  Console& screen_;
  DeviceTable devices_;
  std::unique_ptr<FileSystem> ownFiles_;  // the host's, when no other was given
  FileSystem* files_;
  std::map<int, std::unique_ptr<Channel>> open_;
  int printerColumn_[3] = {0, 0, 0};  // per port: the paper does not move on a close
};

}  // namespace oxby
