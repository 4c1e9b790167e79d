#include "forecast/what_if.h"

#include <algorithm>
#include <array>
#include <string>

#include "console/number_text.h"
#include "forecast/forecast_report.h"
#include "model/app_state.h"
#include "output/report_writer.h"

namespace oxby {

namespace {

// The hypothetical months live in the table only while the forecast runs: however
// the run ends, each series is cut back to its own count and the slots the run used
// are cleared.
class HypotheticalMonths {
 public:
  explicit HypotheticalMonths(ObservationTable& table) : table_(table) {
    for (SeriesId s = 1; s <= kSeriesCount; ++s) saved_[static_cast<std::size_t>(s - 1)] = table.count(s);
  }
  ~HypotheticalMonths() {
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      const int saved = saved_[static_cast<std::size_t>(s - 1)];
      while (table_.count(s) > saved) {
        table_.setValue(s, table_.count(s), 0.0);
        table_.setCount(s, table_.count(s) - 1);
      }
    }
  }
  HypotheticalMonths(const HypotheticalMonths&) = delete;
  HypotheticalMonths& operator=(const HypotheticalMonths&) = delete;

 private:
  ObservationTable& table_;
  std::array<int, kSeriesCount> saved_{};
};

// How many months every series can still take.
int roomLeft(const ObservationTable& table) {
  int room = kMaxObservations;
  for (SeriesId s = 1; s <= kSeriesCount; ++s) room = std::min(room, kMaxObservations - table.count(s));
  return room;
}

}  // namespace

void runWhatIf(AppState& state) {
  Console& console = state.console;
  ObservationTable& table = state.table;
  console.clearScreen();
  console.printLine("     This is the WHAT IF routine.  It allows you to");
  console.printLine("test the forecasts with new data or imaginary data.");
  console.printLine("The numbers will not be stored in the database, so");
  console.printLine("you are free to enter bizarre numbers or check the");
  console.printLine("effect of a market crash.  Don't forget to adjust");
  console.printLine("P/E and dividends, not just S&P 500.");
  console.printLine(" ");
  const float requested = static_cast<float>(console.inputNumber("HOW MANY MONTHS OF DATA DO YOU WANT TO ADD? "));
  if (requested == 0.0f) return;

  console.printLine(" ");
  console.printLine("Here are the numbers from last month.");
  console.printLine(" ");
  ReportWriter writer(state);
  for (SeriesId s = 1; s <= kSeriesCount; ++s) {
    writer.screenFormattedLine("& ######.##", {std::string(seriesInfo(s).reportTitle), table.at(s, table.count(s))});
  }
  console.printLine(" ");

  const int months = toWholeNumber(static_cast<double>(requested));
  const int room = roomLeft(table);
  // A count too large for the whole-number range is too many months as well.
  if (months > room || (requested > 0.0f && months == kWholeNumberOutOfRange)) {
    console.printText("The data files hold 400 months: only");
    console.printNumber(room);
    console.printText(room == 1 ? "more month fits." : "more months fit.");
    console.endLine();
    console.inputNumber("Press Enter to return to menu.");
    return;
  }

  HypotheticalMonths hypothetical(table);
  for (int i = 1; i <= months; ++i) {
    for (SeriesId s = 1; s <= kSeriesCount; ++s) {
      console.printLine(seriesInfo(s).reportTitle);
      const int slot = table.count(s) + 1;
      table.setCount(s, slot);
      table.setValue(s, slot, console.inputNumber("Please enter the next value. "));
      // Nothing typed (or 0) repeats the month before.
      if (table.value(s, slot) == 0.0f) table.setValue(s, slot, table.at(s, slot - 1));
    }
  }
  runForecast(state);
}

}  // namespace oxby
