#include "store/series_editor.h"

#include <string>

#include "console/number_text.h"
#include "console/run_time_error.h"
#include "model/app_state.h"
#include "store/series_files.h"
#include "store/value_listing.h"

namespace oxby {

namespace {

constexpr int kRecentRows = 13;

const char* const kTooLargeMessage = "THAT NUMBER IS TOO LARGE, TRY AGAIN.";
const char* const kFullMessage = "NO ROOM FOR ANOTHER MONTH: THE FILE HOLDS 400 MONTHS.";

// The series to edit, or 0 to leave. Answers that round to no series (from just
// above 0 up to one half) are asked again, like any other answer out of range.
SeriesId chooseSeries(Console& console) {
  console.clearScreen();
  console.printLine("EDIT FILES OF MONTHLY DATA");
  console.printLine(" ");
  console.printLine("CHOOSE A FILE TO EDIT.  ENTER 0 TO EXIT NOW.");
  console.printLine(" ");
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    console.printNumber(static_cast<double>(s));
    console.printText(" ");
    console.printText(seriesInfo(s).reportTitle);
    console.endLine();
  }
  console.printLine(" ");
  for (;;) {
    const float e = toSingle(console.inputNumber("1 TO 8? "));
    if (!(e >= 0.0f && e <= 8.0f)) continue;
    if (e == 0.0f) return 0;
    const int chosen = toWholeNumber(static_cast<double>(e));
    if (chosen >= 1) return chosen;
  }
}

void drawSeriesScreen(AppState& state, SeriesId s) {
  Console& console = state.console;
  const MonthCalendar& calendar = state.calendar;
  console.clearScreen();
  console.printLine(seriesInfo(s).reportTitle);
  console.printLine(" ");
  console.printLine(" #      Date        Value");
  const int c = state.table.count(s);
  for (int i = firstListedIndex(c, kRecentRows); i <= c; ++i) {
    printFormattedLine(console, "###   \\  \\ #### #######.##",
                       {static_cast<double>(i), std::string(calendar.monthNameOf(i)),
                        static_cast<double>(calendar.yearOf(i)), state.table.at(s, i)});
  }
  printFormattedLine(console, "###   \\  \\ ####   no data yet",
                     {static_cast<double>(c + 1), std::string(calendar.monthNameOf(c + 1)),
                      static_cast<double>(calendar.yearOf(c + 1))});
  console.printLine(" ");
}

// The observation to change: 1 to the count, or the month after the last one.
// 0 (or anything at or below it, an unreadable number included) quits.
int chooseObservation(AppState& state, SeriesId s) {
  Console& console = state.console;
  const int c = state.table.count(s);
  for (;;) {
    const int k = toWholeNumber(console.inputNumber("ENTER # OF OBSERVATION TO CHANGE, 0 TO QUIT "));
    if (k <= 0) return 0;
    if (k > c + 1) {
      console.printText("# MUST BE");
      console.printNumber(static_cast<double>(c + 1));
      console.printText("OR LESS.");
      console.endLine();
      continue;
    }
    if (k > kMaxObservations) {
      console.printLine(kFullMessage);
      continue;
    }
    return k;
  }
}

// A new value for observation k, asked until it is one the rules accept; nothing
// refused ever reaches the table.
float askNewValue(Console& console, int k, int c) {
  for (;;) {
    const double typed = console.inputNumber("ENTER THE NEW VALUE. ");
    if (!fitsSingle(typed)) {
      console.printLine(kTooLargeMessage);
      continue;
    }
    const float v = static_cast<float>(typed);
    if (v == 0.0f && k < c) {
      console.printLine("ZERO IS ONLY ALLOWED TO DELETE THE LAST OBSERVATION.");
      continue;
    }
    if (v < 0.0f) {
      console.printNumber(static_cast<double>(v));
      console.printText(" NEGATIVE NUMBERS NOT ALLOWED, TRY AGAIN.");
      console.endLine();
      continue;
    }
    return v;
  }
}

}  // namespace

void editSeries(AppState& state) {
  const SeriesId s = chooseSeries(state.console);
  if (s == 0) return;

  // Set once an observation has been picked, even if the same value is typed
  // again: the file is then rewritten on the way out.
  bool changed = false;
  try {
    for (;;) {
      drawSeriesScreen(state, s);
      const int k = chooseObservation(state, s);
      if (k == 0) break;

      const int c = state.table.count(s);
      if (k == c + 1) state.table.setValue(s, k, 0.0);
      printFormattedLine(state.console, "####  ######.##", {static_cast<double>(k), state.table.at(s, k)});
      changed = true;

      const float v = askNewValue(state.console, k, c);
      state.table.setValue(s, k, static_cast<double>(v));
      if (k == c + 1) state.table.setCount(s, k);
      // A zero for the last month deletes it; for the month after the last it undoes
      // the append just made.
      if (k == state.table.count(s) && v == 0.0f) state.table.setCount(s, k - 1);
    }
  } catch (const ProgramExit&) {
    // The keyboard input ended in the middle of an edit: keep what was changed, as
    // quitting the editor would, before the program ends.
    if (changed) saveSeries(state, s);
    throw;
  }
  if (changed) saveSeries(state, s);
}

}  // namespace oxby
