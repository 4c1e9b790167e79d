// Every code of the fatal error report is explained twice: in a line on standard
// error and in the ERRORS section of the manual page.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "console/fatal_error_report.h"

namespace oxby {
namespace {

std::string sourceFile(const std::string& name) {
  std::ifstream in(std::string(OXBY_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The whole number that follows each `before` in the text, where one does.
std::set<int> numbersAfter(const std::string& text, const std::string& before) {
  std::set<int> numbers;
  for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    const std::size_t from = at + before.size();
    const std::size_t to = text.find_first_not_of("0123456789", from);
    if (to != from && to != std::string::npos) numbers.insert(std::stoi(text.substr(from, to - from)));
  }
  return numbers;
}

TEST(ErrorCodes, EveryCodeIsExplainedOnStandardErrorAndInTheManualPage) {
  // The codes as the program declares them, so a new code cannot go unexplained.
  const std::string header = sourceFile("src/console/run_time_error.h");
  const std::size_t codes = header.find("enum ErrorCode");
  ASSERT_NE(codes, std::string::npos);
  const std::set<int> declared = numbersAfter(header.substr(codes, header.find("};", codes) - codes), " = ");
  ASSERT_EQ(declared.size(), 18u);

  const std::vector<int> explained = fatalErrorCodes();
  EXPECT_EQ(std::set<int>(explained.begin(), explained.end()), declared);
  for (int code : declared) EXPECT_FALSE(errorCodeMeaning(code).empty()) << code;
  EXPECT_TRUE(errorCodeMeaning(0).empty());

  const std::string page = sourceFile("man/oxby.1");
  const std::size_t from = page.find("\n.SH ERRORS\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
  EXPECT_EQ(numbersAfter(section, "\n.B "), declared);
}

}  // namespace
}  // namespace oxby
