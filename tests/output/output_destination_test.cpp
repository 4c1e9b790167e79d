#include "output/output_destination.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/run_time_error.h"
#include "hardening/program_run.h"
#include "store/data_folder.h"
#include "output/report_writer.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::TempDir;
using testing::TestSession;

// The form feed stands for a cleared screen, and blank lines hold one space, so texts built from
// this match the screen byte for byte.
const std::string kMenu =
    "\f\n"
    " \n"
    "PRINTER OPTIONS:\n"
    " \n"
    "1  Output to screen only, no printer.\n"
    "2  LPT1:  (This is the usual printer setup.)\n"
    "3  LPT2:\n"
    "4  LPT3:\n"
    "5  COM1:\n"
    "6  Other device or filename\n"
    " \n";
const std::string kPrompt = "Please choose 1-6. ";
const std::string kNamePrompt = "Please enter device name or filename. ";
// Shown after a refused name and followed by the name prompt alone, not by the menu.
const std::string kRefusal = "That is one of OXBY's data files. Please choose another name.\n";

void copyLineOf(TestSession& s, const std::string& text) { ReportWriter(s.state).line({text}); }

TEST(OutputDestination, ScreenOnlyAfterRefusedAnswers) {
  // Refused answers repeat only the prompt line; the menu is not drawn again.
  TestSession s("0\r7\r\r6.6\r1.4\r");
  chooseOutputDestination(s.state);
  // 6.6 rounds to 7 and is refused like 0, 7 and an empty answer, while 1.4 rounds to 1 and is
  // taken. The blank line at the end marks the end of the dialogue.
  EXPECT_EQ(s.screen(),
            kMenu + kPrompt + "0\n" + kPrompt + "7\n" + kPrompt + "\n" + kPrompt + "6.6\n" + kPrompt + "1.4\n \n");
  EXPECT_FALSE(s.state.output.copyOn);
  EXPECT_FALSE(s.channels.isOpen(ChannelTable::kReportChannel));
}

TEST(OutputDestination, HalfwayChoiceGoesToTheEvenNeighbour) {
  TempDir dir;
  TestSession s("6.5\rreport.txt\r");
  chooseOutputDestination(s.state);
  // The name prompt proves that 6.5 became 6; rounded up to 7 it would have been refused.
  EXPECT_EQ(s.screen(), kMenu + kPrompt + "6.5\n" + kNamePrompt + "report.txt\n \n");
  EXPECT_TRUE(s.state.output.copyOn);
}

