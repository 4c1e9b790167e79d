// Every code of the fatal error report is explained twice: in a line on standard
// error and in the ERRORS section of the manual page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

std::set<int> numbersMatching(const std::string& text, const std::regex& pattern) {
  std::set<int> numbers;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    numbers.insert(std::stoi((*it)[1].str()));
  }
  return numbers;
}

TEST(ErrorCodes, EveryCodeIsExplainedOnStandardErrorAndInTheManualPage) {
  // The codes as the program declares them, so a new code cannot go unexplained.
  const std::set<int> declared =
      numbersMatching(sourceFile("src/console/run_time_error.h"), std::regex(R"(kErr\w+ = (\d+),)"));
  ASSERT_EQ(declared.size(), 18u);

  const std::vector<int> explained = fatalErrorCodes();
  EXPECT_EQ(std::set<int>(explained.begin(), explained.end()), declared);
  for (int code : declared) EXPECT_FALSE(errorCodeMeaning(code).empty()) << code;
  EXPECT_TRUE(errorCodeMeaning(0).empty());

  const std::string page = sourceFile("man/oxby.1");
  const std::size_t from = page.find("\n.SH ERRORS\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
  EXPECT_EQ(numbersMatching(section, std::regex(R"(\n\.TP[^\n]*\n\.B (\d+)\n)")), declared);
}

}  // namespace
}  // namespace oxby
