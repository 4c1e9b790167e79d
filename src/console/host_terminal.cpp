#include "console/host_terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace oxby {

// Escape sequences this terminal sends:
//   ESC [ H ESC [ 2 J   clear the screen and home the cursor
//   ESC [ ? 7 l / h     auto-margin off while the program runs, on again at the end:
//                       the console ends lines after column 80 itself
//   ESC [ A, ESC [ 80 G  up one row, to column 80 (erasing across a wrapped echo)
namespace {

// The settings found at start, for the signal handlers: tcsetattr, tcflush, fcntl
// and write are async-signal-safe, so the terminal is restored even when the program
// is killed.
struct termios gSaved;
volatile std::sig_atomic_t gRaw = 0;

// The screen bytes not yet written: one fixed block, so that a signal handler can
// still write out what the program showed before it ends. Only the program itself
// empties the block; a handler only moves its start.
char gScreen[8192];
volatile std::sig_atomic_t gScreenStart = 0;  // written already
volatile std::sig_atomic_t gScreenEnd = 0;    // held in all
// Set while the program writes the held screen itself: a handler then leaves the
// block alone, since part of it may be on its way out already.
volatile std::sig_atomic_t gWriting = 0;

// The first reason the program's own writes to the screen failed (a full medium, a
// pipe whose reader has gone), 0 while every byte went out. Handlers never set it.
int gScreenError = 0;

void noteScreenError(int e) {
  if (gScreenError == 0) gScreenError = e;
}

constexpr char kMarginOff[] = "\x1b[?7l";
constexpr char kMarginOn[] = "\x1b[?7h";

void writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The screen is gone; nothing sensible is left to do with the bytes but to say
      // so once the program ends.
      noteScreenError(n < 0 ? errno : ENOSPC);
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

// What standard output takes at once, for a signal handler: a pipe nobody reads or a
// terminal stopped with Ctrl-S must not hold the program. Gives the bytes written.
std::size_t writeWithoutWaiting(const char* data, std::size_t size) {
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (flags < 0) return 0;
  const bool blocking = (flags & O_NONBLOCK) == 0;
  if (blocking && ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) != 0) return 0;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The flag belongs to the open file, which the shell shares: it is put back at once.
  if (blocking) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
  return done;
}

void writeHeldScreen() {
  gWriting = 1;
  while (gScreenStart < gScreenEnd) {
    ssize_t n = ::write(STDOUT_FILENO, gScreen + gScreenStart, static_cast<std::size_t>(gScreenEnd - gScreenStart));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      noteScreenError(n < 0 ? errno : ENOSPC);
      break;
    }
    gScreenStart = gScreenStart + static_cast<std::sig_atomic_t>(n);
  }
  gScreenStart = 0;
  gScreenEnd = 0;
  gWriting = 0;
}

// From a signal handler: what the user would have seen next, as far as it can be
// written at once; the rest stays held for the program to write when it goes on.
void writeHeldScreenFromHandler() {
  if (gWriting) return;
  const std::sig_atomic_t start = gScreenStart;
  const std::sig_atomic_t end = gScreenEnd;
  if (start >= end) return;
  const std::size_t n = writeWithoutWaiting(gScreen + start, static_cast<std::size_t>(end - start));
  gScreenStart = start + static_cast<std::sig_atomic_t>(n);
}

void leaveRaw() {
  if (!gRaw) return;
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
  if (::isatty(STDOUT_FILENO)) writeAll(kMarginOn, sizeof kMarginOn - 1);
  gRaw = 0;
}

// From a signal handler: the settings first, at once (TCSAFLUSH would wait for the
// terminal's output to drain), so that nothing after them can leave the terminal raw;
// keys typed ahead are dropped as on the normal way out. Then the held screen and the
// margin, each only as far as they can be written without waiting.
void leaveRawFromHandler() {
  const bool wasRaw = gRaw != 0;
  if (wasRaw) {
    ::tcflush(STDIN_FILENO, TCIFLUSH);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &gSaved);
    gRaw = 0;
  }
  writeHeldScreenFromHandler();
  if (wasRaw && ::isatty(STDOUT_FILENO)) writeWithoutWaiting(kMarginOn, sizeof kMarginOn - 1);
}

struct termios rawSettings() {
  struct termios raw = gSaved;
  raw.c_iflag &= static_cast<tcflag_t>(~(BRKINT | ICRNL | INPCK | ISTRIP | IXON));
  raw.c_oflag &= static_cast<tcflag_t>(~OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON | IEXTEN));  // ISIG stays: Ctrl-C still interrupts
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

void enterRaw() {
  const struct termios raw = rawSettings();
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    gRaw = 1;
    if (::isatty(STDOUT_FILENO)) writeAll(kMarginOff, sizeof kMarginOff - 1);
  }
}

void enterRawFromHandler() {
  const struct termios raw = rawSettings();
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0) {
    gRaw = 1;
    if (::isatty(STDOUT_FILENO)) writeWithoutWaiting(kMarginOff, sizeof kMarginOff - 1);
  }
}

