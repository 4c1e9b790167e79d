#include "store/input_file.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;

// Only plain files are read; files far past any table of monthly data are refused
// once the limit is passed, with the reason; a file within it is read whole.
TEST(InputFile, ReadsWithinTheLimitsAndRefusesBeyondThem) {
  TempDir dir;
  const std::string longLine(kMaxInputLineBytes + 1, 'x');
  const std::string longestLine(kMaxInputLineBytes, 'x');
  std::string big;
  while (big.size() <= kMaxInputFileBytes) big += std::string(99, '1') + "\n";
  dir.write("long-line", "month\n1\n" + longLine + "\n");
  dir.write("longest-line", longestLine + "\n" + longestLine);
  dir.write("big", big);
  std::string crOnly;
  while (crOnly.size() <= kMaxInputLineBytes) crOnly += "2001-01,1366.01\r";
  dir.write("cr-only", crOnly);
  dir.write("cr-only-short", "DATE,RATE\r2001-01,5.15\r");
  dir.write("cr-lf", "DATE,RATE\r\n2001-01,5.15\r\n");
  dir.write("cr-at-end", "DATE,RATE\r");
  const std::string notPlain = "it is not a plain file (a named pipe, a device or a folder)";
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
  std::filesystem::create_symlink("pipe", dir.path() / "link-to-pipe");
  std::filesystem::create_symlink("longest-line", dir.path() / "link-to-file");
  std::filesystem::create_directory(dir.path() / "folder");
  struct Case {
    std::string path;
    std::string error;  // empty: read whole
  };
  const Case cases[] = {
      // Refused at once, never waited on: a named pipe with no writer would hold the
      // open for ever, a device may never end.
      {"pipe", notPlain},
      {"link-to-pipe", notPlain},
      {"/dev/zero", notPlain},
      {"folder", notPlain},
      {"link-to-file", ""},
      {"cr-only", "its line ends are CR only; save it with LF or CR LF line ends"},
      {"cr-only-short", "its line ends are CR only; save it with LF or CR LF line ends"},
      {"cr-lf", ""},
      {"cr-at-end", ""},
      {"long-line", "line 3 is longer than 4096 bytes; this is not a file of monthly data"},
      {"big", "larger than 16 MiB; this is not a file of monthly data"},
      {"missing", "No such file or directory"},
      {"longest-line", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const InputFile in = readInputFile(c.path);
    EXPECT_EQ(in.error, c.error);
    if (c.error.empty()) {
      EXPECT_TRUE(in.bytes == dir.read(c.path));
    } else {
      EXPECT_TRUE(in.bytes.empty()) << "nothing is kept of a refused file";
    }
  }
}

}  // namespace
}  // namespace oxby
