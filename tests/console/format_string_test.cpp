#include "console/format_string.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "console/run_time_error.h"

namespace oxby {
namespace {

struct LineCase {
  const char* format;
  std::vector<FormatItem> items;
  std::string line;
};

void expectLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) EXPECT_EQ(formatLine(c.format, c.items), c.line) << c.format;
}

TEST(FormatLine, ReportAndFileLines) {
  expectLines({
      {"######.##", {285.4}, "   285.40"},
      {"######.##", {-5.3}, "    -5.30"},
      {"######.##", {0.0}, "     0.00"},
      {"######.##", {1234567.0}, "%1234567 "},
      {"##.##", {9.999}, "10.00"},
      {"##.##", {-0.5}, "-0.50"},
      {"##", {12.5}, "13"},
      {"##", {99.5}, "%99.5 "},
      {"##.#", {-15.25}, "%-15.25 "},
      {"The S_&P 500 index now is #####.##", {294.87}, "The S&P 500 index now is   294.87"},
      {"###   \\  \\ #### #######.##", {3.0, std::string("Mar"), 1989.0, 3.45},
       "  3   Mar  1989       3.45"},
      {"& ####   ######.##", {std::string("Jan"), 1990.0, 301.35}, "Jan 1990      301.35"},
      {"Expected return is ##.# &", {-15.25, std::string("% per year.")},
       "Expected return is %-15.25  % per year."},
      {"Are you sure ######.## is correct?", {285.4}, "Are you sure    285.40 is correct?"},
      {"Predicted in 3 months:   #####.##     ## % Higher", {301.5, 4.0},
       "Predicted in 3 months:     301.50      4 % Higher"},
      {"###.# % &", {100.0, std::string("STOCKS")}, "100.0 % STOCKS"},
      // A stored single-precision value is laid out from its exact binary value.
      {"######.##", {static_cast<double>(1.005f)}, "     1.00"},
      {"######.##", {static_cast<double>(-5.3f)}, "    -5.30"},
  });
}

// The field rounds the sixteen-digit figure, halves away from zero; carries run
// through nines; a negative value keeps its sign even when it rounds to zero.
TEST(FormatLine, NumericFieldRounding) {
  expectLines({
      {"##.##", {0.125}, " 0.13"},
      {"##.##", {-0.125}, "-0.13"},
      {"##.##", {0.124}, " 0.12"},
      {"##", {2.5}, " 3"},
      {"##", {-2.5}, "-3"},
      {"##", {0.5}, " 1"},
      {"##", {0.49}, " 0"},
      {"##", {-0.3}, "-0"},
      {"##.##", {-0.001}, "-0.00"},
      {"##.##", {0.0}, " 0.00"},
      {"##.##", {-0.0}, " 0.00"},
      {"##.##", {-9.99}, "-9.99"},
      // -9.995 is held just below the half: its sixteen digits are 9.994999999999999.
      {"##.##", {-9.995}, "-9.99"},
      {"##.##", {-9.996}, "%-9.996 "},
      {"##.##", {-10.0}, "%-10 "},
      {"####", {999.5}, "1000"},
      {"###", {999.5}, "%999.5 "},
      {"#.###", {9.99951171875}, "%9.99951171875 "},
      {".##", {0.5}, ".50"},
      {".##", {0.999}, "%.999 "},
      {".##", {-0.5}, "%-.5 "},
      {"###.####", {0.05}, "  0.0500"},
      {"#.##", {1e-30}, "0.00"},
      {"#.##", {1e-300}, "0.00"},
      {"########", {1e7}, "10000000"},
      {"#######", {1e20}, "%1E+020 "},
      // 2.675 is held as 2.674999999999999822..., whose sixteen digits are 2.675000000000000:
      // the field shows what the plain format shows, and rounds that half up.
      {"#.##", {2.675}, "2.68"},
      // A sixteen-digit tie that went to the even digit is not rounded again from the binary value.
      {"#################.", {562949953421312.25}, "   562949953421312"},
      {"###############.#", {562949953421312.25}, "562949953421312.2"},
      {"###############.#", {562949953421312.75}, "562949953421312.8"},
  });
}

