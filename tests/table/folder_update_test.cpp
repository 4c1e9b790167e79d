#include "table/data_set.h"
#include "table/folder_update.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "console/file_system.h"
#include "model/series_catalogue.h"
#include "store/data_folder.h"
#include "hardening/program_run.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::readFile;
using testing::readFolder;
using testing::TempDir;
using Files = std::map<std::string, std::string>;

const std::filesystem::path kRoot = OXBY_SOURCE_DIR;
const std::filesystem::path kTable = kRoot / "data/source/us-monthly.csv";

// The data set of the months first to last as the range import makes it.
Files dataSet(const std::filesystem::path& table, MonthKey first, MonthKey last, bool fill) {
  MonthlyTable t = readMonthlyTableFile(table);
  settleGaps(t, first, last, fill);
  Files files;
  for (auto& [name, bytes] : dataSetFiles(buildDataSet(t, first, last))) files[name] = bytes;
  return files;
}

void makeFolder(const std::filesystem::path& folder, const Files& files) {
  std::filesystem::create_directories(folder);
  testing::writeFolder(folder, files);
}

// A folder made to December 2024 comes up to November 2025 without filling (the
// October 2025 gap stops it) and to March 2026 with filling; both are exactly the
// sets the range import makes, and the second update from November 2025 equals
// the single update.
TEST(FolderUpdate, BringsAFolderUpToDateWithAndWithoutFilling) {
  TempDir dir;
  const Files december = dataSet(kTable, monthKey(2001, 1), monthKey(2024, 12), false);
  makeFolder(dir.path() / "plain", december);
  makeFolder(dir.path() / "filled", december);

  const FolderUpdate plain = updateDataFolder(dir.path() / "plain", kTable, false);
  EXPECT_EQ(plain.monthsAdded, 11);
  EXPECT_EQ(plain.newCurrent, monthKey(2025, 11));
  ASSERT_TRUE(plain.stoppedAt.has_value());
  EXPECT_EQ(gapText(*plain.stoppedAt), "cpi 2025-10");
  EXPECT_EQ(readFolder(dir.path() / "plain"), dataSet(kTable, monthKey(2001, 1), monthKey(2025, 11), false));

  const FolderUpdate filled = updateDataFolder(dir.path() / "filled", kTable, true);
  EXPECT_EQ(filled.newCurrent, monthKey(2026, 3));
  EXPECT_EQ(folderUpdateLines("filled", filled),
            (std::vector<std::string>{
                "filled cpi 2025-10: 324.46 (on the line between its neighbours)",
                "filled unemp 2025-10: 4.45 (on the line between its neighbours)",
                "stopped before 2026-04: sppem has no value after 2026-03 in " + kTable.string() +
                    ", which goes on to 2026-09",
                "filled: added 2025-01 to 2026-03 (15 months); the current month is 2026-03 (consumer prices and "
                "unemployment to 2026-01)"}));
  const Files march = dataSet(kTable, monthKey(2001, 1), monthKey(2026, 3), true);
  EXPECT_EQ(readFolder(dir.path() / "filled"), march);

  updateDataFolder(dir.path() / "plain", kTable, true);
  EXPECT_EQ(readFolder(dir.path() / "plain"), march);
  const FolderUpdate again = updateDataFolder(dir.path() / "plain", kTable, true);
  EXPECT_EQ(again.monthsAdded, 0);
  EXPECT_EQ(readFolder(dir.path() / "plain"), march);
}

// At 360 months of the S&P 500 the program's roll-over drops five years; the folder
// ends as the set that starts five years later.
TEST(FolderUpdate, RollsOverAt360Months) {
  TempDir dir;
  // The table to December 1992: January 1963 plus 360 months.
  std::string table;
  {
    std::istringstream lines(readFile(kTable));
    std::string line;
    while (std::getline(lines, line) && !line.starts_with("1993-01")) table += line + "\n";
  }
  dir.write("to1992.csv", table);
  const std::filesystem::path shortTable = dir.path() / "to1992.csv";
  makeFolder(dir.path() / "set", dataSet(shortTable, monthKey(1963, 1), monthKey(1989, 12), false));

  const FolderUpdate update = updateDataFolder(dir.path() / "set", shortTable, false);
  EXPECT_EQ(update.monthsAdded, 36);
  EXPECT_EQ(update.newStartYear, 1968);
  EXPECT_EQ(folderUpdateLines("set", update).back(),
            "rolled over: the years 1963 to 1967 were dropped; the files now start in January 1968");
  EXPECT_EQ(readFolder(dir.path() / "set"), dataSet(shortTable, monthKey(1968, 1), monthKey(1992, 12), false));
}

