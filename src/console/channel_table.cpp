#include "console/channel_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "console/console.h"
#include "console/file_system.h"
#include "console/host_errors.h"
#include "console/number_text.h"
#include "console/print_spooler.h"
#include "console/run_time_error.h"

namespace oxby {

namespace {

// Locations of the fatal error report for the channel layer.
constexpr int kLocOpen = 7401;
constexpr int kLocWriteText = 7402;
constexpr int kLocWriteNumber = 7403;
constexpr int kLocEndLine = 7404;
constexpr int kLocReadField = 7405;
constexpr int kLocAtEnd = 7406;
constexpr int kLocClose = 7407;

constexpr int kMaxChannelNumber = 255;
constexpr std::size_t kMaxFieldLength = 255;
constexpr int kEndOfFileMark = 26;
constexpr int kNoChar = -1;
constexpr std::size_t kReadChunk = 4096;
constexpr int kPrinterWidth = 80;
constexpr int kNewFileMode = 0666;
constexpr std::size_t kHeldBytesLimit = 1 << 16;

enum class ChannelKind { DiskFile, Keyboard, Screen, Null, Printer, Serial };

struct DeviceName {
  std::string_view name;
  ChannelKind kind;
  int port;
};

constexpr std::array<DeviceName, 8> kDeviceNames{{
    {"KYBD:", ChannelKind::Keyboard, 0},
    {"SCRN:", ChannelKind::Screen, 0},
    {"NULL:", ChannelKind::Null, 0},
    {"LPT1:", ChannelKind::Printer, 0},
    {"LPT2:", ChannelKind::Printer, 1},
    {"LPT3:", ChannelKind::Printer, 2},
    {"COM1:", ChannelKind::Serial, 0},
    {"COM2:", ChannelKind::Serial, 1},
}};

// The device a name starts with, compared without regard to case.
std::optional<DeviceName> deviceNamed(std::string_view name) {
  if (name.size() < 5) return std::nullopt;
  for (const DeviceName& d : kDeviceNames) {
    if (sameNameInAnyCase(name.substr(0, 5), d.name)) return d;
  }
  return std::nullopt;
}

[[noreturn]] void raise(int code, int location) { throw RunTimeError{code, location}; }

}  // namespace

class Channel {
 public:
  int number = 0;
  ChannelKind kind = ChannelKind::DiskFile;
  ChannelMode mode = ChannelMode::Output;
  std::string path;       // the disk file or host device
  std::string writePath;  // the temporary file of a Replace channel
  int fd = -1;            // -1 for a printer port until the first write
  int port = 0;
  // A printer port that reaches the system's print spooler: the command, and the
  // report copy that becomes its print job when the channel closes.
  std::vector<std::string> spooler;
  std::string job;

  // Output to a disk file: lines held back until the program next waits for a key
  // or the channel closes, and the place that wrote the first of them.
  std::string pending;
  int pendingLocation = 0;

  // Input channels: bytes read ahead, and the read position among them.
  std::string buffer;
  std::size_t position = 0;
  bool endOfFile = false;

