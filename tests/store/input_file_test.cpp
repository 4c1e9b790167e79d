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
  struct Case {
    std::string path;
    std::string error;  // empty: read whole
  };
  const Case cases[] = {
      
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

TEST(InputFile, MessagesShowUnprintableBytesEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"SP500 line 2: \"five\"", "SP500 line 2: \"five\""},
      {"\x1b[2J\x07", "\\x1B[2J\\x07"},
      {std::string("a\0b\r\n\t\x7f", 7), "a\\x00b\\x0D\\x0A\\x09\\x7F"},
      {"Z\xc3\xbcrich \xe2\x82\xac", "Z\xc3\xbcrich \xe2\x82\xac"},  // UTF-8 letters stay
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                            // a C1 control in UTF-8
      {"\xff\xfe \xc3", "\\xFF\\xFE \\xC3"},                           // not UTF-8, or cut short
      {"\xc0\xaf \xed\xa0\x80", "\\xC0\\xAF \\xED\\xA0\\x80"},          // overlong, surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(printableText(c.text), c.shown);
}

}  // namespace
}  // namespace oxby
