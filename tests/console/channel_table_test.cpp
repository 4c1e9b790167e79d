#include "console/channel_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/file_system.h"
#include "console/run_time_error.h"
#include "support/scripted_terminal.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::ScriptedTerminal;
using testing::TempDir;
using testing::testDeviceTable;

constexpr int kCh = 1;

class ChannelTest : public ::testing::Test {
 protected:
  // The error code a call raises, or 0 when it raises none.
  template <typename F>
  static int codeOf(F&& call) {
    try {
      call();
    } catch (const RunTimeError& e) {
      EXPECT_NE(e.location, 0);
      return e.code;
    }
    return 0;
  }

  std::vector<double> readAll(const std::string& bytes) {
    dir.write("IN", bytes);
    channels.openChannel(kCh, "IN", ChannelMode::Input);
    std::vector<double> values;
    while (!channels.atEnd(kCh) && values.size() < 100) values.push_back(channels.readNumberField(kCh));
    channels.closeChannel(kCh);
    return values;
  }

  // The same through the whole-file reading the series loader uses.
  std::vector<double> readToEnd(const std::string& bytes) {
    dir.write("IN", bytes);
    channels.openChannel(kCh, "IN", ChannelMode::Input);
    bool more = false;
    std::vector<double> values = channels.readFieldsToEnd(kCh, 100, more);
    channels.closeChannel(kCh);
    EXPECT_FALSE(more);
    return values;
  }

  bool exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }

  TempDir dir;
  ScriptedTerminal terminal;
  Console console{terminal};
  ChannelTable channels{console, testDeviceTable()};
};

TEST_F(ChannelTest, NumericFieldsAndTheirTerminators) {
  const std::string longJunk(255, 'x');
  struct Case {
    std::string bytes;
    std::vector<double> values;
  };
  const std::vector<Case> cases = {
      {"   285.40\r\n    12.00\r\n", {285.4, 12}},
      {"7\r\n8", {7, 8}},                   // the last number has no line end
      {"", {}},                             // empty file: at its end at once
      {"1 2\r\n", {1, 2}},
      {"1,2\r\n", {1, 2}},
      {"\r\n", {0}},                        // a line holding only a line end
      {"5\r\n\r\n", {5, 0}},                // an empty line at the end adds a 0
      {"1\x1a" "2\r\n", {1}},               // the end-of-file mark ends the file
      {"1\r\n\n\n2", {1, 2}},               // CR takes every LF after it
      {"1\n\r2", {1, 2}},                   // LF takes one CR after it
      {"1\n\n\r2", {1, 0, 2}},              // LF LF leaves the CR: an empty field
      {"1 \t ,2", {1, 2}},                  // blanks and tabs, then the comma
      {"1  \t\r\n2", {1, 2}},
      {"1 x", {1, 0}},                      // after a blank, other text is the next field
      {"1 ,\r\n2", {1, 0, 2}},              // a blank takes one comma or one line end, not both
      {"1,\r\n2", {1, 0, 2}},               // a comma takes nothing after it
      {"1\r\r\n2", {1, 0, 2}},              // CR takes line feeds only
      {"\t5\r\n5\t6\r\n", {0, 5}},          // only code 32 is skipped; a tab is part of the field
      {"1 \x1a" "2", {1}},                  // the mark after a blank still ends the file
      {",5", {0, 5}},
      {"%1234567 \r\n%-100000 \r\n", {1234567, -100000}},  // the overflow form reads back
      {longJunk + "7\r\n", {0, 7}},         // a field ends after 255 characters
      {longJunk + "\r\n7\r\n", {0, 7}},     // exactly 255, then its own line end
      {longJunk.substr(1) + "\r\n7\r\n", {0, 7}},  // 254: a whole field
      {"%1234567\r\n5\r\n", {1234567, 5}},
      // Lines in the usual form and next to it, each followed by another line so that
      // the whole line is among the bytes read ahead.
      {"  -0.30\r\n   +5.\r\n  .5\r\n-.25\r\n0\r\n", {-0.3, 5, 0.5, -0.25, 0}},
      {"1.2.3\r\n12E2\r\n1-2\r\n7\r\n", {1.2, 1200, 1, 7}},
      {"1234567890123456.5\r\n123456789012345\r\n7\r\n", {1234567890123456.5, 123456789012345, 7}},
      {"   4.5\r\n\n\n6\r\n", {4.5, 6}},   // more line feeds after the CR LF
      {"   4.5 \r\n6\r\n", {4.5, 6}},      // a blank before the line end
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readAll(c.bytes), c.values) << "bytes: " << c.bytes.substr(0, 40);
    EXPECT_EQ(readToEnd(c.bytes), c.values) << "bytes: " << c.bytes.substr(0, 40);
  }

  // A series file longer than one read: the lines that straddle the reads count once.
  std::string series;
  std::vector<double> values;
  for (int i = 0; i < 100; ++i) {
    series += std::string(50, ' ') + std::to_string(100 + i) + ".25\r\n";
    values.push_back(100 + i + 0.25);
  }
  ASSERT_GT(series.size(), 4096u);
  EXPECT_EQ(readAll(series), values);
  EXPECT_EQ(readToEnd(series), values);

  // A CR LF that ends the first read exactly, with more line feeds in the next: the
  // line end takes them all, as it does within one read.
  std::string boundary = "     7\r\n";
  std::vector<double> boundaryValues = {7};
  while (boundary.size() < 4096) {
    boundary += std::string(50, ' ') + "1.25\r\n";
    boundaryValues.push_back(1.25);
  }
  ASSERT_EQ(boundary.size(), 4096u);
  boundary += "\n\n8\r\n";
  boundaryValues.push_back(8);
  EXPECT_EQ(readAll(boundary), boundaryValues);
  EXPECT_EQ(readToEnd(boundary), boundaryValues);
}

