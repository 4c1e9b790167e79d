#pragma once

// The actions of the main menu and of start-up. Each works on the shared state and
// returns to its caller.
namespace oxby {

struct AppState;

void loadAllData(AppState& state);            // start-up load and alignment check
void enterMonthlyData(AppState& state);       // 1  INPUT MONTHLY DATA
void runForecast(AppState& state);            // 2  ECONOMETRIC FORECASTS
void runWhatIf(AppState& state);              // 3  PLAY WHAT IF GAMES
void editSeries(AppState& state);             // 4  EDIT FILES
void runHistoricalForecast(AppState& state);  // 5  HISTORICAL FORECASTS
void adjustBaseline(AppState& state);         // 6  ADJUST FILE TO NEW BASELINE
void showHelp(AppState& state);               // 8  HELP
void printOrderForm(AppState& state);         // 10 PRINT REGISTRATION FORM
// 9 PRINTER OPTIONS is chooseOutputDestination (output/output_destination.h);
// 7 EXIT THE PROGRAM is exitProgram (shell/shell.h).

}  // namespace oxby
