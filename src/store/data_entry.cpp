#include "store/data_entry.h"

#include <array>
#include <string>

#include "console/number_text.h"
#include "model/app_state.h"
#include "store/series_files.h"
#include "store/value_listing.h"

namespace oxby {

namespace {

constexpr int kRecentRows = 13;

// A month is accepted without a question when it lies strictly inside this band
// around the month before: a typing slip of a digit usually falls outside it.
constexpr double kLowerBand = 0.9;
constexpr double kUpperBand = 1.1;

const char* const kTooLargeMessage = "THAT NUMBER IS TOO LARGE, TRY AGAIN.";
const char* const kFullMessage = "NO ROOM FOR ANOTHER MONTH: THE FILES HOLD 400 MONTHS.";

struct EntrySession {
  AppState& state;
  std::array<int, kSeriesCount> savedCounts{};
  bool entered = false;
};

bool roomForAnotherMonth(const AppState& state) {
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    if (state.table.count(s) >= kMaxObservations) return false;
  }
  return true;
}

// Asks until the answer is one of the four one-letter texts; true for yes.
bool confirmValue(Console& console, float v) {
  printFormattedLine(console, "Are you sure ######.## is correct?", {static_cast<double>(v)});
  for (;;) {
    const std::string answer = console.inputText("Y OR N? ");
    if (answer == "Y" || answer == "y") return true;
    if (answer == "N" || answer == "n") return false;
  }
}

// The next month of one series. False when the very first value of the call is 0,
// which leaves the dialogue with nothing stored.
bool enterOneValue(EntrySession& session, SeriesId s) {
  AppState& state = session.state;
  Console& console = state.console;
  const SeriesInfo& info = seriesInfo(s);

  console.clearScreen();
  console.printText("DATE   ");
  console.printText(info.reportTitle);
  console.endLine();
  console.printLine(" ");
  printRecentValues(state, s, kRecentRows, "& ####   ######.##");

  const int n = state.table.count(s) + 1;
  const double last = static_cast<double>(state.table.lastValue(s));
  for (;;) {
    console.printText("Please input the ");
    console.printText(info.promptTitle);
    console.printText(" for ");
    console.printText(state.calendar.monthNameOf(n));
    console.printNumber(static_cast<double>(state.calendar.yearOf(n)));
    console.endLine();

    const double typed = console.inputNumber("", true);
    if (!fitsSingle(typed)) {
      console.printLine(kTooLargeMessage);
      continue;
    }
    const float v = static_cast<float>(typed);
    if (v == 0.0f && !session.entered) return false;

    const double value = static_cast<double>(v);
    const bool plausible = value > 0.0 && value > kLowerBand * last && value < kUpperBand * last;
    if (plausible || confirmValue(console, v)) {
      state.table.setValue(s, n, value);
      state.table.setCount(s, n);
      session.entered = true;
      return true;
    }
  }
}

enum class Closing { kStore, kAnotherMonth, kDrop, kReenter };

Closing closingMenu(AppState& state) {
  Console& console = state.console;
  console.clearScreen();
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    printFormattedLine(console, "&  ######.##",
                       {std::string(seriesInfo(s).reportTitle), static_cast<double>(state.table.lastValue(s))});
  }
  console.printLine(" ");
  console.printLine("YOU HAVE 4 CHOICES.");
  console.printLine(" ");
  console.printLine("1) STORE THE NEW DATA AND RETURN TO MENU.");
  console.printLine("2) ADD ANOTHER MONTH OF DATA.");
  console.printLine("3) EXIT TO MENU WITHOUT STORING DATA.");
  console.printLine("4) RE-ENTER DATA TO FIX AN ERROR ABOVE.");
  for (;;) {
    switch (toWholeNumber(console.inputNumber("Please choose 1 to 4? "))) {
      case 1:
        return Closing::kStore;
      case 2:
        return Closing::kAnotherMonth;
      case 3:
        return Closing::kDrop;
      case 4:
        return Closing::kReenter;
      default:
        break;
    }
  }
}

// The table holds 400 months per series; a round that would pass that is not begun,
// so no month is ever stored for only some of the series.
void reportNoRoom(Console& console) {
  console.printLine(kFullMessage);
  console.inputNumber("Press Enter to continue. ");
}

}  // namespace

void enterMonthlyData(AppState& state) {
  Console& console = state.console;
  console.clearScreen();
  EntrySession session{state};
  for (SeriesId s = 1; s <= kSeriesCount; ++s) session.savedCounts[static_cast<std::size_t>(s - 1)] = state.table.count(s);
  console.printLine("     INPUT MONTHLY DATA AND STORE IT");

  for (;;) {
    if (roomForAnotherMonth(state)) {
      for (SeriesId s = 1; s <= kSeriesCount; ++s) {
        if (!enterOneValue(session, s)) return;
      }
    } else {
      reportNoRoom(console);
      if (!session.entered) return;
    }
    switch (closingMenu(state)) {
      case Closing::kStore:
        saveAllSeries(state);
        return;
      case Closing::kAnotherMonth:
        break;
      case Closing::kDrop:
        for (SeriesId s = 1; s <= kSeriesCount; ++s) {
          state.table.setCount(s, session.savedCounts[static_cast<std::size_t>(s - 1)]);
        }
        return;
      case Closing::kReenter:
        for (SeriesId s = 1; s <= kSeriesCount; ++s) state.table.setCount(s, state.table.count(s) - 1);
        break;
    }
  }
}

}  // namespace oxby