// The whole-file reading stops at its limit and says whether anything is left.
TEST_F(ChannelTest, ReadingToEndStopsAtTheLimit) {
  for (const int lines : {2, 3, 4, 5}) {
    SCOPED_TRACE(lines);
    std::string bytes;
    for (int i = 1; i <= lines; ++i) bytes += "     " + std::to_string(i) + ".50\r\n";
    dir.write("IN", bytes);
    channels.openChannel(kCh, "IN", ChannelMode::Input);
    bool more = false;
    const std::vector<double> values = channels.readFieldsToEnd(kCh, 3, more);
    channels.closeChannel(kCh);
    const std::vector<double> expected = {1.5, 2.5, 3.5};
    EXPECT_EQ(values, std::vector<double>(expected.begin(), expected.begin() + std::min(lines, 3)));
    EXPECT_EQ(more, lines > 3);
  }
}

TEST_F(ChannelTest, ReadingPastTheEndIsError62) {
  for (const std::string& bytes : {std::string(), std::string("   "), std::string("  \x1a" "5")}) {
    dir.write("IN", bytes);
    channels.openChannel(kCh, "IN", ChannelMode::Input);
    EXPECT_EQ(codeOf([&] { channels.readNumberField(kCh); }), kErrInputPastEnd) << bytes.size();
    channels.closeChannel(kCh);
  }
  // Blanks are characters: the end test does not skip them.
  dir.write("IN", "   ");
  channels.openChannel(kCh, "IN", ChannelMode::Input);
  EXPECT_FALSE(channels.atEnd(kCh));
}