// The data files from `first` (a January) to `last` as the program keeps them, of
// any length the program can load (the range import makes at most 359 months).
Files folderOfMonths(const std::filesystem::path& table, MonthKey first, MonthKey last) {
  const MonthlyTable t = readMonthlyTableFile(table);
  Files files{{"ISTYR", startYearFileText(yearOfKey(first))}};
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    std::vector<float> values;
    for (MonthKey m = first; m <= last - seriesInfo(s).lagMonths; ++m) values.push_back(storedTableValue(t, s, m));
    files[std::string(seriesInfo(s).fileName)] = seriesFileText(values);
  }
  return files;
}

// The table from its start to `last`, in the test's folder.
std::filesystem::path tableTo(const TempDir& dir, MonthKey last) {
  std::string table;
  std::istringstream lines(readFile(kTable));
  const std::string stop = monthText(last + 1);
  for (std::string line; std::getline(lines, line) && !line.starts_with(stop);) table += line + "\n";
  const std::string name = "to" + monthText(last) + ".csv";
  dir.write(name, table);
  return dir.path() / name;
}

// A folder near or at the 400 months the program holds takes every new month: the
// roll-over drops five years first when there is no room, and no month is lost or
// moved to another.
TEST(FolderUpdate, AFolderNearOrAtTheMostMonthsTakesEveryNewMonth) {
  const MonthKey first = monthKey(1990, 1);
  for (const int months : {398, 399, 400}) {
    for (const int added : {1, 11}) {
      SCOPED_TRACE(std::to_string(months) + " months, " + std::to_string(added) + " added");
      TempDir dir;
      const MonthKey current = first + months - 1;
      const std::filesystem::path table = tableTo(dir, current + added);
      makeFolder(dir.path() / "set", folderOfMonths(table, first, current));
      const FolderUpdate update = updateDataFolder(dir.path() / "set", table, false);
      EXPECT_EQ(update.monthsAdded, added);
      EXPECT_EQ(update.newStartYear, 1995);
      EXPECT_EQ(readFolder(dir.path() / "set"), folderOfMonths(table, monthKey(1995, 1), current + added));
      EXPECT_EQ(updateDataFolder(dir.path() / "set", table, false).monthsAdded, 0);
    }
  }
}

