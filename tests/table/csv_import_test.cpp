/*
 * Checks the way from a monthly CSV table to the nine data files, first through the library calls
 * and then through the built oxby-import. The CsvImport tests parse a table, build a data set for
 * a range of months, turn it into named byte strings and write these to a folder. The ImportTool
 * tests run the program in a temporary folder and compare exit status, messages and the files left
 * behind. Messages are mostly compared whole, so a change of wording in the import has to be made
 * here too. Two tests also read the committed source table and so depend on its contents.
 */
#include "table/data_set.h"
#include "table/folder_files.h"
#include "table/table_gaps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model/series_catalogue.h"
#include "store/data_folder.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::readFile;
using testing::runImport;
using testing::TempDir;

// Empty when equal, else the first line that differs: a data file mismatch then
// reads as one line, not as two whole files.
std::string firstDifference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return "";
  std::istringstream a(actual), e(expected);
  std::string la, le;
  for (int line = 1;; ++line) {
    // Both texts move on one line in every round, even when one has already ended, so that line
    // numbers stay in step.
    const bool moreA = static_cast<bool>(std::getline(a, la));
    const bool moreE = static_cast<bool>(std::getline(e, le));
    // getline drops the LF, so "a" and "a\n" run out together without a differing line; only their
    // ends can differ then.
    if (!moreA && !moreE) return "the line ends differ";
    // The second condition catches a text that merely stops early. For "a\n" against "a\n\n" the
    // second round leaves both strings empty, and only the results of getline tell them apart.
    if (la != le || moreA != moreE) return "line " + std::to_string(line) + ": the file has \"" + la + "\" where the import gives \"" + le + "\"";
  }
}

// Five months of 2001; the columns in another order than the series, an extra
// column, CR LF line ends and a blank line at the end, as spreadsheets write them.
const std::string kSmallTable =
    "Month,cpi,unemp,sp500,prime,tbill,tbond,note,spdivm,sppem\r\n"
    "2001-01,175.10,4.20,1366.01,9.05,5.15,5.54,x,1.17,25.30\r\n"
    "2001-02,175.80,4.20,1239.94,8.50,4.88,5.45,,1.27,24.10\r\n"
    "2001-03,176.20,4.30,1160.33,8.32,4.42,5.34,,1.32,22.78\r\n"
    "2001-04, 176.90 ,4.40,1249.46,7.80,3.87,5.65,,1.30,24.50\r\n"
    "2001-05,,,1255.82,7.24,3.62,5.78,,1.26,25.00\r\n"
    "\r\n";

// Follows one small table through parsing, building and formatting. The column "note", which is no
// series, must be passed over, and the others found by their header names, since their order is
// not that of the series.
TEST(CsvImport, BuildsTheNineFilesOfARange) {
  const MonthlyTable table = parseMonthlyTable(kSmallTable, "small.csv");
  EXPECT_EQ(table.firstMonth, monthKey(2001, 1));
  EXPECT_EQ(table.lastMonth(), monthKey(2001, 5));

  // Consumer prices and unemployment stop two months early, so their empty May is
  // never read.
  const DataSet data = buildDataSet(table, monthKey(2001, 1), monthKey(2001, 5));
  EXPECT_EQ(data.startYear, 2001);
  EXPECT_EQ(data.series[kSP500 - 1].size(), 5u);
  EXPECT_EQ(data.series[kCPI - 1].size(), 3u);
  EXPECT_EQ(data.series[kUnemp - 1].size(), 3u);
  EXPECT_EQ(data.series[kSPPEM - 1].back(), 25.00f);

  const auto files = dataSetFiles(data);
  ASSERT_EQ(files.size(), 9u);
  // Every value line is the number with two decimals, right-aligned in nine characters, then CR
  // LF: 1366.01 takes two spaces before it and 9.05 five. ISTYR holds only the start year between
  // two spaces.
  const std::pair<std::string, std::string> expected[] = {
      {"ISTYR", " 2001 \r\n"},
      {"SP500", "  1366.01\r\n  1239.94\r\n  1160.33\r\n  1249.46\r\n  1255.82\r\n"},
      {"PRIME", "     9.05\r\n     8.50\r\n     8.32\r\n     7.80\r\n     7.24\r\n"},
      {"TBILL", "     5.15\r\n     4.88\r\n     4.42\r\n     3.87\r\n     3.62\r\n"},
      {"TBOND", "     5.54\r\n     5.45\r\n     5.34\r\n     5.65\r\n     5.78\r\n"},
      {"CPI", "   175.10\r\n   175.80\r\n   176.20\r\n"},
      {"UNEMP", "     4.20\r\n     4.20\r\n     4.30\r\n"},
      {"SPDIVM", "     1.17\r\n     1.27\r\n     1.32\r\n     1.30\r\n     1.26\r\n"},
      {"SPPEM", "    25.30\r\n    24.10\r\n    22.78\r\n    24.50\r\n    25.00\r\n"},
  };
  // Files are looked up by name, so their order in the list is free.
  for (const auto& [name, bytes] : expected) {
    bool found = false;
    for (const auto& file : files) {
      if (file.first != name) continue;
      found = true;
      EXPECT_EQ(file.second, bytes) << name;
    }
    // Without this a file absent from the list would pass, as its bytes would never be compared.
    EXPECT_TRUE(found) << name;
  }
}

