/*
 * Checks how the series and the start year are saved to and loaded from text files in the current
 * folder, first in normal use and then when writes fail or the machine stops. Expected folders are
 * maps from file name to bytes, so one comparison finds a changed, missing or left-over file. A
 * data set yields both the values in memory and the files they should become, which lets the
 * failure tests tell an old set from a new one. Those tests put a file system that can fail on
 * demand under the channels and then look at the real folder.
 */
#include "store/series_files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/file_system.h"
#include "console/format_string.h"
#include "console/run_time_error.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;
using Folder = std::map<std::string, std::string>;

// Read in binary so that the CR LF line ends are compared as they are on disk.
Folder readFolder() {
  Folder all;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    all[entry.path().filename().string()] = bytes.str();
  }
  return all;
}

// Files not named in the map stay, so the folder should be empty beforehand. Each stream closes at
// the end of its statement, and the bytes are on disk before anything reads them.
void writeFolder(const Folder& files) {
  for (const auto& [name, bytes] : files) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
  }
}

std::string lineOf(double v) { return formatLine("######.##", {v}) + "\r\n"; }

// Returns 0 when nothing was thrown. An exception that is not a RunTimeError passes through to the
// caller.
template <typename F>
int codeOf(F&& call) {
  try {
    call();
  } catch (const RunTimeError& e) {
    return e.code;
  }
  return 0;
}

void setSeries(AppState& state, SeriesId s, const std::vector<double>& values) {
  state.table.setCount(s, static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) state.table.setValue(s, static_cast<int>(i) + 1, values[i]);
}

// Values come back as floats, so expected values must be floats too: 285.4f matches where the
// double 285.4 would not.
std::vector<float> seriesOf(const AppState& state, SeriesId s) {
  std::vector<float> values;
  for (int i = 1; i <= state.table.count(s); ++i) values.push_back(state.table.value(s, i));
  return values;
}

// A consistent data set: consumer prices and unemployment end two months earlier.
struct DataSet {
  // The base keeps two sets apart: with base 0 and 7 months the highest value is 87.25, while with
  // base 300 the lowest is 311.25, so no series file can pass for the other set's.
  int startYear;
  int months;
  double base;

  // With base 0 and 5 months, consumer prices (series 5) hold three values: 51.25, 52.25 and
  // 53.25.
  std::vector<double> values(SeriesId s) const {
    const int n = (s == kCPI || s == kUnemp) ? months - 2 : months;
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) v.push_back(base + s * 10 + i + 0.25);
    return v;
  }
  void fill(AppState& state) const {
    state.calendar.startYear = static_cast<std::int16_t>(startYear);
    for (SeriesId s = 1; s <= kSeriesCount; ++s) setSeries(state, s, values(s));
  }
  // This is the complete folder a finished save must leave, the start year included.
  Folder files() const {
    Folder f{{"ISTYR", " " + std::to_string(startYear) + " \r\n"}};
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      std::string bytes;
      for (double v : values(s)) bytes += lineOf(v);
      f[std::string(seriesInfo(s).fileName)] = bytes;
    }
    return f;
  }
};

TEST(SeriesFiles, WrittenInTheValuePictureWithCrLf) {
  TempDir dir;
  TestSession s;
  // 1234567 has seven digits for the picture's six places, so it is written whole after a percent
  // sign and its line grows wider than the others.
  setSeries(s.state, kSP500, {285.4, -5.3, 0, 1234567});
  s.state.calendar.startYear = 1968;
  saveSeries(s.state, kSP500);
  saveStartYear(s.state);
  EXPECT_EQ(dir.read("SP500"), "   285.40\r\n    -5.30\r\n     0.00\r\n%1234567 \r\n");
  EXPECT_EQ(dir.read("ISTYR"), " 1968 \r\n");
  EXPECT_FALSE(s.channels.isOpen(ChannelTable::kDataChannel));
}