TEST(FormatLine, ValuesThatAreNotNumbersTakeTheOverflowForm) {
  const double inf = std::numeric_limits<double>::infinity();
  expectLines({
      {"x ######.## y", {inf}, "x %INF  y"},
      {"######.##", {-inf}, "%-INF "},
      {"######.##", {std::numeric_limits<double>::quiet_NaN()}, "%NAN "},
  });
}

TEST(FormatLine, TextFields) {
  expectLines({
      {"\\  \\|", {std::string("Mar")}, "Mar |"},
      {"\\  \\|", {std::string("March")}, "Marc|"},
      {"\\\\|", {std::string("March")}, "Ma|"},
      {"\\  \\|", {std::string()}, "    |"},
      {"[&]", {std::string("a rather long text of any length")}, "[a rather long text of any length]"},
      {"[&]", {std::string()}, "[]"},
      // A backslash that does not close over blanks is literal text.
      {"a\\b &", {std::string("x")}, "a\\b x"},
  });
}

TEST(FormatLine, LiteralText) {
  expectLines({
      {"S_&P _#_\\_._ &", {std::string("x")}, "S&P #\\. x"},
      // A point with no fraction position after it belongs to the field and widens it,
      // but only fraction digits bring a point into the figure.
      {"100% ##.", {5.0}, "100%   5"},
      {"##.|", {-5.0}, " -5|"},
      {"##.|", {-25.0}, "-25|"},
      {"##.|", {99.5}, "%99.5 |"},
      {"Dr. ##", {5.0}, "Dr.  5"},
      {"## end_", {1.0}, " 1 end_"},
  });
}

TEST(FormatString, PiecesCarryTheTextAfterTheirField) {
  EXPECT_EQ(formatPieces("<## a ## b>", {1.0, 2.0}), (std::vector<std::string>{"< 1 a ", " 2 b>"}));
  // After the last field the format string starts over, its leading text included.
  EXPECT_EQ(formatPieces("<## a ## b>", {1.0, 2.0, 3.0}), (std::vector<std::string>{"< 1 a ", " 2 b>", "< 3 a "}));
  EXPECT_EQ(formatLine("(&)", {std::string("a"), std::string("b")}), "(a)(b)");

  FormatString f("& = ##");
  EXPECT_EQ(f.formatText("x"), "x = ");
  EXPECT_EQ(f.formatNumber(7), " 7");
  EXPECT_EQ(f.formatText("y"), "y = ");
  EXPECT_EQ(f.formatItem(FormatItem{8.0}), " 8");
}

TEST(FormatString, WithoutAnyFieldShowsTheItemPlainAfterTheText) {
  EXPECT_EQ(formatPieces("total:", {3.0, std::string("x")}), (std::vector<std::string>{"total: 3 ", "total:x"}));
  EXPECT_EQ(formatLine("", {0.5}), " .5 ");
}

TEST(FormatString, AnItemOfTheWrongKindIsRunTimeError13) {
  struct Case {
    const char* format;
    FormatItem item;
    int location;
  };
  const std::vector<Case> cases = {
      {"a ## b", FormatItem{std::string("x")}, kLocTextAtNumericField},
      {"a & b", FormatItem{1.0}, kLocNumberAtTextField},
      {"a \\  \\ b", FormatItem{1.0}, kLocNumberAtTextField},
  };
  for (const Case& c : cases) {
    try {
      FormatString f(c.format);
      f.formatItem(c.item);
      ADD_FAILURE() << c.format << ": no error";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, kErrWrongItemKind) << c.format;
      EXPECT_EQ(e.location, c.location) << c.format;
    }
  }
  // The error is met at the second field, after the first piece was made.
  FormatString f("& ####");
  EXPECT_EQ(f.formatText("Jan"), "Jan ");
  EXPECT_THROW(f.formatText("1990"), RunTimeError);
}

}  // namespace
}  // namespace oxby