// Faults in the table's shape and months are found by parseMonthlyTable itself, before any range
// is chosen. Each case spoils one thing and expects the exact message.
TEST(CsvImport, RefusesBadTablesNamingLineAndColumn) {
  const std::string header = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n";
  const std::string jan = "2001-01,1366.01,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n";
  const std::string feb = "2001-02,1239.94,8.50,4.88,5.45,175.80,4.20,1.27,24.10\n";
  const std::string mar = "2001-03,1160.33,8.32,4.42,5.34,176.20,4.30,1.32,22.78\n";
  struct Case {
    std::string csv;
    std::string message;
  };
  const Case cases[] = {
      {"", "t.csv: the file is empty"},
      {header, "t.csv: the table holds no months"},
      {"month,sp500,prime,tbill,tbond,unemp,spdivm,sppem\n" + jan, "t.csv line 1: the header has no column \"cpi\""},
      {"month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem,cpi\n",
       "t.csv line 1: column \"cpi\" appears twice"},
      {header + jan + "2001-02,1239.94,8.50,4.88,5.45,175.80\n",
       "t.csv line 3, column 7 (unemp): missing (the row has only 6 columns)"},
      // A field put in shifts every value after it: refused, never read by position.
      {header + jan + "2001-02,6,1239.94,8.50,4.88,5.45,175.80,4.20,1.27,24.10\n",
       "t.csv line 3, column 10: the row has 10 fields and the header 9; a field too many moves the values after it "
       "to other columns"},
      {header + jan + "2001-02,1239.94,8.50,4.88,5.45,175.80,4.20,,,\n",
       "t.csv line 3, column 10: the row has 10 fields and the header 9; a field too many moves the values after it "
       "to other columns"},
      {header + "2001-1,1366.01,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n",
       "t.csv line 2, column 1 (month): \"2001-1\" is not a month (YYYY-MM)"},
      {header + "2001-13,1366.01,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n",
       "t.csv line 2, column 1 (month): \"2001-13\" is not a month (YYYY-MM)"},
      {header + jan + mar, "t.csv line 3, column 1 (month): 2001-03 follows 2001-01; the months from 2001-02 are missing"},
      {header + jan + feb + feb,
       "t.csv line 4, column 1 (month): 2001-02 comes after 2001-02; the months must run in order, one row each"},
  };
  for (const Case& c : cases) {
    try {
      parseMonthlyTable(c.csv, "t.csv");
      // A table that parses without an exception must fail the test here, or the case would pass
      // unnoticed.
      ADD_FAILURE() << "accepted: " << c.csv;
    } catch (const ToolError& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

// Values are judged when a data set is built, and only the ones its range uses. The same spoiled
// cell can thus be refused in one series and ignored in another that ends earlier.
TEST(CsvImport, RefusesBadValuesInTheRangeOnly) {
  const std::string header = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n";
  auto table = [&](const std::string& febRow) {
    return header + "2001-01,1366.01,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n" + febRow +
           "2001-03,1160.33,8.32,4.42,5.34,176.20,4.30,1.32,22.78\n";
  };
  struct Case {
    std::string febRow;
    std::string message;  // empty: accepted
  };
  // The limits follow from single precision and two decimals. The single nearest to 0.005 lies
  // just below it and prints as 0.00, while 0.006 prints as 0.01 and is accepted. At the top,
  // 999999.9 becomes 999999.875 and prints as 999999.88, which just fills the nine characters.
  const Case cases[] = {
      {"2001-02,,8.50,4.88,5.45,175.80,4.20,1.27,24.10\n", "t.csv line 3, column 2 (sp500): no value for 2001-02"},
      {"2001-02,1239.94,8.50,4.88,5.45,175.80,4.20,1.27,n/a\n", "t.csv line 3, column 9 (sppem): \"n/a\" is not a number"},
      {"2001-02,1239.94,8.5.0,4.88,5.45,175.80,4.20,1.27,24.10\n", "t.csv line 3, column 3 (prime): \"8.5.0\" is not a number"},
      {"2001-02,1239.94,8.50,4.88,5.45,175.80,4.20,1.27,inf\n", "t.csv line 3, column 9 (sppem): \"inf\" is not a number"},
      {"2001-02,1239.94,8.50,0.00,5.45,175.80,4.20,1.27,24.10\n", "t.csv line 3, column 4 (tbill): 0.00 is not above 0"},
      {"2001-02,1239.94,8.50,4.88,-5.45,175.80,4.20,1.27,24.10\n", "t.csv line 3, column 5 (tbond): -5.45 is not above 0"},
      // Two decimals are kept: these would come back as 0.
      {"2001-02,1239.94,8.50,0.004,5.45,175.80,4.20,1.27,24.10\n",
       "t.csv line 3, column 4 (tbill): 0.004 is written as 0.00 in the data files, which is not above 0"},
      {"2001-02,1239.94,8.50,0.005,5.45,175.80,4.20,1.27,24.10\n",
       "t.csv line 3, column 4 (tbill): 0.005 is written as 0.00 in the data files, which is not above 0"},
      {"2001-02,1239.94,8.50,0.006,5.45,175.80,4.20,1.27,24.10\n", ""},
      // Single precision holds 999999.99 as 1000000, which needs seven digits.
      {"2001-02,999999.99,8.50,4.88,5.45,175.80,4.20,1.27,24.10\n",
       "t.csv line 3, column 2 (sp500): 999999.99 is too large for the data files (they hold values below 1000000)"},
      {"2001-02,999999.9,8.50,4.88,5.45,175.80,4.20,1.27,24.10\n", ""},
      // Consumer prices and unemployment of the range end in January here.
      {"2001-02,1239.94,8.50,4.88,5.45,,bad,1.27,24.10\n", ""},
  };
  for (const Case& c : cases) {
    // Outside the try on purpose: every one of these tables must parse, bad values and all, so an
    // exception here fails the test.
    const MonthlyTable t = parseMonthlyTable(table(c.febRow), "t.csv");
    try {
      const DataSet data = buildDataSet(t, monthKey(2001, 1), monthKey(2001, 3));
      // Reached only when the range was accepted, so a case that expects a message fails here.
      EXPECT_EQ(c.message, "") << c.febRow;
      // January to March less the two months' lag leaves January alone for consumer prices.
      EXPECT_EQ(data.series[kCPI - 1].size(), 1u);
    } catch (const ToolError& e) {
      EXPECT_EQ(e.message, c.message) << c.febRow;
    }
  }
}

TEST(CsvImport, RefusesRangesTheProgramCannotTake) {
  // 1990-01 to 2020-12, 372 months, all values 1.
  std::string csv = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n";
  // Month keys run on by one across the end of a year, so the loop makes every month and the
  // difference of two keys is a number of months.
  for (MonthKey m = monthKey(1990, 1); m <= monthKey(2020, 12); ++m) csv += monthText(m) + ",1,1,1,1,1,1,1,1\n";
  const MonthlyTable table = parseMonthlyTable(csv, "t.csv");
  struct Case {
    const char* first;
    const char* last;
    std::string message;  // empty: accepted
  };
  // The cases stand on both sides of each limit. 1990-01 to 2019-12 is 30 years of 12 months, 360
  // and one too many, and a month less is accepted. At the short end, 2 months less the lag of 2
  // leave consumer prices nothing, and 3 months leave one value.
  const Case cases[] = {
      {"1990-02", "2000-12", "the first month must be a January (the first line of every data file is January of the "
                             "start year), not 1990-02"},
      {"1995-01", "1994-12", "the last month 1994-12 comes before the first month 1995-01"},
      {"1989-01", "2000-12", "the months 1989-01 to 2000-12 are not all in t.csv, which covers 1990-01 to 2020-12"},
      {"2000-01", "2021-01", "the months 2000-01 to 2021-01 are not all in t.csv, which covers 1990-01 to 2020-12"},
      {"1990-01", "2019-12", "the months 1990-01 to 2019-12 are 360; the program keeps fewer than 360, so start in "
                             "1991-01 or later"},
      {"1990-01", "2019-11", ""},  // 359 months
      {"1990-01", "1990-02", "the months 1990-01 to 1990-02 are too few: consumer prices and unemployment end two "
                             "months earlier and need at least one"},
      {"1990-01", "1990-03", ""},
  };
  for (const Case& c : cases) {
    try {
      const DataSet data = buildDataSet(table, parseMonth(c.first, "FIRST"), parseMonth(c.last, "LAST"));
      EXPECT_EQ(c.message, "") << c.first << " " << c.last;
      // Both ends of the range count, hence the 1: 1990-01 to 1990-03 is 2 apart and gives 3
      // values.
      EXPECT_EQ(static_cast<int>(data.series[kSP500 - 1].size()),
                parseMonth(c.last, "LAST") - parseMonth(c.first, "FIRST") + 1);
    } catch (const ToolError& e) {
      EXPECT_EQ(e.message, c.message) << c.first << " " << c.last;
    }
  }
}

TEST(CsvImport, WritesEveryFileOrNone) {
  TempDir dir;
  const std::filesystem::path out = dir.path() / "set";
  const DataSet data = buildDataSet(parseMonthlyTable(kSmallTable, "small.csv"), monthKey(2001, 1), monthKey(2001, 5));
  const auto files = dataSetFiles(data);

  // A folder in place of one of the files: refused before anything is written.
  std::filesystem::create_directories(out / "CPI");
  EXPECT_THROW(writeDataSetFiles(out, files), ToolError);
  // The one entry is the CPI folder made above, so neither a data file nor a temporary was left by
  // the refused write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 1);

  // Old files are replaced whole and no temporary is left behind.
  std::filesystem::remove(out / "CPI");
  std::ofstream(out / "SP500") << "old and longer than the new file\r\n";
  writeDataSetFiles(out, files);
  // Exactly nine entries: a leftover temporary would make ten.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 9);
  for (const auto& [name, bytes] : files) EXPECT_EQ(readFile(out / name), bytes) << name;
}

// The committed sample sets are exactly what the import makes from the committed
// table, and each value line is that table's two-decimal text right-aligned.
TEST(CsvImport, SampleDataSetsRegenerateByteForByte) {
  const std::filesystem::path root = OXBY_SOURCE_DIR;
  struct Set {
    const char* folder;
    MonthKey first;
    MonthKey last;
    bool fillGaps;
  };
  // The second set ends in 2025-11, so its lagging series stop at 2025-09, just before the month
  // without consumer prices and unemployment. The third needs them up to 2026-01 and crosses that
  // month, so it alone asks for filling and expects two filled values, one for each series.
  for (const Set& set : {Set{"data/1963-1989", monthKey(1963, 1), monthKey(1989, 12), false},
                         Set{"data/2001-2025", monthKey(2001, 1), monthKey(2025, 11), false},
                         Set{"data/2001-2026", monthKey(2001, 1), monthKey(2026, 3), true}}) {
    // Parsed afresh for each set, since settling the gaps changes the table and filled values must
    // not reach the next set.
    MonthlyTable table = parseMonthlyTable(readFile(root / "data/source/us-monthly.csv"), "us-monthly.csv");
    // Must come before buildDataSet, which would otherwise meet the empty cells. The filled text
    // is put into the table itself, where the check by line below reads it too.
    const std::vector<TableGap> filled = settleGaps(table, set.first, set.last, set.fillGaps);
    EXPECT_EQ(filled.size(), set.fillGaps ? 2u : 0u) << set.folder;
    const auto files = dataSetFiles(buildDataSet(table, set.first, set.last));
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(firstDifference(readFile(root / set.folder / name), bytes), "") << set.folder << "/" << name;
    }
    // A second check that does not lean on the formatting code: the committed files are held
    // against the table's own text, so an error made alike in the files and the writer would still
    // show.
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      std::istringstream lines(readFile(root / set.folder / std::string(seriesInfo(s).fileName)));
      std::string line;
      MonthKey m = set.first;
      for (; std::getline(lines, line); ++m) {
        // Rows are indexed by months since the table's first, fields by series number less one and
        // not by the column in the CSV.
        const std::string& text = table.rows[static_cast<std::size_t>(m - table.firstMonth)].fields[s - 1];
        // getline takes the LF and leaves the CR. A text such as 175.10 has six characters and
        // gets three spaces.
        EXPECT_EQ(line, std::string(9 - text.size(), ' ') + text + "\r") << set.folder << " " << s << " " << monthText(m);
      }
      // The loop leaves m one past the last line's month, so a file with a line too few or too
      // many fails here. For 1989-12 and a lag of 2 the last month is 1989-10 and m ends at
      // 1989-11.
      EXPECT_EQ(m, set.last - seriesInfo(s).lagMonths + 1) << set.folder << " " << s;
    }
  }
}

// The command line: usage, refusal without output, and a set written.
TEST(ImportTool, UsageRefusalAndSuccess) {
  TempDir dir;
  dir.write("small.csv", kSmallTable);

  // The exit status tells the outcomes apart: 2 for a wrong command line, 1 for a refused import
  // and 0 for a set written.
  EXPECT_EQ(runImport("small.csv 2001-01"), 2);
  // rfind from position 0 tests only how the text begins, so the rest of the usage text may change
  // freely.
  EXPECT_EQ(dir.read("err.txt").rfind("oxby-import: expected TABLE FIRST-MONTH LAST-MONTH OUT-FOLDER\nusage: oxby-import refresh FOLDER", 0), 0u);

  EXPECT_EQ(runImport("small.csv 2001-01 2001-06 set"), 1);
  EXPECT_EQ(dir.read("err.txt"),
            "oxby-import: the months 2001-01 to 2001-06 are not all in small.csv, which covers 2001-01 to 2001-05\n");
  // A refusal must not even create the output folder.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "set"));

  EXPECT_EQ(runImport("small.csv 2001-01 2001-05 set"), 0);
  EXPECT_EQ(dir.read("out.txt"),
            "wrote set: 2001-01 to 2001-05, 5 months (consumer prices and unemployment to 2001-03)\n");
  EXPECT_EQ(dir.read("set/ISTYR"), " 2001 \r\n");
  EXPECT_EQ(dir.read("set/CPI"), "   175.10\r\n   175.80\r\n   176.20\r\n");
}

// A range that needs a month without a value inside a series: refused, naming it,
// unless the gaps are to be filled, and then each filled month is named.
TEST(ImportTool, RangeThatNeedsAGap) {
  TempDir dir;
  const std::string table = std::string(OXBY_SOURCE_DIR) + "/data/source/us-monthly.csv";
  // With the lag of two months, a range to 2025-12 needs consumer prices up to 2025-10, the very
  // month that has none.
  EXPECT_EQ(runImport(table + " 2001-01 2025-12 set"), 1);
  EXPECT_EQ(dir.read("err.txt"), "oxby-import: " + table +
                                     ": cpi has no value for 2025-10, a month inside the series (later months have "
                                     "one); --fill-gaps fills it along the line between its neighbours\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "set"));
  EXPECT_EQ(runImport("--fill-gaps " + table + " 2001-01 2025-12 set"), 0);
  EXPECT_EQ(dir.read("out.txt"),
            "filled cpi 2025-10: 324.46 (on the line between its neighbours)\n"
            "filled unemp 2025-10: 4.45 (on the line between its neighbours)\n"
            "wrote set: 2001-01 to 2025-12, 300 months (consumer prices and unemployment to 2025-10)\n");
  const std::string cpi = dir.read("set/CPI");
  // 300 months less the lag of 2 are 298 lines, each of nine characters and CR LF, 11 bytes. The
  // last 11 bytes are then the filled month.
  EXPECT_EQ(cpi.size(), 298u * 11);
  EXPECT_EQ(cpi.substr(cpi.size() - 11), "   324.46\r\n");
}

// The nine files are replaced all or none, under the folder lock, keeping their
// permission bits, and nothing else is left in the folder; a folder in use or
// holding an unfinished save of the program is refused with nothing changed.
TEST(ImportTool, SavesTheNineFilesAsOneSet) {
  TempDir dir;
  dir.write("small.csv", kSmallTable);
  // Sorted, because a directory iterator gives its entries in no particular order.
  auto names = [](const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Name and bytes of every file, so that one comparison of maps shows a file changed, added or
  // removed.
  auto contents = [](const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files[entry.path().filename().string()] = readFile(entry.path());
    return files;
  };

  ASSERT_EQ(runImport("small.csv 2001-01 2001-04 set"), 0) << dir.read("err.txt");
  // A mode unlike that of a newly made file, so that the check after the second import can tell
  // whether it was kept.
  ASSERT_EQ(::chmod("set/SP500", 0444), 0);
  // Left by a save of the program cut off before its marker.
  dir.write("set/ISTYR.TMP", " 1999 \r\n");
  // Only the temporary of the marker is here, not SAVESET itself, so the import goes ahead and
  // must clear both leftovers. Compare the case at the end, where the marker exists.
  dir.write("set/SAVESET.TMP", " 0 \r\n");
  ASSERT_EQ(runImport("small.csv 2001-01 2001-05 set"), 0) << dir.read("err.txt");
  EXPECT_EQ(names("set"), (std::vector<std::string>{"CPI", "ISTYR", "PRIME", "SP500", "SPDIVM", "SPPEM",
                                                    "TBILL", "TBOND", "UNEMP"}));
  struct stat info {};
  ASSERT_EQ(::stat("set/SP500", &info), 0);
  // The mask drops the file type that st_mode also carries.
  EXPECT_EQ(info.st_mode & 07777, 0444u);
  // Five lines of 11 bytes: the four-month file of the first import was really replaced, read-only
  // or not.
  EXPECT_EQ(readFile("set/SP500").size(), 5 * 11u);

  const auto before = contents("set");
  {
    // This process holds the lock while the tool runs as another. The block gives it up at its
    // end, so the next refusal comes from the marker and not from the lock.
    const FolderLock held = FolderLock::acquire("set");
    ASSERT_TRUE(held.locked());
    EXPECT_EQ(runImport("small.csv 2001-01 2001-04 set"), 1);
    EXPECT_EQ(dir.read("err.txt"),
              "oxby-import: set is in use by another copy of OXBY or oxby-import; nothing was changed\n");
    EXPECT_EQ(contents("set"), before);
  }
  dir.write("set/SAVESET", " 1 \r\n");
  dir.write("set/SP500.TMP", "     1.00\r\n");
  // Taken anew, since the two files just written are part of what the refused import must leave
  // alone.
  const auto unfinished = contents("set");
  EXPECT_EQ(runImport("small.csv 2001-01 2001-04 set"), 1);
  EXPECT_EQ(dir.read("err.txt"),
            "oxby-import: set holds an unfinished save of the program (SAVESET): start oxby in that folder once to "
            "finish it, then import again; nothing was changed\n");
  EXPECT_EQ(contents("set"), unfinished);
}

TEST(ImportTool, RefusesEndlessInputAndShowsBadBytesEscaped) {
  TempDir dir;
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"/dev/zero 2001-01 2001-05 set",
       "oxby-import: cannot read /dev/zero: it is not a plain file (a named pipe, a device or a folder)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(runImport(c.args), 1);
    EXPECT_EQ(dir.read("err.txt"), c.message);
    EXPECT_FALSE(std::filesystem::exists("set"));
  }
  // The second month's sp500 holds escape and bell bytes that a terminal would act on. In these
  // literals the characters after each \x escape are not hex digits, which keeps them out of it.
  dir.write("junk.csv", "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n"
                        "2001-01,1,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n"
                        "2001-02,\x1b[2J\x1b]0;x\x07,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n"
                        "2001-03,1,9.05,5.15,5.54,175.10,4.20,1.17,25.30\n");
  EXPECT_EQ(runImport("junk.csv 2001-01 2001-03 set"), 1);
  // The backslashes are doubled because the message must hold the four characters \x1B as text,
  // not the byte itself.
  EXPECT_EQ(dir.read("err.txt"),
            "oxby-import: junk.csv line 3, column 2 (sp500): \"\\x1B[2J\\x1B]0;x\\x07\" is not a number\n");
}

}  // namespace
}  // namespace oxby
