#include "store/baseline_adjustment.h"

#include <string>
#include <string_view>

#include "console/number_text.h"
#include "model/app_state.h"
#include "store/data_folder.h"
#include "store/series_files.h"
#include "store/value_listing.h"

namespace oxby {

namespace {

constexpr std::string_view kIntroduction[] = {
    "     This routine allows you to adjust all",
    "numbers in a data file to a new baseline.",
    "It should be used to correct for possible",
    "changes in the way data is reported.  If",
    "Consumer prices change base year, or if",
    "the S&P 500 index is changed by a factor",
    "of ten or discontinued and you need to",
    "use another stock index, this routine will",
    "adjust the old numbers to match the new.",
};

constexpr std::string_view kExplanation[] = {
    "     You will enter a number from the old",
    "index and a number from the new index.  All",
    "numbers in the file will be changed by a ",
    "multiplier.",
};

constexpr std::string_view kClosingAdvice[] = {
    "     Please check these numbers.  If you need",
    "to fix the last ones, use EDIT.  If they are",
    "all wrong, write down one for which you know",
    "the right number and use this routine again.",
};

constexpr std::string_view kRowPicture = "& #### ######.##";
const char* const kTooLargeMessage = "THAT NUMBER IS TOO LARGE, TRY AGAIN.";
const char* const kOutOfRangeMessage = "THE NEW NUMBERS WOULD BE OUT OF RANGE, NOTHING WAS CHANGED.";

float askSingle(Console& console, std::string_view prompt) {
  for (;;) {
    const double typed = console.inputNumber(prompt);
    if (fitsSingle(typed)) return static_cast<float>(typed);
    console.printLine(kTooLargeMessage);
  }
}

// True when the file would hold the value as 0.00 (or -0.00).
bool storedAsZero(float v) { return storedValueText(v).find_first_of("123456789") == std::string::npos; }

// A ratio of two extreme numbers can leave the single-precision range, or shrink a
// value to less than a cent, and would then wipe out the series with no way back;
// such an adjustment is not made. A value already at zero stays zero.
bool rescaleFits(const AppState& state, SeriesId s, float multiplier) {
  if (!(multiplier > 0.0f) || !fitsSingle(static_cast<double>(multiplier))) return false;
  const double m = static_cast<double>(multiplier);
  for (int i = 1; i <= state.table.count(s); ++i) {
    const double old = state.table.at(s, i);
    const double scaled = m * old;
    if (!fitsSingle(scaled)) return false;
    if (old != 0.0 && storedAsZero(static_cast<float>(scaled))) return false;
  }
  return true;
}

}  // namespace

void adjustBaseline(AppState& state) {
  Console& console = state.console;
  console.clearScreen();
  for (std::string_view line : kIntroduction) console.printLine(line);
  console.printLine(" ");
  console.printLine("1) EXIT NOW");
  console.printLine("2) ADJUST STOCK INDEX");
  console.printLine("3) ADJUST CONSUMER PRICES");
  const int choice = toWholeNumber(console.inputNumber("Please choose 1,2, or 3? "));
  if (choice < 2 || choice > 3) return;
  const SeriesId s = choice == 2 ? kSP500 : kCPI;
  const std::string_view title = seriesInfo(s).reportTitle;

  console.clearScreen();
  console.printLine(title);
  console.printLine(" ");
  printRecentValues(state, s, 7, kRowPicture);
  console.printLine(" ");
  for (std::string_view line : kExplanation) console.printLine(line);
  console.printLine(" ");

  const float oldNumber = askSingle(console, "Please enter a number from the old index. ");
  const float newNumber = askSingle(console, "Please enter the equivalent new number.   ");
  if (oldNumber <= 0.0f || newNumber <= 0.0f || oldNumber == newNumber) return;

  // The multiplier is kept in single precision, as every stored quantity is, so the
  // same two numbers always rescale a value to the same result.
  const double ratio = static_cast<double>(newNumber) / static_cast<double>(oldNumber);
  const float multiplier = toSingle(ratio);
  if (!rescaleFits(state, s, multiplier)) {
    console.printLine(kOutOfRangeMessage);
    console.inputNumber("Press Enter to continue. ");
    return;
  }
  for (int i = 1; i <= state.table.count(s); ++i) {
    const float scaled = static_cast<float>(static_cast<double>(multiplier) * state.table.at(s, i));
    state.table.setValue(s, i, static_cast<double>(scaled));
  }
  saveSeries(state, s);

  console.clearScreen();
  console.printLine(title);
  printRecentValues(state, s, 13, kRowPicture);
  console.printLine(" ");
  for (std::string_view line : kClosingAdvice) console.printLine(line);
  console.inputNumber("Press Enter to continue. ");
}

}  // namespace oxby