TEST_F(ChannelTest, ChannelUseErrors) {
  dir.write("IN", "1\r\n");
  EXPECT_EQ(codeOf([&] { channels.writeText(3, "x"); }), kErrBadChannelNumber);
  EXPECT_EQ(codeOf([&] { channels.readNumberField(3); }), kErrBadChannelNumber);
  EXPECT_EQ(codeOf([&] { channels.atEnd(3); }), kErrBadChannelNumber);
  EXPECT_EQ(codeOf([&] { channels.endLine(3); }), kErrBadChannelNumber);
  EXPECT_EQ(codeOf([&] { channels.openChannel(kCh, "", ChannelMode::Output); }), kErrBadFileName);

  channels.openChannel(1, "IN", ChannelMode::Input);
  channels.openChannel(2, "OUT", ChannelMode::Output);
  EXPECT_EQ(codeOf([&] { channels.openChannel(2, "OTHER", ChannelMode::Output); }), kErrFileAlreadyOpen);
  EXPECT_EQ(codeOf([&] { channels.writeText(1, "x"); }), kErrBadFileMode);
  EXPECT_EQ(codeOf([&] { channels.readNumberField(2); }), kErrBadFileMode);
  EXPECT_EQ(codeOf([&] { channels.atEnd(2); }), kErrBadFileMode);
  channels.closeAllChannels();
  EXPECT_FALSE(channels.isOpen(1));
  EXPECT_FALSE(channels.isOpen(2));

  channels.openChannel(2, "kybd:", ChannelMode::Output);  // opening the keyboard is fine,
  EXPECT_EQ(codeOf([&] { channels.writeText(2, "x"); }), kErrBadFileMode);  // writing is not
  channels.closeChannel(2);
  channels.closeChannel(7);  // never opened: nothing happens
}

TEST_F(ChannelTest, HostErrorsBecomeTheirCodes) {
  std::filesystem::create_directory(dir.path() / "folder");
  dir.write("plain", "x");
  EXPECT_EQ(codeOf([&] { channels.openChannel(kCh, "MISSING", ChannelMode::Input); }), kErrFileNotFound);
  EXPECT_FALSE(exists("MISSING"));
  EXPECT_EQ(codeOf([&] { channels.openChannel(kCh, "nofolder/F", ChannelMode::Input); }), kErrPathNotFound);
  EXPECT_EQ(codeOf([&] { channels.openChannel(kCh, "nofolder/F", ChannelMode::Output); }), kErrPathNotFound);
  EXPECT_EQ(codeOf([&] { channels.openChannel(kCh, "plain/F", ChannelMode::Output); }), kErrPathNotFound);
  EXPECT_EQ(codeOf([&] { channels.openChannel(kCh, "folder", ChannelMode::Output); }), kErrAccessDenied);
  EXPECT_EQ(codeOf([&] { channels.openChannel(kCh, std::string(300, 'N'), ChannelMode::Output); }),
            kErrBadFileName);
  EXPECT_FALSE(channels.isOpen(kCh));

  channels.openChannel(kCh, "/dev/full", ChannelMode::Output);
  channels.writeText(kCh, "x");
  EXPECT_EQ(codeOf([&] { channels.writeHeldLines(); }), kErrDiskFull);
  channels.closeAllChannels();
}