TEST(SeriesFiles, ReadBackRoundedToTwoDecimals) {
  TempDir dir;
  TestSession s;
  // The stored 1.005 lies just below 1.005; values too wide for the picture come
  // back whole through the overflow form.
  setSeries(s.state, kTBond, {285.4, 1.005, 0.125, -5.3, 1234567.125, -250000});
  saveSeries(s.state, kTBond);
  // A new session has an empty table, so what it holds after the load came from the file.
  TestSession fresh;
  loadSeries(fresh.state, kTBond);
  // 0.125 is exact in binary, a true tie, and is written as 0.13. -250000 takes seven places with
  // its sign, so it too goes through the overflow form.
  EXPECT_EQ(seriesOf(fresh.state, kTBond),
            (std::vector<float>{285.4f, 1.0f, 0.13f, -5.3f, 1234567.125f, -250000.0f}));

  // One observation deleted: the file is cut, not overwritten in place.
  s.state.table.setCount(kTBond, 2);
  // The file held six lines; any left behind would be read back as observations.
  saveSeries(s.state, kTBond);
  EXPECT_EQ(dir.read("TBOND"), "   285.40\r\n     1.00\r\n");

  // An empty series leaves a file of no bytes, not a missing file, which would be an error at the
  // next start. Loading it also clears the six values the second session still held.
  s.state.table.setCount(kTBond, 0);
  saveSeries(s.state, kTBond);
  EXPECT_EQ(dir.read("TBOND"), "");
  loadSeries(fresh.state, kTBond);
  EXPECT_EQ(fresh.state.table.count(kTBond), 0);
}

TEST(SeriesFiles, WhatTheReaderTakesAsObservations) {
  TempDir dir;
  dir.write("PRIME", "1 2,3\r\n\r\n4\r\n\r\n");  // several per line; blank lines are zeros
  TestSession s;
  loadSeries(s.state, kPrime);
  // The lines give 1, 2, 3, then 0, then 4, then 0, so even a blank line at the end of a file adds
  // a month.
  EXPECT_EQ(seriesOf(s.state, kPrime), (std::vector<float>{1, 2, 3, 0, 4, 0}));
}

TEST(SeriesFiles, StartYear) {
  struct Case {
    std::string bytes;
    int year;
  };
  // A half rounds to the even year, so 1967.5 and 1968.5 both give 1968. Only the first number in
  // the file counts.
  for (const Case& c : {Case{" 1968 \r\n", 1968}, Case{"1967.5\r\n", 1968}, Case{"1968.5\r\n", 1968},
                        Case{"1970 1980\r\n2000\r\n", 1970}}) {
    TempDir dir;
    dir.write("ISTYR", c.bytes);
    TestSession s;
    loadStartYear(s.state);
    EXPECT_EQ(s.state.calendar.startYear, c.year) << c.bytes;
  }
}

TEST(SeriesFiles, EveryOperationClosesTheDataChannelFirstAndAfter) {
  TempDir dir;
  dir.write("OTHER", "");
  dir.write("CPI", "120\r\n");
  TestSession s;
  // Leaves the channel busy with another file, which the load has to close before it can open CPI.
  s.channels.openChannel(ChannelTable::kDataChannel, "OTHER", ChannelMode::Input);
  loadSeries(s.state, kCPI);
  EXPECT_EQ(s.state.table.count(kCPI), 1);
  EXPECT_FALSE(s.channels.isOpen(ChannelTable::kDataChannel));
}

TEST(SeriesFiles, AMissingFileIsError53AndNothingIsCreated) {
  const DataSet set{1980, 5, 0};
  for (const char* missing : {"ISTYR", "SP500", "SPPEM"}) {
    TempDir dir;
    Folder files = set.files();
    files.erase(missing);
    writeFolder(files);
    TestSession s;
    EXPECT_EQ(codeOf([&] { loadAllData(s.state); }), kErrFileNotFound) << missing;
    // Comparing the whole folder shows that the failed load left no empty file under the missing
    // name.
    EXPECT_EQ(readFolder(), files) << missing;
  }
}

TEST(SeriesFiles, MoreThan400ValuesRefusesToStart) {
  TempDir dir;
  const DataSet set{1980, 5, 0};
  Folder files = set.files();
  std::string long400;
  for (int i = 0; i < 400; ++i) long400 += "     1.00\r\n";
  files["SPDIVM"] = long400;
  files["TBILL"] = long400 + "     2.00\r\n";
  writeFolder(files);

  TestSession s;
  loadSeries(s.state, kSPDivM);  // exactly 400 is a full table, no more
  EXPECT_EQ(s.state.table.count(kSPDivM), 400);

  // Stays -1 if the load returns normally, so a missing refusal fails the check below.
  int status = -1;
  try {
    loadAllData(s.state);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 2);
  EXPECT_NE(s.screen().find("The file TBILL holds more than 400 values."), std::string::npos) << s.screen();
  EXPECT_NE(s.screen().find("at most 400 months"), std::string::npos);
  EXPECT_EQ(readFolder(), files);
}

