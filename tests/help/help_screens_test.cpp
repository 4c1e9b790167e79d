#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/run_time_error.h"
#include "output/output_destination.h"
#include "shell/actions.h"
#include "shell/maker.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

const std::string kMenu =
    "\f\n"
    "          HELP MENU\n"
    " \n"
    "1) INTRODUCTION\n"
    "2) ADDING DATA\n"
    "3) GETTING A FORECAST\n"
    "4) THE ECONOMETRIC MODELS\n"
    "5) ABOUT ASSET ALLOCATION\n"
    "6) HOW TO EDIT DATA FILES\n"
    "7) ADJUST FILE TO NEW BASELINE\n"
    "8) HOW TO PLAY WHAT IF GAMES\n"
    "9) RETURN TO MAIN MENU\n"
    " \n";
const std::string kPrompt = "Please Choose (1 to 9) ";
const std::string kPause = "Press Enter to continue.";

const std::string kHeadings[9] = {
    "",
    "     Introduction to OXBY's capabilities",
    "              ADDING DATA",
    "        GETTING A FORECAST",
    "         THE ECONOMETRIC MODELS",
    "          ABOUT ASSET ALLOCATION",
    "           EDITING DATA FILES",
    "          ADJUST FILE TO NEW BASELINE",
    "          HOW TO PLAY WHAT IF GAMES",
};

// Lines of every page screen, from its heading (or first line) to its closing blank.
const std::vector<int> kScreenLines[9] = {{}, {17}, {18, 10}, {15}, {16}, {21}, {14}, {15}, {13}};

std::vector<std::string> splitScreens(const std::string& transcript) {
  std::vector<std::string> screens;
  std::size_t pos = 0;
  while ((pos = transcript.find('\f', pos)) != std::string::npos) {
    const std::size_t next = transcript.find('\f', pos + 1);
    screens.push_back(transcript.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
    pos = next;
  }
  return screens;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::size_t leadingBlanks(const std::string& line) {
  const std::size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? line.size() : n;
}

TEST(HelpMenu, DrawsTheMenuAndLeavesOnNine) {
  TestSession s("9\r");
  showHelp(s.state);
  EXPECT_EQ(s.screen(), kMenu + kPrompt + "9\n");
}

TEST(HelpMenu, ChoicesRoundToTheEvenNeighbour) {
  struct Case {
    std::string answer;
    int page;  // 0: the prompt is asked again on the same screen; 9: the help is left
  };
  const Case cases[] = {
      {"8.5", 8}, {"8.6", 9}, {"0.5", 0}, {"1.5", 2}, {"2.5", 2}, {"3.5", 4}, {"", 0},
      {"0", 0},   {"-3", 0},  {"abc", 0}, {"10", 9},  {"99", 9},  {"1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("answer \"" + c.answer + "\"");
    if (c.page == 9) {
      TestSession s(c.answer + "\r");
      showHelp(s.state);
      EXPECT_EQ(s.screen(), kMenu + kPrompt + c.answer + "\n");
    } else if (c.page == 0) {
      TestSession s(c.answer + "\r9\r");
      showHelp(s.state);
      EXPECT_EQ(s.screen(), kMenu + kPrompt + c.answer + "\n" + kPrompt + "9\n");
    } else {
      TestSession s(c.answer + "\r\r\r9\r");
      showHelp(s.state);
      const std::vector<std::string> screens = splitScreens(s.screen());
      ASSERT_GE(screens.size(), 3u);
      EXPECT_EQ(splitLines(screens[1]).at(1), kHeadings[c.page]);
    }
  }
}

TEST(HelpPages, EveryPageIsReachableAndFitsTheScreen) {
  for (int page = 1; page <= 8; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::vector<int>& counts = kScreenLines[page];
    TestSession s(std::to_string(page) + "\r" + std::string(counts.size(), '\r') + "9\r");
    showHelp(s.state);
    EXPECT_TRUE(s.terminal.allKeysUsed());

    const std::vector<std::string> screens = splitScreens(s.screen());
    ASSERT_EQ(screens.size(), counts.size() + 2);
    EXPECT_EQ(screens.front(), kMenu + kPrompt + std::to_string(page) + "\n");
    // After a page the help menu comes back, freshly drawn.
    EXPECT_EQ(screens.back(), kMenu + kPrompt + "9\n");

    for (std::size_t k = 0; k < counts.size(); ++k) {
      std::vector<std::string> lines = splitLines(screens[k + 1]);
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ(lines.front(), "\f");
      EXPECT_EQ(lines.back(), kPause);
      const std::vector<std::string> text(lines.begin() + 1, lines.end() - 1);
      EXPECT_EQ(static_cast<int>(text.size()), counts[k]);
      // The clearing line, the text and the prompt on a 25-row screen.
      EXPECT_LE(text.size() + 2, 25u);

      std::size_t first = 0;
      if (k == 0) {
        EXPECT_EQ(text.at(0), kHeadings[page]);
        EXPECT_EQ(text.at(1), " ");
        first = 2;
      }
      EXPECT_EQ(leadingBlanks(text.at(first)), 5u) << "a page body opens a paragraph";
      EXPECT_EQ(text.back(), " ");
      for (std::size_t i = first; i + 1 < text.size(); ++i) {
        const std::string& line = text[i];
        EXPECT_LE(line.size(), 58u) << line;
        EXPECT_NE(line.back(), ' ') << line;
        const std::size_t blanks = leadingBlanks(line);
        EXPECT_TRUE(blanks == 0 || blanks == 5 || (page == 1 && blanks == 10)) << line;
      }
    }
  }
}

TEST(HelpPages, IntroductionEndsWithTheMakersAddress) {
  TestSession s("1\r\r9\r");
  showHelp(s.state);
  const std::string indent(10, ' ');
  const std::string address = indent + std::string(kMakerName) + "\n" + indent + std::string(kMakerStreet) + "\n" +
                              indent + std::string(kMakerCity) + "\n \n" + kPause + "\n";
  EXPECT_NE(s.screen().find(address), std::string::npos);
}

TEST(HelpPages, AddingDataWaitsForEnterOnBothScreens) {
  // The first Enter only turns to the second screen, so the 9 is taken by its pause
  // and the help is still waiting at its menu when the keys run out.
  TestSession s("2\r\r9\r");
  EXPECT_THROW(showHelp(s.state), ProgramExit);
  EXPECT_EQ(splitScreens(s.screen()).size(), 4u);
}

TEST(HelpPages, NothingReachesTheReportChannel) {
  TempDir dir;
  TestSession s("6\rreport.txt\r1\r\r2\r\r\r3\r\r4\r\r5\r\r6\r\r7\r\r8\r\r9\r");
  chooseOutputDestination(s.state);
  ASSERT_TRUE(s.state.output.copyOn);
  showHelp(s.state);
  EXPECT_TRUE(s.terminal.allKeysUsed());
  s.channels.closeAllChannels();
  EXPECT_EQ(dir.read("report.txt"), "");
}

}  // namespace
}  // namespace oxby
