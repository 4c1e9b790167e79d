#include "console/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace oxby {
namespace {

// What a message shows of a name: printable ASCII and whole UTF-8 characters as they
// are, every other byte as \xHH, so no name can move the cursor, set a colour or the
// window title, or start a line of its own on the user's terminal.
TEST(PrintableText, ShowsEveryByteThatIsNoCharacterEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"SP500 line 2: \"five\"", "SP500 line 2: \"five\""},
      {"\x1b[2J\x07", "\\x1B[2J\\x07"},
      {"\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},  // a window title
      {"a\nrm -rf ~ #", "a\\x0Arm -rf ~ #"},      // a line of its own
      {std::string("a\0b\r\n\t\x7f", 7), "a\\x00b\\x0D\\x0A\\x09\\x7F"},
      {"Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\x88", "Z\xc3\xbcrich \xe2\x82\xac \xf0\x9f\x93\x88"},  // UTF-8 stays
      {"\xdf\xbf \xe0\xa0\x80 \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf", "\xdf\xbf \xe0\xa0\x80 \xf0\x90\x80\x80 \xf4\x8f\xbf\xbf"},
      {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},   // a C1 control in UTF-8
      {"\xff\xfe \xc3", "\\xFF\\xFE \\xC3"},  // not UTF-8, or cut short
      {"\xe2\x82", "\\xE2\\x82"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},    // a surrogate
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // past U+10FFFF
      // Overlong forms: a character written with more bytes than it needs, which a
      // careless decoder turns into the control or the slash it hides.
      {"\xc0\xaf \xc1\xbf", "\\xC0\\xAF \\xC1\\xBF"},
      {"\xe0\x80\x9b", "\\xE0\\x80\\x9B"},
      {"\xe0\x9f\xbf", "\\xE0\\x9F\\xBF"},
      {"\xf0\x80\x80\x9b", "\\xF0\\x80\\x80\\x9B"},
      {"\xf0\x8f\xbf\xbf", "\\xF0\\x8F\\xBF\\xBF"},
  };
  for (const Case& c : cases) EXPECT_EQ(printableText(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace oxby
