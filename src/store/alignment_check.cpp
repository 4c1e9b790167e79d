#include "store/alignment_check.h"

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/number_text.h"
#include "console/run_time_error.h"
#include "model/app_state.h"
#include "model/series_catalogue.h"
#include "store/data_folder.h"
#include "store/series_editor.h"
#include "store/series_files.h"

namespace oxby {

namespace {

// Thirty years of history is the most the models are meant to look back over; each
// roll-over drops the oldest five years, which keeps every month's name and year.
constexpr int kRollOverThreshold = 360;
constexpr int kRollOverMonths = 60;
constexpr int kRollOverYears = 5;

constexpr std::array<std::string_view, 3> kMessageLines{
    "All data files must end on the right month.   You must fix the",
    "problem before proceeding.  Consumer prices and Unemployment",
    "should lag the others by two months.  Here is a list of files:"};
constexpr std::string_view kEnds = " ENDS ";
constexpr std::string_view kTooLong = " (too long)";
constexpr std::string_view kTooShort = " (too short)";
constexpr std::string_view kMedium = " (medium)";
constexpr std::string_view kChoicePrompt = "PLEASE CHOOSE (1 OR 2) ";

// The month a series would end on if it had no reporting lag: consumer prices and
// unemployment come out two months after the others, so they count as two longer.
int effectiveEnd(const AppState& state, SeriesId s) { return state.table.count(s) + seriesInfo(s).lagMonths; }

void showMisalignment(AppState& state, int longest, int shortest) {
  Console& console = state.console;
  console.clearScreen();
  for (std::string_view line : kMessageLines) console.printLine(line);
  console.printLine(" ");
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    // The month shown is the series' own last month, lag and all, so the user sees
    // the date of the last line of the file to repair.
    const int last = state.table.count(s);
    const int end = effectiveEnd(state, s);
    console.printText(seriesInfo(s).reportTitle);
    console.printText(kEnds);
    console.printText(state.calendar.monthNameOf(last));
    console.printNumber(state.calendar.yearOf(last));
    console.printText(end == longest ? kTooLong : end == shortest ? kTooShort : kMedium);
    console.endLine();
  }
  console.printLine(" ");
  console.printLine("1) EDIT A FILE");
  console.printLine("2) EXIT THE PROGRAM");
}

// 1 or 2; anything else (a number too large for a whole number included) asks again.
int readRepairChoice(Console& console) {
  for (;;) {
    const int choice = toWholeNumber(console.inputNumber(kChoicePrompt));
    if (choice == 1 || choice == 2) return choice;
  }
}

}  // namespace

void checkAlignment(AppState& state) {
  for (;;) {
    int longest = effectiveEnd(state, 1);
    int shortest = longest;
    for (SeriesId s = 2; s <= kSeriesCount; ++s) {
      const int end = effectiveEnd(state, s);
      if (end > longest) longest = end;
      if (end < shortest) shortest = end;
    }
    if (longest == shortest) {
      rollOverWindow(state);
      return;
    }
    showMisalignment(state, longest, shortest);
    if (readRepairChoice(state.console) == 2) throw ProgramExit{};
    editSeries(state);
  }
}

namespace {

// The start year after every cut the roll-over will make.
int startYearAfterRollOver(const AppState& state) {
  int year = state.calendar.startYear;
  for (int months = state.table.count(kSP500); months >= kRollOverThreshold; months -= kRollOverMonths) {
    year += kRollOverYears;
  }
  return year;
}

}  // namespace

void rollOverWindow(AppState& state) {
  ObservationTable& table = state.table;
  // A start year past the last one ISTYR can hold would wrap round to a year long
  // ago and give every month a wrong name; no cut is made.
  if (!isStoredStartYear(startYearAfterRollOver(state))) {
    refuseToStart(state, {"The data files hold 30 years or more, so the oldest five years would be",
                          "dropped, but the start year in ISTYR (" + std::to_string(state.calendar.startYear) +
                              ") would then pass 32767, the last",
                          "year the program can hold."});
  }
  // ISTYR holding a year outside -32768 to 32767 (or no number) reads as -32768; a
  // cut would write that guess back five years on, and the true year would be lost.
  if (table.count(kSP500) >= kRollOverThreshold && state.calendar.startYear == kWholeNumberOutOfRange) {
    refuseToStart(state, {"The data files hold 30 years or more, so the oldest five years would be",
                          "dropped, but the start year in ISTYR reads as -32768, as a year outside",
                          "-32768 to 32767 does: the program cannot tell the year the files start in."});
  }
  while (table.count(kSP500) >= kRollOverThreshold) {
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const int kept = table.count(s) - kRollOverMonths;
      for (int i = 1; i <= kept; ++i) table.setValue(s, i, table.at(s, i + kRollOverMonths));
      // A lagging series shorter than the cut would go negative; it ends up empty.
      table.setCount(s, kept > 0 ? kept : 0);
    }
    state.calendar.startYear = static_cast<std::int16_t>(state.calendar.startYear + kRollOverYears);
    // Each cut is saved before the next one is made, start year and series together,
    // so a roll-over stopped half-way never drops the same five years twice.
    saveRolledOverData(state);
  }
}

}  // namespace oxby
