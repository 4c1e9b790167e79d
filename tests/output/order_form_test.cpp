/*
 * Prints the registration form to each kind of destination and compares the result with a full
 * expected text. Keys are queued in the session, an output destination may be chosen first, and
 * printOrderForm then shows its prompt, takes one answer and sends the form to the report channel.
 * With the copy on, the form uses the channel already open; with it off, the first printer port is
 * opened for it.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/order_form.h"
#include "output/output_destination.h"
#include "output/report_writer.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// The bound must match the number of strings: missing ones would be null pointers, which formWith
// cannot turn into std::string. Blank form lines hold one space.
const char* const kFormLines[36] = {
    " ",
    " OXBY Registration form",
    " ",
    " MAIL TO:  OXBY Software",
    "           100 Example Street",
    "           Springfield, ST 00000",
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

// The line end depends on the destination: "\r\n" in files and on the printer port, "\n" on the
// screen. A form feed on a line of its own closes the form.
std::string formWith(const std::string& lineEnd) {
  std::string form;
  for (const char* line : kFormLines) form += std::string(line) + lineEnd;
  return form + "\f" + lineEnd;
}

// There is no line end here because the typed answer is echoed on the same line.
const std::string kPrompt = "\f\nPlease prepare your printer, then press Enter.";

TEST(OrderForm, AppendedToAFileAfterEarlierCopies) {
  TempDir dir;
  TestSession s("6\rreport.txt\r");
  chooseOutputDestination(s.state);
  ReportWriter(s.state).line({std::string("Earlier report")});
  // Drops the destination dialogue and the earlier report line, so the screen check sees only what
  // the form adds.
  s.terminal.clearRecord();

  s.terminal.type("\r");
  printOrderForm(s.state);
  // Nothing of the form is shown on the screen.
  EXPECT_EQ(s.screen(), kPrompt + "\n");
  EXPECT_TRUE(s.state.output.copyOn);
  s.channels.closeAllChannels();
  // The earlier line survives because the form goes through the open channel; opening the file
  // again for output would empty it.
  EXPECT_EQ(dir.read("report.txt"), "Earlier report\r\n" + formWith("\r\n"));
}

TEST(OrderForm, GoesToTheFirstPrinterPortWhenTheCopyIsOff) {
  TempDir dir;
  // Two answers for two forms: any text before Enter is accepted, and so is Enter alone.
  TestSession s("any text\r\r");
  printOrderForm(s.state);
  printOrderForm(s.state);
  EXPECT_EQ(s.screen(), kPrompt + "any text\n" + kPrompt + "\n");
  // The port stays open for the form only: reports are still not copied.
  EXPECT_FALSE(s.state.output.copyOn);
  EXPECT_TRUE(s.channels.isOpen(ChannelTable::kReportChannel));
  ReportWriter(s.state).line({std::string("not copied")});
  s.channels.closeAllChannels();
  EXPECT_EQ(dir.read("lpt1.out"), formWith("\r\n") + formWith("\r\n"));
}

TEST(OrderForm, ShownAfterThePromptWhenCopiedToTheScreen) {
  TestSession s("6\rSCRN:\r");
  chooseOutputDestination(s.state);
  s.terminal.clearRecord();
  s.terminal.type("\r");
  printOrderForm(s.state);
  EXPECT_EQ(s.screen(), kPrompt + "\n" + formWith("\n"));
}

TEST(OrderForm, NextDestinationChoiceClosesThePrinterPort) {
  TempDir dir;
  // The first Enter answers the form's prompt; the 1 then answers the destination menu.
  TestSession s("\r1\r");
  printOrderForm(s.state);
  chooseOutputDestination(s.state);
  EXPECT_FALSE(s.channels.isOpen(ChannelTable::kReportChannel));
}

}  // namespace
}  // namespace oxby