TEST(OutputDestination, PortChoicesCopyToTheirDevice) {
  struct Case {
    std::string choice;
    std::string deviceFile;  // where the test device table leads the port
    std::string copied;
  };
  // The serial port ends a line with a carriage return alone; the printer ports add a line feed.
  const Case cases[] = {
      {"2", "lpt1.out", "REPORT\r\n"},
      {"3", "lpt2.out", "REPORT\r\n"},
      {"4", "lpt3.out", "REPORT\r\n"},
      {"5", "com1.out", "REPORT\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("choice " + c.choice);
    // A new folder and session for each choice, so no device file or open channel carries over
    // from the last one.
    TempDir dir;
    TestSession s(c.choice + "\r");
    chooseOutputDestination(s.state);
    EXPECT_EQ(s.screen(), kMenu + kPrompt + c.choice + "\n \n");
    EXPECT_TRUE(s.state.output.copyOn);
    EXPECT_TRUE(s.channels.isOpen(ChannelTable::kReportChannel));
    copyLineOf(s, "REPORT");
    s.channels.closeAllChannels();
    EXPECT_EQ(dir.read(c.deviceFile), c.copied);
  }
}

TEST(OutputDestination, FileReceivesEveryCopiedLineUntilTheNextChoice) {
  TempDir dir;
  dir.write("report.txt", "old contents\r\n");
  TestSession s("6\rreport.txt\r");
  chooseOutputDestination(s.state);
  copyLineOf(s, "first");
  copyLineOf(s, "second");
  // Writes the held lines without closing the channel, so the file can be read while the copy
  // stays on.
  s.channels.writeHeldLines();
  EXPECT_EQ(dir.read("report.txt"), "first\r\nsecond\r\n");

  // Choosing the same file again starts it afresh.
  s.terminal.type("6\rreport.txt\r");
  chooseOutputDestination(s.state);
  copyLineOf(s, "third");
  s.channels.writeHeldLines();
  EXPECT_EQ(dir.read("report.txt"), "third\r\n");

  // Screen only from now on: the file keeps what it had.
  s.terminal.type("1\r");
  chooseOutputDestination(s.state);
  EXPECT_FALSE(s.state.output.copyOn);
  EXPECT_FALSE(s.channels.isOpen(ChannelTable::kReportChannel));
  copyLineOf(s, "fourth");
  // No flush is needed before this read: the channel was closed by the choice of screen only, and
  // the fourth line went to the screen alone.
  EXPECT_EQ(dir.read("report.txt"), "third\r\n");
}

TEST(OutputDestination, ScreenOnlyAfterPrinterClosesThePort) {
  TempDir dir;
  TestSession s("2\r1\r");
  chooseOutputDestination(s.state);
  copyLineOf(s, "printed");
  chooseOutputDestination(s.state);
  EXPECT_FALSE(s.state.output.copyOn);
  EXPECT_FALSE(s.channels.isOpen(ChannelTable::kReportChannel));
  copyLineOf(s, "not printed");
  // The test closes nothing itself, so this also shows that the second choice wrote out the held
  // line when it closed the port.
  EXPECT_EQ(dir.read("lpt1.out"), "printed\r\n");
}

TEST(OutputDestination, DeviceNameAtTheNamePrompt) {
  TempDir dir;
  TestSession s("6\rlpt2:\r");
  chooseOutputDestination(s.state);
  copyLineOf(s, "REPORT");
  s.channels.closeAllChannels();
  EXPECT_EQ(dir.read("lpt2.out"), "REPORT\r\n");
  // A device name counts in lower case too, and must not become an ordinary file in the folder.
  EXPECT_FALSE(std::filesystem::exists("lpt2:"));
}

// Every file the program writes in its folder: the data files, the temporaries of a
// save, the marker of a set save and its temporary; by any path, in
// any letter case, and through links (to the file or to its folder), also links to
// a file not there yet (opening one for output would create it).
TEST(OutputDestination, NamesOfTheProgramsOwnFilesAreRefused) {
  TempDir dir;
  // Only these two data files exist; the other names in the list must be refused although there is
  // nothing on disk to compare them with.
  dir.write("SP500", " 285.4 \r\n");
  dir.write("ISTYR", " 1963 \r\n");
  std::filesystem::create_directory("sub");
  std::filesystem::create_symlink("SP500", "link-to-sp500");
  std::filesystem::create_symlink("SAVESET", "link-to-marker");
  // Two steps lead from here to CPI.TMP, which does not exist, so the whole chain has to be
  // followed, not just the first link.
  std::filesystem::create_symlink("link-to-temporary", "link-to-link");
  std::filesystem::create_symlink("CPI.TMP", "link-to-temporary");
  // A relative link target counts from the link's own folder, so this leads to SPPEM.TMP beside
  // sub, not inside it.
  std::filesystem::create_symlink("../SPPEM.TMP", "sub/up");
  // A hard link has no target to follow: only the identity of the file shows that start-again is
  // ISTYR.
  std::filesystem::create_hard_link("ISTYR", "start-again");
  // Leads from sub back to the test folder, so sub/back-here/SPDIVM is SPDIVM itself.
  std::filesystem::create_directory_symlink("..", "sub/back-here");
  const std::string here = std::filesystem::current_path().string();
  const std::string folder = std::filesystem::current_path().filename().string();
  const std::string refused[] = {
      "SP500",       "sp500",      "Prime",     "TBILL",          "tbond",        "CPI",
      "unemp",       "SpDivM",     "SPPEM",     "istyr",          "./SP500",      "././cpi",
      here + "/SP500", "sub/../ISTYR", "../" + folder + "/TBond", "SP500 ", "link-to-sp500",
      "SP500.TMP",   "istyr.tmp",  "Unemp.Tmp", "SAVESET",        "saveset.TMP",
      "sub/../TBILL.TMP", here + "/SAVESET", "link-to-marker", "link-to-link", "sub/up",
      "start-again", "sub/back-here/SPDIVM", "/proc/self/cwd/Tbill",
  };
  for (const std::string& name : refused) {
    SCOPED_TRACE("name \"" + name + "\"");
    // The second name is harmless and ends the dialogue, which would otherwise go on asking.
    TestSession s("6\r" + name + "\rreport.txt\r");
    chooseOutputDestination(s.state);
    EXPECT_EQ(s.screen(), kMenu + kPrompt + "6\n" + kNamePrompt + name + "\n" + kRefusal + kNamePrompt +
                              "report.txt\n \n");
    EXPECT_TRUE(s.state.output.copyOn);
    copyLineOf(s, "REPORT");
    s.channels.closeAllChannels();
    EXPECT_EQ(dir.read("report.txt"), "REPORT\r\n");
  }
  // Opening for output empties a file, so unchanged contents show that no refused name got that
  // far.
  EXPECT_EQ(dir.read("SP500"), " 285.4 \r\n");
  EXPECT_EQ(dir.read("ISTYR"), " 1963 \r\n");
}

// Names that look harmless but open a working file: the file that is opened is judged,
// before it is emptied, whatever the name. One the open would have made through a
// link is not left behind either. A report file that is accepted is emptied first.
TEST(OutputDestination, TheFileOpenedIsJudgedWhateverTheName) {
  TempDir dir;
  const std::string kSeries = " 285.4 \r\n 290.1 \r\n";
  dir.write("SP500", kSeries);
  dir.write("CPI", kSeries);
  std::filesystem::create_directory("sub");
  // The space is part of the link's name, and the typed name must keep it to reach the link.
  std::filesystem::create_symlink("SP500", "rep ");
  std::filesystem::create_hard_link("SP500", "hl ");
  std::filesystem::create_hard_link("CPI", "sub/cpi-again");
  // The target is absent, so an open for output through this link would create SAVESET.
  std::filesystem::create_symlink("SAVESET", "marker ");
  std::filesystem::create_symlink("../CPI.TMP", "sub/temporary ");
  std::filesystem::create_directory_symlink(std::filesystem::current_path(), "folder-link");
  const std::string refused[] = {
      "rep ", "hl ", "sub/../hl ", "/proc/self/cwd/rep ", "folder-link/rep ", "folder-link/hl ",
      "sub/cpi-again", "./sub/../sub/cpi-again", "marker ", "sub/temporary ",
  };
  for (const std::string& name : refused) {
    SCOPED_TRACE("name \"" + name + "\"");
    // Longer than the new report, so any old text left behind would show after "REPORT".
    dir.write("report.txt", "AN OLDER AND LONGER REPORT\r\n");
    TestSession s("6\r" + name + "\rreport.txt\r");
    chooseOutputDestination(s.state);
    EXPECT_EQ(s.screen(), kMenu + kPrompt + "6\n" + kNamePrompt + name + "\n" + kRefusal + kNamePrompt +
                              "report.txt\n \n");
    copyLineOf(s, "REPORT");
    s.channels.closeAllChannels();
    EXPECT_EQ(dir.read("report.txt"), "REPORT\r\n");
    // Checked after each name, so the trace names the one that damaged a data file.
    EXPECT_EQ(dir.read("SP500"), kSeries);
    EXPECT_EQ(dir.read("CPI"), kSeries);
    EXPECT_FALSE(std::filesystem::exists("SAVESET")) << "a marker made through a link is removed again";
    EXPECT_FALSE(std::filesystem::exists("CPI.TMP"));
  }
}

// A report name that leads into another folder that holds a data set, however it is
// written, never empties that folder's working files; nor does one that leads into a
// folder another copy of the program holds. A file the open made there is removed
// again, and a report beside another folder's data set is written as always.
TEST(OutputDestination, AnotherDataFoldersFilesAreRefusedAsWell) {
  TempDir dir;
  const testing::Folder set = testing::sampleData("2001-2026");
  std::filesystem::create_directories("two");
  testing::writeFolder("two", set);
  std::filesystem::create_directories("three");
  std::filesystem::create_directories("held");
  std::filesystem::create_symlink("two/TBILL", "to-two");
  std::filesystem::create_symlink("../two/UNEMP", "three/unemp-there");
  std::filesystem::create_symlink("../two/SPDIVM.TMP", "three/temporary-there");
  std::filesystem::create_hard_link("two/PRIME", "prime-again");
  const std::string there = std::filesystem::current_path().string() + "/two";
  const FolderLock otherCopy = FolderLock::acquire("held");
  ASSERT_TRUE(otherCopy.locked());
  const std::string refused[] = {
      "two/SP500",         "./two/../two/CPI",   there + "/ISTYR",  "to-two",  "three/unemp-there",
      "/proc/self/cwd/two/SPPEM", "prime-again", "two/SP500.TMP", "two/SAVESET",
      "two/SAVESET.TMP",   "three/temporary-there", "held/report.txt",
  };
  for (const std::string& name : refused) {
    SCOPED_TRACE("name \"" + name + "\"");
    TestSession s("6\r" + name + "\rreport.txt\r");
    chooseOutputDestination(s.state);
    EXPECT_EQ(s.screen(), kMenu + kPrompt + "6\n" + kNamePrompt + name + "\n" + kRefusal + kNamePrompt +
                              "report.txt\n \n");
    copyLineOf(s, "REPORT");
    s.channels.closeAllChannels();
    EXPECT_EQ(dir.read("report.txt"), "REPORT\r\n");
    EXPECT_TRUE(testing::readFolder("two") == set) << "the other folder's data set is as it was";
    EXPECT_FALSE(std::filesystem::exists("held/report.txt"));
  }
  for (const std::string name : {"two/REPORT.TXT", "three/SP500", "two/sub-report"}) {
    SCOPED_TRACE("name \"" + name + "\"");
    TestSession s("6\r" + name + "\r");
    chooseOutputDestination(s.state);
    EXPECT_EQ(s.screen(), kMenu + kPrompt + "6\n" + kNamePrompt + name + "\n \n");
    copyLineOf(s, "REPORT");
    s.channels.closeAllChannels();
    EXPECT_EQ(dir.read(name), "REPORT\r\n");
  }
}

// A link with a relative target leads from its own folder: a report through
// sub/notes, which leads to sub/SP500, is a file of the folder sub, which holds no
// data set, and not this folder's SP500.
TEST(OutputDestination, ALinksRelativeTargetLeadsFromItsOwnFolder) {
  TempDir dir;
  dir.write("SP500", " 285.4 \r\n");
  std::filesystem::create_directory("sub");
  std::filesystem::create_symlink("SP500", "sub/notes");
  TestSession s("6\rsub/notes\r");
  chooseOutputDestination(s.state);
  EXPECT_EQ(s.screen(), kMenu + kPrompt + "6\n" + kNamePrompt + "sub/notes\n \n");
  copyLineOf(s, "REPORT");
  s.channels.closeAllChannels();
  EXPECT_EQ(dir.read("sub/SP500"), "REPORT\r\n");
  EXPECT_EQ(dir.read("SP500"), " 285.4 \r\n");
}

TEST(OutputDestination, NamesThatOnlyResembleDataFilesAreAccepted) {
  TempDir dir;
  std::filesystem::create_directory("sub");
  std::filesystem::create_directory("other");
  // Each in a folder of its own that holds no data set (a marker beside sub/SP500,
  // once that is made, would be one).
  for (const std::string name : {"SP500.TXT", "sub/SP500", "CPIX", "NULL:SP500", "SP500.TMP2", "other/SAVESET",
                                 "SAVESET.TXT", "OXBY"}) {
    SCOPED_TRACE("name \"" + name + "\"");
    TestSession s("6\r" + name + "\r");
    chooseOutputDestination(s.state);
    EXPECT_EQ(s.screen(), kMenu + kPrompt + "6\n" + kNamePrompt + name + "\n \n");
    EXPECT_TRUE(s.state.output.copyOn);
  }
}

TEST(OutputDestination, FailedOpenEndsTheProgramWithTheCopyOff) {
  struct Case {
    std::string name;
    int code;
  };
  // An empty name fails as a name, while the second is well formed but its folder is missing,
  // hence the two codes.
  const Case cases[] = {{"", kErrBadFileName}, {"no-such-folder/report.txt", kErrPathNotFound}};
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    TempDir dir;
    TestSession s("6\r" + c.name + "\r");
    try {
      chooseOutputDestination(s.state);
      // Without this, a call that returned normally would skip the catch block and its check
      // unnoticed.
      ADD_FAILURE() << "the open succeeded";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, c.code);
    }
    // The flag must not be left on after a failed open, or later report lines would be copied to a
    // channel that is not open.
    EXPECT_FALSE(s.state.output.copyOn);
  }
}

}  // namespace
}  // namespace oxby