TEST(SeriesFiles, FaultsDuringASaveKeepTheOldFiles) {
  // The error is what the host reports and the code is what the save must raise for it: EACCES
  // becomes access denied, ENOSPC becomes disk full.
  struct Case {
    const char* what;
    bool wholeSet;
    int error;
    int nth;
    std::size_t partial;
    int code;
  };
  const std::vector<Case> cases = {
      {"refused write, one series", false, EACCES, 1, 0, kErrAccessDenied},
      {"medium full mid-file, one series", false, ENOSPC, 1, 5, kErrDiskFull},
      {"refused write, set", true, EACCES, 2, 0, kErrAccessDenied},
      {"medium full in the fifth file, set", true, ENOSPC, 5, 5, kErrDiskFull},
  };
  const DataSet before{1980, 5, 0};
  const DataSet after{1980, 6, 500};
  for (const Case& c : cases) {
    TempDir dir;
    writeFolder(before.files());
    TestSession s;
    HostFileSystem host;
    FaultyFileSystem files(host);
    // The session's own channels use the real file system, so the save gets a separate channel
    // table and state built over the failing one. Only the console is shared.
    ChannelTable channels(s.console, testing::testDeviceTable(), files);
    AppState state(s.console, channels);
    after.fill(state);
    // Set after the old files are written and the table is filled, so the count of writes starts
    // with the save itself.
    files.failOn(FileCall::Write, c.error, c.nth, c.partial);
    EXPECT_EQ(codeOf([&] { c.wholeSet ? saveAllSeries(state) : saveSeries(state, kSP500); }), c.code) << c.what;
    EXPECT_EQ(readFolder(), before.files()) << c.what;
  }
}

// A machine that stops at any call of a set save: the next start finds the old set
// or the new set, byte for byte, and once the new set has been seen a later stop
// never brings the old one back.
void crashAtEveryStep(bool rollOver) {
  const DataSet before{1970, 7, 0};
  // A roll-over changes the start year together with the series; old values under the new year
  // 1975 would be dated five years late. The plain save keeps 1970 and adds a month.
  const DataSet after{rollOver ? 1975 : 1970, rollOver ? 5 : 8, 300};
  bool sawOld = false;
  bool sawNew = false;
  for (int step = 0; step < 10000; ++step) {
    SCOPED_TRACE(step);
    TempDir dir;
    writeFolder(before.files());
    bool crashed = false;
    {
      // The channels and state live in this inner block so that they are gone before the next
      // start, as after a real stop.
      TestSession s;
      HostFileSystem host;
      FaultyFileSystem files(host);
      ChannelTable channels(s.console, testing::testDeviceTable(), files);
      AppState state(s.console, channels);
      after.fill(state);
      files.crashAfter(step);
      // The stop may surface as a run-time error. It is ignored because only what is left on disk
      // decides the result.
      try {
        rollOver ? saveRolledOverData(state) : saveAllSeries(state);
      } catch (const RunTimeError&) {
      }
      crashed = files.crashed();
    }

    TestSession next;
    // The load runs before the folder is read, so any repair it makes counts, and a work file
    // still lying there would match neither set.
    loadAllData(next.state);
    const Folder found = readFolder();
    const bool isNew = found == after.files();
    ASSERT_TRUE(isNew || found == before.files()) << "a mixed or damaged set";
    // Steps only grow, so once a stop at some call has left the new set, a stop at a later call
    // must leave it too.
    if (sawNew) {
      ASSERT_TRUE(isNew) << "the old set came back";
    }
    sawOld = sawOld || !isNew;
    sawNew = sawNew || isNew;
    const DataSet& loaded = isNew ? after : before;
    EXPECT_EQ(next.state.calendar.startYear, loaded.startYear);
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      ASSERT_EQ(next.state.table.count(s), static_cast<int>(loaded.values(s).size())) << s;
    }
    // The save got through without reaching the stop, so every call has been tried and the new set
    // must be in place.
    if (!crashed) {
      EXPECT_TRUE(isNew);
      break;
    }
  }
  // Both results must have turned up, or the stops never fell on both sides of the change from old
  // to new.
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

TEST(SeriesFiles, SetSaveSurvivesAStopAtEveryStep) { crashAtEveryStep(false); }
TEST(SeriesFiles, RollOverSurvivesAStopAtEveryStep) { crashAtEveryStep(true); }

}  // namespace
}  // namespace oxby
