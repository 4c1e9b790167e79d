#include "table/table_sources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "support/test_session.h"
#include "table/monthly_table.h"
#include "table/downloads.h"

namespace oxby {
namespace {

using testing::readFile;
using testing::runImport;
using testing::TempDir;

constexpr const char* kHeader = "month,sp500,prime,tbill,tbond,cpi,unemp,spdivm,sppem\n";

// One small download of each layout, for the last months of 2025.
const std::map<std::string, std::string> kDownloads = {
    // A date and a value: YYYY-MM dates, CR LF, "." and an empty field for no value.
    {"rate.csv", "DATE,RATE\r\n2025-09,4.125\r\n2025-10,.\r\n2025-11,\r\n2025-12,3.995\r\n"},
    // Daily closes: the month's last trading day; December is not over yet.
    {"daily.csv",
     "Date,Close\n2025-10-30,6822.339844\n2025-10-31,6840.200195\n2025-11-28,6849.089844\n"
     "2025-12-01,6812.629883\n2025-12-02,6829.370117\n"},
    // A monthly price history with quoted header names.
    {"history.csv",
     "\"Date\",\"Open\",\"Close\",\"Volume\"\n2025-08-01,6218.6,6460.259765625,0\n"
     "2025-09-01,6457.6,6688.4599609375,0\n"},
    // The stock-market data sheet saved whole: title lines above the column names,
    // October written as the number 2025.1, an empty row below the data.
    {"sheet.csv",
     "Monthly stock market data,,,,\n,,,,\nDate,P,D,E,CAPE\n2025.09,6587.5,79.2,232.1,NA\n"
     "2025.1,6735.7,79.5,235.4,NA\n2025.11,6740.0,79.8,,NA\n,,,,\n"},
};

const char* kSources =
    "# pieces\n"
    "sp500  2025-08..2025-09  value      history.csv  Close\n"
    "sp500  2025-10..         month-end  daily.csv    Close\n"
    "tbill  2025-09..         value      rate.csv     rate\n"
    "spdivm 2025-09..         percent    sheet.csv    D P\n"
    "sppem  2025-09..         ratio      sheet.csv    P E\n";

void writeFolder(TempDir& dir, const std::map<std::string, std::string>& files) {
  for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

TEST(TableSources, ReadsEveryDownloadLayout) {
  TempDir dir;
  writeFolder(dir, kDownloads);
  dir.write("t.sources", kSources);
  // 4.125 rounds half up to 4.13 from its text, and 3.995 to 4.00; 100 x 79.2 /
  // 6587.5 = 1.20227..., 6735.7 / 235.4 = 28.6138...
  EXPECT_EQ(buildTableFromSources(dir.path() / "t.sources"),
            std::string(kHeader) +
                "2025-08,6460.26,,,,,,,\n"
                "2025-09,6688.46,,4.13,,,,1.20,28.38\n"
                "2025-10,6840.20,,,,,,1.18,28.61\n"
                "2025-11,6849.09,,,,,,1.18,\n"
                "2025-12,,,4.00,,,,,\n");
}

TEST(TableSources, RoundsDecimalTextHalfUp) {
  const std::pair<const char*, const char*> cases[] = {
      {"13.470000267028809", "13.47"}, {"9.8", "9.80"},   {"4", "4.00"},      {"0.005", "0.01"},
      {"0.00499999", "0.00"},          {"99.995", "100.00"}, {".5", "0.50"}, {"007.125", "7.13"},
      {"-1", ""},                      {"1e3", ""},       {"", ""},
  };
  for (const auto& [text, cents] : cases) EXPECT_EQ(roundedToCents(text), cents) << text;
}

// Every fault names the file, line and column, and no table comes out.
TEST(TableSources, RefusesBadDownloadsAndSources) {
  struct Case {
    const char* file;  // the file changed ("t.sources" for the sources file)
    const char* bytes;
    const char* message;  // the start of the message, after the folder
  };
  const Case cases[] = {
      {"rate.csv", "DATE,RATE,NOTE,MORE\n2025-09,4.1,,\n", "rate.csv:1:1: unknown layout"},
      {"rate.csv", "DATE,RATE\n2025-10,4.1\n2025-09,4.0\n", "rate.csv:3:1: 2025-09 comes after a later date"},
      {"rate.csv", "DATE,RATE\n2025-09,4.1\n2025-09,4.0\n", "rate.csv:3:1: 2025-09 is repeated"},
      {"rate.csv", "DATE,RATE\n2025-09-01,4.1\n2025-09-15,4.0\n", "rate.csv:3:1: 2025-09-15 is a second row for 2025-09"},
      {"rate.csv", "DATE,RATE\n2025-13,4.1\n", "rate.csv:2:1: \"2025-13\" is not a date"},
      // A field too many, in every layout: a value with a comma in it would otherwise
      // be read in part, or the columns after it shifted.
      {"rate.csv", "DATE,RATE\n2025-09,4,1\n", "rate.csv:2:3: the row has 3 fields and the header 2"},
      {"rate.csv", "DATE,RATE\n2025-09,4.1,\n", "rate.csv:2:3: the row has 3 fields and the header 2"},
      {"daily.csv", "Date,Close\n2025-10-30,6822.33\n2025-10-31,6,840.20\n",
       "daily.csv:3:3: the row has 3 fields and the header 2"},
      {"history.csv", "Date,Open,Close\n2025-08-01,6218.6,6460.25,0\n",
       "history.csv:2:4: the row has 4 fields and the header 3"},
      {"sheet.csv", "Date,P,D,E\n2025.09,6587.5,79.2,232.1,7\n", "sheet.csv:2:5: the row has 5 fields and the header 4"},
      {"rate.csv", "DATE,RATE\n2025-09,4.1x\n", "rate.csv:2:2: \"4.1x\" is not a number"},
      {"rate.csv", "DATE,RATE\n2025-09,0.00\n", "rate.csv:2:2: 0.00 is not above 0"},
      {"rate.csv", "DATE,RATE\n2025-09,-0.5\n", "rate.csv:2:2: -0.5 is not above 0"},
      {"rate.csv", "DATE,RATE\n2025-09,0.004\n", "rate.csv:2:2: 0.004 rounds to 0.00"},
      {"rate.csv", "DATE\n2025-09\n", "rate.csv:1:1: unknown layout"},
      {"sheet.csv", "Date,P,D,E\n2025-09,6587.5,79.2,232.1\n", "sheet.csv:2:1: \"2025-09\" is not a date (YYYY.MM)"},
      {"sheet.csv", "Date,P,D,E\n2025.09,6587.5,79.2\n", "sheet.csv:2:4: missing (the row has only 3 columns)"},
      {"sheet.csv", "Date,P,D,E\n2025.095,6587.5,79.2,232.1\n", "sheet.csv:2:1: \"2025.095\" is not a date (YYYY.MM)"},
      {"t.sources", "cash 2025-09.. value rate.csv rate\n", "t.sources:1:1: \"cash\" is not a column of the table"},
      {"t.sources", "tbill 2025-09 value rate.csv rate\n", "t.sources:1:7: \"2025-09\" is not a range of months"},
      {"t.sources", "tbill 2025-09..2025-08 value rate.csv rate\n", "t.sources:1:7: 2025-09..2025-08 ends before"},
      {"t.sources", "tbill 2025-09.. average rate.csv rate\n", "t.sources:1:17: \"average\" is not a way to read"},
      {"t.sources", "tbill 2025-09.. value rate.csv rate RATE\n", "t.sources:1:37: value reads one column"},
      {"t.sources", "tbill 2025-09.. percent rate.csv rate\n", "t.sources:1:34: percent reads two columns"},
      {"t.sources", "tbill 2025-09.. value rates.csv rate\n", "t.sources:1:23: there is no file"},
      {"t.sources", "sp500 2025-08.. value history.csv Yield\n", "t.sources:1:35:"},
      {"t.sources", "fetch rate.csv ftp://example.org/rate.csv\ntbill 2025-09.. value rate.csv rate\n",
       "t.sources:1:16: \"ftp://example.org/rate.csv\" is not a web address"},
      {"t.sources", "fetch ../rate.csv https://example.org/rate.csv\ntbill 2025-09.. value rate.csv rate\n",
       "t.sources:1:7: \"../rate.csv\" is not a plain file name"},
      {"t.sources", "fetch other.csv https://example.org/o.csv\ntbill 2025-09.. value rate.csv rate\n",
       "t.sources:1:7: no piece reads other.csv"},
      {"t.sources", "# nothing\n", "t.sources:1:1: the sources file names no piece"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFolder(dir, kDownloads);
    dir.write("t.sources", kSources);
    dir.write(c.file, c.bytes);
    const std::string folder = dir.path().string() + "/";
    try {
      buildTableFromSources(dir.path() / "t.sources");
      EXPECT_STREQ(c.message, "") << c.file << ": " << c.bytes;
    } catch (const ToolError& error) {
      std::string message = error.message;
      if (message.starts_with(folder)) message.erase(0, folder.size());
      EXPECT_NE(std::string(c.message), "") << message;
      EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
  }
}

TEST(TableSources, ReadsABoundedAmountOfAnEndlessFile) {
  TempDir dir;
  std::ofstream(dir.path() / "lines.csv") << "DATE,RATE\n" << std::string(5000, '1') << "\n";
  const std::pair<const char*, const char*> cases[] = {
      {"/dev/zero", "cannot read /dev/zero: it is not a plain file (a named pipe, a device or a folder)"},
      {"lines.csv", "cannot read lines.csv: line 2 is longer than 4096 bytes; this is not a file of monthly data"},
  };
  for (const auto& [file, message] : cases) {
    try {
      readDownloadColumns(file, file, {"RATE"}, false);
      ADD_FAILURE() << file;
    } catch (const ToolError& error) {
      EXPECT_EQ(error.message, message);
    }
  }
}

// A daily file's last month counts only when its last row is the month's last day:
// February has 29 days in a leap year (every fourth year, but not a century
// unless it divides by 400).
TEST(TableSources, AMonthEndsOnItsLastDayInLeapYearsToo) {
  struct Case {
    const char* lastRow;
    bool februaryKept;
  };
  const Case cases[] = {
      {"2024-02-28", false}, {"2024-02-29", true}, {"2023-02-28", true},
      {"2000-02-28", false}, {"2000-02-29", true}, {"1900-02-28", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastRow);
    TempDir dir;
    const std::string year = std::string(c.lastRow).substr(0, 4);
    dir.write("daily.csv", "Date,Close\n" + year + "-01-31,10\n" + c.lastRow + ",11\n");
    const DownloadColumns read = readDownloadColumns("daily.csv", "daily.csv", {"Close"}, true);
    EXPECT_EQ(read.months.count(monthKey(std::stoi(year), 2)), c.februaryKept ? 1u : 0u);
    EXPECT_EQ(read.months.count(monthKey(std::stoi(year), 1)), 1u);
  }
}

// With a folder of newer downloads, a file found there is read after the one beside
// the sources file, so its months win and the installed file's other months stay;
// a file in neither place is named in both.
TEST(TableSources, ReadsNewerDownloadsFromTheirOwnFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "installed");
  std::filesystem::create_directories(dir.path() / "new");
  for (const auto& [name, bytes] : kDownloads) dir.write("installed/" + name, bytes);
  dir.write("installed/t.sources", kSources);
  dir.write("new/rate.csv", "DATE,RATE\n2025-09,4.5\n2026-01,3.75\n");
  const std::filesystem::path sources = dir.path() / "installed/t.sources";

  const std::string table = buildTableFromSources(sources, dir.path() / "new");
  EXPECT_NE(table.find("2025-09,6688.46,,4.50,,,,1.20,28.38\n"), std::string::npos) << table;
  EXPECT_NE(table.find("2025-12,,,4.00,,,,,\n2026-01,,,3.75,,,,,\n"), std::string::npos) << table;
  std::vector<std::string> read;
  for (const TableInput& input : tableInputFiles(sources, dir.path() / "new")) {
    read.push_back(input.path.lexically_relative(dir.path()).string());
  }
  EXPECT_EQ(read, (std::vector<std::string>{"installed/t.sources", "installed/history.csv", "installed/daily.csv",
                                            "installed/rate.csv", "new/rate.csv", "installed/sheet.csv",
                                            "installed/sheet.csv"}));

  std::filesystem::remove(dir.path() / "installed/daily.csv");
  try {
    buildTableFromSources(sources, dir.path() / "new");
    ADD_FAILURE() << "a missing download was not refused";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.message, sources.string() + ":3:37: there is no file " + (dir.path() / "new/daily.csv").string() +
                                 " nor " + (dir.path() / "installed/daily.csv").string());
  }
}

// The committed table is exactly what the committed downloads give, and the
// committed downloads are read as they came.
TEST(TableSources, RebuildsTheCommittedTableByteForByte) {
  const std::filesystem::path source = std::filesystem::path(OXBY_SOURCE_DIR) / "data/source";
  EXPECT_EQ(buildTableFromSources(source / "us-monthly.sources"), readFile(source / "us-monthly.csv"));
}

// A copy of the shipped sources file and its downloads, and an empty folder for
// newer downloads beside it.
struct ShippedSources {
  TempDir dir;
  ShippedSources() {
    std::filesystem::copy(std::filesystem::path(OXBY_SOURCE_DIR) / "data/source", dir.path() / "source");
    std::filesystem::create_directory(dir.path() / "downloads");
  }
  std::filesystem::path sources() const { return dir.path() / "source/us-monthly.sources"; }
  std::filesystem::path downloads() const { return dir.path() / "downloads"; }
  std::string shipped(const std::string& name) const { return readFile(dir.path() / "source" / name); }
  BuiltTable build() const { return buildTable(sources(), downloads()); }
  std::string originOf(const BuiltTable& built, const std::string& column) const {
    for (const ColumnOrigin& origin : built.columns) {
      if (seriesColumnName(origin.series) == column) return columnOriginLine(origin);
    }
    return "";
  }
};

// The table with one column's field set in the given months.
std::string withValues(std::string table, SeriesId series, const std::map<std::string, std::string>& values) {
  for (const auto& [month, value] : values) {
    std::size_t at = table.find("\n" + month + ",") + 1;
    for (SeriesId s = 0; s < series; ++s) at = table.find(',', at) + 1;
    table.replace(at, table.find_first_of(",\n", at) - at, value);
  }
  return table;
}

// A newer download under its usual name extends its series by exactly its new
// months, whatever header it has: FRED's of today and of before, a re-export's,
// FRED's vintage header, or none at all.
TEST(TableSources, ANewerDownloadExtendsItsSeriesWhateverItsHeader) {
  const char* headers[] = {"observation_date,MPRIME\n", "DATE,MPRIME\n", "date,value\n",
                           "observation_date,MPRIME_20260105\n", ""};
  for (const char* header : headers) {
    SCOPED_TRACE(header);
    ShippedSources f;
    std::string rows = f.shipped("MPRIME.csv");
    rows.erase(0, rows.find('\n') + 1);
    f.dir.write("downloads/MPRIME.csv", header + rows + "2026-06-01,6.75\n2026-07-01,6.5\n2026-08-01,6.40\n");
    const BuiltTable built = f.build();
    EXPECT_EQ(built.text, withValues(f.shipped("us-monthly.csv"), kPrime,
                                     {{"2026-06", "6.75"}, {"2026-07", "6.50"}, {"2026-08", "6.40"}}));
    EXPECT_EQ(f.originOf(built, "prime"),
              "prime 1963-01..2026-08, 2026-06.. from " + (f.downloads() / "MPRIME.csv").string());
    EXPECT_TRUE(built.notes.empty());
  }
}

// The newest file wins: its revisions replace the months before, and the line of
// the column says so. A download no piece reads, or one that gives no month of its
// piece, is named. A price history is read by its Close column in any letter case.
TEST(TableSources, TheNewestDownloadWinsAndSaysSo) {
  ShippedSources f;
  std::string cpi = f.shipped("CPIAUCNS_1997-2026.csv");
  cpi.replace(cpi.find("2026-06-01,333.952"), 18, "2026-06-01,334.100");
  cpi.replace(cpi.find("2026-07-01,333.918"), 18, "2026-07-01,333.900");
  f.dir.write("downloads/CPIAUCNS.csv", cpi + "2026-08-01,334.5\r\n2026-09-01,335.012\r\n");
  f.dir.write("downloads/GS20.csv", "observation_date,GS20\n2024-01-01,4.6\n");
  f.dir.write("downloads/notes.txt", "saved by hand\n");
  std::string history = f.shipped("GSPC_monthly.csv");
  history.replace(0, history.find('\n'), "date,open,high,low,CLOSE,adj close,volume");
  f.dir.write("downloads/GSPC_monthly.csv", history);

  const BuiltTable built = f.build();
  EXPECT_EQ(built.text, withValues(f.shipped("us-monthly.csv"), kCPI,
                                   {{"2026-06", "334.10"}, {"2026-07", "333.90"}, {"2026-08", "334.50"},
                                    {"2026-09", "335.01"}}));
  const std::string dir = f.downloads().string();
  EXPECT_EQ(f.originOf(built, "cpi"), "cpi 1963-01..2026-09, 2026-08.. from " + dir + "/CPIAUCNS.csv, 2 revised");
  EXPECT_EQ(built.notes, (std::vector<std::string>{
                             dir + "/GS20.csv gives no month of tbond 1963-01..1977-01",
                             "not used, as no piece of the sources file reads them: " + dir + "/notes.txt"}));
}

// The data sheet's workbook, as published, gives the shipped table to the cent; a
// workbook cut short is refused, never read in part.
TEST(TableSources, ReadsTheDataSheetFromItsWorkbook) {
  ShippedSources f;
  const std::string workbook =
      readFile(std::filesystem::path(OXBY_SOURCE_DIR) / "tests/table/fixtures/ie_data.xls");
  f.dir.write("downloads/ie_data.xls", workbook);
  const BuiltTable built = f.build();
  EXPECT_EQ(built.text, f.shipped("us-monthly.csv"));
  EXPECT_EQ(f.originOf(built, "sppem"), "sppem 1963-01..2026-03, 1963-01.. from " + f.downloads().string() +
                                            "/ie_data.xls");

  f.dir.write("downloads/ie_data.xls", workbook.substr(0, workbook.size() / 2));
  try {
    f.build();
    ADD_FAILURE() << "a workbook cut short was read";
  } catch (const ToolError& error) {
    EXPECT_EQ(error.message, "cannot read the workbook " + f.downloads().string() +
                                 "/ie_data.xls: it is not a whole .xls workbook (cut short or damaged)");
  }
}

// The data sheet holds its dates as numbers: the two decimals are the month, also
// where the number is written with the digits of its nearest binary value.
TEST(TableSources, ReadsASheetDateAsTheNumberItIs) {
  const std::pair<const char*, int> cases[] = {
      {"1871.01", 1}, {"1871.1", 10}, {"1871.10", 10}, {"1871.12", 12},
      {"2025.0999999999999", 10}, {"2025.1000000000001", 10}, {"2025.0100000000002", 1},
  };
  for (const auto& [date, month] : cases) {
    TempDir dir;
    dir.write("sheet.csv", std::string("Date,P,D,E\n") + date + ",6735.7,79.5,235.4\n");
    const DownloadColumns read = readDownloadColumns("sheet.csv", "sheet.csv", {"P"}, false);
    ASSERT_EQ(read.months.size(), 1u) << date;
    EXPECT_EQ(monthOfKey(read.months.begin()->first), month) << date;
  }
}

// The workbook of the tests is the one the script writes from the shipped CSV copy
// of the sheet, so the two cannot drift apart.
TEST(TableSources, TheTestWorkbookIsWrittenFromTheShippedSheet) {
  const std::filesystem::path root(OXBY_SOURCE_DIR);
  TempDir dir;
  const std::string command = (root / "tests/table/fixtures/make_ie_data_xls.py").string() + " " +
                              (root / "data/source/SHILLER_ie_data.csv").string() + " again.xls 2>err.txt";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3-xlwt is missing: " << dir.read("err.txt");
  EXPECT_EQ(dir.read("again.xls"), readFile(root / "tests/table/fixtures/ie_data.xls"));
}

// A daily file of every weekday leaves a holiday empty: the month ends on the close
// before it.
TEST(TableSources, AMonthEndingOnAHolidayTakesTheCloseBefore) {
  TempDir dir;
  dir.write("daily.csv", "observation_date,SP500\n2024-02-29,5096.27\n2024-03-28,5254.35\n2024-03-29,\n2024-04-01,5243.77\n");
  const DownloadColumns read = readDownloadColumns("daily.csv", "daily.csv", {"SP500"}, true);
  ASSERT_EQ(read.months.size(), 2u);  // April has only begun
  EXPECT_EQ(read.months.at(monthKey(2024, 3))[0].text, "5254.35");
}

// The command line: the table on standard output or into a file, and a refusal that
// leaves the old file as it was.
TEST(ImportTool, TableCommand) {
  TempDir dir;
  writeFolder(dir, kDownloads);
  dir.write("t.sources", kSources);
  ASSERT_EQ(runImport("table t.sources"), 0);
  const std::string table = dir.read("out.txt");
  EXPECT_EQ(table.rfind(kHeader, 0), 0u);
  ASSERT_EQ(runImport("table t.sources -o new.csv"), 0);
  EXPECT_EQ(dir.read("new.csv"), table);

  dir.write("rate.csv", "DATE,RATE\n2025-09,4.1\n2025-09,4.1\n");
  EXPECT_EQ(runImport("table t.sources -o new.csv"), 1);
  EXPECT_EQ(dir.read("err.txt"), "oxby-import: rate.csv:3:1: 2025-09 is repeated\n");
  EXPECT_EQ(dir.read("new.csv"), table);
  EXPECT_EQ(runImport("table"), 2);
}

}  // namespace
}  // namespace oxby
