/*
 * Prints a blank registration form on the report channel. The user is first given a pause to ready
 * the printer, then the channel is pointed at a printer port if reports are not being copied, and
 * the lines go out in order with a form feed after them. When the copy is on, the form joins the
 * output already going to the open channel.
 */
#include "output/order_form.h"

#include <array>
#include <string>
#include <string_view>

#include "console/channel_table.h"
#include "model/app_state.h"
#include "model/maker.h"

namespace oxby {

namespace {

constexpr std::string_view kPrinterPrompt = "Please prepare your printer, then press Enter.";

// The address lines stand under the maker's name, which starts in column 12.
const std::string kAddressIndent(11, ' ');

// The size must match the list: a line too many does not compile, while a line too few leaves an
// empty string at the end that would print as an extra line.
std::array<std::string, 36> orderFormLines() {
  return {
      " ",
      " OXBY Registration form",
      " ",
      " MAIL TO:  " + std::string(kMakerName),
      kAddressIndent + std::string(kMakerStreet),
      kAddressIndent + std::string(kMakerCity),
      " ",
      " NAME:   __________________________________    DATE: ___/___/___",
      " ",
      " ADDRESS:__________________________________",
      " ",
      " CITY:   __________________________________",
      " ",
      " STATE:  __________  ZIP:__________-_______   COUNTRY:______________",
      " ",
      " PHONE:  (_____)_____-_________",
      " ",
      " Registration brings you the newest",
      " version of software, and the most current monthly data files.",
      " ",
      " International (except Canada) orders please add $3.00 for shipping.",
      " Please make payment in US funds ($ Dollars).",
      " ",
      " Where did you obtain your copy of OXBY?: __________________________",
      " ",
      " Type of disk desired:  5 1/4:_____     3 1/2:_____",
      " ",
      " We also accept Visa and MasterCard.",
      " ",
      " Acct #:________________________________________  Exp date:____/____",
      " ",
      " AMOUNT ENCLOSED: $_________________",
      " ",
      " Your support is greatly appreciated.",
      " ",
      " COMMENTS:",
  };
}

}  // namespace

void printOrderForm(AppState& state) {
  Console& console = state.console;
  ChannelTable& channels = state.channels;
  constexpr int kReport = ChannelTable::kReportChannel;

  console.clearScreen();
  // The reply is dropped; the call only holds the form back until Enter is pressed.
  console.inputText(kPrinterPrompt);

  // With the copy off the form still goes to paper: the first printer port. The copy
  // stays off, so later reports are not copied there.
  if (!state.output.copyOn) {
    // This function leaves the channel open on return, so a second form with the copy off can find
    // it still open from the first; closing it frees the number for the new open.
    channels.closeChannel(kReport);
    channels.openChannel(kReport, "LPT1:", ChannelMode::Output);
  }

  for (const std::string& line : orderFormLines()) {
    channels.writeText(kReport, line);
    channels.endLine(kReport);
  }
  // Comes after the last line, so that whatever is written next starts on a new page.
  channels.writeText(kReport, "\f");
  channels.endLine(kReport);
}

}  // namespace oxby