// The terminal is put back, then the signal's own default action ends the program
// (a fault's core dump included): the signal stays blocked until the handler returns.
void onTerminatingSignal(int sig) {
  leaveRawFromHandler();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void onStop(int) {
  const int saved = errno;
  leaveRawFromHandler();
  std::signal(SIGTSTP, SIG_DFL);
  std::raise(SIGTSTP);
  errno = saved;
}

void onContinue(int) {
  const int saved = errno;
  std::signal(SIGTSTP, onStop);
  enterRawFromHandler();
  errno = saved;
}

// The signals whose default action ends the program, sent by a user, the system or
// another program, or raised by a fault: each puts the terminal back before the
// program ends. (Ctrl-\ sends SIGQUIT, since the keyboard's signal keys stay on.)
constexpr int kTerminatingSignals[] = {SIGINT,  SIGQUIT, SIGTERM,   SIGHUP,  SIGABRT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,  SIGFPE,
                                       SIGILL,  SIGTRAP, SIGSYS,    SIGPWR};

}  // namespace

HostTerminal::HostTerminal()
    : inputIsTerminal_(::isatty(STDIN_FILENO) == 1),
      outputIsTerminal_(::isatty(STDOUT_FILENO) == 1),
      decoder_([this](bool afterEsc) { return readByte(afterEsc); }) {
  // A report copied into a pipe whose reader has gone, or a file grown past the
  // host's size limit, fails at the write with an error code the program reports,
  // instead of ending the program on the spot.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (inputIsTerminal_ && ::tcgetattr(STDIN_FILENO, &gSaved) == 0) {
    for (int sig : kTerminatingSignals) std::signal(sig, onTerminatingSignal);
    std::signal(SIGTSTP, onStop);
    std::signal(SIGCONT, onContinue);
    enterRaw();
  }
}

HostTerminal::~HostTerminal() { restore(); }

void HostTerminal::restore() {
  flush();
  leaveRaw();
  giveBackUnreadInput();
}

int HostTerminal::readAheadByte() {
  if (inputStart_ == inputEnd_) {
    ssize_t n;
    do {
      n = ::read(STDIN_FILENO, input_, sizeof input_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return KeyDecoder::kEnd;
    inputStart_ = 0;
    inputEnd_ = static_cast<std::size_t>(n);
  }
  return static_cast<unsigned char>(input_[inputStart_++]);
}

// A key is ready when the byte read ahead is one by itself: not a line feed that may
// end a CR LF pair, nor an ESC that may start a sequence.
bool HostTerminal::hasKeyReady() const {
  if (inputStart_ == inputEnd_ || decoder_.hasPendingByte()) return false;
  const char next = input_[inputStart_];
  return next != '\n' && next != '\x1b';
}

// Standard input is left where the program stopped reading, as when it read byte by
// byte, so a script that goes on reading the same file gets the rest.
void HostTerminal::giveBackUnreadInput() {
  if (inputStart_ == inputEnd_) return;
  ::lseek(STDIN_FILENO, -static_cast<off_t>(inputEnd_ - inputStart_), SEEK_CUR);
  inputStart_ = inputEnd_ = 0;
}

int HostTerminal::readByte(bool afterEsc) {
  if (!inputIsTerminal_) return readAheadByte();
  // After an ESC on a terminal wait about 100 ms: a sequence's next byte comes at
  // once, a lone Esc key has nothing after it.
  const bool briefWait = afterEsc && inputIsTerminal_ && gRaw;
  struct termios wait{};
  if (briefWait) {
    ::tcgetattr(STDIN_FILENO, &wait);
    struct termios brief = wait;
    brief.c_cc[VMIN] = 0;
    brief.c_cc[VTIME] = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &brief);
  }
  unsigned char byte = 0;
  ssize_t n;
  do {
    n = ::read(STDIN_FILENO, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (briefWait) ::tcsetattr(STDIN_FILENO, TCSANOW, &wait);
  if (n == 1) return byte;
  if (n == 0 && briefWait) return KeyDecoder::kNoByte;
  return KeyDecoder::kEnd;
}

int HostTerminal::readKey() {
  if (!hasKeyReady()) flush();
  return decoder_.readKey();
}

void HostTerminal::write(std::string_view bytes) {
  if (static_cast<std::size_t>(gScreenEnd) + bytes.size() > sizeof gScreen) flush();
  if (bytes.size() > sizeof gScreen) {
    writeAll(bytes.data(), bytes.size());
    return;
  }
  std::memcpy(gScreen + gScreenEnd, bytes.data(), bytes.size());
  gScreenEnd = gScreenEnd + static_cast<std::sig_atomic_t>(bytes.size());
}

void HostTerminal::clearScreen() {
  if (outputIsTerminal_) {
    write("\x1b[H\x1b[2J");
  } else {
    write("\f");
  }
}

std::string_view HostTerminal::lineEnd() const { return outputIsTerminal_ ? "\r\n" : "\n"; }

void HostTerminal::flush() { writeHeldScreen(); }

int HostTerminal::screenError() const { return gScreenError; }

ScreenSize HostTerminal::screenSize() const {
  struct winsize size{};
  if (!outputIsTerminal_ || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

}  // namespace oxby
