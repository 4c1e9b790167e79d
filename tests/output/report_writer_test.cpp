#include "output/report_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "console/run_time_error.h"
#include "output/output_destination.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// Chooses a destination by name and forgets the dialogue's screen.
void copyTo(TestSession& s, const std::string& name) {
  s.terminal.type("6\r" + name + "\r");
  chooseOutputDestination(s.state);
  s.terminal.clearRecord();
}

void writeOneOfEach(ReportWriter& w) {
  w.line({std::string("Total"), 12.5});
  w.formattedLine("& ##.##%", {std::string("Bills"), 0.125});
  w.screenLine({std::string("screen "), -3.0});
  w.copyLine({std::string("copy "), 1989.0});
  w.screenFormattedLine("##", {7.0});
  w.copyFormattedLine("###", {42.0});
  w.endPage();
}

TEST(ReportWriter, CopyOnWritesTheSameItemsToBothOutputs) {
  TempDir dir;
  TestSession s;
  copyTo(s, "report.txt");
  ReportWriter w(s.state);
  writeOneOfEach(w);
  EXPECT_EQ(s.screen(), "Total 12.5 \nBills  0.13%\nscreen -3 \n 7\n");
  s.channels.closeAllChannels();
  EXPECT_EQ(dir.read("report.txt"), "Total 12.5 \r\nBills  0.13%\r\ncopy  1989 \r\n 42\r\n\f\r\n");
}

TEST(ReportWriter, CopyOffWritesToTheScreenOnly) {
  // Channel 2 is closed: any write to it would end the program with error 52.
  TestSession s;
  ReportWriter w(s.state);
  writeOneOfEach(w);
  EXPECT_EQ(s.screen(), "Total 12.5 \nBills  0.13%\nscreen -3 \n 7\n");
}

TEST(ReportWriter, ScreenLineComesBeforeTheCopy) {
  // The keyboard refuses every write, so the copy fails; by then the line must
  // already be on the screen.
  TestSession s;
  copyTo(s, "KYBD:");
  ReportWriter w(s.state);
  try {
    w.line({std::string("Forecast"), 3.0});
    ADD_FAILURE() << "the keyboard accepted a copied line";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, kErrBadFileMode);
  }
  EXPECT_EQ(s.screen(), "Forecast 3 \n");
}

TEST(ReportWriter, ScreenDestinationShowsEveryLineTwice) {
  TestSession s;
  copyTo(s, "SCRN:");
  ReportWriter w(s.state);
  w.line({std::string("Bonds")});
  w.endPage();
  EXPECT_EQ(s.screen(), "Bonds\nBonds\n\f\n");
}

}  // namespace
}  // namespace oxby
