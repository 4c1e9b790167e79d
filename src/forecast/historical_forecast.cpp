/*
 * Asks for a past year and month, then runs the ordinary forecast as if that month were the latest
 * in the table. It lowers the S&P 500 count for the length of the runForecast call and puts it
 * back afterwards, leaving the stored values alone. Questions repeat until a month within the data
 * is chosen; a year of 0 leaves without a forecast.
 */
#include "forecast/historical_forecast.h"

#include "console/number_text.h"
#include "forecast/forecast_report.h"
#include "model/app_state.h"

namespace oxby {

namespace {

// The S&P 500 count is the evaluation month; it is moved back only while the
// forecast runs.
class EvaluationMonth {
 public:
  // The old count is read in the initializer list, before the body overwrites it; the destructor
  // depends on that order.
  EvaluationMonth(ObservationTable& table, int n) : table_(table), saved_(table.count(kSP500)) {
    table_.setCount(kSP500, n);
  }
  ~EvaluationMonth() { table_.setCount(kSP500, saved_); }
  EvaluationMonth(const EvaluationMonth&) = delete;
  EvaluationMonth& operator=(const EvaluationMonth&) = delete;

 private:
  ObservationTable& table_;
  int saved_;
};

}  // namespace

void runHistoricalForecast(AppState& state) {
  Console& console = state.console;
  const MonthCalendar& calendar = state.calendar;
  console.clearScreen();
  const int saved = state.table.count(kSP500);
  const int firstYear = calendar.startYear + 6;  // the models need years of history
  const int lastYear = calendar.yearOf(saved);
  for (;;) {
    console.printText("Forecasts are available for years");
    console.printNumber(firstYear);
    console.printText("to");
    console.printNumber(lastYear);
    console.endLine();
    const int year = toWholeNumber(console.inputNumber("Which year are you interested in? "));
    if (year == 0) return;
    if (year < firstYear || year > lastYear) {
      console.printNumber(year);
      console.printText("is not available.");
      console.endLine();
      continue;
    }
    console.printLine("Which month do you want?");
    for (int j = 1; j <= 12; ++j) {
      console.printNumber(j);
      console.nextZone();
      console.printLine(kMonthNames[static_cast<std::size_t>(j)]);
    }
    int month = toWholeNumber(console.inputNumber("Please choose (1 to 12) "));
    while (month < 1 || month > 12) month = toWholeNumber(console.inputNumber("Please choose (1 to 12) "));
    const int n = calendar.indexOf(year, month);
    // The year check still admits late months of the last year: with data up to May, June of that
    // year is turned away here and the year is asked again.
    if (n > saved) {
      console.printLine("That month is not available yet.");
      continue;
    }
    EvaluationMonth evaluation(state.table, n);
    runForecast(state);
    return;
  }
}

}  // namespace oxby