// An update that stops before the table's last month, or adds nothing, says why:
// the column that ends (the P/E of the sample table ends in March 2026 while the
// others go on to September), or the end of the table itself.
TEST(FolderUpdate, SaysWhyItStopsBeforeTheTableEnds) {
  struct Case {
    const char* what;
    MonthKey current;       // the folder's current month
    const char* blankCpiFrom;  // months from this one on lose their consumer prices
    MonthKey tableLast;
    int added;
    const char* reason;
  };
  const Case cases[] = {
      {"a column ends", monthKey(2026, 3), nullptr, monthKey(2026, 9), 0,
       "stopped before 2026-04: sppem has no value after 2026-03 in TABLE, which goes on to 2026-09"},
      {"a column ends after months were added", monthKey(2026, 1), nullptr, monthKey(2026, 9), 2,
       "stopped before 2026-04: sppem has no value after 2026-03 in TABLE, which goes on to 2026-09"},
      {"a lagging column ends", monthKey(2026, 1), "2026-01", monthKey(2026, 9), 1,
       "stopped before 2026-03: cpi has no value after 2025-12 in TABLE (consumer prices and unemployment run "
       "two months behind the others), which goes on to 2026-09"},
      {"the table ends", monthKey(2026, 3), nullptr, monthKey(2026, 3), 0,
       "stopped before 2026-04: TABLE ends with 2026-03"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string text;
    std::istringstream lines(readFile(kTable));
    bool blanking = false;
    for (std::string line; std::getline(lines, line) && !line.starts_with(monthText(c.tableLast + 1));) {
      if (c.blankCpiFrom && line.starts_with(c.blankCpiFrom)) blanking = true;
      if (blanking && !line.starts_with("month")) {
        std::vector<std::string> fields;
        std::istringstream row(line);
        for (std::string f; std::getline(row, f, ',');) fields.push_back(f);
        fields.resize(9);
        fields[5].clear();
        line = fields[0];
        for (std::size_t i = 1; i < fields.size(); ++i) line += "," + fields[i];
      }
      text += line + "\n";
    }
    dir.write("table.csv", text);
    const std::filesystem::path table = dir.path() / "table.csv";
    makeFolder(dir.path() / "set", dataSet(table, monthKey(2001, 1), c.current, true));
    const FolderUpdate update = updateDataFolder(dir.path() / "set", table, true);
    EXPECT_EQ(update.monthsAdded, c.added);
    std::vector<std::string> said = folderUpdateLines("set", update);
    std::string reason = c.reason;
    reason.replace(reason.find("TABLE"), 5, table.string());
    ASSERT_GE(said.size(), 2U);
    EXPECT_EQ(said[said.size() - 2], reason);
    if (c.added == 0) {
      EXPECT_EQ(said.back(), "set: nothing was added; the current month stays " + monthText(c.current));
    }
  }
}

// A filled month is named when the update compares or adds it: the first of the
// twelve months compared is, the month before them is not.
TEST(FolderUpdate, NamesTheFilledMonthsItCompares) {
  for (const int current : {5, 6}) {
    SCOPED_TRACE(current);
    TempDir dir;
    // The table to December 2024 with the bill rate of June 2023 left out.
    std::string table;
    std::istringstream lines(readFile(kTable));
    for (std::string line; std::getline(lines, line) && !line.starts_with("2025-01");) {
      if (line.starts_with("2023-06,")) line = "2023-06,4450.38,8.25,,3.87,305.11,3.60,1.58,24.01";
      table += line + "\n";
    }
    dir.write("gap.csv", table);
    const std::filesystem::path gapTable = dir.path() / "gap.csv";
    makeFolder(dir.path() / "set", dataSet(gapTable, monthKey(2001, 1), monthKey(2024, current), true));
    const FolderUpdate update = updateDataFolder(dir.path() / "set", gapTable, true);
    const std::vector<std::string> said = folderUpdateLines("set", update);
    const bool named = said.front().starts_with("filled tbill 2023-06: ");
    EXPECT_EQ(named, current == 5) << said.front();
  }
}

// Each refusal names what is wrong and leaves every file of the folder as it was.
TEST(FolderUpdate, RefusesAndLeavesTheFolderAsItWas) {
  struct Case {
    const char* what;
    void (*spoil)(const std::filesystem::path& folder);
    const char* message;  // a part of the message
    bool fillGaps = true;
  };
  const Case cases[] = {
      {"a typed value",
       [](const std::filesystem::path& f) {
         std::string cpi = readFile(f / "CPI");
         cpi.replace(cpi.size() - 3 * 11, 11, "   313.99\r\n");
         std::ofstream(f / "CPI", std::ios::binary) << cpi;
       },
       "CPI line 284: cpi 2024-08 is 313.99 in the folder and 314.80 in"},
      {"another history",
       [](const std::filesystem::path& f) { std::ofstream(f / "ISTYR", std::ios::binary) << " 2000 \r\n"; },
       "SP500 line 277: sp500 2023-01 is 4845.65 in the folder and 4076.60 in"},
      {"a start year that could not be read",
       [](const std::filesystem::path& f) { std::ofstream(f / "ISTYR", std::ios::binary) << " 99999 \r\n"; },
       "ISTYR: the start year reads as -32768 (a year outside -32768 to 32767 reads as -32768)"},
      {"files that do not line up",
       [](const std::filesystem::path& f) {
         std::string sp = readFile(f / "TBOND");
         std::ofstream(f / "TBOND", std::ios::binary) << sp.substr(0, sp.size() - 11);
       },
       "the data files do not line up: SP500 ends 2024-12, TBOND ends 2024-11"},
      {"a series of more than 400 values",
       [](const std::filesystem::path& f) {
         std::string lines;
         for (int i = 0; i < 401; ++i) lines += "     1.00\r\n";
         std::ofstream(f / "PRIME", std::ios::binary) << lines;
       },
       "set: The file PRIME holds more than 400 values. Nothing was changed."},
      {"a missing file", [](const std::filesystem::path& f) { std::filesystem::remove(f / "SPPEM"); },
       "SPPEM: missing"},
      {"an unfinished save", [](const std::filesystem::path& f) { std::ofstream(f / "SAVESET") << " 1 \r\n"; },
       "holds an unfinished save of the program"},
      // A folder that took the filled October 2025 can be checked only against the
      // filled table.
      {"a filled month compared without filling",
       [](const std::filesystem::path& f) {
         for (const auto& [name, bytes] : dataSet(kTable, monthKey(2001, 1), monthKey(2026, 3), true)) {
           std::ofstream(f / name, std::ios::binary) << bytes;
         }
       },
       "cpi has no value for 2025-10, a month inside the series", false},
      // A filled value is named as filled, not as if the table held it.
      {"a month that differs from its filled value",
       [](const std::filesystem::path& f) {
         for (const auto& [name, bytes] : dataSet(kTable, monthKey(2001, 1), monthKey(2026, 3), true)) {
           std::ofstream(f / name, std::ios::binary) << bytes;
         }
         std::string cpi = readFile(f / "CPI");
         cpi.replace(cpi.size() - 4 * 11, 11, "   324.40\r\n");
         std::ofstream(f / "CPI", std::ios::binary) << cpi;
       },
       "CPI line 298: cpi 2025-10 is 324.40 in the folder and empty in"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::filesystem::path folder = dir.path() / "set";
    makeFolder(folder, dataSet(kTable, monthKey(2001, 1), monthKey(2024, 12), false));
    c.spoil(folder);
    const Files before = readFolder(folder);
    try {
      updateDataFolder(folder, kTable, c.fillGaps);
      ADD_FAILURE() << c.what;
    } catch (const ToolError& error) {
      EXPECT_NE(error.message.find(c.message), std::string::npos) << c.what << ": " << error.message;
    }
    EXPECT_EQ(readFolder(folder), before) << c.what;
  }
}

// A cent typed differently in any series, at either end of its last twelve months,
// is refused with the file and line and changes nothing; the month before those
// twelve is not compared.
TEST(FolderUpdate, ComparesTheLastTwelveMonthsOfEverySeries) {
  constexpr std::size_t kLine = 11;  // "######.##" and CR LF
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    for (const int back : {0, 11, 12}) {
      const std::string name(seriesInfo(s).fileName);
      SCOPED_TRACE(name + ", " + std::to_string(back) + " months before its last");
      TempDir dir;
      const std::filesystem::path folder = dir.path() / "set";
      makeFolder(folder, dataSet(kTable, monthKey(2001, 1), monthKey(2024, 12), false));
      std::string bytes = readFile(folder / name);
      const std::size_t lines = bytes.size() / kLine;
      const std::size_t at = (lines - 1 - static_cast<std::size_t>(back)) * kLine;
      char typed[kLine + 1];
      std::snprintf(typed, sizeof typed, "%9.2f\r\n", std::stod(bytes.substr(at, 9)) + 0.01);
      bytes.replace(at, kLine, typed);
      std::ofstream(folder / name, std::ios::binary) << bytes;
      const Files before = readFolder(folder);
      const std::string where = name + " line " + std::to_string(lines - static_cast<std::size_t>(back)) + ": ";
      if (back == 12) {
        EXPECT_NO_THROW(updateDataFolder(folder, kTable, true));
        EXPECT_NE(readFolder(folder), before);
        continue;
      }
      try {
        updateDataFolder(folder, kTable, true);
        ADD_FAILURE() << "the update went through";
      } catch (const ToolError& error) {
        EXPECT_NE(error.message.find(where), std::string::npos) << error.message;
      }
      EXPECT_EQ(readFolder(folder), before);
    }
  }
}

// The command line, while the program holds the folder, and after.
TEST(ImportTool, UpdateCommandWaitsForNoOne) {
  TempDir dir;
  makeFolder(dir.path() / "set", dataSet(kTable, monthKey(2001, 1), monthKey(2024, 12), false));
  const Files before = readFolder(dir.path() / "set");
  auto run = [&] { return testing::runImport("update set " + kTable.string() + " --fill-gaps"); };
  {
    const FolderLock held = FolderLock::acquire((dir.path() / "set").string());
    ASSERT_TRUE(held.locked());
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(dir.read("err.txt"),
              "oxby-import: set is in use by another copy of OXBY or oxby-import; nothing was changed\n");
    EXPECT_EQ(readFolder(dir.path() / "set"), before);
  }
  EXPECT_EQ(run(), 0);
  EXPECT_NE(dir.read("out.txt").find("set: added 2025-01 to 2026-03 (15 months)"), std::string::npos);
}

// The update killed outright at moments spread over its run: once the program's
// start-up recovery has run, the folder holds the old set or the new one.
TEST(ImportTool, UpdateKilledAtAnyMomentLeavesTheOldOrTheNewSet) {
  TempDir dir;
  const Files before = dataSet(kTable, monthKey(2001, 1), monthKey(2024, 12), false);
  const Files after = dataSet(kTable, monthKey(2001, 1), monthKey(2026, 3), true);
  const std::string tool = std::string(OXBY_TOOLS_DIR) + "/oxby-import";
  std::mt19937 random(20251031);
  int sawOld = 0;
  int sawNew = 0;
  for (int round = 0; round < 24; ++round) {
    const std::filesystem::path folder = dir.path() / ("set" + std::to_string(round));
    makeFolder(folder, before);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(126);
      ::execl(tool.c_str(), tool.c_str(), "update", folder.c_str(), kTable.c_str(), "--fill-gaps", nullptr);
      ::_exit(127);
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 30000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    HostFileSystem host;
    finishInterruptedSave(host, folder.string());
    const Files found = readFolder(folder);
    EXPECT_TRUE(found == before || found == after) << "round " << round;
    sawOld += found == before;
    sawNew += found == after;
  }
  // Not a check of the timing, only a note when every kill came too late or too early.
  if (sawOld == 0 || sawNew == 0) std::printf("note: old set %d times, new set %d times\n", sawOld, sawNew);
}

}  // namespace
}  // namespace oxby