TEST_F(ChannelTest, TheHostRefusingMoreFilesIs67) {
  // One open and close first: the undefined-behaviour checker looks up the file
  // layer's type once, and that lookup itself needs a free descriptor.
  channels.openChannel(kCh, "F", ChannelMode::Output);
  channels.closeChannel(kCh);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int probe = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(probe, 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(probe);  // every lower descriptor is taken
  ::close(probe);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  const int code = codeOf([&] { channels.openChannel(kCh, "F", ChannelMode::Output); });
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(code, kErrTooManyFiles);
}

TEST_F(ChannelTest, DiskFileLinesAreInTheFileBeforeTheProgramWaits) {
  dir.write("OUT", "old contents that must go");
  channels.openChannel(kCh, "OUT", ChannelMode::Output);
  EXPECT_EQ(dir.read("OUT"), "");  // emptied before the first line
  channels.writeNumber(kCh, 1989);
  channels.endLine(kCh);
  channels.writeText(kCh, "\f");
  EXPECT_EQ(dir.read("OUT"), "");  // held while the report is being made
  terminal.type("\r");
  console.inputText("Press Enter. ");
  EXPECT_EQ(dir.read("OUT"), " 1989 \r\n\f");
  // A fatal error now loses nothing that was copied.
  channels.writeText(kCh, "x");
  channels.abandonAllChannels();
  EXPECT_EQ(dir.read("OUT"), " 1989 \r\n\fx");

  // A close writes what is held, and a full medium shows there with the code of the
  // line that was held.
  channels.openChannel(kCh, "/dev/full", ChannelMode::Output);
  channels.writeText(kCh, "x");
  EXPECT_EQ(codeOf([&] { channels.closeChannel(kCh); }), kErrDiskFull);
  EXPECT_FALSE(channels.isOpen(kCh));
}

TEST_F(ChannelTest, DevicesGetEveryLineAtOnce) {
  channels.openChannel(kCh, "LPT1:", ChannelMode::Output);
  channels.writeText(kCh, "to the printer");
  EXPECT_EQ(dir.read("lpt1.out"), "to the printer");
  channels.closeChannel(kCh);
}

TEST_F(ChannelTest, DeviceNames) {
  channels.openChannel(1, "lpt2:", ChannelMode::Output);
  channels.writeText(1, "to port two");
  channels.endLine(1);
  channels.closeChannel(1);
  EXPECT_EQ(dir.read("lpt2.out"), "to port two\r\n");

  channels.openChannel(1, "LPT2", ChannelMode::Output);  // no colon: a disk file
  channels.closeChannel(1);
  EXPECT_TRUE(exists("LPT2"));

  channels.openChannel(1, "Null:anything", ChannelMode::Output);
  channels.writeText(1, "gone");
  channels.endLine(1);
  channels.closeChannel(1);

  channels.openChannel(1, "SCRN:", ChannelMode::Output);
  channels.writeText(1, "on screen");
  channels.writeNumber(1, -2.5);
  channels.endLine(1);
  channels.closeChannel(1);
  EXPECT_EQ(terminal.screen(), "on screen-2.5 \n");

  EXPECT_EQ(codeOf([&] { channels.openChannel(1, "SCRN:", ChannelMode::Input); }), kErrBadFileMode);
  for (const char* name : {"lpt2.out", "LPT2"}) EXPECT_TRUE(exists(name)) << name;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST_F(ChannelTest, PrinterPortWidthRule) {
  const std::string eighty(80, 'a');
  const std::string fifty(50, 'b');
  const std::string forty(40, 'c');
  const std::string hundred(100, 'd');
  channels.openChannel(2, "LPT1:", ChannelMode::Output);
  channels.writeText(2, eighty);
  channels.endLine(2);  // the automatic line end, then this one: an empty line
  channels.writeText(2, fifty);
  channels.writeText(2, forty);  // would pass column 80: a line end first
  channels.endLine(2);
  channels.writeText(2, hundred);  // longer than a line: broken at column 80 only
  channels.closeChannel(2);
  channels.openChannel(2, "LPT1:", ChannelMode::Output);
  channels.writeText(2, std::string(70, 'e'));  // the paper is still at column 20
  channels.closeChannel(2);
  EXPECT_EQ(dir.read("lpt1.out"), eighty + "\r\n\r\n" + fifty + "\r\n" + forty + "\r\n" + std::string(80, 'd') +
                                      "\r\n" + std::string(20, 'd') + "\r\n" + std::string(70, 'e'));
}

TEST_F(ChannelTest, PrinterIsReachedOnlyAtTheFirstWrite) {
  DeviceTable missing{{"/nonexistent/lp0", "/nonexistent/lp1", "/nonexistent/lp2"}, {"/nonexistent/ttyS0", ""}};
  ChannelTable host(console, missing);
  host.openChannel(2, "LPT1:", ChannelMode::Output);  // no test of the printer here
  host.closeChannel(2);
  host.openChannel(2, "LPT1:", ChannelMode::Output);
  EXPECT_EQ(codeOf([&] { host.writeText(2, "x"); }), kErrDeviceTimeout);
  host.closeAllChannels();
  EXPECT_EQ(codeOf([&] { host.openChannel(2, "COM1:", ChannelMode::Output); }), kErrDeviceUnavailable);
  EXPECT_FALSE(host.isOpen(2));
}

// The user is told which host device a failing port leads to; a file's error names
// no port.
TEST_F(ChannelTest, APortsErrorNamesThePortAndItsHostDevice) {
  DeviceTable missing{{"/nonexistent/lp0", "/nonexistent/lp1", "/nonexistent/lp2"}, {"/nonexistent/ttyS0", "/no/S1"}};
  ChannelTable host(console, missing);
  auto errorOf = [](auto&& call) {
    try {
      call();
    } catch (const RunTimeError& e) {
      return e;
    }
    return RunTimeError{0, 0};
  };
  struct Case {
    std::string name;
    int code;
    std::string port;
    std::string device;
  };
  const std::vector<Case> cases = {
      {"lpt2:", kErrDeviceTimeout, "LPT2:", "/nonexistent/lp1"},
      {"COM2:", kErrDeviceUnavailable, "COM2:", "/no/S1"},
      {"/nonexistent/report.txt", kErrPathNotFound, "", ""},
  };
  for (const Case& c : cases) {
    const RunTimeError e = errorOf([&] {
      host.openChannel(2, c.name, ChannelMode::Output);
      host.writeText(2, "x");
    });
    EXPECT_EQ(e.code, c.code) << c.name;
    EXPECT_EQ(e.port, c.port) << c.name;
    EXPECT_EQ(e.hostDevice, c.device) << c.name;
    host.abandonAllChannels();
  }
}

TEST_F(ChannelTest, PrinterFaultsThroughTheSeam) {
  HostFileSystem hostFiles;
  struct Case {
    int error;
    int code;
  };
  for (const Case c : {Case{EIO, kErrDeviceIoError}, Case{ENOSPC, kErrOutOfPaper}, Case{EAGAIN, kErrDeviceTimeout}}) {
    FaultyFileSystem files(hostFiles);
    ChannelTable faulty(console, testDeviceTable(), files);
    faulty.openChannel(2, "LPT3:", ChannelMode::Output);
    files.failOn(FileCall::Write, c.error);
    EXPECT_EQ(codeOf([&] { faulty.writeText(2, "x"); }), c.code) << c.error;
  }
}

TEST_F(ChannelTest, SerialPortLineSettingsAndLineEnd) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  DeviceTable ports = testDeviceTable();
  ports.com[1] = slave;
  ChannelTable host(console, ports);

  host.openChannel(2, "com2:", ChannelMode::Output);
  host.writeText(2, "AB");
  host.endLine(2);  // carriage return alone
  host.writeText(2, std::string(90, 'z'));  // no width rule
  host.endLine(2);

  const int probe = ::open(slave.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(probe, 0);
  termios line{};
  ASSERT_EQ(::tcgetattr(probe, &line), 0);
  // A pseudo terminal always keeps 8 bits without parity; the rest is set.
  EXPECT_TRUE(line.c_cflag & CSTOPB);
  EXPECT_TRUE(line.c_cflag & CLOCAL);
  EXPECT_EQ(::cfgetospeed(&line), static_cast<speed_t>(B300));
  EXPECT_FALSE(line.c_oflag & OPOST);  // the CR goes out as it is
  ::close(probe);
  const termios asked = serialLineSettings(termios{});
  EXPECT_EQ(asked.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  EXPECT_TRUE(asked.c_cflag & PARENB);
  EXPECT_FALSE(asked.c_cflag & PARODD);
  EXPECT_TRUE(asked.c_cflag & CSTOPB);
  EXPECT_EQ(::cfgetispeed(&asked), static_cast<speed_t>(B300));

  std::string received;
  char buffer[256];
  while (received.size() < 94) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  host.closeAllChannels();
  ::close(master);
  EXPECT_EQ(received, "AB\r" + std::string(90, 'z') + "\r");
}

class ReplaceTest : public ChannelTest {
 protected:
  void SetUp() override { dir.write("DATA", "old\r\n"); }

  void writeNew(ChannelTable& table) {
    table.openChannel(kCh, "DATA", ChannelMode::Replace);
    table.writeText(kCh, "new line one");
    table.endLine(kCh);
    table.writeText(kCh, "new line two");
    table.endLine(kCh);
  }

  std::vector<std::string> names() const {
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      all.push_back(entry.path().filename().string());
    }
    return all;
  }

  HostFileSystem hostFiles;
  FaultyFileSystem files{hostFiles};
  ChannelTable faulty{console, testDeviceTable(), files};
};

TEST_F(ReplaceTest, OldFileStaysUntilTheClose) {
  writeNew(channels);
  EXPECT_EQ(dir.read("DATA"), "old\r\n");
  channels.closeChannel(kCh);
  EXPECT_EQ(dir.read("DATA"), "new line one\r\nnew line two\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"DATA"});
}

TEST_F(ReplaceTest, AbandonedOrDestroyedWithoutCommitting) {
  writeNew(channels);
  channels.abandonAllChannels();
  EXPECT_EQ(dir.read("DATA"), "old\r\n");
  {
    ChannelTable shortLived(console, testDeviceTable());
    writeNew(shortLived);
  }
  EXPECT_EQ(dir.read("DATA"), "old\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"DATA"});
}

// A power cut right after a save must find the old file or the whole new one:
// the new file reaches the disk before its rename, and the rename itself before
// the save is taken as done.
TEST_F(ReplaceTest, TheNewFileIsSyncedBeforeItsRenameAndTheFolderAfter) {
  writeNew(faulty);
  faulty.closeChannel(kCh);
  ASSERT_EQ(dir.read("DATA"), "new line one\r\nnew line two\r\n");

  const std::vector<FileOperation>& ops = files.operations();
  auto last = [&](FileCall call, const std::string& path, std::size_t before) {
    long found = -1;
    for (std::size_t i = 0; i < before && i < ops.size(); ++i) {
      if (ops[i].call == call && ops[i].path == path) found = static_cast<long>(i);
    }
    return found;
  };
  std::size_t rename = 0;
  while (rename < ops.size() && ops[rename].call != FileCall::Rename) ++rename;
  ASSERT_LT(rename, ops.size());
  EXPECT_EQ(ops[rename].path, "DATA.TMP");
  EXPECT_EQ(ops[rename].to, "DATA");
  const long lastWrite = last(FileCall::Write, "DATA.TMP", rename);
  const long fileSynced = last(FileCall::Fsync, "DATA.TMP", rename);
  EXPECT_GE(lastWrite, 0);
  EXPECT_GT(fileSynced, lastWrite) << "the new file is synced after its last write, before the rename";
  EXPECT_GT(last(FileCall::Fsync, ".", ops.size()), static_cast<long>(rename)) << "the folder is synced after the rename";
}

TEST_F(ReplaceTest, FaultsKeepTheOldFile) {
  struct Case {
    const char* what;
    FileCall call;
    int error;
    int nth;
    std::size_t partial;
    int code;
  };
  const std::vector<Case> cases = {
      {"refused write", FileCall::Write, EACCES, 1, 0, kErrAccessDenied},
      {"medium full in the middle", FileCall::Write, ENOSPC, 3, 4, kErrDiskFull},
      {"write-protected at the open", FileCall::Open, EROFS, 1, 0, kErrWriteProtected},
      {"sync fails on the medium", FileCall::Fsync, EIO, 1, 0, kErrDiskMediaError},
      {"rename refused", FileCall::Rename, EACCES, 1, 0, kErrAccessDenied},
  };
  for (const Case& c : cases) {
    files.failOn(c.call, c.error, c.nth, c.partial);
    const int code = codeOf([&] {
      writeNew(faulty);
      faulty.closeChannel(kCh);
    });
    EXPECT_EQ(code, c.code) << c.what;
    EXPECT_FALSE(faulty.isOpen(kCh)) << c.what;
    EXPECT_EQ(dir.read("DATA"), "old\r\n") << c.what;
    EXPECT_EQ(names(), std::vector<std::string>{"DATA"}) << c.what;
  }
}

}  // namespace
}  // namespace oxby