  bool writesTemporary() const { return mode == ChannelMode::Replace; }
  // A report copied to a file is written in one piece; devices get every line at
  // once, and the data files are written and checked piece by piece.
  bool holdsLines() const { return kind == ChannelKind::DiskFile && mode == ChannelMode::Output; }
  HostAccess access() const {
    switch (kind) {
      case ChannelKind::Printer: return HostAccess::Printer;
      case ChannelKind::DiskFile: return HostAccess::File;
      default: return HostAccess::Device;
    }
  }
};

// An error on a channel; one on a port names the port and the host device behind it.
RunTimeError errorOn(const Channel& ch, int code, int location) {
  RunTimeError error{code, location};
  if (ch.kind == ChannelKind::Printer || ch.kind == ChannelKind::Serial) {
    for (const DeviceName& d : kDeviceNames) {
      if (d.kind == ch.kind && d.port == ch.port) error.port = d.name;
    }
    error.hostDevice = ch.path;
  }
  return error;
}

[[noreturn]] void raiseOn(const Channel& ch, int code, int location) { throw errorOn(ch, code, location); }

// The printer ports reach the system's print spooler where there is one (almost no
// computer has a parallel port now), and their device only where there is none.
DeviceTable hostDeviceTable() {
  DeviceTable table{{"/dev/lp0", "/dev/lp1", "/dev/lp2"}, {"/dev/ttyS0", "/dev/ttyS1"}};
  const std::array<std::vector<std::string>, 3> spoolers = systemPrintSpoolers();
  std::copy(spoolers.begin(), spoolers.end(), std::begin(table.lptSpooler));
  return table;
}

ChannelTable::ChannelTable(Console& screen, DeviceTable devices)
    : screen_(screen),
      devices_(std::move(devices)),
      ownFiles_(std::make_unique<HostFileSystem>()),
      files_(ownFiles_.get()) {
  screen_.setBeforeKeyboardWait([this] { writeHeldLines(); });
}

ChannelTable::ChannelTable(Console& screen, DeviceTable devices, FileSystem& files)
    : screen_(screen), devices_(std::move(devices)), files_(&files) {
  screen_.setBeforeKeyboardWait([this] { writeHeldLines(); });
}

// Nothing is committed on the way out: a Replace channel still open here was never
// finished by its owner.
ChannelTable::~ChannelTable() {
  screen_.setBeforeKeyboardWait({});
  abandonAllChannels();
}

bool ChannelTable::namesDevice(std::string_view name) { return deviceNamed(name).has_value(); }

std::string ChannelTable::temporaryName(std::string_view path) { return std::string(path) + ".TMP"; }

void ChannelTable::checkNewChannel(int number, std::string_view name) const {
  if (number < 1 || number > kMaxChannelNumber) raise(kErrBadChannelNumber, kLocOpen);
  if (open_.count(number) != 0) raise(kErrFileAlreadyOpen, kLocOpen);
  if (name.empty() || name.find('\0') != std::string_view::npos) raise(kErrBadFileName, kLocOpen);
}

void ChannelTable::openChannel(int number, std::string_view name, ChannelMode mode) {
  checkNewChannel(number, name);

  auto ch = std::make_unique<Channel>();
  ch->number = number;
  ch->mode = mode;

  if (const std::optional<DeviceName> device = deviceNamed(name)) {
    // Devices are written only; a Replace request on one is plain output.
    if (mode == ChannelMode::Input) raise(kErrBadFileMode, kLocOpen);
    ch->mode = ChannelMode::Output;
    ch->kind = device->kind;
    ch->port = device->port;
    if (ch->kind == ChannelKind::Printer) {
      ch->spooler = devices_.lptSpooler[ch->port];
      ch->path = ch->spooler.empty() ? devices_.lpt[ch->port] : commandText(ch->spooler);
    }
    if (ch->kind == ChannelKind::Serial) {
      ch->path = devices_.com[ch->port];
      // Non-blocking, so that a port without carrier cannot hang the open; the line
      // setting then turns on local mode and blocking writes.
      int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
      if (devices_.createFiles) flags |= O_CREAT | O_APPEND;
      if (int e = files_->open(ch->path, flags, kNewFileMode, ch->fd)) {
        raiseOn(*ch, errorCodeForHostError(e, HostAccess::SerialOpen), kLocOpen);
      }
      if (int e = files_->setSerialLine(ch->fd)) {
        files_->close(ch->fd);
        raiseOn(*ch, errorCodeForHostError(e, HostAccess::SerialOpen), kLocOpen);
      }
    }
    open_[number] = std::move(ch);
    return;
  }

  ch->kind = ChannelKind::DiskFile;
  ch->path = std::string(name);
  int flags = O_CLOEXEC;
  std::string target = ch->path;
  HostAccess access = HostAccess::File;
  switch (mode) {
    case ChannelMode::Input:
      // Left non-blocking: a plain file reads the same, and a named pipe put in a data
      // file's place fails at the read instead of waiting for a writer.
      flags |= O_RDONLY | O_NONBLOCK;
      access = HostAccess::FileToRead;
      break;
    case ChannelMode::Output: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case ChannelMode::Replace:
      flags |= O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
      ch->writePath = temporaryName(ch->path);
      target = ch->writePath;
      break;
  }
  if (int e = files_->open(target, flags, kNewFileMode, ch->fd)) {
    // A missing file is 53 only when its folder is there; otherwise the path is wrong.
    if (access == HostAccess::FileToRead && !files_->exists(folderOf(ch->path))) access = HostAccess::File;
    raise(errorCodeForHostError(e, access), kLocOpen);
  }
  if (ch->writesTemporary()) keepPermissions(*ch);
  open_[number] = std::move(ch);
}

// The file is opened without emptying it, so a file that is refused loses nothing;
// only a plain file is cut to length (a pipe or a device has no length to cut).
bool ChannelTable::openOutputChannelUnless(int number, std::string_view name, const OpenedFileCheck& refused) {
  checkNewChannel(number, name);
  if (deviceNamed(name)) {
    openChannel(number, name, ChannelMode::Output);
    return true;
  }
  auto ch = std::make_unique<Channel>();
  ch->number = number;
  ch->mode = ChannelMode::Output;
  ch->kind = ChannelKind::DiskFile;
  ch->path = std::string(name);
  bool made = false;
  int e = files_->open(ch->path, O_WRONLY | O_CLOEXEC, 0, ch->fd);
  if (e == ENOENT) {
    e = files_->open(ch->path, O_WRONLY | O_CREAT | O_CLOEXEC, kNewFileMode, ch->fd);
    made = e == 0;
  }
  if (e != 0) raise(errorCodeForHostError(e, HostAccess::File), kLocOpen);
  OpenedFile opened{ch->fd, {}};
  e = ::fstat(ch->fd, &opened.status) == 0 ? 0 : errno;
  if (e == 0) {
    if (const std::optional<std::string> refusedAs = refused(opened)) {
      files_->close(ch->fd);
      if (made) files_->unlink(*refusedAs);
      return false;
    }
    if (S_ISREG(opened.status.st_mode) && ::ftruncate(ch->fd, 0) != 0) e = errno;
  }
  if (e != 0) {
    files_->close(ch->fd);
    raise(errorCodeForHostError(e, HostAccess::File), kLocOpen);
  }
  open_[number] = std::move(ch);
  return true;
}

// The new file takes the permission bits of the one it replaces: a write-protected
// data file stays write-protected after a save.
void ChannelTable::keepPermissions(Channel& ch) {
  const FileInfo old = files_->inspect(ch.path);
  if (old.kind != FileKind::Plain) return;
  if (int e = files_->changeMode(ch.fd, old.mode)) {
    discard(ch);
    raise(errorCodeForHostError(e, HostAccess::File), kLocOpen);
  }
}

Channel& ChannelTable::channelFor(int number, int location) {
  auto it = open_.find(number);
  if (it == open_.end()) raise(kErrBadChannelNumber, location);
  return *it->second;
}

Channel& ChannelTable::writableChannel(int number, int location) {
  Channel& ch = channelFor(number, location);
  if (ch.mode == ChannelMode::Input || ch.kind == ChannelKind::Keyboard) raise(kErrBadFileMode, location);
  return ch;
}

Channel& ChannelTable::readableChannel(int number, int location) {
  Channel& ch = channelFor(number, location);
  if (ch.mode != ChannelMode::Input) raise(kErrBadFileMode, location);
  return ch;
}

bool ChannelTable::isOpen(int number) const { return open_.count(number) != 0; }

// Hands the bytes to the host, or holds them for a report file. A write that stores
// fewer bytes than given is retried with the rest; one that stores nothing is a full
// medium.
void ChannelTable::send(Channel& ch, std::string_view bytes, int location) {
  if (!ch.spooler.empty()) {
    ch.job.append(bytes);
    return;
  }
  if (ch.holdsLines()) {
    if (ch.pending.empty()) ch.pendingLocation = location;
    ch.pending.append(bytes);
    if (ch.pending.size() >= kHeldBytesLimit) writeHeld(ch);
    return;
  }
  writeThrough(ch, bytes, location);
}

void ChannelTable::writeThrough(Channel& ch, std::string_view bytes, int location) {
  while (!bytes.empty()) {
    std::size_t written = 0;
    int e = files_->write(ch.fd, bytes, written);
    if (e == 0 && written == 0) e = ENOSPC;
    if (e != 0) {
      const RunTimeError error = errorOn(ch, errorCodeForHostError(e, ch.access()), location);
      // A half-written temporary is never left behind for a later commit; the
      // channel goes with it.
      if (ch.writesTemporary()) {
        discard(ch);
        open_.erase(ch.number);
      }
      throw error;
    }
    bytes.remove_prefix(written);
  }
}

// A failed write shows as the error of the line that was held: the report names the
// place that produced the output.
void ChannelTable::writeHeld(Channel& ch) {
  if (ch.pending.empty()) return;
  const std::string bytes = std::move(ch.pending);
  ch.pending.clear();
  writeThrough(ch, bytes, ch.pendingLocation);
}

void ChannelTable::writeHeldLines() {
  for (auto& [number, ch] : open_) writeHeld(*ch);
}

void ChannelTable::openPrinter(Channel& ch, int location) {
  if (!ch.spooler.empty()) return;  // the spooler is reached when the channel closes
  int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  if (devices_.createFiles) flags |= O_CREAT | O_APPEND;
  if (int e = files_->open(ch.path, flags, kNewFileMode, ch.fd)) {
    ch.fd = -1;
    raiseOn(ch, errorCodeForHostError(e, HostAccess::Printer), location);
  }
}

// A port with nothing printed sends no job: no blank page for a copy that stayed empty.
void ChannelTable::sendPrintJobOf(Channel& ch, int location) {
  if (ch.job.empty()) return;
  const std::string job = std::move(ch.job);
  ch.job.clear();
  if (const int e = sendPrintJob(ch.spooler, job)) {
    raiseOn(ch, e > 0 ? errorCodeForHostError(e, HostAccess::Printer) : kErrDeviceTimeout, location);
  }
}

void ChannelTable::writeText(int number, std::string_view text) {
  Channel& ch = writableChannel(number, kLocWriteText);
  switch (ch.kind) {
    case ChannelKind::Screen: screen_.printText(text); return;
    case ChannelKind::Null:
    case ChannelKind::Keyboard: return;
    case ChannelKind::DiskFile:
    case ChannelKind::Serial: send(ch, text, kLocWriteText); return;
    case ChannelKind::Printer: {
      if (ch.fd < 0) openPrinter(ch, kLocWriteText);
      int& column = printerColumn_[ch.port];
      const int n = static_cast<int>(std::min<std::size_t>(text.size(), kPrinterWidth + 1));
      std::string out;
      if (column + n > kPrinterWidth && n <= kPrinterWidth) {
        out += "\r\n";
        column = 0;
      }
      for (char c : text) {
        out += c;
        if (++column == kPrinterWidth) {
          out += "\r\n";
          column = 0;
        }
      }
      send(ch, out, kLocWriteText);
      return;
    }
  }
}

void ChannelTable::writeNumber(int number, double v) {
  Channel& ch = writableChannel(number, kLocWriteNumber);
  if (ch.kind == ChannelKind::Screen) {
    screen_.printNumber(v);
    return;
  }
  writeText(number, plainNumberText(v));
}

void ChannelTable::endLine(int number) {
  Channel& ch = writableChannel(number, kLocEndLine);
  switch (ch.kind) {
    case ChannelKind::Screen: screen_.endLine(); return;
    case ChannelKind::Null:
    case ChannelKind::Keyboard: return;
    case ChannelKind::DiskFile: send(ch, "\r\n", kLocEndLine); return;
    case ChannelKind::Serial: send(ch, "\r", kLocEndLine); return;
    case ChannelKind::Printer:
      if (ch.fd < 0) openPrinter(ch, kLocEndLine);
      printerColumn_[ch.port] = 0;
      send(ch, "\r\n", kLocEndLine);
      return;
  }
}

// Replace: every byte is already written and checked; make it durable, put it in
// place of the old file, and make the new name durable too.
void ChannelTable::commit(Channel& ch, int location) {
  int e = files_->fsync(ch.fd);
  const int closed = files_->close(ch.fd);
  ch.fd = -1;
  if (e == 0) e = closed;
  if (e == 0) {
    e = files_->rename(ch.writePath, ch.path);
    if (e == 0) {
      ch.writePath.clear();
      int folder = -1;
      e = files_->open(folderOf(ch.path), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, folder);
      if (e == 0) {
        e = files_->fsync(folder);
        files_->close(folder);
      }
    }
  }
  if (e != 0) {
    discard(ch);
    raise(errorCodeForHostError(e, HostAccess::File), location);
  }
}

void ChannelTable::discard(Channel& ch) {
  if (ch.fd >= 0) files_->close(ch.fd);
  ch.fd = -1;
  if (ch.writesTemporary() && !ch.writePath.empty()) files_->unlink(ch.writePath);
  ch.writePath.clear();
}

void ChannelTable::closeChannel(int number) {
  auto it = open_.find(number);
  if (it == open_.end()) return;
  std::unique_ptr<Channel> ch = std::move(it->second);
  open_.erase(it);
  if (ch->writesTemporary()) {
    commit(*ch, kLocClose);
    return;
  }
  if (!ch->spooler.empty()) {
    sendPrintJobOf(*ch, kLocClose);
    return;
  }
  if (ch->fd < 0) return;
  try {
    writeHeld(*ch);
  } catch (const RunTimeError&) {
    files_->close(ch->fd);
    throw;
  }
  const int e = files_->close(ch->fd);
  ch->fd = -1;
  // A delayed write error shows at the close; for a file that was only read it
  // does not matter.
  if (e != 0 && ch->mode != ChannelMode::Input) raiseOn(*ch, errorCodeForHostError(e, ch->access()), kLocClose);
}

void ChannelTable::closeAllChannels() {
  std::optional<RunTimeError> first;
  while (!open_.empty()) {
    try {
      closeChannel(open_.begin()->first);
    } catch (const RunTimeError& error) {
      if (!first) first = error;
    }
  }
  if (first) throw *first;
}

void ChannelTable::abandonAllChannels() {
  for (auto& [number, ch] : open_) {
    // A report file keeps what was copied before the program ended, and a printer
    // prints it.
    try {
      writeHeld(*ch);
      sendPrintJobOf(*ch, kLocClose);
    } catch (const RunTimeError&) {
    }
    discard(*ch);
  }
  open_.clear();
}

int ChannelTable::peek(Channel& ch, std::size_t ahead, int location) {
  if (ch.position + ahead < ch.buffer.size()) return static_cast<unsigned char>(ch.buffer[ch.position + ahead]);
  return peekAfterReading(ch, ahead, location);
}

int ChannelTable::peekAfterReading(Channel& ch, std::size_t ahead, int location) {
  while (ch.position + ahead >= ch.buffer.size() && !ch.endOfFile) {
    if (ch.position > kReadChunk) {
      ch.buffer.erase(0, ch.position);
      ch.position = 0;
    }
    char chunk[kReadChunk];
    std::size_t got = 0;
    if (int e = files_->read(ch.fd, chunk, sizeof chunk, got)) raise(errorCodeForHostError(e, HostAccess::File), location);
    if (got == 0) ch.endOfFile = true;
    ch.buffer.append(chunk, got);
  }
  if (ch.position + ahead >= ch.buffer.size()) return kNoChar;
  return static_cast<unsigned char>(ch.buffer[ch.position + ahead]);
}

void ChannelTable::consume(Channel& ch, std::size_t n) { ch.position += n; }

namespace {

bool endsField(int k) { return k == kNoChar || k == kEndOfFileMark || k == ',' || k == ' ' || k == '\r' || k == '\n'; }

// The line every data file is made of, blanks, a plain decimal number and CR LF, when
// it lies wholly among the bytes read ahead (with the byte after it, which must not be
// another line feed): read in one pass. Where the line ends, or nullptr for any other
// line, which the general reading takes.
const char* usualLine(const char* p, const char* end, double& value) {
  while (p < end && *p == ' ') ++p;
  p = readPlainDecimal(p, end, value);
  if (p == nullptr || end - p < 3 || p[0] != '\r' || p[1] != '\n' || p[2] == '\n') return nullptr;
  return p + 2;
}

}  // namespace

double ChannelTable::readNumberField(int number) { return readField(readableChannel(number, kLocReadField)); }

double ChannelTable::readField(Channel& ch) {
  const char* const ahead = ch.buffer.data() + ch.position;
  const char* const end = ch.buffer.data() + ch.buffer.size();
  double value = 0;
  if (const char* next = usualLine(ahead, end, value)) {
    consume(ch, static_cast<std::size_t>(next - ahead));
    return value;
  }
  auto next = [&] {
    if (ch.position < ch.buffer.size()) return static_cast<int>(static_cast<unsigned char>(ch.buffer[ch.position]));
    return peekAfterReading(ch, 0, kLocReadField);
  };

  while (next() == ' ') consume(ch, 1);
  int c = next();
  if (c == kNoChar || c == kEndOfFileMark) raise(kErrInputPastEnd, kLocReadField);

  std::string field;
  for (;;) {
    c = next();
    if (endsField(c)) break;
    if (field.size() == kMaxFieldLength) {
      c = kNoChar;  // the rest is the next field; nothing is consumed
      break;
    }
    field += static_cast<char>(c);
    consume(ch, 1);
  }

  auto lineEnd = [&](int first) {
    consume(ch, 1);
    if (first == '\n' && (next() == '\r' || next() == '\n')) consume(ch, 1);
    while (next() == '\n') consume(ch, 1);
  };
  switch (c) {
    case ',': consume(ch, 1); break;
    case ' ':
      while (next() == ' ' || next() == '\t') consume(ch, 1);
      c = next();
      if (c == ',') consume(ch, 1);
      if (c == '\r' || c == '\n') lineEnd(c);
      break;
    case '\r':
    case '\n': lineEnd(c); break;
    default: break;
  }

  return parseStoredValue(field).value;
}

bool ChannelTable::atEnd(int number) { return atEndOf(readableChannel(number, kLocAtEnd)); }

bool ChannelTable::atEndOf(Channel& ch) {
  const int c = peek(ch, 0, kLocAtEnd);
  return c == kNoChar || c == kEndOfFileMark;
}

// The usual lines among the bytes read ahead, taken in one sweep.
void ChannelTable::takeUsualLines(Channel& ch, std::vector<double>& values, std::size_t limit) {
  const char* const start = ch.buffer.data();
  const char* const end = start + ch.buffer.size();
  const char* p = start + ch.position;
  double value = 0;
  while (values.size() < limit) {
    const char* const next = usualLine(p, end, value);
    if (next == nullptr) break;
    values.push_back(value);
    p = next;
  }
  ch.position = static_cast<std::size_t>(p - start);
}

std::vector<double> ChannelTable::readFieldsToEnd(int number, std::size_t limit, bool& more) {
  Channel& ch = readableChannel(number, kLocReadField);
  std::vector<double> values;
  values.reserve(limit);
  for (;;) {
    takeUsualLines(ch, values, limit);
    if (values.size() >= limit || atEndOf(ch)) break;
    values.push_back(readField(ch));
  }
  more = !atEndOf(ch);
  return values;
}

}  // namespace oxby
