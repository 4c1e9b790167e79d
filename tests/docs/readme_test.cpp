/*
 * Holds the README and the docs to what the repository really contains. The backtest tool and the
 * headline script run through the shell, and their table has to equal the one between the README's
 * markers; the same script must also refuse broken scores. The link test cuts the targets out of
 * each page and looks up their files and headings on disk. The commands use relative names, so a
 * TempDir has to exist before run() is called: the output lands where folder.read() looks for it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_session.h"

namespace {

using oxby::testing::readFile;

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The README's lines between its headline markers, without the blank lines that
// set the table apart from them.
std::string headlineOfReadme() {
  const std::vector<std::string> all = lines(readFile(kRoot / "README.md"));
  std::vector<std::string> table;
  bool inside = false;
  for (const std::string& line : all) {
    // The order of the three checks keeps both marker lines out of the table. A page without the
    // begin marker gives an empty string.
    if (line == "<!-- headline:end -->") break;
    if (inside) table.push_back(line);
    if (line == "<!-- headline:begin -->") inside = true;
  }
  while (!table.empty() && table.front().empty()) table.erase(table.begin());
  while (!table.empty() && table.back().empty()) table.pop_back();
  std::string text;
  for (const std::string& line : table) text += line + "\n";
  return text;
}

// std::system returns a wait status, not an exit code, so it is unpacked here. A shell that did
// not exit normally gives -1, which matches no code the tests expect.
int run(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Has to stay below kRoot: objects in one source file are initialized in the order they are
// defined.
const std::string kHeadline = (kRoot / "scripts/headline").string();

TEST(ReadmeHeadline, IsTheScriptsTableOfTheWholeTablesBacktest) {
  oxby::testing::TempDir folder;
  ASSERT_EQ(run(std::string(OXBY_TOOLS_DIR) + "/oxby-backtest -o out " + (kRoot / "data/source/us-monthly.csv").string() +
                " > /dev/null 2> errors.txt"),
            0)
      << folder.read("errors.txt");
  ASSERT_EQ(run(kHeadline + " out > headline.md 2> errors.txt"), 0) << folder.read("errors.txt");
  const std::string table = folder.read("headline.md");
  // The count also guards the comparison below, where an empty table would equal a README that has
  // lost its markers.
  EXPECT_EQ(lines(table).size(), 2u + 12u) << table;
  EXPECT_EQ(headlineOfReadme(), table);
}

TEST(ReadmeHeadline, ScriptRefusesScoresItCannotRead) {
  oxby::testing::TempDir folder;
  struct Case {
    const char* scores;  // nullptr: no scores file at all
    const char* message;
  } cases[] = {
      {nullptr, "headline: empty/backtest-scores.csv: no such file\n"},
      {"# oxby-backtest run x\n", "headline: empty/backtest-scores.csv: no header line\n"},
      {"# oxby-backtest run x\nmodel,period,baseline,months\nsp500_3m,out_of_sample,no_change,431\n",
       "headline: empty/backtest-scores.csv: no column mae\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Clears the scores file of the case before, or the case without one would find it.
    std::filesystem::remove_all(folder.path() / "empty");
    std::filesystem::create_directory(folder.path() / "empty");
    if (c.scores) folder.write("empty/backtest-scores.csv", c.scores);
    EXPECT_EQ(run(kHeadline + " empty > out.txt 2> errors.txt"), 1);
    EXPECT_EQ(folder.read("errors.txt"), c.message);
    EXPECT_EQ(folder.read("out.txt"), "");
  }
}

TEST(Readme, IsAPageAUserCanScan) { EXPECT_LE(lines(readFile(kRoot / "README.md")).size(), 200u); }

// The headings of a Markdown file as the anchors a link names them by.
std::vector<std::string> anchors(const std::filesystem::path& file) {
  std::vector<std::string> result;
  for (const std::string& line : lines(readFile(file))) {
    // A heading needs a blank after its last #, so a line such as "#!/bin/sh" is passed over.
    if (!line.starts_with("#") || line.find("# ") == std::string::npos) continue;
    std::string anchor;
    for (char ch : line.substr(line.find("# ") + 2)) {
      // Punctuation is dropped while each blank becomes a hyphen: "## Data & Files" gives
      // "data--files".
      if (std::isalnum(static_cast<unsigned char>(ch))) anchor += static_cast<char>(std::tolower(ch));
      else if (ch == ' ' || ch == '-') anchor += '-';
    }
    result.push_back(anchor);
  }
  return result;
}

// The targets of the Markdown links `[text](target)` of a page: a target runs to the
// closing bracket and holds no blank.
std::vector<std::string> linkTargets(const std::string& text) {
  std::vector<std::string> targets;
  for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const std::size_t begin = at + 2;
    std::size_t end = begin;
    while (end < text.size() && text[end] != ')' && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    // A target that stopped at a blank or at the end of the text is no link, and neither is an
    // empty one.
    if (end < text.size() && text[end] == ')' && end > begin) targets.push_back(text.substr(begin, end - begin));
  }
  return targets;
}

TEST(Readme, LinksLeadToFilesAndHeadingsThatExist) {
  std::vector<std::filesystem::path> pages = {kRoot / "README.md", kRoot / "data/README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(kRoot / "docs"))
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  for (const auto& page : pages) {
    const std::string text = readFile(page);
    ASSERT_FALSE(text.empty()) << page;
    for (const std::string& target : linkTargets(text)) {
      if (target.starts_with("http://") || target.starts_with("https://")) continue;
      SCOPED_TRACE(page.string() + ": " + target);
      const std::size_t hash = target.find('#');
      // "#setup" means the page itself; "../README.md#setup" is taken from the page's own folder.
      // Without a # the whole target is the file, as substr then runs to the end.
      const std::filesystem::path file = hash == 0 ? page : page.parent_path() / target.substr(0, hash);
      // A missing file ends the test, since its headings could not be read; a missing heading lets
      // the other links be checked.
      ASSERT_TRUE(std::filesystem::exists(file));
      if (hash != std::string::npos) {
        const std::vector<std::string> headings = anchors(file);
        EXPECT_NE(std::find(headings.begin(), headings.end(), target.substr(hash + 1)), headings.end());
      }
    }
  }
}

}  // namespace
