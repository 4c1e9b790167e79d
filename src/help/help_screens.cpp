/*
 * Shows the built-in manual: a menu of topics, then the chosen topic one screen at a time, then
 * the menu again until the user leaves. The wording lives in constants and in helpPage, which
 * builds the screens of a topic on request; showHelpPage prints them without knowing their
 * content. Only the console of the application state is used, so reading help changes no data. The
 * texts quote menu numbers and describe how other routines behave, and they have to be kept in
 * step with them by hand.
 */
#include "help/help_screens.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_text.h"
#include "model/app_state.h"
#include "model/maker.h"

namespace oxby {

namespace {

// The upper limit is spelled out in the text and does not follow kReturnChoice, so the two must be
// changed together.
constexpr std::string_view kChoicePrompt = "Please Choose (1 to 9) ";
constexpr std::string_view kPausePrompt = "Press Enter to continue.";
// Also marks where the topics end: every choice below it is passed to helpPage. A new topic
// therefore means raising this number, adding a menu line and a case, and adjusting the prompt.
constexpr int kReturnChoice = 9;

// The numbers are part of the text, so their order here must match the case labels of helpPage.
// The array size counts the title and the two blank lines as well as the nine choices.
constexpr std::array<std::string_view, 12> kMenuScreen{
    "          HELP MENU",
    " ",
    "1) INTRODUCTION",
    "2) ADDING DATA",
    "3) GETTING A FORECAST",
    "4) THE ECONOMETRIC MODELS",
    "5) ABOUT ASSET ALLOCATION",
    "6) HOW TO EDIT DATA FILES",
    "7) ADJUST FILE TO NEW BASELINE",
    "8) HOW TO PLAY WHAT IF GAMES",
    "9) RETURN TO MAIN MENU",
    " ",
};

// One screen of a page: the heading (none on a continuation screen) and the body.
// The screen prints heading, a blank line, the body and a closing blank line. Body
// lines stay within 58 characters so the pages read as a narrow column; every page
// fits a 25-row screen together with its pause prompt.
struct HelpScreen {
  // A view is enough because every heading is a string literal, which lives as long as the
  // program.
  std::string_view heading;
  // These are owning strings because some lines are put together at run time by makerLine. Views
  // of those temporaries would dangle as soon as helpPage had built its result.
  std::vector<std::string> body;
};

// Indents by ten columns, which leaves 48 characters for the text if the line is to stay within
// the 58-character column.
std::string makerLine(std::string_view text) { return std::string(10, ' ') + std::string(text); }

// Returns the screens in reading order, built anew on each call and owned by the caller. A topic
// that outgrows one screen gets a further entry in the list; the printing code needs no change for
// it.
std::vector<HelpScreen> helpPage(int page) {
  switch (page) {
    case 1:
      return {{"     Introduction to OXBY's capabilities",
               {
                   "     OXBY forecasts the stock market, interest rates and",
                   "inflation from eight economic series that you enter",
                   "every month.",
                   "     The econometric models were fitted on the data of",
                   "1963 to 1989. Like every forecast, theirs carry no",
                   "guarantee: use them as one guide among several.",
                   "     From the predictions, the asset allocation routine",
                   "derives two portfolios of stocks, bonds and treasury",
                   "bills: a conservative one and an aggressive one.",
                   "     If you have questions or suggestions, please write",
                   "to us at:",
                   makerLine(kMakerName),
                   makerLine(kMakerStreet),
                   makerLine(kMakerCity),
               }}};
    // The only topic with two screens. The second has an empty heading, so its body starts at the
    // top of the cleared screen. The two-month delay described here is the one latestIndex applies
    // when the models look up consumer prices and unemployment.
    case 2:
      return {{"              ADDING DATA",
               {
                   "     Enter new data each month with choice 1 of the main",
                   "menu. It shows the most recent entries of every file and",
                   "then asks for the eight new values. Enter the treasury",
                   "bill rate as the discount rate, not as the coupon-",
                   "equivalent yield.",
                   "     The best time to enter data is the first week of the",
                   "month. Consumer prices and unemployment are published",
                   "two months later than the other series, so in July you",
                   "enter the market values of early July together with",
                   "the consumer prices and unemployment of May. The program",
                   "keeps these two series two months behind the others.",
                   "     A weekly financial newspaper carries all the values",
                   "you need: the S&P 500 close, its dividend yield and P/E",
                   "ratio, the prime rate, the treasury bill and bond rates,",
                   "the consumer price index and the unemployment rate.",
               }},
              {"",
               {
                   "     Take care to enter the right numbers: wrong data",
                   "give wrong forecasts. Check each value before you press",
                   "Enter, and correct a mistake with choice 4.",
                   "     Now and then an index is moved to a new base year.",
                   "When consumer prices were rebased from 1967 to 1982, the",
                   "values fell from about 300 to about 100. The old data in",
                   "the file must then be adjusted to the new base with",
                   "choice 6 of the main menu before new values are added;",
                   "otherwise the models would read the drop as a collapse.",
               }}};
    // The choices 2, 5 and 9 quoted here belong to the main menu, not to the help menu, and must
    // follow any renumbering there.
    case 3:
      return {{"        GETTING A FORECAST",
               {
                   "     Choice 2 of the main menu runs the econometric",
                   "models on the most recent data in the files. They",
                   "predict the S&P 500 index, the bond and bill rates and",
                   "consumer prices three, six and twelve months ahead. The",
                   "asset allocation routine then computes the conservative",
                   "and the aggressive portfolio from these predictions.",
                   "     The results are shown on the screen and copied to",
                   "the printer, device or file you chose at start-up.",
                   "Choice 9 changes that choice at any time.",
                   "     Choice 5 gives historical forecasts: the models run",
                   "as of an earlier month, so you can compare their",
                   "predictions with what really happened.",
               }}};
    // The predictors named here are those of the model table: the yield curve is bill rate over
    // bond rate, as in yieldCurve, and the four years are the 48-month averages, the longest in
    // use. Refitting the models with other predictors means revising this text.
    case 4:
      return {{"         THE ECONOMETRIC MODELS",
               {
                   "     The models were optimized over the 25 years from",
                   "1963 to 1989 by stagewise multiple linear regression. A",
                   "variable enters an equation only when an F test shows",
                   "it significant with 99% confidence. The one-year model",
                   "of the stock index has a correlation coefficient of",
                   "R=.80.",
                   "     The values you enter are transformed into further",
                   "predictors: the yield curve (the bill rate over the",
                   "bond rate), dividends against bill yields, the P/E",
                   "ratio against the earnings of bonds, and moving",
                   "averages over periods of up to 4 years.",
                   "     Remember that past performance is no guarantee of",
                   "future results.",
               }}};
    // The longest page: 18 body lines plus heading, two blank lines and the prompt take 22 rows,
    // so three more lines would fill a 25-row screen. The statements about the two portfolios are
    // plain text; nothing here computes or checks them.
    case 5:
      return {{"          ABOUT ASSET ALLOCATION",
               {
                   "     Asset allocation seeks a good return with the least",
                   "risk necessary to earn it. The best mixes of assets lie",
                   "on the efficient frontier: no other mix gives a higher",
                   "return for the same risk.",
                   "     Suppose the expected returns are 15% for stocks,",
                   "10% for bonds and 5% for treasury bills. Stocks promise",
                   "the most but also swing the most; bills promise the",
                   "least but hardly swing at all.",
                   "     The conservative portfolio carries the least risk",
                   "of any mix of the three assets; it is always over 90%",
                   "bills. The aggressive portfolio reaches a return at",
                   "least halfway between the two highest yields, at a",
                   "higher risk.",
                   "     More aggressive still would be to hold 100% of the",
                   "highest-yielding asset, or to borrow and buy more of",
                   "it (leverage), at a risk far above either portfolio.",
                   "     Choose between the two portfolios according to",
                   "your own tolerance for risk.",
               }}};
    // The closing reference to topic 7 uses the numbering of kMenuScreen, while choices 4 and 6
    // are those of the main menu.
    case 6:
      return {{"           EDITING DATA FILES",
               {
                   "     Choice 4 of the main menu edits the data files.",
                   "Choose a file, and the editor lists its most recent",
                   "entries. You can then change one entry at a time by",
                   "giving its number and the new value; the list is shown",
                   "again after each change.",
                   "     Only the last entry of a file may be deleted: enter",
                   "zero as its new value. The file is updated on the disk",
                   "when you quit the editor.",
                   "     To rescale a whole file, for instance when an index",
                   "moves to a new base year, use the baseline routine of",
                   "choice 6 instead (see help topic 7).",
               }}};
    case 7:
      return {{"          ADJUST FILE TO NEW BASELINE",
               {
                   "     Only two files can have sharp breaks of scale: the",
                   "consumer price index and the S&P 500 index. The other",
                   "files hold percentages or a ratio, which keep their",
                   "scale.",
                   "     When an index moves to a new base, the new values",
                   "no longer match the old ones in the file. Choice 6 of",
                   "the main menu asks you for an old number and its",
                   "equivalent on the new base, for instance a consumer",
                   "price index of about 300 on the old base and 100 on the",
                   "new one. It then changes the whole file to the new",
                   "base, so old and new values can be compared again.",
                   "     Adjust the file before you enter the first new value.",
               }}};
    // Serves topic 8. Writing it as the default gives every path a return value; showHelp passes
    // only 1 to 8, so no other number arrives here.
    default:
      // The text relies on two habits of runWhatIf: a value of 0 is replaced by that of the month
      // before, which is why pressing Enter repeats it, and the added months are removed from the
      // table when the run ends.
      return {{"          HOW TO PLAY WHAT IF GAMES",
               {
                   "     Choice 3 of the main menu answers questions such",
                   "as: what if the prime rate rises by one point, or the",
                   "market rallies by 10%? The data files are not changed.",
                   "     You add one or more months of values for all eight",
                   "series, as you would with new data, and the models",
                   "give their predictions for the months you made up.",
                   "Pressing Enter at a value re-uses last month's value,",
                   "so you need to type only the numbers you want to change.",
                   "     When the game is over, your data are just as they",
                   "were before.",
               }}};
  }
}

void showHelpMenu(Console& console) {
  console.clearScreen();
  for (std::string_view line : kMenuScreen) console.printLine(line);
}

// Asks again for anything below 1, without redrawing the menu. There is no upper check, since the
// caller treats large numbers as a wish to leave.
int readHelpChoice(Console& console) {
  for (;;) {
    const int choice = toWholeNumber(console.inputNumber(kChoicePrompt));
    if (choice >= 1) return choice;
  }
}

void showHelpPage(Console& console, int page) {
  // The loop keeps the temporary vector alive until its last pass, so the references to screens
  // and lines stay valid throughout.
  for (const HelpScreen& screen : helpPage(page)) {
    console.clearScreen();
    if (!screen.heading.empty()) {
      console.printLine(screen.heading);
      console.printLine(" ");
    }
    for (const std::string& line : screen.body) console.printLine(line);
    console.printLine(" ");
    // Used only as a pause; whatever is typed is discarded. Without it the next clearScreen, from
    // the following screen or from the menu, would wipe the page before it could be read.
    console.inputNumber(kPausePrompt);
  }
}

}  // namespace

void showHelp(AppState& state) {
  Console& console = state.console;
  for (;;) {
    showHelpMenu(console);
    const int choice = readHelpChoice(console);
    // Any number from 9 up returns to the caller, so a slip such as 12 also leaves help instead of
    // reaching helpPage, where it would show the page of topic 8.
    if (choice >= kReturnChoice) return;
    showHelpPage(console, choice);
  }
}

}  // namespace oxby
