#include "table/table_gaps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oxby {
namespace {

constexpr SeriesId kSp500 = 1;
constexpr SeriesId kPrime = 2;
constexpr SeriesId kCpi = 5;
constexpr SeriesId kUnemp = 6;

// Six months of 2025. Consumer prices miss one month, unemployment two in a row,
// the prime rate starts late and the P/E stops early: only the first two are gaps.
const std::string kTable =
    "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n"
    "2025-07,6339.39,,4.25,4.90,323.05,4.20,1.22,28.10\n"
    "2025-08,6460.26,,4.12,4.88,323.98,4.30,1.21,28.30\n"
    "2025-09,6688.46,7.38,3.92,4.70,324.80,,1.18,\n"
    "2025-10,6840.20,7.00,3.82,4.58,,,1.16,\n"
    "2025-11,6849.09,7.00,3.78,4.67,324.13,4.60,1.16,\n"
    "2025-12,6845.50,6.81,3.64,4.79,324.05,,1.15,\n";

TEST(TableGaps, FindsOnlyBlanksWithValuesOnBothSides) {
  const MonthlyTable table = parseMonthlyTable(kTable, "t.csv");
  const std::vector<TableGap> expected = {
      {kCpi, monthKey(2025, 10)}, {kUnemp, monthKey(2025, 9)}, {kUnemp, monthKey(2025, 10)}};
  EXPECT_EQ(findTableGaps(table), expected);
  EXPECT_EQ(gapText(expected[0]), "cpi 2025-10");

  // A data set ending in 2025-11 reads consumer prices and unemployment to 2025-09
  // only; one ending in 2025-08 needs no gap at all.
  const std::vector<TableGap> toNovember = {{kUnemp, monthKey(2025, 9)}};
  EXPECT_EQ(findTableGaps(table, monthKey(2025, 7), monthKey(2025, 11)), toNovember);
  EXPECT_TRUE(findTableGaps(table, monthKey(2025, 7), monthKey(2025, 10)).empty());
}

TEST(TableGaps, FillsAlongTheLineBetweenNeighboursHalfUp) {
  MonthlyTable table = parseMonthlyTable(kTable, "t.csv");
  const std::vector<TableGap> filled = fillTableGaps(table);
  EXPECT_EQ(filled, findTableGaps(parseMonthlyTable(kTable, "t.csv")));
  auto field = [&](SeriesId s, int month) {
    return table.rows[static_cast<std::size_t>(monthKey(2025, month) - table.firstMonth)].fields[s - 1];
  };
  // (324.80 + 324.13) / 2 = 324.465: a half cent, rounded up.
  EXPECT_EQ(field(kCpi, 10), "324.47");
  // From 4.30 to 4.60 over three steps.
  EXPECT_EQ(field(kUnemp, 9), "4.40");
  EXPECT_EQ(field(kUnemp, 10), "4.50");
  // Blanks at the ends of a series stay blank, and values are untouched.
  EXPECT_EQ(field(kPrime, 7), "");
  EXPECT_EQ(field(kUnemp, 12), "");
  EXPECT_EQ(field(kSp500, 10), "6840.20");
  EXPECT_TRUE(findTableGaps(table).empty());
  EXPECT_TRUE(fillTableGaps(table).empty());
}

// A filled value exactly half a cent between two cents is rounded up, also where
// its binary form lies a hair below the half (1.005 is 1.00499999...).
TEST(TableGaps, AnExactHalfCentRoundsUp) {
  struct Case {
    const char* before;
    const char* after;
    const char* filled;
  };
  const Case cases[] = {
      {"1.00", "1.01", "1.01"}, {"8.50", "8.51", "8.51"}, {"2.00", "2.01", "2.01"},
      {"1.01", "1.00", "1.01"}, {"4.30", "4.34", "4.32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before) + " to " + c.after);
    MonthlyTable table = parseMonthlyTable(std::string("month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n") +
                                               "2025-07,1,1,1,1,1,1,1," + c.before + "\n2025-08,1,1,1,1,1,1,1,\n" +
                                               "2025-09,1,1,1,1,1,1,1," + c.after + "\n",
                                           "t.csv");
    fillTableGaps(table);
    EXPECT_EQ(table.field(8, monthKey(2025, 8)), c.filled);
  }
}

TEST(TableGaps, RefusesToFillNextToAValueThatIsNotANumber) {
  std::string text = kTable;
  text.replace(text.find("324.80"), 6, "32x.80");
  MonthlyTable table = parseMonthlyTable(text, "t.csv");
  try {
    fillTableGaps(table);
    FAIL() << "filled next to a non-number";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.message.rfind("t.csv line 4, column 6 (cpi): \"32x.80\" is not a number", 0), 0u) << error.message;
  }
}

}  // namespace
}  // namespace oxby
