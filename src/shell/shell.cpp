/*
 * Runs the program from the first notice to its exit status. runProgramToItsEnd builds the shared
 * AppState, shows the opening screens, prepares the folder, asks for the output destination, loads
 * the data and enters the menu loop, which hands the same state to each action. The loop has no
 * return: control leaves it by exception, ProgramExit for a normal end and RunTimeError for a
 * fatal one, and both are turned into a ProgramEnd here.
 */
#include "shell/shell.h"

#include <array>
#include <string>

#include "console/fatal_error_report.h"
#include "console/number_text.h"
#include "console/run_time_error.h"
#include "forecast/forecast_report.h"
#include "forecast/historical_forecast.h"
#include "forecast/what_if.h"
#include "help/help_screens.h"
#include "model/app_state.h"
#include "model/maker.h"
#include "output/order_form.h"
#include "output/output_destination.h"
#include "store/baseline_adjustment.h"
#include "store/data_entry.h"
#include "store/series_editor.h"
#include "store/series_files.h"

namespace oxby {

namespace {

constexpr std::string_view kTitleLine = "          ECONOMETRIC MODEL TO PREDICT THE STOCK MARKET";
constexpr std::string_view kReadingLine = "                    NOW READING IN DATA FILES.";
constexpr std::string_view kChooseLine = "                     CHOOSE AN OPTION 1 TO 10.";
constexpr std::string_view kMenuPrompt = "1 TO 10? ";

// The numbers in these texts are tied by hand to the cases in runMenuChoice, the range in
// readMenuChoice and the prompt, so a new choice means changing all four.
constexpr std::array<std::string_view, 10> kMenuLines{
    "1  INPUT MONTHLY DATA",     "2  ECONOMETRIC FORECASTS",        "3  PLAY WHAT IF GAMES",
    "4  EDIT FILES",             "5  HISTORICAL FORECASTS",         "6  ADJUST FILE TO NEW BASELINE",
    "7  EXIT THE PROGRAM",       "8  HELP",                         "9  PRINTER OPTIONS",
    "10 PRINT REGISTRATION FORM"};

constexpr int kFrameWidth = 58;
constexpr int kScreenRows = 25;

// A line of the notice box: 10 blanks, a bar, 58 characters, a bar.
std::string framed(std::string_view text, int indent) {
  std::string inside(static_cast<std::size_t>(indent), ' ');
  inside += text;
  // Short text is padded and long text cut, so the right bar stays in its column. "Press Enter to
  // begin." has 21 characters; with an indent of 18 that makes 39, and 19 blanks are added.
  inside.resize(kFrameWidth, ' ');
  return "          |" + inside + "|";
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

namespace {

// The screens are laid out for 80 by 25: on a smaller terminal they wrap and scroll,
// so the user is told why before the first one.
void warnOfSmallScreen(Console& console) {
  const ScreenSize size = console.terminal().screenSize();
  // A size of zero or less says nothing about the real screen, so no warning is given.
  if (size.columns <= 0 || size.rows <= 0) return;
  // Both measures must be large enough: 100 by 20 still gets the warning, for its rows.
  if (size.columns >= Console::kScreenWidth && size.rows >= kScreenRows) return;
  console.inputText("The screen is " + std::to_string(size.columns) + " by " + std::to_string(size.rows) +
                    "; OXBY needs 80 by 25. Press Enter. ");
}

}  // namespace

// The notice takes 20 lines and waits for Enter on the next, which leaves it within the 25 rows;
// added lines use up that margin.
void showStartupNotice(AppState& state) {
  Console& console = state.console;
  console.clearScreen();
  for (int i = 0; i < 3; ++i) console.printLine(" ");
  console.printLine("           " + std::string(kFrameWidth, '_'));
  console.printLine(framed("", 0));
  console.printLine(framed("OXBY forecasts the stock market, interest rates", 3));
  console.printLine(framed("and inflation from eight monthly economic series,", 3));
  console.printLine(framed("and suggests a conservative and an aggressive", 3));
  console.printLine(framed("portfolio of stocks, bonds and treasury bills.", 3));
  console.printLine(framed("", 0));
  console.printLine(framed(kMakerName, 15));
  console.printLine(framed(kMakerStreet, 15));
  console.printLine(framed(kMakerCity, 15));
  console.printLine(framed("", 0));
  console.printLine(framed("The forecasts come from fixed models and carry no", 3));
  console.printLine(framed("guarantee. Keep the monthly data up to date, and", 3));
  console.printLine(framed("use menu choice 10 to print the registration", 3));
  console.printLine(framed("form that brings updates and new data files.", 3));
  console.printLine(framed("Press Enter to begin.", 18));
  console.printLine("          |" + std::string(kFrameWidth, '_') + "|");
  console.inputText(" ");
}

void showTitleScreen(AppState& state) {
  Console& console = state.console;
  console.clearScreen();
  // Showing this screen changes shared state as well. At start-up it comes before
  // chooseOutputDestination, so what that dialogue leaves in copyOn is not undone here.
  state.output.copyOn = false;
  console.printLine(kTitleLine);
  console.printLine(" ");
  console.printLine(blanks(14) + std::string(kMakerLine));
  console.printLine(" ");
  console.printLine(" ");
}

namespace {

void drawMainMenu(Console& console) {
  console.clearScreen();
  console.printLine(kTitleLine);
  console.printLine(" ");
  console.printLine(blanks(13) + std::string(kMakerLine));
  for (int i = 0; i < 3; ++i) console.printLine(" ");
  console.printLine(kChooseLine);
  console.printLine(" ");
  for (std::string_view line : kMenuLines) console.printLine(line);
  console.printLine(" ");
}

// Asks again until the number is from 1 to 10, so runMenuChoice gets no other value from the menu.
int readMenuChoice(Console& console) {
  for (;;) {
    const int choice = toWholeNumber(console.inputNumber(kMenuPrompt));
    if (choice >= 1 && choice <= 10) return choice;
  }
}

void runMenuChoice(AppState& state, int choice) {
  switch (choice) {
    case 1: enterMonthlyData(state); break;
    case 2: runForecast(state); break;
    case 3: runWhatIf(state); break;
    case 4: editSeries(state); break;
    case 5: runHistoricalForecast(state); break;
    case 6: adjustBaseline(state); break;
    // No break is needed: exitProgram is declared noreturn and leaves by throwing.
    case 7: exitProgram(state);
    case 8: showHelp(state); break;
    case 9: chooseOutputDestination(state); break;
    case 10: printOrderForm(state); break;
    default: break;
  }
}

}  // namespace

void runMainMenu(AppState& state) {
  // The menu is drawn anew after each action, since the action may have left its own screen
  // behind.
  for (;;) {
    drawMainMenu(state.console);
    runMenuChoice(state, readMenuChoice(state.console));
  }
}

// Throwing unwinds from any depth of dialogue to runProgramToItsEnd, which does the closing work
// and returns the status carried by the exception.
void exitProgram(AppState&) { throw ProgramExit{}; }

int runProgram(Console& console, ChannelTable& channels) { return runProgramToItsEnd(console, channels).status; }

ProgramEnd runProgramToItsEnd(Console& console, ChannelTable& channels) {
  AppState state(console, channels);
  try {
    // Two nested blocks are needed because handlers of one try do not catch what a sibling throws.
    // A RunTimeError raised while the exit below closes the channels still reaches the outer
    // handler and ends in the report with status 1.
    try {
      warnOfSmallScreen(console);
      showStartupNotice(state);
      showTitleScreen(state);
      // Before the printer dialogue may open a file in the folder.
      prepareDataFolder(state);
      chooseOutputDestination(state);
      console.printLine(kReadingLine);
      // The data must be in the table before the menu opens, because its actions work on the
      // series held there.
      loadDataFiles(state);
      runMainMenu(state);
    } catch (const ProgramExit& exit) {
      console.clearScreen();
      channels.closeAllChannels();
      console.terminal().flush();
      return {exit.status, std::nullopt};
    }
  } catch (const RunTimeError& error) {
    // The report comes before the channels are given up, and the error is copied into the result
    // so the caller can still use it after the console work is done.
    showFatalErrorReport(console, error);
    channels.abandonAllChannels();
    return {1, error};
  }
  return {};
}

}  // namespace oxby
