#include <signal.h>

#include <gtest/gtest.h>

#include "e2e/pty_session.h"
#include "support/test_session.h"

namespace oxby {
namespace {

using testing::PtySession;
using testing::sameTerminalSettings;
using testing::TempDir;

// The program leaves the terminal exactly as it found it, however it ends.
TEST(TerminalRestore, AfterEndOfInputAndAfterSignals) {
  struct Case {
    const char* how;
    int signal;  // 0: end the keyboard input with Ctrl-D instead
  };
  const Case cases[] = {{"Ctrl-D", 0}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}};
  for (const Case& c : cases) {
    TempDir folder;
    PtySession session(OXBY_BINARY, folder.path());
    ASSERT_TRUE(session.waitFor("Press Enter to begin.")) << c.how;
    EXPECT_FALSE(sameTerminalSettings(session.settings(), session.initialSettings())) << c.how << ": raw mode";
    if (c.signal == 0) {
      session.type("\x04");
      EXPECT_EQ(session.wait(), 0) << c.how;
    } else {
      session.signal(c.signal);
      EXPECT_EQ(session.wait(), 128 + c.signal) << c.how;
    }
    EXPECT_TRUE(sameTerminalSettings(session.settings(), session.initialSettings())) << c.how;
  }
}

TEST(TerminalRestore, LineEditingOnARealTerminal) {
  TempDir folder;
  PtySession session(OXBY_BINARY, folder.path());
  ASSERT_TRUE(session.waitFor("Press Enter to begin."));
  // Typed text is echoed by the program itself; Backspace, Left arrow and Esc erase it.
  session.type("ab");
  ASSERT_TRUE(session.waitFor("ab"));
  session.type("\x7f");
  ASSERT_TRUE(session.waitFor("\b \b"));
  session.type("\x1b[D");
  ASSERT_TRUE(session.waitFor("\b \b"));
  session.type("xyz\x1b");
  ASSERT_TRUE(session.waitFor("xyz\b \b\b \b\b \b"));
  session.type("\x04");
  EXPECT_EQ(session.wait(), 0);
}

}  // namespace
}  // namespace oxby
